// The 8-tap windowed-sinc weight table of resampling method 3: one row of
// eight Q15 weights (32768 = 1.0) for each of 4096 phases of the fractional
// sample position. Row r weights the frames idx-3 .. idx+4 and interpolates
// the sample at idx + r/4096 + 0.5, half a frame ahead of the position.
#pragma once

#include <array>
#include <cstdint>

namespace nuvrel {

inline constexpr int32_t kWindowedFIRRows = 4096;
inline constexpr int32_t kWindowedFIRTaps = 8;

using WindowedFIRSubArray = std::array<int32_t, kWindowedFIRTaps>;
using WindowedFIRArray = std::array<WindowedFIRSubArray, kWindowedFIRRows>;

class WindowedFIR {
 public:
  // Computes every weight.
  WindowedFIR();
  WindowedFIR(const WindowedFIR&) = delete;
  WindowedFIR& operator=(const WindowedFIR&) = delete;

  WindowedFIRArray Table;
};

// One weight as the table holds it: the Blackman-windowed sinc at the tap's
// distance from the row's interpolation point, rounded half to even.
int32_t WindowedFIRWeight(int32_t row, int32_t tap);

}  // namespace nuvrel
