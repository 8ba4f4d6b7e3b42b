// The vectorised mixing kernels, written once over the lane operations of an
// instruction set (simd_sse41.h, simd_avx2.h, simd_neon.h) and compiled once
// per set, each in its own translation unit with that set's compiler flags.
// They stand in for the scalar kernels (MixFrames, the reference) in the
// stereo-output cells without a filter, for both sample layouts, constant and
// ramped volume, nearest, linear and cubic interpolation.
//
// A kernel works in blocks of L::kFrames frames. The positions step frame by
// frame exactly as MixFrames steps them and give each frame's first sample
// value (and its weight row); the lanes then do one block's interpolation,
// volume and mix-buffer additions at once, with the same wrapping 32-bit
// products and sums and the same arithmetic shifts, so every value is the
// scalar kernel's. Each frame reads the sample values the scalar kernel
// reads for it and no others. A last, partial block mixes into a copy of its
// frames; its missing frames read zeros instead of sample data.
//
// Everything here is a template over L, and nothing here calls the library's
// other inline functions: code built for a wider instruction set must never
// become the copy of a function that the rest of the library calls.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "base/build_traits.h"
#include "mixer/mix_kernels.h"
#include "song/channel.h"
#include "song/sample.h"

namespace nuvrel::simd {

enum class Method { Nearest, Linear, Cubic };

// What a missing frame of a partial block reads, for its samples and weights.
template <class L>
inline constexpr int32_t kSilence[16] = {};

template <class L, Method kMethod, SampleLayout kLayout, bool kRamped, KernelOutput kOutput>
class BlockMixer {
 public:
  using Vec = typename L::Vec;
  static constexpr int kFrames = L::kFrames;
  static constexpr bool kStereoSample = kLayout == SampleLayout::Stereo;
  static constexpr bool kSeparate = kOutput == KernelOutput::Stereo;
  static constexpr std::ptrdiff_t kStride = kStereoSample ? 2 : 1;
  // A frame's first value read, relative to the frame: the cubic spline
  // starts one frame before.
  static constexpr std::ptrdiff_t kFirstTap = kMethod == Method::Cubic ? -kStride : 0;
  // A position wider than the processor's registers (the Windows build's 64
  // bits on a 32-bit processor) steps in the lanes, which leaves the few
  // registers to the sample addresses; otherwise the registers step it.
  static constexpr bool kStepInLanes = sizeof(build::SamplePosition) > sizeof(void*);
  // The position as unsigned bits of its width, which wrap.
  using Bits = std::make_unsigned_t<build::SamplePosition>;
  // A block's positions take one lane each, or two when they step in lanes.
  static constexpr int kPositionValues = kStepInLanes ? 2 * kFrames : kFrames;

  static void Mix(int32_t*& cursor, uint32_t count, Channel& channel, const int32_t* table) {
    BlockMixer m(channel, table);
    int32_t* out = cursor;
    for (uint32_t b = count / kFrames; b > 0; --b) {
      m.template Block<true>(kFrames, out);
      out += 2 * kFrames;
    }
    const int rest = static_cast<int>(count % kFrames);
    if (rest != 0) {
      int32_t copy[2 * kFrames] = {};
      for (int i = 0; i < 2 * rest; ++i) copy[i] = out[i];
      m.template Block<false>(rest, copy);
      for (int i = 0; i < 2 * rest; ++i) out[i] = copy[i];
      out += 2 * rest;
    }
    cursor = out;
    // n frames move the position by n steps and an accumulator by n deltas.
    channel.Position = static_cast<build::SamplePosition>(static_cast<Bits>(channel.Position) +
                                                          static_cast<Bits>(channel.SignedStep) * count);
    if constexpr (kRamped) {
      const uint32_t left = static_cast<uint32_t>(channel.RampVolumeLeft) + static_cast<uint32_t>(m.deltaLeft_) * count;
      channel.RampVolumeLeft = static_cast<int32_t>(left);
      if constexpr (kSeparate) {
        channel.RampVolumeRight = static_cast<int32_t>(static_cast<uint32_t>(channel.RampVolumeRight) +
                                                       static_cast<uint32_t>(m.deltaRight_) * count);
      } else {
        channel.RampVolumeRight = static_cast<int32_t>(left);
      }
    }
  }

