// Catmull-Rom weights for 1024 fractional positions, 1.14 fixed point.
#pragma once

#include <cstdint>

namespace nuvrel {

inline constexpr int32_t kCubicSplineRows = 1024;
using CubicSplineSubArray = int32_t[4];
using CubicSplineArray = CubicSplineSubArray[kCubicSplineRows];

class CubicSplineTable {
 public:
  CubicSplineTable();
  ~CubicSplineTable() = default;

  CubicSplineArray Table;
};

}  // namespace nuvrel
