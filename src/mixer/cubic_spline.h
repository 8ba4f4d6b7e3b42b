// Catmull-Rom weights for 1024 fractional positions, 1.14 fixed point.
#pragma once

#include <cstdint>

#include "engine/object.h"

namespace nuvrel {

inline constexpr int32_t kCubicSplineRows = 1024;
using TNuvrelCubicSplineSubArray = int32_t[4];
using TNuvrelCubicSplineArray = TNuvrelCubicSplineSubArray[kCubicSplineRows];
using PNuvrelCubicSplineSubArray = int32_t (*)[4];
using PNuvrelCubicSplineArray = TNuvrelCubicSplineArray*;

class TNuvrelCubicSpline : public TNuvrelObject {
 public:
  TNuvrelCubicSpline();
  ~TNuvrelCubicSpline() override = default;

  TNuvrelCubicSplineArray Table;
};

}  // namespace nuvrel
