// Reading a module from a file, a stream or a memory image (an Extended
// Module or a MOD), and writing it back as an Extended Module file. The
// module is the song model's; these are the file formats' side of it.
#pragma once

#include <cstdint>
#include <string_view>

namespace nuvrel {

class Module;
class Stream;

// Each load clears the module first and reports whether a reader took the
// data; a refused load leaves the module empty (module_loader.cpp tells the
// exceptions). A file that cannot be opened or read leaves the module as it
// was. The path is a byte string (UTF-8 from the host).
bool LoadFromFile(Module& module, std::string_view path);
bool LoadFromStream(Module& module, Stream& stream);
bool LoadFromMemory(Module& module, const uint8_t* data, int32_t size);

// Writes the module as an Extended Module file (version 0x0104) with its
// extension chunks; false when a write comes back short or a pattern does
// not fit the format (xm_writer.cpp).
bool SaveToStream(const Module& module, Stream& stream);
bool SaveToFile(const Module& module, std::string_view path);

}  // namespace nuvrel
