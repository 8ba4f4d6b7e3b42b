#include "chains/audio_process_chain.h"

#include <cstring>

namespace nuvrel {

AudioProcessChain::AudioProcessChain(Module* owner, int32_t bufferFrames, int32_t channels)
    : Owner(owner), BufferFrames(bufferFrames), Channels(channels), BufferBytes(bufferFrames * channels * 4) {
  if (BufferBytes > 0) Buffer = AllocateBlockOf<int32_t>(static_cast<std::size_t>(BufferBytes) / 4);
}

void AudioProcessChain::Reset() {
  DeclickLeft = 0;
  DeclickRight = 0;
}

void AudioProcessChain::ClearBuffer(int32_t count) {
  if (Buffer && count > 0) std::memset(Buffer.get(), 0, static_cast<std::size_t>(count) * Channels * 4);
}

void AudioProcessChain::MixInto(int32_t offset, int32_t count) {
  (void)offset;
  (void)count;
}

}  // namespace nuvrel
