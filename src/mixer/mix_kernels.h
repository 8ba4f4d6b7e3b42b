// The mixing kernels: one routine per combination of interpolation, sample
// layout, volume ramp, resonant filter and output layout, each adding one
// channel's resampled, filtered and scaled sample data into a run of the
// 32-bit mix buffer, and the two constant tables the mix driver picks them from.
//
// How a kernel family plugs in: a family is an interpolation policy, a struct
// with one static member template
//
//   template <int kStride>
//   static int32_t Interpolate(const SampleValue* data, int32_t index,
//                              uint32_t fraction, const int32_t* table);
//
// that returns the interpolated value of one side of the sample (data is the
// side's first value, kStride 1 for a mono sample and 2 for a stereo one;
// index and fraction come from SplitPosition, the fraction in the build's own
// width; table is the weight table the driver hands over). MixFrames<Policy,
// layout, ramped, filter, output> then is the whole kernel: everything after
// the interpolation (downmix, filter, volume, position) is shared.
// MonoMethodCells<Policy>() and StereoMethodCells<Policy>() give the 24 and
// 48 cells of one method row, in table order (layout, ramp, filter, [volume
// layout,] spare), both spare cells alike; mix_kernels.cpp joins the rows.
// Method m's cells start at m x 24 in MonoMixKernels and at m x 48 in
// StereoMixKernels; method 3's cells are empty until a family fills them
// (in mix_kernels.cpp, in place of the empty row, for the build that has the
// family; the kernel test's frame model then needs that family's step too).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <utility>

#include "base/build_traits.h"
#include "base/utility.h"
#include "song/channel.h"
#include "song/sample.h"

