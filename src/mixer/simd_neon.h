// The lane operations of NEON (ARMv7) for the vectorised kernels
// (mix_kernels_simd.h): four frames a block, one 128-bit vector of four
// 32-bit lanes. Sums and products run on unsigned lanes, which wrap; only
// the shifts look at the sign. Only the translation unit built with
// -mfpu=neon includes this.
#pragma once

#include <arm_neon.h>

#include <cstdint>

namespace nuvrel::neon {

struct Lanes {
  using Vec = int32x4_t;
  static constexpr int kFrames = 4;

  static Vec Load(const int32_t* p) { return vld1q_s32(p); }
  static void Store(int32_t* p, Vec v) { vst1q_s32(p, v); }
  static Vec Splat(int32_t v) { return vdupq_n_s32(v); }
  static Vec Add(Vec a, Vec b) { return Signed(vaddq_u32(Unsigned(a), Unsigned(b))); }
  static Vec Sub(Vec a, Vec b) { return Signed(vsubq_u32(Unsigned(a), Unsigned(b))); }
  // The low 32 bits of each product, as a wrapping scalar multiply gives.
  static Vec Mul(Vec a, Vec b) { return Signed(vmulq_u32(Unsigned(a), Unsigned(b))); }
  static Vec And(Vec a, Vec b) { return vandq_s32(a, b); }
  template <int kBits>
  static Vec ShiftRight(Vec v) {
    return vshrq_n_s32(v, kBits);
  }
  template <int kBits>
  static Vec ShiftRightLogical(Vec v) {
    return Signed(vshrq_n_u32(Unsigned(v), kBits));
  }
  template <int kBits>
  static Vec ShiftLeft(Vec v) {
    return Signed(vshlq_n_u32(Unsigned(v), kBits));
  }

  // Two 64-bit lanes.
  static Vec Add64(Vec a, Vec b) {
    return vreinterpretq_s32_u64(vaddq_u64(vreinterpretq_u64_s32(a), vreinterpretq_u64_s32(b)));
  }
  // The high and the low 32 bits of four 64-bit values, two in a, two in b.
  static void Halves(Vec a, Vec b, Vec& high, Vec& low) {
    const int32x4x2_t split = vuzpq_s32(a, b);
    low = split.val[0];
    high = split.val[1];
  }

  // (a0, b0, a1, b1) and (a2, b2, a3, b3).
  static void Interleave(Vec a, Vec b, Vec& low, Vec& high) {
    const int32x4x2_t zipped = vzipq_s32(a, b);
    low = zipped.val[0];
    high = zipped.val[1];
  }

  // Each frame's first value.
  static Vec Firsts(const int32_t* const* src) {
    Vec v = vdupq_n_s32(0);
    v = vld1q_lane_s32(src[0], v, 0);
    v = vld1q_lane_s32(src[1], v, 1);
    v = vld1q_lane_s32(src[2], v, 2);
    v = vld1q_lane_s32(src[3], v, 3);
    return v;
  }

  // Each frame's first and second values.
  static void FirstTwo(const int32_t* const* src, Vec& first, Vec& second) {
    const int32x4x2_t split =
        vuzpq_s32(vcombine_s32(vld1_s32(src[0]), vld1_s32(src[1])), vcombine_s32(vld1_s32(src[2]), vld1_s32(src[3])));
    first = split.val[0];
    second = split.val[1];
  }

  // Per frame the sum of its four values times its four weights.
  static Vec Dot4(const int32_t* const* src, const int32_t* const* weights) {
    const uint32x2_t s01 = vpadd_u32(Folded(src[0], weights[0]), Folded(src[1], weights[1]));
    const uint32x2_t s23 = vpadd_u32(Folded(src[2], weights[2]), Folded(src[3], weights[3]));
    return Signed(vcombine_u32(s01, s23));
  }

  // The two values at kOffset of each frame: frames 0 and 1 in low, 2 and 3
  // in high.
  template <int kOffset>
  static void Pairs(const int32_t* const* src, Vec& low, Vec& high) {
    low = vcombine_s32(vld1_s32(src[0] + kOffset), vld1_s32(src[1] + kOffset));
    high = vcombine_s32(vld1_s32(src[2] + kOffset), vld1_s32(src[3] + kOffset));
  }

  // Stereo frames (left and right interleaved, four frames from src): per
  // frame the left and the right sum of the four frames times the weights.
  static void Dot4Pairs(const int32_t* const* src, const int32_t* const* weights, Vec& low, Vec& high) {
    low = Signed(vcombine_u32(PairSums(src[0], weights[0]), PairSums(src[1], weights[1])));
    high = Signed(vcombine_u32(PairSums(src[2], weights[2]), PairSums(src[3], weights[3])));
  }

 private:
  static uint32x4_t Unsigned(Vec v) { return vreinterpretq_u32_s32(v); }
  static Vec Signed(uint32x4_t v) { return vreinterpretq_s32_u32(v); }
  static uint32x4_t LoadUnsigned(const int32_t* p) { return vld1q_u32(reinterpret_cast<const uint32_t*>(p)); }

  // The four products of one frame folded to two half-sums.
  static uint32x2_t Folded(const int32_t* src, const int32_t* weights) {
    const uint32x4_t p = vmulq_u32(LoadUnsigned(src), LoadUnsigned(weights));
    return vpadd_u32(vget_low_u32(p), vget_high_u32(p));
  }

  // (left sum, right sum) of one stereo frame.
  static uint32x2_t PairSums(const int32_t* src, const int32_t* weights) {
    const uint32x4_t w = LoadUnsigned(weights);
    const uint32x4x2_t spread = vzipq_u32(w, w);  // w0 w0 w1 w1, w2 w2 w3 w3
    const uint32x4_t p =
        vaddq_u32(vmulq_u32(LoadUnsigned(src), spread.val[0]), vmulq_u32(LoadUnsigned(src + 4), spread.val[1]));
    return vadd_u32(vget_low_u32(p), vget_high_u32(p));
  }
};

}  // namespace nuvrel::neon
