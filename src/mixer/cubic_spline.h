// Catmull-Rom weights for 1024 fractional positions, 1.14 fixed point.
#pragma once

#include <cstdint>

#include "base/object.h"

namespace nuvrel {

inline constexpr int32_t kCubicSplineRows = 1024;
using CubicSplineSubArray = int32_t[4];
using CubicSplineArray = CubicSplineSubArray[kCubicSplineRows];

class CubicSplineTable : public Object {
 public:
  CubicSplineTable();
  ~CubicSplineTable() override = default;

  CubicSplineArray Table;
};

}  // namespace nuvrel
