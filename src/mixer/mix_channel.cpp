// The per-channel mix driver.
#include "engine/engine.h"
#include "song/channel.h"

namespace nuvrel {

void Engine::MixChannel(Channel& channel, int32_t offset, int32_t count) {
  // Channels are not mixed yet: the render loop produces silence.
  (void)offset;
  (void)count;
  if (channel.Active == 0) return;
}

}  // namespace nuvrel