namespace nuvrel {

// cursor (advanced past the frames mixed), frame count, channel, weight table.
using MixKernel = void (*)(int32_t*& cursor, uint32_t count, Channel& channel, const int32_t* table);

// Both table sizes are this many equal rows. A mono row is 2 layouts x 2 ramp states x 3 filters x
// 2 spare cells = 24 and four rows make 96; the stereo row doubles that for the volume layout,
// giving 48 and 192. Changing the count without the two sizes changes the row length and breaks
// the fixed 24 and 48 in the index functions below.
inline constexpr int32_t kMixMethods = 4;
inline constexpr std::size_t kMonoMixCells = 96;
inline constexpr std::size_t kStereoMixCells = 192;
// The division has to come out even, and the result has to match the multiplier of method in
// MonoKernelIndex, because MonoMethodCells builds exactly this many cells per row.
inline constexpr std::size_t kMonoMethodCells = kMonoMixCells / kMixMethods;
inline constexpr std::size_t kStereoMethodCells = kStereoMixCells / kMixMethods;

// The order of the enumerators is part of the table format: MonoCell and StereoCell cast the
// layout digit of a cell number straight to this type, so 0 must stay mono and 1 stereo.
enum class SampleLayout { Mono, Stereo };
// Cast from the filter digit of a cell number as well, so None, LowPass and HighPass must stay 0,
// 1 and 2.
enum class KernelFilter { None, LowPass, HighPass };
// Mono writes one value per frame. The other two write a left and right pair: StereoEqual scales
// both sides with the left volume and does not read the right one, while Stereo uses a volume for
// each side. The mono table uses only the first, the stereo table only the other two.
enum class KernelOutput { Mono, StereoEqual, Stereo };

// Flat cell indexes of the two tables.
constexpr std::size_t MonoKernelIndex(int method, int layout, int ramp, int filter, int spare = 0) {
  // A mixed-radix number whose digits MonoCell takes apart again. Method 1, stereo layout, no
  // ramp, high-pass gives 24 + 12 + 0 + 4 = 40, which is cell 16 of its row. Nothing is
  // range-checked: a filter of 3 would carry into the ramp digit and select the ramped, unfiltered
  // kernel.
  return static_cast<std::size_t>(method * 24 + layout * 12 + ramp * 6 + filter * 2 + spare);
}
constexpr std::size_t StereoKernelIndex(int method, int layout, int ramp, int filter, int volumeLayout, int spare = 0) {
  // The same scheme with one more digit, taken apart by StereoCell. Method 2, mono layout, ramped,
  // low-pass, separate volumes gives 96 + 0 + 12 + 4 + 2 = 114, cell 18 of its row.
  return static_cast<std::size_t>(method * 48 + layout * 24 + ramp * 12 + filter * 4 + volumeLayout * 2 + spare);
}

// Indexed with MonoKernelIndex. Its kernels move the cursor one value per frame, so the buffer has
// to be laid out for mono output.
extern const std::array<MixKernel, kMonoMixCells> MonoMixKernels;
// Indexed with StereoKernelIndex. Its kernels move the cursor two values per frame, left before
// right.
extern const std::array<MixKernel, kStereoMixCells> StereoMixKernels;

// --- the sample position in the build's fixed-point format -----------------

struct SplitPositionResult {
  // Signed, so that a position just below frame 0 still splits into a usable pair.
  int32_t Index;      // frame index
  uint32_t Fraction;  // 12 bits (Android build) or 32 bits (Windows build)
};

// The fraction is the plain low bits and so counts upward from the frame index even for positions
// below zero. In the 32.32 format, 0x0000000580000000 is frame 5 with fraction 0x80000000, one
// half, and -0.25 is frame -1 with fraction 0xC0000000, three quarters. In the 12-bit format frame
// 5 and a half is 0x5800 and gives 5 and 0x800.
inline SplitPositionResult SplitPosition(build::TSamplePosition position) {
  if constexpr (build::kWindows) {
    const auto bits = static_cast<uint64_t>(position);
    return {static_cast<int32_t>(static_cast<uint32_t>(bits >> 32)), static_cast<uint32_t>(bits)};
  } else {
    return {static_cast<int32_t>(position >> 12), static_cast<uint32_t>(position & 0xFFFu)};
  }
}

// position + step, wrapping in the position's width.
inline build::TSamplePosition AdvancePosition(build::TSamplePosition position, build::TSignedSampleStep step) {
  // The sum is formed in unsigned arithmetic because signed overflow is undefined in C++, while an
  // unsigned sum simply wraps. A negative step, for backward play, still works through two's
  // complement: 0x0000000200000000 (frame 2) plus -0.5, which is 0xFFFFFFFF80000000, gives
  // 0x0000000180000000, frame 1 and a half.
  if constexpr (build::kWindows) {
    return static_cast<build::TSamplePosition>(static_cast<uint64_t>(position) + static_cast<uint64_t>(step));
  } else {
    return static_cast<build::TSamplePosition>(position + static_cast<uint32_t>(step));
  }
}

// The 16-bit fraction of linear interpolation.
inline int32_t LinearFraction(uint32_t fraction) {
  // Brings either build's fraction to the same 16-bit scale: one half is 0x80000000 >> 16 or 0x800
  // << 4, both 0x8000. The result stays below 65536, the value of a whole frame, so linear
  // interpolation approaches the next frame but does not take its full weight.
  if constexpr (build::kWindows) {
    return static_cast<int32_t>(fraction >> 16);
  } else {
    return static_cast<int32_t>(fraction << 4);
  }
}

// The row of the 1024-row spline table.
inline int32_t SplineRow(uint32_t fraction) {
  // The top ten bits of the fraction pick the row, so one half lands on row 512 in both builds:
  // 0x80000000 >> 22 and 0x800 >> 2.
  if constexpr (build::kWindows) {
    return static_cast<int32_t>((fraction >> 22) & 1023u);
  } else {
    return static_cast<int32_t>(fraction >> 2);
  }
}

// SplineRow(fraction) x 4, the row's first weight in the flat table, formed
// with one shift fewer.
inline int32_t SplineRowOffset(uint32_t fraction) {
  // Shifting by 20 instead of 22 leaves the row number already multiplied by four, but with two
  // lower fraction bits still in it. The mask clears those, since an offset that is no multiple of
  // four would straddle two rows. One half gives 0x800 = 2048 = 512 x 4. The largest offset is
  // 4092, so the table has to hold 4096 values.
  if constexpr (build::kWindows) {
    return static_cast<int32_t>((fraction >> 20) & 0xFFCu);
  } else {
    // With a 12-bit fraction the row is already in place, four times its number, and only the two
    // lowest bits go: 0x803 becomes 0x800, row 512.
    return static_cast<int32_t>(fraction & 0xFFCu);
  }
}

// --- the three interpolation families ---------------------------------------

template <int kStride>
inline int32_t SampleAt(const SampleValue* data, int32_t index) {
  // The index is widened before the multiplication, so doubling it for a stereo sample cannot
  // overflow 32 bits, and a negative index keeps its sign. Frame 3 of a stereo sample is value 6
  // from data; with data moved on by one, as for the right side, it is value 7 of the sample.
  return data[static_cast<std::ptrdiff_t>(index) * kStride];
}

// Takes the frame the position lies in and drops the fraction, so it cuts off instead of rounding:
// position 5.9 still plays frame 5. It reads no neighbouring frame and leaves the weight table
// alone.
struct NearestInterpolation {
  template <int kStride>
  static int32_t Interpolate(const SampleValue* data, int32_t index, uint32_t, const int32_t*) {
    return SampleAt<kStride>(data, index);
  }
};

// A straight line between the frame at the position and the one after it. It reads frame index + 1
// even when the fraction is 0, so the data must be readable one frame beyond the last position
// mixed.
struct LinearInterpolation {
  template <int kStride>
  static int32_t Interpolate(const SampleValue* data, int32_t index, uint32_t fraction, const int32_t*) {
    const int32_t v0 = SampleAt<kStride>(data, index);
    const int32_t v1 = SampleAt<kStride>(data, index + 1);
    // The shift applies to the product alone, before v0 is added. From 100 to 200 at fraction
    // 0x8000 this is 100 + (100 x 32768 >> 16) = 150. The shift rounds down, not toward zero: from
    // 0 to -1 at the same fraction the result is -1.
    return WrapAdd(v0, WrapMul(WrapSub(v1, v0), LinearFraction(fraction)) >> 16);
  }
};

// A weighted sum of four frames, from one before the position to two after it. The data must
// therefore be readable one frame ahead of the first position and two frames beyond the last, and
// the weight table must be present, as it is read for each value.
struct CubicInterpolation {
  template <int kStride>
  static int32_t Interpolate(const SampleValue* data, int32_t index, uint32_t fraction, const int32_t* table) {
    // Four consecutive weights, for the frames at -1, 0, +1 and +2 in that order.
    const int32_t* w = table + SplineRowOffset(fraction);
    // Points at the side's value in the current frame. The taps below step by kStride, which keeps
    // them on one side of an interleaved stereo sample.
    const SampleValue* v = data + static_cast<std::ptrdiff_t>(index) * kStride;
    int32_t sum = WrapMul(w[0], v[-kStride]);
    sum = WrapAdd(sum, WrapMul(w[1], v[0]));
    sum = WrapAdd(sum, WrapMul(w[2], v[kStride]));
    sum = WrapAdd(sum, WrapMul(w[3], v[2 * kStride]));
    // Weights count in units of 1/16384. The shift comes once, after all four products are summed,
    // so the low bits of the separate products are not lost. Weights of -1024, 9216, 9216 and
    // -1024 add up to 16384 and return a constant signal of 1000 as 1000.
    return sum >> 14;
  }
};

// --- the shared pipeline ----------------------------------------------------

// One resonant-filter step: y = (a x + b y1 + c y2) >> 12; the high-pass
// keeps y - x as its newest history value.
template <KernelFilter kFilter>
inline int32_t FilterStep(int32_t x, int32_t a, int32_t b, int32_t c, int32_t& y1, int32_t& y2) {
  // Without a filter the input passes straight through and the history arguments stay as they are,
  // which lets MixFrames call this step in every variant.
  if constexpr (kFilter == KernelFilter::None) {
    return x;
  } else {
    // The coefficients have 12 fraction bits, so 4096 stands for 1.0. With a = 1024, b = 3072, c =
    // 0, empty history and a steady low-pass input of 400, the first result is 409600 >> 12 = 100
    // and the second (409600 + 307200) >> 12 = 175.
    const int32_t y = WrapAdd(WrapAdd(WrapMul(a, x), WrapMul(b, y1)), WrapMul(c, y2)) >> 12;
    // The older value must be saved before y1 is overwritten; the other way round both history
    // slots would hold the new one.
    y2 = y1;
    // Only the stored history differs between the two filters, the returned value is y in both.
    // For the first step of the example above, the low-pass keeps 100 and the high-pass 100 - 400
    // = -300. History written by one type therefore does not mean the same to the other.
    y1 = kFilter == KernelFilter::LowPass ? y : WrapSub(y, x);
    return y;
  }
}

// The kernel of one table cell. Every channel field it uses lives in a local
// for the whole run and is stored back once at the end, so the frame loop is
// straight integer code with no tests of the switches.
template <class Interpolation, SampleLayout kLayout, bool kRamped, KernelFilter kFilter, KernelOutput kOutput>
void MixFrames(int32_t*& cursor, uint32_t count, Channel& channel, const int32_t* table) {
  // These constants turn the template arguments into the questions the code below asks. They are
  // known at compile time, so the branches on them cost nothing per frame.
  constexpr bool kStereoSample = kLayout == SampleLayout::Stereo;
  constexpr bool kMonoOutput = kOutput == KernelOutput::Mono;
  constexpr bool kSeparate = kOutput == KernelOutput::Stereo;
  constexpr bool kFiltered = kFilter != KernelFilter::None;
  // A second filter state is needed only when two different signals reach the output. A mono
  // sample has just one signal, and a stereo sample going to mono output is mixed down before the
  // filter, so both use the left history alone.
  constexpr bool kTwoFilters = kFiltered && kStereoSample && !kMonoOutput;
  constexpr int kStride = kStereoSample ? 2 : 1;
  constexpr int kOutStride = kMonoOutput ? 1 : 2;

  // The mix buffer never overlaps the sample data: saying so lets the
  // compiler load the next frame's values before this frame's stores.
  const SampleValue* __restrict const data = channel.Sample->Data;
  // Read here once and written back after the loop, so a following call carries on at exactly the
  // frame where this one stopped.
  build::TSamplePosition position = channel.Position;
  const build::TSignedSampleStep step = channel.SignedStep;
  // A ramped kernel takes its volume from the ramp values and does not look at the fixed volumes;
  // an unramped one does the opposite. Fields a variant does not use are replaced by 0 and not
  // read from the channel.
  const int32_t volumeLeft = kRamped ? 0 : channel.VolumeLeft;
  const int32_t volumeRight = kRamped || !kSeparate ? 0 : channel.VolumeRight;
  // The ramp values carry 12 more fraction bits than the fixed volumes, which allows a change of
  // less than one volume unit per frame.
  int32_t accLeft = kRamped ? channel.RampVolumeLeft : 0;
  int32_t accRight = kRamped && kSeparate ? channel.RampVolumeRight : 0;
  const int32_t deltaLeft = kRamped ? channel.RampDeltaLeft : 0;
  const int32_t deltaRight = kRamped && kSeparate ? channel.RampDeltaRight : 0;
  // The coefficients stay fixed for the whole run; a change made to the channel takes effect with
  // the next call.
  const int32_t a = kFiltered ? channel.FilterA : 0;
  const int32_t b = kFiltered ? channel.FilterB : 0;
  const int32_t c = kFiltered ? channel.FilterC : 0;
  // Slot 0 is the newer history value and slot 1 the older. The order must match the write-back at
  // the end, or the filter would jump between two runs.
  int32_t l1 = kFiltered ? channel.FilterHistoryLeft[0] : 0;
  int32_t l2 = kFiltered ? channel.FilterHistoryLeft[1] : 0;
  int32_t r1 = kTwoFilters ? channel.FilterHistoryRight[0] : 0;
  int32_t r2 = kTwoFilters ? channel.FilterHistoryRight[1] : 0;
  int32_t* __restrict out = cursor;

#pragma GCC unroll 4
  // Neither the end of the sample nor a loop point is tested here. The caller has to choose count
  // so that each position reached, along with the neighbours the interpolation reads, lies in
  // readable data. A count of 0 mixes nothing and leaves cursor and position where they were.
  for (uint32_t k = 0; k < count; ++k) {
    // Split once per frame and shared by both sides, so left and right are always taken from the
    // same point in time.
    const SplitPositionResult at = SplitPosition(position);
    int32_t xLeft;
    int32_t xRight;
    if constexpr (kStereoSample) {
      xLeft = Interpolation::template Interpolate<kStride>(data, at.Index, at.Fraction, table);
      // The sides are interleaved, so the right one starts one value later and is read with the
      // same stride and index.
      xRight = Interpolation::template Interpolate<kStride>(data + 1, at.Index, at.Fraction, table);
      if constexpr (kMonoOutput) {
        // The two sides are averaged first and then filtered once: 300 and 101 give 401 >> 1 =
        // 200. Filtering each side would need the second history, which this variant neither loads
        // nor stores.
        xLeft = FilterStep<kFilter>(WrapAdd(xLeft, xRight) >> 1, a, b, c, l1, l2);
      } else {
        xLeft = FilterStep<kFilter>(xLeft, a, b, c, l1, l2);
        // Each side has its own history. Sharing one would feed the left signal into the right.
        xRight = FilterStep<kFilter>(xRight, a, b, c, r1, r2);
      }
    } else {
      xLeft = FilterStep<kFilter>(Interpolation::template Interpolate<kStride>(data, at.Index, at.Fraction, table), a,
                                  b, c, l1, l2);
      // The filter has already run on the single signal. Copying its result, instead of filtering
      // again, keeps the history from advancing twice in one frame.
      xRight = xLeft;
    }
    int32_t left = volumeLeft;
    // With equal volumes the left one serves both sides, as volumeRight was not loaded.
    int32_t right = kSeparate ? volumeRight : volumeLeft;
    if constexpr (kRamped) {
      // The step is added before the volume is used, so the first frame is already one step along,
      // and after n frames the value is the start plus n steps. Starting from 40960 (volume 10)
      // with a step of 2048, the frames get 43008 >> 12 = 10, then 45056 >> 12 = 11.
      accLeft = WrapAdd(accLeft, deltaLeft);
      left = accLeft >> 12;
      if constexpr (kSeparate) {
        accRight = WrapAdd(accRight, deltaRight);
        right = accRight >> 12;
      } else {
        // One ramp drives both sides; the right ramp fields were not read for this output.
        right = left;
      }
    }
    const int32_t addLeft = WrapMul(left, xLeft);
    // The product is added to what the buffer holds, which is how several channels are summed in
    // one run. The buffer must therefore have defined contents before the first channel is mixed.
    // No clipping takes place here.
    out[0] = WrapAdd(out[0], addLeft);
    // With mono output out[1] is already the next frame and must not be touched. With two outputs
    // a stereo sample needs its own product even under equal volumes, because its right signal
    // differs from the left.
    if constexpr (!kMonoOutput) {
      // One volume on a single signal gives both sides the same product.
      out[1] = WrapAdd(out[1], kSeparate || kStereoSample ? WrapMul(right, xRight) : addLeft);
    }
    out += kOutStride;
    // Done after the frame has been read, so the first frame comes from the stored position itself
    // and the value left at the end belongs to the first frame not yet mixed.
    position = AdvancePosition(position, step);
  }

  // The caller's pointer moves on by one value per frame for mono output and two for stereo: 100
  // stereo frames advance it by 200. The next run can be appended directly.
  cursor = out;
  channel.Position = position;
  // The full-precision values go back, not the shifted volumes, so a ramp split over several calls
  // gives the same steps as one long call. The fixed volumes and the steps are left alone, and the
  // kernel does not notice when a target is reached; the length of a ramp is governed by the count
  // it is given.
  if constexpr (kRamped) {
    channel.RampVolumeLeft = accLeft;
    // Under equal volumes the right value is set to the left one, so a later kernel with separate
    // volumes starts both sides from the same level. This happens even for a count of 0. Mono
    // output leaves the right value as it was.
    if constexpr (!kMonoOutput) channel.RampVolumeRight = kSeparate ? accRight : accLeft;
  }
  // Unfiltered kernels skip this and keep the stored history, so it still describes the last
  // filtered run.
  if constexpr (kFiltered) {
    channel.FilterHistoryLeft[0] = l1;
    channel.FilterHistoryLeft[1] = l2;
  }
  // Variants with a single filter leave the right history untouched and do not copy the left one
  // into it.
  if constexpr (kTwoFilters) {
    channel.FilterHistoryRight[0] = r1;
    channel.FilterHistoryRight[1] = r2;
  }
}

// --- one method row of each table -------------------------------------------

template <class Interpolation, std::size_t kCell>
constexpr MixKernel MonoCell() {
  // Takes the digits of MonoKernelIndex apart for one row. Cell 19 gives 19 / 12 = 1, stereo; 19 /
  // 6 = 3, odd, ramped; 19 / 2 = 9, 9 % 3 = 0, no filter. The lowest digit is dropped, so cells 18
  // and 19 hold the same kernel. A new digit or another order has to be changed in both places
  // together.
  constexpr auto layout = static_cast<SampleLayout>(kCell / 12);
  constexpr bool ramped = (kCell / 6) % 2 == 1;
  constexpr auto filter = static_cast<KernelFilter>((kCell / 2) % 3);
  return &MixFrames<Interpolation, layout, ramped, filter, KernelOutput::Mono>;
}

// The counterpart of StereoKernelIndex for one row. Cell 47 gives 47 / 24 = 1, stereo; 47 / 12 =
// 3, ramped; 47 / 4 = 11, 11 % 3 = 2, high-pass; 47 / 2 = 23, odd, separate volumes. Taking the
// address here is what makes the compiler generate the kernel.
template <class Interpolation, std::size_t kCell>
constexpr MixKernel StereoCell() {
  constexpr auto layout = static_cast<SampleLayout>(kCell / 24);
  constexpr bool ramped = (kCell / 12) % 2 == 1;
  constexpr auto filter = static_cast<KernelFilter>((kCell / 4) % 3);
  // Chosen by comparison, not by a cast, because the enumeration begins with Mono, which does not
  // occur in this table.
  constexpr auto output = (kCell / 2) % 2 == 0 ? KernelOutput::StereoEqual : KernelOutput::Stereo;
  return &MixFrames<Interpolation, layout, ramped, filter, output>;
}

// Builds the row from the numbers 0 to 23. The lambda exists only to turn the index sequence into
// a parameter pack and is called on the spot; expanding the pack keeps the order, so element n is
// MonoCell for n. The 24 cells name 12 different kernels.
template <class Interpolation>
constexpr std::array<MixKernel, kMonoMethodCells> MonoMethodCells() {
  return []<std::size_t... kCells>(std::index_sequence<kCells...>) {
    return std::array<MixKernel, kMonoMethodCells>{MonoCell<Interpolation, kCells>()...};
  }
  (std::make_index_sequence<kMonoMethodCells>{});
}

// Built the same way from 0 to 47, giving 24 different kernels. Together with the 12 of the mono
// row that is 36 per interpolation family.
template <class Interpolation>
constexpr std::array<MixKernel, kStereoMethodCells> StereoMethodCells() {
  return []<std::size_t... kCells>(std::index_sequence<kCells...>) {
    return std::array<MixKernel, kStereoMethodCells>{StereoCell<Interpolation, kCells>()...};
  }
  (std::make_index_sequence<kStereoMethodCells>{});
}

// --- the 108 kernels by name --------------------------------------------------
inline constexpr MixKernel MixMonoFromMonoNearest =
    &MixFrames<NearestInterpolation, SampleLayout::Mono, false, KernelFilter::None, KernelOutput::Mono>;
// In these names the part before From is the output and the part after it the sample layout. Each
// name points to the same template instance as the matching table cell, so the two compare equal:
// this one is cells 0 and 1 of the stereo row of its family. The name and its template arguments
// are tied together only by hand, so both must be edited together.
inline constexpr MixKernel MixStereoEqualFromMonoNearest =
    &MixFrames<NearestInterpolation, SampleLayout::Mono, false, KernelFilter::None, KernelOutput::StereoEqual>;
// Cells 2 and 3 of the stereo row: the volume layout digit counts 2.
inline constexpr MixKernel MixStereoFromMonoNearest =
    &MixFrames<NearestInterpolation, SampleLayout::Mono, false, KernelFilter::None, KernelOutput::Stereo>;
// Each filter step counts 2 in the mono row, so this is cells 2 and 3 there, while its stereo
// counterparts begin at cells 4 and 6.
inline constexpr MixKernel MixMonoFromMonoNearestLowPass =
    &MixFrames<NearestInterpolation, SampleLayout::Mono, false, KernelFilter::LowPass, KernelOutput::Mono>;
inline constexpr MixKernel MixStereoEqualFromMonoNearestLowPass =
    &MixFrames<NearestInterpolation, SampleLayout::Mono, false, KernelFilter::LowPass, KernelOutput::StereoEqual>;
inline constexpr MixKernel MixStereoFromMonoNearestLowPass =
    &MixFrames<NearestInterpolation, SampleLayout::Mono, false, KernelFilter::LowPass, KernelOutput::Stereo>;
inline constexpr MixKernel MixMonoFromMonoNearestHighPass =
    &MixFrames<NearestInterpolation, SampleLayout::Mono, false, KernelFilter::HighPass, KernelOutput::Mono>;
inline constexpr MixKernel MixStereoEqualFromMonoNearestHighPass =
    &MixFrames<NearestInterpolation, SampleLayout::Mono, false, KernelFilter::HighPass, KernelOutput::StereoEqual>;
inline constexpr MixKernel MixStereoFromMonoNearestHighPass =
    &MixFrames<NearestInterpolation, SampleLayout::Mono, false, KernelFilter::HighPass, KernelOutput::Stereo>;
// The ramped half of the mono layout begins here, at cell 6 of the mono row and cell 12 of the
// stereo row.
inline constexpr MixKernel MixMonoFromMonoNearestRamped =
    &MixFrames<NearestInterpolation, SampleLayout::Mono, true, KernelFilter::None, KernelOutput::Mono>;
inline constexpr MixKernel MixStereoEqualFromMonoNearestRamped =
    &MixFrames<NearestInterpolation, SampleLayout::Mono, true, KernelFilter::None, KernelOutput::StereoEqual>;
inline constexpr MixKernel MixStereoFromMonoNearestRamped =
    &MixFrames<NearestInterpolation, SampleLayout::Mono, true, KernelFilter::None, KernelOutput::Stereo>;
inline constexpr MixKernel MixMonoFromMonoNearestRampedLowPass =
    &MixFrames<NearestInterpolation, SampleLayout::Mono, true, KernelFilter::LowPass, KernelOutput::Mono>;
inline constexpr MixKernel MixStereoEqualFromMonoNearestRampedLowPass =
    &MixFrames<NearestInterpolation, SampleLayout::Mono, true, KernelFilter::LowPass, KernelOutput::StereoEqual>;
inline constexpr MixKernel MixStereoFromMonoNearestRampedLowPass =
    &MixFrames<NearestInterpolation, SampleLayout::Mono, true, KernelFilter::LowPass, KernelOutput::Stereo>;
inline constexpr MixKernel MixMonoFromMonoNearestRampedHighPass =
    &MixFrames<NearestInterpolation, SampleLayout::Mono, true, KernelFilter::HighPass, KernelOutput::Mono>;
inline constexpr MixKernel MixStereoEqualFromMonoNearestRampedHighPass =
    &MixFrames<NearestInterpolation, SampleLayout::Mono, true, KernelFilter::HighPass, KernelOutput::StereoEqual>;
inline constexpr MixKernel MixStereoFromMonoNearestRampedHighPass =
    &MixFrames<NearestInterpolation, SampleLayout::Mono, true, KernelFilter::HighPass, KernelOutput::Stereo>;
// From here the sample is stereo: cell 12 of the mono row, and cells 24 and 26 of the stereo row
// for the next two. This kernel averages both sides, so neither is lost in mono output.
inline constexpr MixKernel MixMonoFromStereoNearest =
    &MixFrames<NearestInterpolation, SampleLayout::Stereo, false, KernelFilter::None, KernelOutput::Mono>;
inline constexpr MixKernel MixStereoEqualFromStereoNearest =
    &MixFrames<NearestInterpolation, SampleLayout::Stereo, false, KernelFilter::None, KernelOutput::StereoEqual>;
inline constexpr MixKernel MixStereoFromStereoNearest =
    &MixFrames<NearestInterpolation, SampleLayout::Stereo, false, KernelFilter::None, KernelOutput::Stereo>;
// Runs one filter on the averaged signal, whereas the two stereo outputs that follow run one
// filter per side and also keep the right history.
inline constexpr MixKernel MixMonoFromStereoNearestLowPass =
    &MixFrames<NearestInterpolation, SampleLayout::Stereo, false, KernelFilter::LowPass, KernelOutput::Mono>;
inline constexpr MixKernel MixStereoEqualFromStereoNearestLowPass =
    &MixFrames<NearestInterpolation, SampleLayout::Stereo, false, KernelFilter::LowPass, KernelOutput::StereoEqual>;
inline constexpr MixKernel MixStereoFromStereoNearestLowPass =
    &MixFrames<NearestInterpolation, SampleLayout::Stereo, false, KernelFilter::LowPass, KernelOutput::Stereo>;
inline constexpr MixKernel MixMonoFromStereoNearestHighPass =
    &MixFrames<NearestInterpolation, SampleLayout::Stereo, false, KernelFilter::HighPass, KernelOutput::Mono>;
inline constexpr MixKernel MixStereoEqualFromStereoNearestHighPass =
    &MixFrames<NearestInterpolation, SampleLayout::Stereo, false, KernelFilter::HighPass, KernelOutput::StereoEqual>;
inline constexpr MixKernel MixStereoFromStereoNearestHighPass =
    &MixFrames<NearestInterpolation, SampleLayout::Stereo, false, KernelFilter::HighPass, KernelOutput::Stereo>;
inline constexpr MixKernel MixMonoFromStereoNearestRamped =
    &MixFrames<NearestInterpolation, SampleLayout::Stereo, true, KernelFilter::None, KernelOutput::Mono>;
inline constexpr MixKernel MixStereoEqualFromStereoNearestRamped =
    &MixFrames<NearestInterpolation, SampleLayout::Stereo, true, KernelFilter::None, KernelOutput::StereoEqual>;
inline constexpr MixKernel MixStereoFromStereoNearestRamped =
    &MixFrames<NearestInterpolation, SampleLayout::Stereo, true, KernelFilter::None, KernelOutput::Stereo>;
inline constexpr MixKernel MixMonoFromStereoNearestRampedLowPass =
    &MixFrames<NearestInterpolation, SampleLayout::Stereo, true, KernelFilter::LowPass, KernelOutput::Mono>;
inline constexpr MixKernel MixStereoEqualFromStereoNearestRampedLowPass =
    &MixFrames<NearestInterpolation, SampleLayout::Stereo, true, KernelFilter::LowPass, KernelOutput::StereoEqual>;
inline constexpr MixKernel MixStereoFromStereoNearestRampedLowPass =
    &MixFrames<NearestInterpolation, SampleLayout::Stereo, true, KernelFilter::LowPass, KernelOutput::Stereo>;
inline constexpr MixKernel MixMonoFromStereoNearestRampedHighPass =
    &MixFrames<NearestInterpolation, SampleLayout::Stereo, true, KernelFilter::HighPass, KernelOutput::Mono>;
inline constexpr MixKernel MixStereoEqualFromStereoNearestRampedHighPass =
    &MixFrames<NearestInterpolation, SampleLayout::Stereo, true, KernelFilter::HighPass, KernelOutput::StereoEqual>;
inline constexpr MixKernel MixStereoFromStereoNearestRampedHighPass =
    &MixFrames<NearestInterpolation, SampleLayout::Stereo, true, KernelFilter::HighPass, KernelOutput::Stereo>;
// The same 36 combinations in the same order, now with linear interpolation. Positions within the
// row are unchanged; only the method's starting cell differs.
inline constexpr MixKernel MixMonoFromMonoLinear =
    &MixFrames<LinearInterpolation, SampleLayout::Mono, false, KernelFilter::None, KernelOutput::Mono>;
inline constexpr MixKernel MixStereoEqualFromMonoLinear =
    &MixFrames<LinearInterpolation, SampleLayout::Mono, false, KernelFilter::None, KernelOutput::StereoEqual>;
inline constexpr MixKernel MixStereoFromMonoLinear =
    &MixFrames<LinearInterpolation, SampleLayout::Mono, false, KernelFilter::None, KernelOutput::Stereo>;
inline constexpr MixKernel MixMonoFromMonoLinearLowPass =
    &MixFrames<LinearInterpolation, SampleLayout::Mono, false, KernelFilter::LowPass, KernelOutput::Mono>;
inline constexpr MixKernel MixStereoEqualFromMonoLinearLowPass =
    &MixFrames<LinearInterpolation, SampleLayout::Mono, false, KernelFilter::LowPass, KernelOutput::StereoEqual>;
inline constexpr MixKernel MixStereoFromMonoLinearLowPass =
    &MixFrames<LinearInterpolation, SampleLayout::Mono, false, KernelFilter::LowPass, KernelOutput::Stereo>;
inline constexpr MixKernel MixMonoFromMonoLinearHighPass =
    &MixFrames<LinearInterpolation, SampleLayout::Mono, false, KernelFilter::HighPass, KernelOutput::Mono>;
inline constexpr MixKernel MixStereoEqualFromMonoLinearHighPass =
    &MixFrames<LinearInterpolation, SampleLayout::Mono, false, KernelFilter::HighPass, KernelOutput::StereoEqual>;
inline constexpr MixKernel MixStereoFromMonoLinearHighPass =
    &MixFrames<LinearInterpolation, SampleLayout::Mono, false, KernelFilter::HighPass, KernelOutput::Stereo>;
inline constexpr MixKernel MixMonoFromMonoLinearRamped =
    &MixFrames<LinearInterpolation, SampleLayout::Mono, true, KernelFilter::None, KernelOutput::Mono>;
inline constexpr MixKernel MixStereoEqualFromMonoLinearRamped =
    &MixFrames<LinearInterpolation, SampleLayout::Mono, true, KernelFilter::None, KernelOutput::StereoEqual>;
inline constexpr MixKernel MixStereoFromMonoLinearRamped =
    &MixFrames<LinearInterpolation, SampleLayout::Mono, true, KernelFilter::None, KernelOutput::Stereo>;
inline constexpr MixKernel MixMonoFromMonoLinearRampedLowPass =
    &MixFrames<LinearInterpolation, SampleLayout::Mono, true, KernelFilter::LowPass, KernelOutput::Mono>;
inline constexpr MixKernel MixStereoEqualFromMonoLinearRampedLowPass =
    &MixFrames<LinearInterpolation, SampleLayout::Mono, true, KernelFilter::LowPass, KernelOutput::StereoEqual>;
inline constexpr MixKernel MixStereoFromMonoLinearRampedLowPass =
    &MixFrames<LinearInterpolation, SampleLayout::Mono, true, KernelFilter::LowPass, KernelOutput::Stereo>;
inline constexpr MixKernel MixMonoFromMonoLinearRampedHighPass =
    &MixFrames<LinearInterpolation, SampleLayout::Mono, true, KernelFilter::HighPass, KernelOutput::Mono>;
inline constexpr MixKernel MixStereoEqualFromMonoLinearRampedHighPass =
    &MixFrames<LinearInterpolation, SampleLayout::Mono, true, KernelFilter::HighPass, KernelOutput::StereoEqual>;
inline constexpr MixKernel MixStereoFromMonoLinearRampedHighPass =
    &MixFrames<LinearInterpolation, SampleLayout::Mono, true, KernelFilter::HighPass, KernelOutput::Stereo>;
// Both sides are interpolated with the same fraction before they are averaged.
inline constexpr MixKernel MixMonoFromStereoLinear =
    &MixFrames<LinearInterpolation, SampleLayout::Stereo, false, KernelFilter::None, KernelOutput::Mono>;
inline constexpr MixKernel MixStereoEqualFromStereoLinear =
    &MixFrames<LinearInterpolation, SampleLayout::Stereo, false, KernelFilter::None, KernelOutput::StereoEqual>;
inline constexpr MixKernel MixStereoFromStereoLinear =
    &MixFrames<LinearInterpolation, SampleLayout::Stereo, false, KernelFilter::None, KernelOutput::Stereo>;
inline constexpr MixKernel MixMonoFromStereoLinearLowPass =
    &MixFrames<LinearInterpolation, SampleLayout::Stereo, false, KernelFilter::LowPass, KernelOutput::Mono>;
inline constexpr MixKernel MixStereoEqualFromStereoLinearLowPass =
    &MixFrames<LinearInterpolation, SampleLayout::Stereo, false, KernelFilter::LowPass, KernelOutput::StereoEqual>;
inline constexpr MixKernel MixStereoFromStereoLinearLowPass =
    &MixFrames<LinearInterpolation, SampleLayout::Stereo, false, KernelFilter::LowPass, KernelOutput::Stereo>;
inline constexpr MixKernel MixMonoFromStereoLinearHighPass =
    &MixFrames<LinearInterpolation, SampleLayout::Stereo, false, KernelFilter::HighPass, KernelOutput::Mono>;
inline constexpr MixKernel MixStereoEqualFromStereoLinearHighPass =
    &MixFrames<LinearInterpolation, SampleLayout::Stereo, false, KernelFilter::HighPass, KernelOutput::StereoEqual>;
inline constexpr MixKernel MixStereoFromStereoLinearHighPass =
    &MixFrames<LinearInterpolation, SampleLayout::Stereo, false, KernelFilter::HighPass, KernelOutput::Stereo>;
inline constexpr MixKernel MixMonoFromStereoLinearRamped =
    &MixFrames<LinearInterpolation, SampleLayout::Stereo, true, KernelFilter::None, KernelOutput::Mono>;
inline constexpr MixKernel MixStereoEqualFromStereoLinearRamped =
    &MixFrames<LinearInterpolation, SampleLayout::Stereo, true, KernelFilter::None, KernelOutput::StereoEqual>;
inline constexpr MixKernel MixStereoFromStereoLinearRamped =
    &MixFrames<LinearInterpolation, SampleLayout::Stereo, true, KernelFilter::None, KernelOutput::Stereo>;
inline constexpr MixKernel MixMonoFromStereoLinearRampedLowPass =
    &MixFrames<LinearInterpolation, SampleLayout::Stereo, true, KernelFilter::LowPass, KernelOutput::Mono>;
inline constexpr MixKernel MixStereoEqualFromStereoLinearRampedLowPass =
    &MixFrames<LinearInterpolation, SampleLayout::Stereo, true, KernelFilter::LowPass, KernelOutput::StereoEqual>;
inline constexpr MixKernel MixStereoFromStereoLinearRampedLowPass =
    &MixFrames<LinearInterpolation, SampleLayout::Stereo, true, KernelFilter::LowPass, KernelOutput::Stereo>;
inline constexpr MixKernel MixMonoFromStereoLinearRampedHighPass =
    &MixFrames<LinearInterpolation, SampleLayout::Stereo, true, KernelFilter::HighPass, KernelOutput::Mono>;
inline constexpr MixKernel MixStereoEqualFromStereoLinearRampedHighPass =
    &MixFrames<LinearInterpolation, SampleLayout::Stereo, true, KernelFilter::HighPass, KernelOutput::StereoEqual>;
inline constexpr MixKernel MixStereoFromStereoLinearRampedHighPass =
    &MixFrames<LinearInterpolation, SampleLayout::Stereo, true, KernelFilter::HighPass, KernelOutput::Stereo>;
// The third set of 36. Unlike the two before it, these kernels need a valid weight table in the
// last argument.
inline constexpr MixKernel MixMonoFromMonoCubic =
    &MixFrames<CubicInterpolation, SampleLayout::Mono, false, KernelFilter::None, KernelOutput::Mono>;
inline constexpr MixKernel MixStereoEqualFromMonoCubic =
    &MixFrames<CubicInterpolation, SampleLayout::Mono, false, KernelFilter::None, KernelOutput::StereoEqual>;
inline constexpr MixKernel MixStereoFromMonoCubic =
    &MixFrames<CubicInterpolation, SampleLayout::Mono, false, KernelFilter::None, KernelOutput::Stereo>;
inline constexpr MixKernel MixMonoFromMonoCubicLowPass =
    &MixFrames<CubicInterpolation, SampleLayout::Mono, false, KernelFilter::LowPass, KernelOutput::Mono>;
inline constexpr MixKernel MixStereoEqualFromMonoCubicLowPass =
    &MixFrames<CubicInterpolation, SampleLayout::Mono, false, KernelFilter::LowPass, KernelOutput::StereoEqual>;
inline constexpr MixKernel MixStereoFromMonoCubicLowPass =
    &MixFrames<CubicInterpolation, SampleLayout::Mono, false, KernelFilter::LowPass, KernelOutput::Stereo>;
inline constexpr MixKernel MixMonoFromMonoCubicHighPass =
    &MixFrames<CubicInterpolation, SampleLayout::Mono, false, KernelFilter::HighPass, KernelOutput::Mono>;
inline constexpr MixKernel MixStereoEqualFromMonoCubicHighPass =
    &MixFrames<CubicInterpolation, SampleLayout::Mono, false, KernelFilter::HighPass, KernelOutput::StereoEqual>;
inline constexpr MixKernel MixStereoFromMonoCubicHighPass =
    &MixFrames<CubicInterpolation, SampleLayout::Mono, false, KernelFilter::HighPass, KernelOutput::Stereo>;
inline constexpr MixKernel MixMonoFromMonoCubicRamped =
    &MixFrames<CubicInterpolation, SampleLayout::Mono, true, KernelFilter::None, KernelOutput::Mono>;
inline constexpr MixKernel MixStereoEqualFromMonoCubicRamped =
    &MixFrames<CubicInterpolation, SampleLayout::Mono, true, KernelFilter::None, KernelOutput::StereoEqual>;
inline constexpr MixKernel MixStereoFromMonoCubicRamped =
    &MixFrames<CubicInterpolation, SampleLayout::Mono, true, KernelFilter::None, KernelOutput::Stereo>;
inline constexpr MixKernel MixMonoFromMonoCubicRampedLowPass =
    &MixFrames<CubicInterpolation, SampleLayout::Mono, true, KernelFilter::LowPass, KernelOutput::Mono>;
inline constexpr MixKernel MixStereoEqualFromMonoCubicRampedLowPass =
    &MixFrames<CubicInterpolation, SampleLayout::Mono, true, KernelFilter::LowPass, KernelOutput::StereoEqual>;
inline constexpr MixKernel MixStereoFromMonoCubicRampedLowPass =
    &MixFrames<CubicInterpolation, SampleLayout::Mono, true, KernelFilter::LowPass, KernelOutput::Stereo>;
inline constexpr MixKernel MixMonoFromMonoCubicRampedHighPass =
    &MixFrames<CubicInterpolation, SampleLayout::Mono, true, KernelFilter::HighPass, KernelOutput::Mono>;
inline constexpr MixKernel MixStereoEqualFromMonoCubicRampedHighPass =
    &MixFrames<CubicInterpolation, SampleLayout::Mono, true, KernelFilter::HighPass, KernelOutput::StereoEqual>;
inline constexpr MixKernel MixStereoFromMonoCubicRampedHighPass =
    &MixFrames<CubicInterpolation, SampleLayout::Mono, true, KernelFilter::HighPass, KernelOutput::Stereo>;
// Each output frame reads eight sample values here, four per side, with the same four weights.
inline constexpr MixKernel MixMonoFromStereoCubic =
    &MixFrames<CubicInterpolation, SampleLayout::Stereo, false, KernelFilter::None, KernelOutput::Mono>;
inline constexpr MixKernel MixStereoEqualFromStereoCubic =
    &MixFrames<CubicInterpolation, SampleLayout::Stereo, false, KernelFilter::None, KernelOutput::StereoEqual>;
inline constexpr MixKernel MixStereoFromStereoCubic =
    &MixFrames<CubicInterpolation, SampleLayout::Stereo, false, KernelFilter::None, KernelOutput::Stereo>;
inline constexpr MixKernel MixMonoFromStereoCubicLowPass =
    &MixFrames<CubicInterpolation, SampleLayout::Stereo, false, KernelFilter::LowPass, KernelOutput::Mono>;
inline constexpr MixKernel MixStereoEqualFromStereoCubicLowPass =
    &MixFrames<CubicInterpolation, SampleLayout::Stereo, false, KernelFilter::LowPass, KernelOutput::StereoEqual>;
inline constexpr MixKernel MixStereoFromStereoCubicLowPass =
    &MixFrames<CubicInterpolation, SampleLayout::Stereo, false, KernelFilter::LowPass, KernelOutput::Stereo>;
inline constexpr MixKernel MixMonoFromStereoCubicHighPass =
    &MixFrames<CubicInterpolation, SampleLayout::Stereo, false, KernelFilter::HighPass, KernelOutput::Mono>;
inline constexpr MixKernel MixStereoEqualFromStereoCubicHighPass =
    &MixFrames<CubicInterpolation, SampleLayout::Stereo, false, KernelFilter::HighPass, KernelOutput::StereoEqual>;
inline constexpr MixKernel MixStereoFromStereoCubicHighPass =
    &MixFrames<CubicInterpolation, SampleLayout::Stereo, false, KernelFilter::HighPass, KernelOutput::Stereo>;
inline constexpr MixKernel MixMonoFromStereoCubicRamped =
    &MixFrames<CubicInterpolation, SampleLayout::Stereo, true, KernelFilter::None, KernelOutput::Mono>;
inline constexpr MixKernel MixStereoEqualFromStereoCubicRamped =
    &MixFrames<CubicInterpolation, SampleLayout::Stereo, true, KernelFilter::None, KernelOutput::StereoEqual>;
inline constexpr MixKernel MixStereoFromStereoCubicRamped =
    &MixFrames<CubicInterpolation, SampleLayout::Stereo, true, KernelFilter::None, KernelOutput::Stereo>;
inline constexpr MixKernel MixMonoFromStereoCubicRampedLowPass =
    &MixFrames<CubicInterpolation, SampleLayout::Stereo, true, KernelFilter::LowPass, KernelOutput::Mono>;
inline constexpr MixKernel MixStereoEqualFromStereoCubicRampedLowPass =
    &MixFrames<CubicInterpolation, SampleLayout::Stereo, true, KernelFilter::LowPass, KernelOutput::StereoEqual>;
inline constexpr MixKernel MixStereoFromStereoCubicRampedLowPass =
    &MixFrames<CubicInterpolation, SampleLayout::Stereo, true, KernelFilter::LowPass, KernelOutput::Stereo>;
inline constexpr MixKernel MixMonoFromStereoCubicRampedHighPass =
    &MixFrames<CubicInterpolation, SampleLayout::Stereo, true, KernelFilter::HighPass, KernelOutput::Mono>;
inline constexpr MixKernel MixStereoEqualFromStereoCubicRampedHighPass =
    &MixFrames<CubicInterpolation, SampleLayout::Stereo, true, KernelFilter::HighPass, KernelOutput::StereoEqual>;
// The last kernel of a stereo row, cells 46 and 47: 24 + 12 + 8 + 2 = 46. It uses the most channel
// state, namely both ramps, both filter histories and the three coefficients.
inline constexpr MixKernel MixStereoFromStereoCubicRampedHighPass =
    &MixFrames<CubicInterpolation, SampleLayout::Stereo, true, KernelFilter::HighPass, KernelOutput::Stereo>;

}  // namespace nuvrel
