#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "base/build_traits.h"
#include "engine/engine.h"
#include "formats/module_io.h"
#include "mixer/cubic_spline.h"
#include "song/filter_coefs.h"
#include "song/module.h"
#include "xm_builder.h"

namespace nuvrel {
namespace {

// The spline weights and filter coefficients are computed with real
// arithmetic: float in the Android build, double or extended in the Windows
// build. The rows and cells below tell both the formulas and the precision.

class SplineTable : public testing::Test {
 protected:
  static void SetUpTestSuite() { table = std::make_unique<CubicSplineTable>(); }
  static void TearDownTestSuite() { table.reset(); }
  static const int32_t* Row(int r) { return table->Table[r]; }
  static int32_t Sum(int r) { return Row(r)[0] + Row(r)[1] + Row(r)[2] + Row(r)[3]; }
  static std::unique_ptr<CubicSplineTable> table;
};
std::unique_ptr<CubicSplineTable> SplineTable::table;

TEST_F(SplineTable, TellingRows) {
  struct RowCase {
    int Row;
    int32_t W[4];
  };
  const RowCase cases[] = {
      {0, {0, 16384, 0, 0}},
      {1, {-8, 16384, 8, 0}},
      {512, {-1024, 9216, 9216, -1024}},
      {1023, {0, 8, 16384, -8}},
      // Weight 1 of these rows is exactly halfway between two integers in
      // float, and halves go to the even one: one unit below the exact value,
      // which the Windows build keeps.
      {583, {-865, build::kWindows ? 7643 : 7642, 10750, -1144}},
      {653, {-686, build::kWindows ? 6101 : 6100, 12176, -1207}},
  };
  for (const RowCase& c : cases) {
    for (int j = 0; j < 4; ++j) EXPECT_EQ(Row(c.Row)[j], c.W[j]) << "row " << c.Row << " weight " << j;
  }
}

TEST_F(SplineTable, RowSumsAndExtremes) {
  int exact = 0, below = 0, above = 0;
  int32_t largest = INT32_MIN, smallest = INT32_MAX;
  for (int r = 0; r < kCubicSplineRows; ++r) {
    const int32_t s = Sum(r);
    ASSERT_GE(s, 16383) << r;
    ASSERT_LE(s, 16385) << r;
    exact += s == 16384;
    below += s == 16383;
    above += s == 16385;
    for (int j = 0; j < 4; ++j) {
      largest = std::max(largest, Row(r)[j]);
      smallest = std::min(smallest, Row(r)[j]);
    }
  }
  EXPECT_EQ(exact, build::kWindows ? 688 : 686);
  EXPECT_EQ(below, build::kWindows ? 176 : 178);
  EXPECT_EQ(above, 160);
  EXPECT_EQ(largest, 16384);
  // The smallest weight: weight 0 of rows 338..345 and weight 3 of rows
  // 679..686, nowhere else.
  std::vector<std::pair<int, int>> where;
  for (int r = 0; r < kCubicSplineRows; ++r) {
    for (int j = 0; j < 4; ++j) {
      if (Row(r)[j] == smallest) where.emplace_back(r, j);
    }
  }
  std::vector<std::pair<int, int>> expected;
  for (int r = 338; r <= 345; ++r) expected.emplace_back(r, 0);
  for (int r = 679; r <= 686; ++r) expected.emplace_back(r, 3);
  EXPECT_EQ(where, expected);
}

TEST_F(SplineTable, RowsMirrorAroundTheMiddle) {
  // Weight j of row r equals weight 3 - j of row 1024 - r, except where the
  // float rounding of rows 583 and 653 breaks it in the Android build.
  std::vector<int> broken;
  for (int r = 1; r < kCubicSplineRows; ++r) {
    for (int j = 0; j < 4; ++j) {
      if (Row(r)[j] != Row(kCubicSplineRows - r)[3 - j]) {
        broken.push_back(r);
        break;
      }
    }
  }
  if constexpr (build::kWindows) {
    EXPECT_TRUE(broken.empty());
  } else {
    EXPECT_EQ(broken, (std::vector<int>{371, 441, 583, 653}));
    EXPECT_EQ(Row(583)[1] + 1, Row(441)[2]);
    EXPECT_EQ(Row(653)[1] + 1, Row(371)[2]);
  }
}

std::unique_ptr<Engine> EngineAt(int32_t rate) { return Engine::Create({.SampleRate = rate}); }

class FilterCells : public testing::Test {
 protected:
  static void SetUpTestSuite() { engine = EngineAt(44100); }
  static void TearDownTestSuite() { engine.reset(); }
  // [resonance][cutoff]
  static const FilterCoef& Cell(int resonance, int cutoff) { return engine->FilterCoefs[resonance][cutoff]; }
  static std::unique_ptr<Engine> engine;
};
std::unique_ptr<Engine> FilterCells::engine;

TEST_F(FilterCells, EveryCellSumsToOneAndKeepsItsSigns) {
  for (int r = 0; r < kFilterSteps; ++r) {
    for (int c = 0; c < kFilterSteps; ++c) {
      const FilterCoef& k = Cell(r, c);
      const int32_t sum = k.A + k.B + k.C;
      ASSERT_TRUE(sum >= 4095 && sum <= 4097) << "resonance " << r << " cutoff " << c << " sum " << sum;
      ASSERT_GT(k.B, k.A) << r << " " << c;
      ASSERT_GT(k.A, 0) << r << " " << c;
      ASSERT_LT(k.C, 0) << r << " " << c;
    }
  }
}

TEST_F(FilterCells, TellingCellsAt44100) {
  for (int r = 0; r < kFilterSteps; ++r) EXPECT_EQ(Cell(r, 0).A, 1) << r;
  EXPECT_EQ(Cell(0, 64).A, 45);
  EXPECT_EQ(Cell(64, 64).A, 54);
  EXPECT_EQ(Cell(0, 127).A, 619);
}

TEST_F(FilterCells, CellsThatDifferBetweenTheBuilds) {
  // (cutoff, resonance): the Android build's coefficients, then the Windows
  // build's; they differ by one unit in one coefficient.
  struct CellCase {
    int Cutoff, Resonance;
    FilterCoef Android, Windows;
  };
  const CellCase cases[] = {
      {14, 69, {3, 8136, -4044}, {3, 8137, -4044}},        {20, 91, {4, 8148, -4057}, {4, 8149, -4057}},
      {43, 57, {16, 8018, -3938}, {16, 8017, -3938}},      {45, 122, {19, 8130, -4053}, {19, 8131, -4053}},
      {49, 4, {21, 7632, -3556}, {21, 7631, -3556}},       {50, 122, {25, 8117, -4046}, {25, 8117, -4047}},
      {73, 1, {72, 7066, -3042}, {72, 7067, -3042}},       {96, 16, {235, 6506, -2646}, {235, 6507, -2646}},
      {103, 125, {511, 7423, -3838}, {511, 7423, -3839}},  {116, 62, {810, 6156, -2871}, {810, 6157, -2871}},
      {119, 85, {1064, 6202, -3170}, {1064, 6201, -3170}},
  };
  for (const CellCase& c : cases) {
    const FilterCoef& want = build::kWindows ? c.Windows : c.Android;
    const FilterCoef& got = Cell(c.Resonance, c.Cutoff);
    EXPECT_EQ(got.A, want.A) << "cutoff " << c.Cutoff << " resonance " << c.Resonance;
    EXPECT_EQ(got.B, want.B) << "cutoff " << c.Cutoff << " resonance " << c.Resonance;
    EXPECT_EQ(got.C, want.C) << "cutoff " << c.Cutoff << " resonance " << c.Resonance;
  }
}

TEST_F(FilterCells, LoadingAnExtendedRangeModuleKeepsTheTable) {
  std::vector<FilterCoef> before(&engine->FilterCoefs[0][0], &engine->FilterCoefs[0][0] + kFilterSteps * kFilterSteps);
  xmbuild::Module song;
  song.Flags = 1 | 0x1000;  // linear frequencies, extended filter range
  song.Orders = {0};
  song.Patterns = {xmbuild::Pattern(4)};
  const std::vector<uint8_t> bytes = xmbuild::Build(song);
  ASSERT_TRUE(LoadFromMemory(*engine->Module, bytes.data(), static_cast<int32_t>(bytes.size())));
  ASSERT_TRUE(engine->Module->ExtendedFilterRange);
  for (int i = 0; i < kFilterSteps * kFilterSteps; ++i) {
    const FilterCoef& now = engine->FilterCoefs[i / kFilterSteps][i % kFilterSteps];
    ASSERT_TRUE(now.A == before[i].A && now.B == before[i].B && now.C == before[i].C) << i;
  }
  engine->Module->Clear();
}

TEST(FilterCellsLowRate, CutoffsAboveHalfTheRateShareOneCell) {
  auto engine = EngineAt(8000);
  ASSERT_TRUE(engine);
  // 110 * 2^(0.25 + c / 24) reaches half the rate from cutoff 119 on.
  EXPECT_EQ(CutoffToFrequency(119, 256, 8000, false), 4000);
  EXPECT_LT(CutoffToFrequency(118, 256, 8000, false), 4000);
  for (int r = 0; r < kFilterSteps; ++r) {
    const FilterCoef& top = engine->FilterCoefs[r][127];
    for (int c = 119; c < 127; ++c) {
      const FilterCoef& k = engine->FilterCoefs[r][c];
      ASSERT_TRUE(k.A == top.A && k.B == top.B && k.C == top.C) << "resonance " << r << " cutoff " << c;
    }
    const FilterCoef& below = engine->FilterCoefs[r][118];
    EXPECT_FALSE(below.A == top.A && below.B == top.B && below.C == top.C) << r;
  }
}

}  // namespace
}  // namespace nuvrel
