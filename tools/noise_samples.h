// The sample data of the kernel timings (bench/mix_bench.cpp and
// tools/kernel_speed.cpp): a mono and a stereo sample of 8192 frames of
// full-range 16-bit noise, where what the values are does not matter.
#pragma once

#include <cstdint>

#include "song/sample.h"

namespace nuvrel::bench {

inline void FillWithNoise(Sample (&samples)[2]) {
  for (int layout = 0; layout < 2; ++layout) {
    Sample& s = samples[layout];
    s.Channels = layout + 1;
    s.Length = 8192;
    s.AllocateData(s.Length * s.Channels);
    uint32_t x = 12345;
    for (int32_t i = 0; i < s.Length * s.Channels; ++i) {
      x = x * 1664525u + 1013904223u;
      s.Data[i] = static_cast<int32_t>(x >> 16) - 32768;
    }
  }
}

}  // namespace nuvrel::bench
