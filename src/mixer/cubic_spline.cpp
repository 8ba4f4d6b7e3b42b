#include "mixer/cubic_spline.h"

#include <cmath>

#include "base/build_traits.h"

namespace nuvrel {

namespace {

// The Android build evaluates every step in float; the Windows build in
// extended precision, which is exact for these values.
using Real = std::conditional_t<build::kWindows, long double, float>;

int32_t RoundWeight(Real a) { return static_cast<int32_t>(std::nearbyint(static_cast<double>(a))); }

}  // namespace

CubicSplineTable::CubicSplineTable() {
  const Real step = static_cast<Real>(1.0 / 1024);
  for (int32_t r = 0; r < kCubicSplineRows; ++r) {
    const Real t = static_cast<Real>(r) * step;
    Real a = ((Real(-0.5) * t) * t) * t;
    a = a + (Real(1.0) * t) * t;
    a = a - Real(0.5) * t;
    Table[r][0] = RoundWeight(a * Real(16384));

    a = ((Real(1.5) * t) * t) * t;
    a = a - (Real(2.5) * t) * t;
    a = a + Real(1.0);
    Table[r][1] = RoundWeight(a * Real(16384));

    a = ((Real(-1.5) * t) * t) * t;
    a = a + (Real(2.0) * t) * t;
    a = a + Real(0.5) * t;
    Table[r][2] = RoundWeight(a * Real(16384));

    a = ((Real(0.5) * t) * t) * t;
    a = a - (Real(0.5) * t) * t;
    Table[r][3] = RoundWeight(a * Real(16384));
  }
}

}  // namespace nuvrel
