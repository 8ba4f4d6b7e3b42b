#include "song/filter_coefs.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

namespace nuvrel {
namespace {

struct CutoffCase {
  int32_t Cutoff;
  int32_t Modifier;  // 256: none
  int32_t Rate;
  bool ExtendedRange;
  int32_t Hz;
};

// 24 cutoff steps an octave from about 131 Hz (20 with the extended range),
// held at half the rate where that is lower; the bounds 120 and 20000 come
// first and stand even against half the rate.
const CutoffCase kCutoffCases[] = {
    {0, 256, 44100, false, 131},   {1, 256, 44100, false, 135},     {32, 256, 44100, false, 330},
    {64, 256, 44100, false, 831},  {96, 256, 44100, false, 2093},   {127, 256, 44100, false, 5124},
    {0, 256, 44100, true, 131},    {1, 256, 44100, true, 135},      {32, 256, 44100, true, 397},
    {64, 256, 44100, true, 1202},  {96, 256, 44100, true, 3644},    {127, 256, 44100, true, 10671},
    {127, 256, 8000, false, 4000}, {-5, 256, 44100, false, 131},    {300, 256, 44100, false, 5124},
    {0, 256, 200, false, 100},     {127, 1000, 8000, false, 20000}, {127, -1000, 100, false, 120},
};

TEST(FilterTable, CutoffFrequencies) {
  for (const CutoffCase& c : kCutoffCases) {
    EXPECT_EQ(CutoffToFrequency(c.Cutoff, c.Modifier, c.Rate, c.ExtendedRange), c.Hz)
        << c.Cutoff << " modifier " << c.Modifier << " at " << c.Rate << (c.ExtendedRange ? " extended" : "");
  }
}

TEST(FilterTable, DependsOnRateAndRange) {
  static FilterCoefTable normal, extended, slower;
  BuildFilterTable(normal, 44100, false);
  BuildFilterTable(extended, 44100, true);
  BuildFilterTable(slower, 22050, false);
  EXPECT_NE(std::memcmp(normal, extended, sizeof normal), 0);
  EXPECT_NE(std::memcmp(normal, slower, sizeof normal), 0);
  // Cutoff 0 is the same frequency in both ranges.
  for (int32_t r = 0; r < kFilterSteps; ++r) {
    ASSERT_EQ(normal[r][0].A, extended[r][0].A) << r;
    ASSERT_EQ(normal[r][0].B, extended[r][0].B) << r;
    ASSERT_EQ(normal[r][0].C, extended[r][0].C) << r;
  }
}

}  // namespace
}  // namespace nuvrel