 private:
  BlockMixer(const Channel& channel, const int32_t* table)
      : data_(channel.Sample->Data),
        table_(table),
        position_(static_cast<Bits>(channel.Position)),
        step_(static_cast<Bits>(channel.SignedStep)),
        deltaLeft_(kRamped ? channel.RampDeltaLeft : 0),
        deltaRight_(kRamped && kSeparate ? channel.RampDeltaRight : deltaLeft_) {
    // The volume of every output value of a block, left and right
    // interleaved: constant, or the accumulators 1 .. kFrames deltas on.
    int32_t volumes[2 * kFrames];
    int32_t steps[2 * kFrames];
    const int32_t left = kRamped ? channel.RampVolumeLeft : channel.VolumeLeft;
    const int32_t right =
        kRamped ? (kSeparate ? channel.RampVolumeRight : left) : (kSeparate ? channel.VolumeRight : channel.VolumeLeft);
    for (int f = 0; f < kFrames; ++f) {
      const auto frames = static_cast<uint32_t>(f + 1);
      volumes[2 * f] = kRamped ? Wrap(static_cast<uint32_t>(left) + static_cast<uint32_t>(deltaLeft_) * frames) : left;
      volumes[2 * f + 1] =
          kRamped ? Wrap(static_cast<uint32_t>(right) + static_cast<uint32_t>(deltaRight_) * frames) : right;
      steps[2 * f] = Wrap(static_cast<uint32_t>(deltaLeft_) * kFrames);
      steps[2 * f + 1] = Wrap(static_cast<uint32_t>(deltaRight_) * kFrames);
    }
    volumeLow_ = L::Load(volumes);
    volumeHigh_ = L::Load(volumes + kFrames);
    rampStep_ = L::Load(steps);

    // The positions of a block's frames and kFrames steps, in lanes: the low
    // 32 bits (all of an Android position), or 64-bit lanes (low, high) of
    // which the first kFrames / 2 are in lanes_[0].
    int32_t positions[kPositionValues];
    int32_t blockSteps[kPositionValues];
    for (int f = 0; f < kFrames; ++f) {
      const Bits at = position_ + step_ * static_cast<Bits>(f);
      const Bits blockStep = step_ * static_cast<Bits>(kFrames);
      if constexpr (kStepInLanes) {
        positions[2 * f] = Wrap(static_cast<uint32_t>(at));
        positions[2 * f + 1] = Wrap(static_cast<uint32_t>(static_cast<uint64_t>(at) >> 32));
        blockSteps[2 * f] = Wrap(static_cast<uint32_t>(blockStep));
        blockSteps[2 * f + 1] = Wrap(static_cast<uint32_t>(static_cast<uint64_t>(blockStep) >> 32));
      } else {
        positions[f] = Wrap(static_cast<uint32_t>(at));
        blockSteps[f] = Wrap(static_cast<uint32_t>(blockStep));
      }
    }
    lanes_[0] = L::Load(positions);
    if constexpr (kStepInLanes) lanes_[1] = L::Load(positions + kFrames);
    laneStep_ = L::Load(blockSteps);
  }

  static int32_t Wrap(uint32_t bits) { return static_cast<int32_t>(bits); }

