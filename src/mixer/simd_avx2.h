// The lane operations of AVX2 for the vectorised kernels
// (mix_kernels_simd.h): eight frames a block, one 256-bit vector of eight
// 32-bit lanes. Each frame's values come with plain unaligned loads, which
// here beat the gather instructions. Only the translation unit built with
// -mavx2 includes this.
#pragma once

#include <immintrin.h>

#include <cstdint>

namespace nuvrel::avx2 {

struct Lanes {
  using Vec = __m256i;
  static constexpr int kFrames = 8;

  static Vec Load(const int32_t* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }
  static void Store(int32_t* p, Vec v) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v); }
  static Vec Splat(int32_t v) { return _mm256_set1_epi32(v); }
  static Vec Add(Vec a, Vec b) { return _mm256_add_epi32(a, b); }
  static Vec Sub(Vec a, Vec b) { return _mm256_sub_epi32(a, b); }
  // The low 32 bits of each product, as a wrapping scalar multiply gives.
  static Vec Mul(Vec a, Vec b) { return _mm256_mullo_epi32(a, b); }
  static Vec And(Vec a, Vec b) { return _mm256_and_si256(a, b); }
  template <int kBits>
  static Vec ShiftRight(Vec v) {
    return _mm256_srai_epi32(v, kBits);
  }
  template <int kBits>
  static Vec ShiftRightLogical(Vec v) {
    return _mm256_srli_epi32(v, kBits);
  }
  template <int kBits>
  static Vec ShiftLeft(Vec v) {
    return _mm256_slli_epi32(v, kBits);
  }

  // Four 64-bit lanes.
  static Vec Add64(Vec a, Vec b) { return _mm256_add_epi64(a, b); }
  // The high and the low 32 bits of eight 64-bit values, four in a, four in
  // b: the shuffle gives frames 0 1 4 5 | 2 3 6 7, the permute puts them in
  // order.
  static void Halves(Vec a, Vec b, Vec& high, Vec& low) {
    const __m256 fa = _mm256_castsi256_ps(a);
    const __m256 fb = _mm256_castsi256_ps(b);
    high = _mm256_permute4x64_epi64(_mm256_castps_si256(_mm256_shuffle_ps(fa, fb, _MM_SHUFFLE(3, 1, 3, 1))),
                                    _MM_SHUFFLE(3, 1, 2, 0));
    low = _mm256_permute4x64_epi64(_mm256_castps_si256(_mm256_shuffle_ps(fa, fb, _MM_SHUFFLE(2, 0, 2, 0))),
                                   _MM_SHUFFLE(3, 1, 2, 0));
  }

  // (a0, b0, .. a3, b3) and (a4, b4, .. a7, b7).
  static void Interleave(Vec a, Vec b, Vec& low, Vec& high) {
    const Vec first = _mm256_unpacklo_epi32(a, b);   // a0 b0 a1 b1 | a4 b4 a5 b5
    const Vec second = _mm256_unpackhi_epi32(a, b);  // a2 b2 a3 b3 | a6 b6 a7 b7
    low = _mm256_permute2x128_si256(first, second, 0x20);
    high = _mm256_permute2x128_si256(first, second, 0x31);
  }

  // Each frame's first value.
  static Vec Firsts(const int32_t* const* src) {
    return _mm256_setr_epi32(src[0][0], src[1][0], src[2][0], src[3][0], src[4][0], src[5][0], src[6][0], src[7][0]);
  }

  // Each frame's first and second values.
  static void FirstTwo(const int32_t* const* src, Vec& first, Vec& second) {
    const __m256 a = _mm256_castsi256_ps(Join(Pair(src[0], src[1]), Pair(src[4], src[5])));
    const __m256 b = _mm256_castsi256_ps(Join(Pair(src[2], src[3]), Pair(src[6], src[7])));
    first = _mm256_castps_si256(_mm256_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0)));
    second = _mm256_castps_si256(_mm256_shuffle_ps(a, b, _MM_SHUFFLE(3, 1, 3, 1)));
  }

  // Per frame the sum of its four values times its four weights.
  static Vec Dot4(const int32_t* const* src, const int32_t* const* weights) {
    const Vec p04 = Mul(Join(Load4(src[0]), Load4(src[4])), Join(Load4(weights[0]), Load4(weights[4])));
    const Vec p15 = Mul(Join(Load4(src[1]), Load4(src[5])), Join(Load4(weights[1]), Load4(weights[5])));
    const Vec p26 = Mul(Join(Load4(src[2]), Load4(src[6])), Join(Load4(weights[2]), Load4(weights[6])));
    const Vec p37 = Mul(Join(Load4(src[3]), Load4(src[7])), Join(Load4(weights[3]), Load4(weights[7])));
    return _mm256_hadd_epi32(_mm256_hadd_epi32(p04, p15), _mm256_hadd_epi32(p26, p37));
  }

  // The two values at kOffset of each frame: frames 0 .. 3 in low, 4 .. 7 in
  // high.
  template <int kOffset>
  static void Pairs(const int32_t* const* src, Vec& low, Vec& high) {
    low = Join(Pair(src[0] + kOffset, src[1] + kOffset), Pair(src[2] + kOffset, src[3] + kOffset));
    high = Join(Pair(src[4] + kOffset, src[5] + kOffset), Pair(src[6] + kOffset, src[7] + kOffset));
  }

  // Stereo frames (left and right interleaved, four frames from src): per
  // frame the left and the right sum of the four frames times the weights.
  static void Dot4Pairs(const int32_t* const* src, const int32_t* const* weights, Vec& low, Vec& high) {
    const Vec p01 = TwoFrames(src[0], weights[0], src[1], weights[1]);
    const Vec p23 = TwoFrames(src[2], weights[2], src[3], weights[3]);
    const Vec p45 = TwoFrames(src[4], weights[4], src[5], weights[5]);
    const Vec p67 = TwoFrames(src[6], weights[6], src[7], weights[7]);
    low = Add(_mm256_permute2x128_si256(p01, p23, 0x20), _mm256_permute2x128_si256(p01, p23, 0x31));
    high = Add(_mm256_permute2x128_si256(p45, p67, 0x20), _mm256_permute2x128_si256(p45, p67, 0x31));
  }

 private:
  static __m128i Load4(const int32_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
  static __m128i Load2(const int32_t* p) { return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)); }
  // Two values from each of a and b.
  static __m128i Pair(const int32_t* a, const int32_t* b) { return _mm_unpacklo_epi64(Load2(a), Load2(b)); }
  static Vec Join(__m128i low, __m128i high) { return _mm256_inserti128_si256(_mm256_castsi128_si256(low), high, 1); }

  // Frame f's eight values (four stereo frames) times its weights, each
  // weight on both sides: (L-1 w0, R-1 w0, L0 w1, R0 w1 | L1 w2, R1 w2, L2
  // w3, R2 w3); then the two frames' products summed in pairs of lanes, a
  // half-sum in each 128-bit half: (Lf, Rf, Lg, Rg | Lf, Rf, Lg, Rg).
  static Vec TwoFrames(const int32_t* f, const int32_t* wf, const int32_t* g, const int32_t* wg) {
    const Vec spread = _mm256_setr_epi32(0, 0, 1, 1, 2, 2, 3, 3);
    const Vec pf = Mul(Load(f), _mm256_permutevar8x32_epi32(_mm256_castsi128_si256(Load4(wf)), spread));
    const Vec pg = Mul(Load(g), _mm256_permutevar8x32_epi32(_mm256_castsi128_si256(Load4(wg)), spread));
    return Add(_mm256_unpacklo_epi64(pf, pg), _mm256_unpackhi_epi64(pf, pg));
  }
};

}  // namespace nuvrel::avx2
