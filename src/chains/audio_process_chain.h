// An effect chain with its own mix buffer that channels can be routed to.
// The module holds 256 slots for chains; nothing in the library creates one.
#pragma once

#include <cstdint>
#include <string>

#include "base/memory.h"

namespace nuvrel {

class Module;

class AudioProcessChain {
 public:
  AudioProcessChain(const AudioProcessChain&) = delete;
  AudioProcessChain& operator=(const AudioProcessChain&) = delete;
  AudioProcessChain(Module* owner, int32_t bufferFrames, int32_t channels);

  void Reset();
  void ClearBuffer(int32_t count);
  void MixInto(int32_t offset, int32_t count);

  Module* Owner = nullptr;
  Block<int32_t> Buffer;
  int32_t BufferFrames = 0;
  int32_t Channels = 0;
  int32_t BufferBytes = 0;
  uint8_t Enabled = 0;      // channels are routed here only while it is not 0 (the first "DATA" byte)
  uint8_t DataByte2 = 255;  // the second byte of the chain's "DATA" chunk; nothing reads it
  std::string Name;
  int32_t DeclickLeft = 0;
  int32_t DeclickRight = 0;
};

}  // namespace nuvrel
