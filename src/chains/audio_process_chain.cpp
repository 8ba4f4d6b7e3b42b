#include "chains/audio_process_chain.h"

#include <cstring>

#include "base/memory.h"

namespace nuvrel {

AudioProcessChain::AudioProcessChain(Module* owner, int32_t bufferFrames, int32_t channels)
    : Owner(owner), BufferFrames(bufferFrames), Channels(channels), BufferBytes(bufferFrames * channels * 4) {
  if (BufferBytes > 0) Buffer = static_cast<int32_t*>(AllocateBlock(static_cast<std::size_t>(BufferBytes)));
}

AudioProcessChain::~AudioProcessChain() { FreeBlock(Buffer); }

void AudioProcessChain::Reset() {
  DeclickLeft = 0;
  DeclickRight = 0;
}

void AudioProcessChain::ClearBuffer(int32_t count) {
  if (Buffer != nullptr && count > 0) std::memset(Buffer, 0, static_cast<std::size_t>(count) * Channels * 4);
}

void AudioProcessChain::MixInto(int32_t offset, int32_t count) {
  (void)offset;
  (void)count;
}

}  // namespace nuvrel
