// One decoded sample: 32-bit values in the 16-bit range inside a block with
// eight guard values on each side, its loop and its note defaults.
#pragma once

#include <cstdint>
#include <string>

#include "base/memory.h"

namespace nuvrel {

using SampleValue = int32_t;

class Sample {
 public:
  Sample(const Sample&) = delete;
  Sample& operator=(const Sample&) = delete;
  // Guard values on each side of the data inside the block.
  static constexpr int32_t kGuardValues = 8;

  Sample();

  // Frees the block and sets the defaults; Length and ADPCM stay.
  void Clear();
  // Provides the block for n values (n + 16 in all, Data 8 values in). An
  // existing block is resized keeping its values. False, with the sample left
  // without data, when the block cannot be allocated or n is out of range.
  bool AllocateData(int32_t n);
  // Fills the guard frames and the forward loop's seam from the data.
  void PrepareGuards();

  SampleValue* Data = nullptr;  // kGuardValues into the block
  int32_t Length = 0;           // frames
  int32_t Bits = 8;
  int32_t Channels = 1;
  bool ADPCM = false;
  std::string Name;
  bool Loop = false;
  bool PingPong = false;
  int32_t LoopStart = 0;
  int32_t LoopLength = 0;
  int32_t Volume = 64;
  bool HasPanning = true;
  int32_t Panning = 128;
  int32_t RelativeNote = 0;
  int32_t Finetune = 0;

  // Number of values the block holds between the guards (0 without data).
  int32_t ValueCount() const { return Data != nullptr ? valueCount_ : 0; }

 private:
  void FreeData();
  Block<SampleValue> block_;
  int32_t valueCount_ = 0;
};

}  // namespace nuvrel
