// How the mixer interpolates between sample frames, for every channel alike.
#pragma once

#include <cstdint>

namespace nuvrel {

// The engine holds one byte of this type; a value above 3 selects no kernel.
enum class ResamplingMethod : uint8_t {
  None = 0,         // the nearest frame before the position
  Linear = 1,       // two frames, 16-bit fraction
  CubicSpline = 2,  // four frames, Catmull-Rom weights
  WindowedFIR = 3,  // eight frames, windowed sinc (Windows build)
};

}  // namespace nuvrel
