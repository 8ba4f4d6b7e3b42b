// The tables computed with real arithmetic (cubic spline, resonant filter)
// depend on the precision of each step. These tests hold on every target the
// builds run on (x86-64, ARMv7, 32-bit x86 with its x87 unit), so a compiler
// that keeps excess precision or fuses operations shows up here.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

#include "base/build_traits.h"
#include "base/utility.h"
#include "engine/engine.h"
#include "mixer/cubic_spline.h"
#include "song/filter_coefs.h"
#include "support/engine_fixtures.h"

namespace nuvrel {
namespace {

// A Catmull-Rom weight at t = r / 1024 times 16384, rounded halves to even,
// from its exact value: the weights are n / 2^17 with an integer n.
int32_t ExactSplineWeight(int64_t r, int weight) {
  const int64_t r2 = r * r;
  const int64_t r3 = r2 * r;
  const int64_t n[4] = {-r3 + r2 * 2048 - r * (int64_t{1} << 20), 3 * r3 - 5 * r2 * 1024 + (int64_t{1} << 31),
                        -3 * r3 + r2 * 4096 + r * (int64_t{1} << 20), r3 - r2 * 1024};
  const int64_t whole = n[weight] >= 0 ? n[weight] >> 17 : -((-n[weight] + (1 << 17) - 1) >> 17);  // floor
  const int64_t rest = n[weight] - whole * (1 << 17);
  const bool up = rest > (1 << 16) || (rest == (1 << 16) && (whole & 1) != 0);
  return static_cast<int32_t>(whole + (up ? 1 : 0));
}

TEST(TablePrecision, SplineWeightsAreTheExactOnesButTwoHalvesInFloat) {
  CubicSplineTable spline;
  int sums[3] = {};  // one below, exact, one above
  for (int32_t r = 0; r < kCubicSplineRows; ++r) {
    int32_t sum = 0;
    for (int w = 0; w < 4; ++w) {
      int32_t want = ExactSplineWeight(r, w);
      // Float evaluation lands exactly on a half in these two weights and
      // rounds it to the even integer below.
      if (build::kAndroid && w == 1 && (r == 583 || r == 653)) --want;
      EXPECT_EQ(spline.Table[r][w], want) << "row " << r << " weight " << w;
      sum += spline.Table[r][w];
    }
    ASSERT_GE(sum, 16383);
    ASSERT_LE(sum, 16385);
    ++sums[sum - 16383];
  }
  const std::array<int, 3> want =
      build::kWindows ? std::array<int, 3>{176, 688, 160} : std::array<int, 3>{178, 686, 160};
  EXPECT_EQ((std::array<int, 3>{sums[0], sums[1], sums[2]}), want);
  EXPECT_EQ((std::vector<int32_t>(spline.Table[512], spline.Table[512] + 4)),
            (std::vector<int32_t>{-1024, 9216, 9216, -1024}));
}

// The filter cell as the other build computes it: Real is float for the
// Android build's steps and double for the Windows build's.
template <typename Real>
FilterCoef FilterCell(int32_t rate, int32_t cutoff, int32_t resonance) {
  const auto fc = static_cast<Real>(CutoffToFrequency(cutoff, 256, rate, false));
  const auto w =
      static_cast<Real>(static_cast<double>(fc) * (6.28318530716 / static_cast<double>(static_cast<float>(rate))));
  const auto d = static_cast<Real>(Power(10.0f, static_cast<float>(-(0.1875 * resonance) / 20.0)));
  const Real d2 = Real(2) * d;
  Real e1 = (Real(1) - d2) * w;
  if (e1 > Real(2)) e1 = Real(2);
  const Real dd = (d2 - e1) / w;
  const Real e = Real(1) / (w * w);
  const Real f = (Real(1) + dd) + e;
  const Real a = Real(1) / f;
  const Real b = (dd + Real(2) * e) / f;
  const Real c = -e / f;
  const auto round = [](Real v) { return static_cast<int32_t>(std::nearbyint(static_cast<double>(v * Real(4096)))); };
  return {round(a), round(b), round(c)};
}

TEST(TablePrecision, FilterTablesOfTheTwoBuildsDifferInElevenCellsAt44100) {
  const EnginePtr engine = HostEngine();
  ASSERT_TRUE(engine);
  // (cutoff, resonance, coefficient, Windows minus Android).
  struct Difference {
    int32_t Cutoff, Resonance;
    char Coefficient;
    int32_t Delta;
  };
  const Difference differences[] = {{14, 69, 'B', 1},    {20, 91, 'B', 1},   {43, 57, 'B', -1}, {45, 122, 'B', 1},
                                    {49, 4, 'B', -1},    {50, 122, 'C', -1}, {73, 1, 'B', 1},   {96, 16, 'B', 1},
                                    {103, 125, 'C', -1}, {116, 62, 'B', 1},  {119, 85, 'B', -1}};
  int found = 0;
  for (int32_t c = 0; c < kFilterSteps; ++c) {
    for (int32_t r = 0; r < kFilterSteps; ++r) {
      const FilterCoef& own = engine->FilterCoefs[r][c];
      const FilterCoef android = FilterCell<float>(44100, c, r);
      const FilterCoef windows = FilterCell<double>(44100, c, r);
      const FilterCoef& same = build::kWindows ? windows : android;
      ASSERT_EQ(own.A, same.A) << "cutoff " << c << " resonance " << r;
      ASSERT_EQ(own.B, same.B) << "cutoff " << c << " resonance " << r;
      ASSERT_EQ(own.C, same.C) << "cutoff " << c << " resonance " << r;
      const int32_t sum = own.A + own.B + own.C;
      EXPECT_TRUE(sum >= 4095 && sum <= 4097) << "cutoff " << c << " resonance " << r;
      EXPECT_TRUE(own.B > own.A && own.C < 0 && own.A > 0) << "cutoff " << c << " resonance " << r;

      const int32_t da = windows.A - android.A, db = windows.B - android.B, dc = windows.C - android.C;
      if (da == 0 && db == 0 && dc == 0) continue;
      ++found;
      bool listed = false;
      for (const Difference& d : differences) {
        if (d.Cutoff == c && d.Resonance == r) {
          listed = da == 0 && (d.Coefficient == 'B' ? db == d.Delta && dc == 0 : dc == d.Delta && db == 0);
        }
      }
      EXPECT_TRUE(listed) << "cutoff " << c << " resonance " << r << ": " << da << " " << db << " " << dc;
    }
  }
  EXPECT_EQ(found, 11);
  EXPECT_EQ(engine->FilterCoefs[0][0].A, 1);
  EXPECT_EQ(engine->FilterCoefs[77][0].A, 1);
  EXPECT_EQ(engine->FilterCoefs[0][64].A, 45);
  EXPECT_EQ(engine->FilterCoefs[64][64].A, 54);
  EXPECT_EQ(engine->FilterCoefs[0][127].A, 619);
}

}  // namespace
}  // namespace nuvrel
