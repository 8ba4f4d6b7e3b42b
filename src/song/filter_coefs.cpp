// The resonant-filter coefficient table, built once per engine.
#include "song/filter_coefs.h"

#include <cmath>

#include "base/build_traits.h"
#include "base/utility.h"

namespace nuvrel {

namespace {
int32_t RoundHalfEven(double v) { return static_cast<int32_t>(std::nearbyint(v)); }
}  // namespace

int32_t CutoffToFrequency(int32_t cutoff, int32_t modifier, int32_t sampleRate, bool extendedRange) {
  const int32_t c = cutoff < 0 ? 0 : (cutoff > 127 ? 127 : cutoff);
  const int32_t x = WrapMul(c, modifier + 256);
  const double divisor = extendedRange ? 10240.0 : 12288.0;
  // With modifier 256, x is 512 * c and e becomes 0.25 + c / 24 (c / 20 when extended): cutoff 0
  // lands near 131 Hz, cutoff 127 near 5.1 kHz or 10.7 kHz.
  const auto e = static_cast<float>(0.25 + static_cast<double>(x) / divisor);
  const auto f = static_cast<float>(110.0f * Power(2.0f, e));
  const int32_t frequency = RoundHalfEven(f);
  if (frequency < 120) return 120;
  if (frequency > 20000) return 20000;
  // At a rate of 8000 Hz, for example, 5124 Hz is cut to 4000.
  if (sampleRate < 2 * frequency) return sampleRate / 2;
  return frequency;
}

void BuildFilterTable(FilterCoefTable& table, int32_t rate, bool extendedRange) {
  // Android evaluates in float step by step, Windows in double.
  using Real = build::TableReal;
  for (int32_t c = 0; c < kFilterSteps; ++c) {
    for (int32_t r = 0; r < kFilterSteps; ++r) {
      const Real fc = static_cast<Real>(CutoffToFrequency(c, 256, rate, extendedRange));
      Real w;
      if constexpr (build::kWindows) {
        w = fc * (6.28318530716 / static_cast<double>(rate));
      } else {
        const double perHz = 6.28318530716 / static_cast<double>(static_cast<float>(rate));
        w = static_cast<float>(static_cast<double>(fc) * perHz);
      }
      // Damping falls by 0.1875 dB per resonance step, from 1 at step 0 to about 0.064 at step
      // 127.
      const Real d = Power(10.0f, static_cast<float>(-(0.1875 * r) / 20.0));
      const Real d2 = Real(2) * d;
      Real e1 = (Real(1) - d2) * w;
      // Matters only for strong resonance near half the rate: at step 127 the factor 1 - d2 is
      // about 0.87, so the cap starts at w around 2.3.
      if (e1 > Real(2)) e1 = Real(2);
      const Real dd = (d2 - e1) / w;
      const Real e = Real(1) / (w * w);
      const Real f = (Real(1) + dd) + e;
      const Real a = Real(1) / f;
      const Real b = (dd + Real(2) * e) / f;
      // The three gains sum to (1 + dd + e) / f = 1, so A + B + C is 4096 up to rounding and a
      // constant input passes at unity gain.
      const Real cc = -e / f;
      FilterCoef& cell = table[r][c];
      cell.A = RoundHalfEven(static_cast<double>(a * Real(4096)));
      cell.B = RoundHalfEven(static_cast<double>(b * Real(4096)));
      cell.C = RoundHalfEven(static_cast<double>(cc * Real(4096)));
    }
  }
}

}  // namespace nuvrel
