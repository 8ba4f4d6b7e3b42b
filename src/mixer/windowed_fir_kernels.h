// The windowed-FIR kernel family of the Windows build (resampling method 3):
// the spline kernels' pipeline with an 8-tap windowed-sinc interpolation,
// whose weights come from the WindowedFIR table. The Android build's tables
// keep their method-3 cells empty.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/utility.h"
#include "mixer/mix_kernels.h"

namespace nuvrel {

// Row = the top 12 bits of the 32-bit fraction; taps idx-3 .. idx+4. The
// eight products are summed in two halves, each halved before they are
// added, so the sum of 16-bit samples and Q15 weights stays in 32 bits; the
// final shift takes the remaining 14 bits of the Q15 weights, so the result
// keeps the sample's level, as every other method does (a channel at a step
// of exactly 1.0 is mixed by the nearest-sample kernel at full level). It
// lies half a frame ahead.
struct WindowedFIRInterpolation {
  // Weighs eight neighbouring frames of one channel with a table row picked by the fraction and
  // returns the rescaled sum. The table needs 4096 rows of eight weights, stored row after row in
  // tap order. kStride is the distance in values between consecutive frames of the channel: 1 for
  // plain mono data, 2 to read one side of interleaved stereo, where data then has to point at
  // that side's first value. Nothing is checked here, neither the index nor the table pointer.
  template <int kStride>
  static int32_t Interpolate(const SampleValue* data, int32_t index, uint32_t fraction, const int32_t* table) {
    // The shift leaves a row number from 0 to 4095, so the last row starts at entry 32760 and the
    // table must hold 32768 values. A fraction of 0x80000000 (half a frame) gives row 2048 and
    // entry 16384. The lower 20 bits are dropped without rounding, so fractions less than 1/4096
    // of a frame apart can share a row.
    const int32_t* w = table + static_cast<std::size_t>(fraction >> 20) * 8;
    // The index becomes signed pointer width before the subtraction, so an index below 3 gives a
    // negative offset instead of a huge one. At index 0 the first tap lies three frames before
    // data, and at the last frame the taps run four frames past it; the sample buffer must have
    // readable frames on both sides. With kStride 2 and index 10, v starts at value 14 and the
    // last tap reads value 28, which is frame 14.
    const SampleValue* v = data + (static_cast<std::ptrdiff_t>(index) - 3) * kStride;
    // The first half covers frames index-3 to index. Products and sums go through the wrapping
    // helpers, since overflow of a plain signed int is undefined behaviour.
    int32_t s1 = WrapMul(w[0], v[0]);
    s1 = WrapAdd(s1, WrapMul(w[1], v[kStride]));
    s1 = WrapAdd(s1, WrapMul(w[2], v[2 * kStride]));
    s1 = WrapAdd(s1, WrapMul(w[3], v[3 * kStride]));
    // The second half covers frames index+1 to index+4 in its own sum, because all eight products
    // added together could leave 32 bits.
    int32_t s2 = WrapMul(w[4], v[4 * kStride]);
    s2 = WrapAdd(s2, WrapMul(w[5], v[5 * kStride]));
    s2 = WrapAdd(s2, WrapMul(w[6], v[6 * kStride]));
    s2 = WrapAdd(s2, WrapMul(w[7], v[7 * kStride]));
    // Halving has to come before the addition: two sums of 1500000000 would add up to 3000000000,
    // beyond int32_t, while their halves add up to 1500000000. The shifts by 1 and 14 divide by
    // 32768 together. With each half's weights adding up to 16384 and all samples at 32767, each
    // sum is 536854528, the halves add up to 536854528 again, and the result is 32767. Negative
    // values round downwards, and nothing clamps the result, so an overshoot past the 16-bit range
    // reaches the caller.
    return WrapAdd(s1 >> 1, s2 >> 1) >> 14;
  }
};

// --- the 36 kernels by name ----------------------------------------------------
inline constexpr MixKernel MixMonoFromMonoWindowedFIR =
    &MixFrames<WindowedFIRInterpolation, SampleLayout::Mono, false, KernelFilter::None, KernelOutput::Mono>;
// Each name spells out its template arguments: the output before From, the sample layout after it,
// then Ramped where the third argument is true, then the filter, with no suffix for None. The
// constants share the type MixKernel, so a name paired with the wrong arguments still compiles;
// check both together when editing.
inline constexpr MixKernel MixStereoEqualFromMonoWindowedFIR =
    &MixFrames<WindowedFIRInterpolation, SampleLayout::Mono, false, KernelFilter::None, KernelOutput::StereoEqual>;
inline constexpr MixKernel MixStereoFromMonoWindowedFIR =
    &MixFrames<WindowedFIRInterpolation, SampleLayout::Mono, false, KernelFilter::None, KernelOutput::Stereo>;
inline constexpr MixKernel MixMonoFromMonoWindowedFIRLowPass =
    &MixFrames<WindowedFIRInterpolation, SampleLayout::Mono, false, KernelFilter::LowPass, KernelOutput::Mono>;
inline constexpr MixKernel MixStereoEqualFromMonoWindowedFIRLowPass =
    &MixFrames<WindowedFIRInterpolation, SampleLayout::Mono, false, KernelFilter::LowPass, KernelOutput::StereoEqual>;
inline constexpr MixKernel MixStereoFromMonoWindowedFIRLowPass =
    &MixFrames<WindowedFIRInterpolation, SampleLayout::Mono, false, KernelFilter::LowPass, KernelOutput::Stereo>;
inline constexpr MixKernel MixMonoFromMonoWindowedFIRHighPass =
    &MixFrames<WindowedFIRInterpolation, SampleLayout::Mono, false, KernelFilter::HighPass, KernelOutput::Mono>;
inline constexpr MixKernel MixStereoEqualFromMonoWindowedFIRHighPass =
    &MixFrames<WindowedFIRInterpolation, SampleLayout::Mono, false, KernelFilter::HighPass, KernelOutput::StereoEqual>;
inline constexpr MixKernel MixStereoFromMonoWindowedFIRHighPass =
    &MixFrames<WindowedFIRInterpolation, SampleLayout::Mono, false, KernelFilter::HighPass, KernelOutput::Stereo>;
// From here the third argument is true. The nine mono entries above repeat in the same order,
// three outputs for each of no filter, low-pass and high-pass.
inline constexpr MixKernel MixMonoFromMonoWindowedFIRRamped =
    &MixFrames<WindowedFIRInterpolation, SampleLayout::Mono, true, KernelFilter::None, KernelOutput::Mono>;
inline constexpr MixKernel MixStereoEqualFromMonoWindowedFIRRamped =
    &MixFrames<WindowedFIRInterpolation, SampleLayout::Mono, true, KernelFilter::None, KernelOutput::StereoEqual>;
inline constexpr MixKernel MixStereoFromMonoWindowedFIRRamped =
    &MixFrames<WindowedFIRInterpolation, SampleLayout::Mono, true, KernelFilter::None, KernelOutput::Stereo>;
inline constexpr MixKernel MixMonoFromMonoWindowedFIRRampedLowPass =
    &MixFrames<WindowedFIRInterpolation, SampleLayout::Mono, true, KernelFilter::LowPass, KernelOutput::Mono>;
inline constexpr MixKernel MixStereoEqualFromMonoWindowedFIRRampedLowPass =
    &MixFrames<WindowedFIRInterpolation, SampleLayout::Mono, true, KernelFilter::LowPass, KernelOutput::StereoEqual>;
inline constexpr MixKernel MixStereoFromMonoWindowedFIRRampedLowPass =
    &MixFrames<WindowedFIRInterpolation, SampleLayout::Mono, true, KernelFilter::LowPass, KernelOutput::Stereo>;
inline constexpr MixKernel MixMonoFromMonoWindowedFIRRampedHighPass =
    &MixFrames<WindowedFIRInterpolation, SampleLayout::Mono, true, KernelFilter::HighPass, KernelOutput::Mono>;
inline constexpr MixKernel MixStereoEqualFromMonoWindowedFIRRampedHighPass =
    &MixFrames<WindowedFIRInterpolation, SampleLayout::Mono, true, KernelFilter::HighPass, KernelOutput::StereoEqual>;
inline constexpr MixKernel MixStereoFromMonoWindowedFIRRampedHighPass =
    &MixFrames<WindowedFIRInterpolation, SampleLayout::Mono, true, KernelFilter::HighPass, KernelOutput::Stereo>;
// The stereo half repeats the 18 mono combinations in the same order, with only the layout
// argument changed.
inline constexpr MixKernel MixMonoFromStereoWindowedFIR =
    &MixFrames<WindowedFIRInterpolation, SampleLayout::Stereo, false, KernelFilter::None, KernelOutput::Mono>;
inline constexpr MixKernel MixStereoEqualFromStereoWindowedFIR =
    &MixFrames<WindowedFIRInterpolation, SampleLayout::Stereo, false, KernelFilter::None, KernelOutput::StereoEqual>;
inline constexpr MixKernel MixStereoFromStereoWindowedFIR =
    &MixFrames<WindowedFIRInterpolation, SampleLayout::Stereo, false, KernelFilter::None, KernelOutput::Stereo>;
inline constexpr MixKernel MixMonoFromStereoWindowedFIRLowPass =
    &MixFrames<WindowedFIRInterpolation, SampleLayout::Stereo, false, KernelFilter::LowPass, KernelOutput::Mono>;
inline constexpr MixKernel MixStereoEqualFromStereoWindowedFIRLowPass =
    &MixFrames<WindowedFIRInterpolation, SampleLayout::Stereo, false, KernelFilter::LowPass, KernelOutput::StereoEqual>;
inline constexpr MixKernel MixStereoFromStereoWindowedFIRLowPass =
    &MixFrames<WindowedFIRInterpolation, SampleLayout::Stereo, false, KernelFilter::LowPass, KernelOutput::Stereo>;
inline constexpr MixKernel MixMonoFromStereoWindowedFIRHighPass =
    &MixFrames<WindowedFIRInterpolation, SampleLayout::Stereo, false, KernelFilter::HighPass, KernelOutput::Mono>;
inline constexpr MixKernel MixStereoEqualFromStereoWindowedFIRHighPass =
    &MixFrames<WindowedFIRInterpolation, SampleLayout::Stereo, false, KernelFilter::HighPass,
               KernelOutput::StereoEqual>;
inline constexpr MixKernel MixStereoFromStereoWindowedFIRHighPass =
    &MixFrames<WindowedFIRInterpolation, SampleLayout::Stereo, false, KernelFilter::HighPass, KernelOutput::Stereo>;
// The ramped stereo kernels, the last nine of the 2 layouts x 2 ramp settings x 3 filters x 3
// outputs.
inline constexpr MixKernel MixMonoFromStereoWindowedFIRRamped =
    &MixFrames<WindowedFIRInterpolation, SampleLayout::Stereo, true, KernelFilter::None, KernelOutput::Mono>;
inline constexpr MixKernel MixStereoEqualFromStereoWindowedFIRRamped =
    &MixFrames<WindowedFIRInterpolation, SampleLayout::Stereo, true, KernelFilter::None, KernelOutput::StereoEqual>;
inline constexpr MixKernel MixStereoFromStereoWindowedFIRRamped =
    &MixFrames<WindowedFIRInterpolation, SampleLayout::Stereo, true, KernelFilter::None, KernelOutput::Stereo>;
inline constexpr MixKernel MixMonoFromStereoWindowedFIRRampedLowPass =
    &MixFrames<WindowedFIRInterpolation, SampleLayout::Stereo, true, KernelFilter::LowPass, KernelOutput::Mono>;
inline constexpr MixKernel MixStereoEqualFromStereoWindowedFIRRampedLowPass =
    &MixFrames<WindowedFIRInterpolation, SampleLayout::Stereo, true, KernelFilter::LowPass, KernelOutput::StereoEqual>;
inline constexpr MixKernel MixStereoFromStereoWindowedFIRRampedLowPass =
    &MixFrames<WindowedFIRInterpolation, SampleLayout::Stereo, true, KernelFilter::LowPass, KernelOutput::Stereo>;
inline constexpr MixKernel MixMonoFromStereoWindowedFIRRampedHighPass =
    &MixFrames<WindowedFIRInterpolation, SampleLayout::Stereo, true, KernelFilter::HighPass, KernelOutput::Mono>;
inline constexpr MixKernel MixStereoEqualFromStereoWindowedFIRRampedHighPass =
    &MixFrames<WindowedFIRInterpolation, SampleLayout::Stereo, true, KernelFilter::HighPass, KernelOutput::StereoEqual>;
inline constexpr MixKernel MixStereoFromStereoWindowedFIRRampedHighPass =
    &MixFrames<WindowedFIRInterpolation, SampleLayout::Stereo, true, KernelFilter::HighPass, KernelOutput::Stereo>;

}  // namespace nuvrel
