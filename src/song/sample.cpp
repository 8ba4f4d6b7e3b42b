#include "song/sample.h"

#include <cstring>

#include "base/memory.h"

namespace nuvrel {

Sample::Sample() { Clear(); }

void Sample::FreeData() {
  block_.reset();
  Data = nullptr;
  valueCount_ = 0;
}

void Sample::Clear() {
  FreeData();
  Bits = 8;
  Channels = 1;
  Name.clear();
  Loop = false;
  PingPong = false;
  LoopStart = 0;
  LoopLength = 0;
  Volume = 64;
  HasPanning = true;
  Panning = 128;
  RelativeNote = 0;
  Finetune = 0;
}

bool Sample::AllocateData(int32_t n) {
  if (n <= 0) {
    FreeData();
    return n == 0;
  }
  // The block size in 64 bits: (n + 16) x 4 bytes must not wrap.
  const uint64_t values = static_cast<uint64_t>(n) + 2 * kGuardValues;
  if (values > SIZE_MAX / sizeof(SampleValue)) {
    FreeData();
    return false;
  }
  const auto count = static_cast<std::size_t>(values);
  if (block_) {
    if (!ResizeBlockOf(block_, count)) {
      FreeData();
      return false;
    }
  } else {
    block_ = AllocateBlockOf<SampleValue>(count);
    if (!block_) return false;
    std::memset(block_.get(), 0, count * sizeof(SampleValue));
  }
  Data = block_.get() + kGuardValues;
  valueCount_ = n;
  return true;
}

void Sample::PrepareGuards() {
  if (Data == nullptr || Length <= 0 || (Channels != 1 && Channels != 2)) return;
  // The guards are written relative to Length; a Length that does not match
  // the block would write outside it.
  if (int64_t{Length} * Channels > valueCount_) return;
  SampleValue* d = Data;
  const int32_t n = Length;
  if (Channels == 1) {
    for (int32_t k = 0; k < 4; ++k) {
      d[-1 - k] = d[0];
      d[n + k] = d[n - 1];
    }
  } else {
    for (int32_t k = 0; k < 4; ++k) {
      d[-2 - 2 * k] = d[0];
      d[-1 - 2 * k] = d[1];
      d[2 * (n + k)] = d[2 * n - 2];
      d[2 * (n + k) + 1] = d[2 * n - 1];
    }
  }
  if (!Loop || PingPong) return;
  const int64_t s = LoopStart;
  const int64_t e = int64_t{LoopStart} + LoopLength;
  if (s <= 0 || e <= 0 || e > Length) return;
  // The frames read start at the loop start; one past the sample end (only a
  // negative loop length gets there) would be read from outside the block.
  if (s > Length) return;
  // Frame by frame upward, so a loop shorter than four frames repeats itself
  // into the seam.
  for (int32_t k = 0; k < 4; ++k) {
    for (int32_t ch = 0; ch < Channels; ++ch) {
      d[(e + k) * Channels + ch] = d[(s + k) * Channels + ch];
    }
  }
}

}  // namespace nuvrel
