// Engines and songs the engine-side tests share.
#pragma once

#include <memory>

#include "engine/engine.h"
#include "song/module.h"

namespace nuvrel {

using EnginePtr = std::unique_ptr<Engine>;

// The settings the JNI layer uses.
inline EnginePtr HostEngine() { return EnginePtr(Engine::Create({})); }

// One order of an empty 64-row pattern on one channel: nothing wraps for
// 64 x 6 ticks (more than 70 buffers of 4096 frames), so the play position
// only counts buffers.
inline void GiveSong(Module& module) {
  module.Patterns[0]->Resize(64, 1);
  module.ChannelCount = 1;
  module.SongLength = 1;
  module.Loaded = 1;
}

}  // namespace nuvrel