  // Steps the block's positions and gives per frame the frame index, the
  // offset of its spline row's first weight (cubic only) and (in lanes) the
  // linear fraction.
  [[gnu::always_inline]] inline void Step(int32_t* index, int32_t* row, Vec& fractions) {
    Vec low;  // each position's low 32 bits
    if constexpr (kStepInLanes) {
      Vec high;
      L::Halves(lanes_[0], lanes_[1], high, low);
      lanes_[0] = L::Add64(lanes_[0], laneStep_);
      lanes_[1] = L::Add64(lanes_[1], laneStep_);
      L::Store(index, high);
      if constexpr (kMethod == Method::Cubic) {
        L::Store(row, L::And(L::template ShiftRightLogical<20>(low), L::Splat(0xFFC)));
      }
    } else {
      // Only the linear fractions come from the lanes here.
      low = lanes_[0];
      lanes_[0] = L::Add(low, laneStep_);
#pragma GCC unroll 16
      for (int f = 0; f < kFrames; ++f) {
        if constexpr (build::kWindows) {
          index[f] = static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(position_) >> 32));
          if constexpr (kMethod == Method::Cubic) {
            row[f] = static_cast<int32_t>((static_cast<uint32_t>(position_) >> 20) & 0xFFCu);
          }
        } else {
          index[f] = static_cast<int32_t>(position_ >> 12);
          if constexpr (kMethod == Method::Cubic) row[f] = static_cast<int32_t>(position_ & 0xFFCu);
        }
        position_ += step_;
      }
    }
    if constexpr (kMethod == Method::Linear) {
      fractions = build::kWindows ? L::template ShiftRightLogical<16>(low)
                                  : L::template ShiftLeft<4>(L::And(low, L::Splat(0xFFF)));
    }
  }

  // Mixes `frames` frames (all kFrames when kFull) into out.
  template <bool kFull>
  [[gnu::always_inline]] inline void Block(int frames, int32_t* out) {
    int32_t index[kFrames];
    int32_t row[kFrames];
    Vec fractions = L::Splat(0);
    Step(index, row, fractions);
    const int32_t* src[kFrames];
    // Only the cubic spline reads weights: the other methods may be given no
    // table at all.
    const int32_t* weights[kFrames];
#pragma GCC unroll 16
    for (int f = 0; f < kFrames; ++f) {
      const bool played = kFull || f < frames;
      src[f] = played ? data_ + static_cast<std::ptrdiff_t>(index[f]) * kStride + kFirstTap : kSilence<L> + 8;
      if constexpr (kMethod == Method::Cubic) weights[f] = played ? table_ + row[f] : kSilence<L> + 8;
    }

    // The interpolated values, left and right interleaved, frames 0 ..
    // kFrames/2 - 1 in low and the rest in high.
    Vec low;
    Vec high;
    if constexpr (!kStereoSample) {
      Vec x;
      if constexpr (kMethod == Method::Nearest) {
        x = L::Firsts(src);
      } else if constexpr (kMethod == Method::Linear) {
        Vec v0;
        Vec v1;
        L::FirstTwo(src, v0, v1);
        x = L::Add(v0, L::template ShiftRight<16>(L::Mul(L::Sub(v1, v0), fractions)));
      } else {
        x = L::template ShiftRight<14>(L::Dot4(src, weights));
      }
      L::Interleave(x, x, low, high);
    } else if constexpr (kMethod == Method::Nearest) {
      L::template Pairs<0>(src, low, high);
    } else if constexpr (kMethod == Method::Linear) {
      Vec low0;
      Vec high0;
      Vec low1;
      Vec high1;
      Vec fractionLow;
      Vec fractionHigh;
      L::template Pairs<0>(src, low0, high0);
      L::template Pairs<2>(src, low1, high1);
      L::Interleave(fractions, fractions, fractionLow, fractionHigh);
      low = L::Add(low0, L::template ShiftRight<16>(L::Mul(L::Sub(low1, low0), fractionLow)));
      high = L::Add(high0, L::template ShiftRight<16>(L::Mul(L::Sub(high1, high0), fractionHigh)));
    } else {
      L::Dot4Pairs(src, weights, low, high);
      low = L::template ShiftRight<14>(low);
      high = L::template ShiftRight<14>(high);
    }

    Vec volumeLow = volumeLow_;
    Vec volumeHigh = volumeHigh_;
    if constexpr (kRamped) {
      volumeLow = L::template ShiftRight<12>(volumeLow_);
      volumeHigh = L::template ShiftRight<12>(volumeHigh_);
      volumeLow_ = L::Add(volumeLow_, rampStep_);
      volumeHigh_ = L::Add(volumeHigh_, rampStep_);
    }
    L::Store(out, L::Add(L::Load(out), L::Mul(volumeLow, low)));
    L::Store(out + kFrames, L::Add(L::Load(out + kFrames), L::Mul(volumeHigh, high)));
  }

  const SampleValue* data_;
  const int32_t* table_;
  Bits position_;
  Bits step_;
  int32_t deltaLeft_;
  int32_t deltaRight_;
  Vec volumeLow_;
  Vec volumeHigh_;
  Vec rampStep_;
  Vec lanes_[kStepInLanes ? 2 : 1];
  Vec laneStep_;
};

// Puts the vectorised kernels of instruction set L into the stereo cells
// they stand in for (both spare cells alike).
template <class L>
void InstallStereoKernels(MixKernel* stereo) {
  const auto put = [stereo]<Method kMethod, int kLayout, bool kRamped, int kVolumeLayout>() {
    constexpr auto layout = static_cast<SampleLayout>(kLayout);
    constexpr auto output = kVolumeLayout == 0 ? KernelOutput::StereoEqual : KernelOutput::Stereo;
    constexpr std::size_t cell =
        StereoKernelIndex(static_cast<int>(kMethod), kLayout, kRamped ? 1 : 0, 0, kVolumeLayout);
    stereo[cell] = &BlockMixer<L, kMethod, layout, kRamped, output>::Mix;
    stereo[cell + 1] = stereo[cell];
  };
  const auto method = [&put]<Method kMethod>() {
    put.template operator()<kMethod, 0, false, 0>();
    put.template operator()<kMethod, 0, false, 1>();
    put.template operator()<kMethod, 0, true, 0>();
    put.template operator()<kMethod, 0, true, 1>();
    put.template operator()<kMethod, 1, false, 0>();
    put.template operator()<kMethod, 1, false, 1>();
    put.template operator()<kMethod, 1, true, 0>();
    put.template operator()<kMethod, 1, true, 1>();
  };
  method.template operator()<Method::Nearest>();
  method.template operator()<Method::Linear>();
  method.template operator()<Method::Cubic>();
}

}  // namespace nuvrel::simd
