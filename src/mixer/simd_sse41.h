// The lane operations of SSE4.1 for the vectorised kernels
// (mix_kernels_simd.h): four frames a block, one 128-bit vector of four
// 32-bit lanes. Only the translation unit built with -msse4.1 includes this.
#pragma once

#include <smmintrin.h>

#include <cstdint>

namespace nuvrel::sse41 {

struct Lanes {
  using Vec = __m128i;
  static constexpr int kFrames = 4;

  static Vec Load(const int32_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
  static void Store(int32_t* p, Vec v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }
  static Vec Splat(int32_t v) { return _mm_set1_epi32(v); }
  static Vec Add(Vec a, Vec b) { return _mm_add_epi32(a, b); }
  static Vec Sub(Vec a, Vec b) { return _mm_sub_epi32(a, b); }
  // The low 32 bits of each product, as a wrapping scalar multiply gives.
  static Vec Mul(Vec a, Vec b) { return _mm_mullo_epi32(a, b); }
  static Vec And(Vec a, Vec b) { return _mm_and_si128(a, b); }
  template <int kBits>
  static Vec ShiftRight(Vec v) {
    return _mm_srai_epi32(v, kBits);
  }
  template <int kBits>
  static Vec ShiftRightLogical(Vec v) {
    return _mm_srli_epi32(v, kBits);
  }
  template <int kBits>
  static Vec ShiftLeft(Vec v) {
    return _mm_slli_epi32(v, kBits);
  }

  // Two 64-bit lanes.
  static Vec Add64(Vec a, Vec b) { return _mm_add_epi64(a, b); }
  // The high and the low 32 bits of four 64-bit values, two in a, two in b.
  static void Halves(Vec a, Vec b, Vec& high, Vec& low) {
    const __m128 fa = _mm_castsi128_ps(a);
    const __m128 fb = _mm_castsi128_ps(b);
    high = _mm_castps_si128(_mm_shuffle_ps(fa, fb, _MM_SHUFFLE(3, 1, 3, 1)));
    low = _mm_castps_si128(_mm_shuffle_ps(fa, fb, _MM_SHUFFLE(2, 0, 2, 0)));
  }

  // (a0, b0, a1, b1) and (a2, b2, a3, b3).
  static void Interleave(Vec a, Vec b, Vec& low, Vec& high) {
    low = _mm_unpacklo_epi32(a, b);
    high = _mm_unpackhi_epi32(a, b);
  }

  // Two values from p, in the low lanes.
  static Vec Load2(const int32_t* p) { return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)); }

  // Each frame's first value.
  static Vec Firsts(const int32_t* const* src) { return _mm_setr_epi32(src[0][0], src[1][0], src[2][0], src[3][0]); }

  // Each frame's first and second values.
  static void FirstTwo(const int32_t* const* src, Vec& first, Vec& second) {
    const __m128 a = _mm_castsi128_ps(_mm_unpacklo_epi64(Load2(src[0]), Load2(src[1])));
    const __m128 b = _mm_castsi128_ps(_mm_unpacklo_epi64(Load2(src[2]), Load2(src[3])));
    first = _mm_castps_si128(_mm_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0)));
    second = _mm_castps_si128(_mm_shuffle_ps(a, b, _MM_SHUFFLE(3, 1, 3, 1)));
  }

  // Per frame the sum of its four values times its four weights.
  static Vec Dot4(const int32_t* const* src, const int32_t* const* weights) {
    const Vec p0 = Mul(Load(src[0]), Load(weights[0]));
    const Vec p1 = Mul(Load(src[1]), Load(weights[1]));
    const Vec p2 = Mul(Load(src[2]), Load(weights[2]));
    const Vec p3 = Mul(Load(src[3]), Load(weights[3]));
    return _mm_hadd_epi32(_mm_hadd_epi32(p0, p1), _mm_hadd_epi32(p2, p3));
  }

  // The two values at kOffset of each frame: frames 0 and 1 in low, 2 and 3
  // in high.
  template <int kOffset>
  static void Pairs(const int32_t* const* src, Vec& low, Vec& high) {
    low = _mm_unpacklo_epi64(Load2(src[0] + kOffset), Load2(src[1] + kOffset));
    high = _mm_unpacklo_epi64(Load2(src[2] + kOffset), Load2(src[3] + kOffset));
  }

  // Stereo frames (left and right interleaved, four frames from src): per
  // frame the left and the right sum of the four frames times the weights.
  static void Dot4Pairs(const int32_t* const* src, const int32_t* const* weights, Vec& low, Vec& high) {
    const Vec p0 = PairProducts(src[0], weights[0]);
    const Vec p1 = PairProducts(src[1], weights[1]);
    const Vec p2 = PairProducts(src[2], weights[2]);
    const Vec p3 = PairProducts(src[3], weights[3]);
    low = Add(_mm_unpacklo_epi64(p0, p1), _mm_unpackhi_epi64(p0, p1));
    high = Add(_mm_unpacklo_epi64(p2, p3), _mm_unpackhi_epi64(p2, p3));
  }

 private:
  // (L-1 w0 + L1 w2, R-1 w0 + R1 w2, L0 w1 + L2 w3, R0 w1 + R2 w3).
  static Vec PairProducts(const int32_t* src, const int32_t* weights) {
    const Vec w = Load(weights);
    return Add(Mul(Load(src), _mm_unpacklo_epi32(w, w)), Mul(Load(src + 4), _mm_unpackhi_epi32(w, w)));
  }
};

}  // namespace nuvrel::sse41
