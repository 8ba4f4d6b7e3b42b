// A tick-by-tick song scan to check the engine's scanner against: the same
// results and the same effects on the module and the play position.
#pragma once

#include <cstdint>

namespace nuvrel {

class Engine;

int64_t ReferenceScanSong(Engine& engine, int64_t rate, int64_t target);

}  // namespace nuvrel
