/*
 * Builds the scalar kernel tables for mono and stereo output at compile time, one row of cells per
 * resampling method. Row order must follow ResamplingMethod's values, since the driver's method
 * number selects the row. A null cell makes MixChannel advance the position without adding sound.
 */
#include "mixer/mix_kernels.h"

#include "base/build_traits.h"
#include "mixer/windowed_fir_kernels.h"

namespace nuvrel {

namespace {

// Row r starts at cell r * kRow: with kRow = 4, rows[2][1] lands in cell 9.
template <std::size_t kRow, std::size_t kRows>
constexpr std::array<MixKernel, kRow * kRows> JoinRows(const std::array<std::array<MixKernel, kRow>, kRows>& rows) {
  std::array<MixKernel, kRow * kRows> cells{};
  for (std::size_t r = 0; r < kRows; ++r) {
    for (std::size_t i = 0; i < kRow; ++i) cells[r * kRow + i] = rows[r][i];
  }
  return cells;
}

}  // namespace

// Method rows: nearest, linear, cubic spline, and windowed FIR, whose
// kernels only the Windows build has.
constexpr std::array<MixKernel, kMonoMixCells> MonoMixKernels = JoinRows<kMonoMethodCells, kMixMethods>({
    MonoMethodCells<NearestInterpolation>(),
    MonoMethodCells<LinearInterpolation>(),
    MonoMethodCells<CubicInterpolation>(),
    build::kWindows ? MonoMethodCells<WindowedFIRInterpolation>() : std::array<MixKernel, kMonoMethodCells>{},
});

// InstallStereoKernels relies on this order too, casting its Method values to rows 0 to 2.
constexpr std::array<MixKernel, kStereoMixCells> StereoMixKernels = JoinRows<kStereoMethodCells, kMixMethods>({
    StereoMethodCells<NearestInterpolation>(),
    StereoMethodCells<LinearInterpolation>(),
    StereoMethodCells<CubicInterpolation>(),
    build::kWindows ? StereoMethodCells<WindowedFIRInterpolation>() : std::array<MixKernel, kStereoMethodCells>{},
});

}  // namespace nuvrel
