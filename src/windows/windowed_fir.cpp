#include "windows/windowed_fir.h"

#include <cmath>
#include <numbers>

namespace nuvrel {

int32_t WindowedFIRWeight(int32_t row, int32_t tap) {
  constexpr double kPi = std::numbers::pi;
  // Every step is kept in double, in this order, so the table does not depend
  // on the compiler's choice of intermediate precision.
  const double t = static_cast<double>(row) / 4096.0 - 0.5;
  const double x = static_cast<double>(tap) - t;
  const double c = x - 4.0;
  double v;
  if (std::fabs(c) < static_cast<double>(1e-12f)) {
    v = 1.0;
  } else {
    const double pc = kPi * c;
    const double s = std::sin(pc) / pc;
    const double a = x * (kPi / 4.0);
    const double w = 0.42 - 0.5 * std::cos(a) + 0.08 * std::cos(2.0 * a);
    v = s * w;
  }
  return static_cast<int32_t>(std::nearbyint(v * 32768.0));
}

WindowedFIR::WindowedFIR() {
  for (int32_t r = 0; r < kWindowedFIRRows; ++r) {
    for (int32_t j = 0; j < kWindowedFIRTaps; ++j) Table[r][j] = WindowedFIRWeight(r, j);
  }
}

}  // namespace nuvrel
