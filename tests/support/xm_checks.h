// Checks on what a module load leaves behind, shared by the loader tests.
#pragma once

#include <cstdint>
#include <string>

namespace nuvrel {

class Module;

// The first broken promise of a loaded module, or empty when there is none:
// sample blocks that hold every frame the length names, loop points inside
// their samples and loops off in every field when off, envelopes the handler
// can walk, and memory in proportion to the image the module was read from
// (imageSize bytes).
std::string FindModuleFault(const Module& module, uint32_t imageSize);

}  // namespace nuvrel
