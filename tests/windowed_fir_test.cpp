#include "windows/windowed_fir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>

namespace nuvrel {
namespace {

// The same weights evaluated independently in extended precision.
int32_t ReferenceWeight(int r, int j) {
  const long double pi = 3.141592653589793238462643383279502884L;
  const long double c = static_cast<long double>(j) - (static_cast<long double>(r) / 4096 - 0.5L) - 4;
  if (std::fabs(c) < 1e-12L) return 32768;
  const long double x = c + 4;
  const long double sinc = std::sin(pi * c) / (pi * c);
  const long double a = x * pi / 4;
  const long double window = 0.42L - 0.5L * std::cos(a) + 0.08L * std::cos(2 * a);
  const long double v = sinc * window * 32768;
  // No weight lies near a half, so plain rounding settles every one.
  EXPECT_GT(std::fabs(v - std::floor(v) - 0.5L), 1e-5L) << r << "," << j;
  return static_cast<int32_t>(std::lround(v));
}

class WindowedFIRTable : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { fir_ = std::make_unique<WindowedFIR>(); }
  static void TearDownTestSuite() { fir_.reset(); }
  static const WindowedFIRArray& Table() { return fir_->Table; }
  static int32_t Sum(int r) {
    int32_t s = 0;
    for (int32_t w : Table()[r]) s += w;
    return s;
  }
  static inline std::unique_ptr<WindowedFIR> fir_;
};

TEST_F(WindowedFIRTable, EveryWeightMatchesAnExtendedPrecisionEvaluation) {
  for (int r = 0; r < kWindowedFIRRows; ++r) {
    for (int j = 0; j < kWindowedFIRTaps; ++j) ASSERT_EQ(Table()[r][j], ReferenceWeight(r, j)) << r << "," << j;
  }
}

TEST_F(WindowedFIRTable, TellingRows) {
  struct Row {
    int r;
    WindowedFIRSubArray weights;
  };
  const Row rows[] = {
      {2047, {0, 0, -1, 6, 32768, -6, 1, 0}},
      {2048, {0, 0, 0, 0, 32768, 0, 0, 0}},
  };
  for (const Row& row : rows) EXPECT_EQ(Table()[row.r], row.weights) << row.r;
  // Next to the centre the weights are a few units only.
  // Row 2049 mirrors row 2047 about the centre tap.
  for (int d = 1; d < 4; ++d) EXPECT_EQ(Table()[2049][4 + d], Table()[2047][4 - d]) << d;
  EXPECT_EQ(Table()[2049][4], 32768);
  // Tap 0 of rows above 2048 lies outside the window's span and still gets
  // the formula's value.
  EXPECT_EQ(Table()[4095][0], 34);
}

TEST_F(WindowedFIRTable, RowZeroIsSymmetricWithHalfSumsOf16394) {
  const WindowedFIRSubArray& row = Table()[0];
  for (int j = 0; j < 4; ++j) EXPECT_EQ(row[j], row[7 - j]) << j;
  EXPECT_EQ(row[3], *std::max_element(row.begin(), row.end()));
  for (int j : {0, 2, 5, 7}) EXPECT_LT(row[j], 0) << j;
  EXPECT_EQ(row[0] + row[1] + row[2] + row[3], 16394);
  EXPECT_EQ(row[4] + row[5] + row[6] + row[7], 16394);
}

TEST_F(WindowedFIRTable, UpperRowsReachOneFrameFurtherBack) {
  // Row 3072 is row 1024 reversed and shifted by one tap.
  for (int j = 1; j < 8; ++j) EXPECT_EQ(Table()[3072][j], Table()[1024][8 - j]) << j;
  EXPECT_EQ(Table()[3072][0], 6);
  EXPECT_NE(Table()[3072], Table()[1024]);
}

TEST_F(WindowedFIRTable, RowSumsAndLargestWeight) {
  int32_t low = 1 << 30, high = -(1 << 30), largest = 0;
  for (int r = 0; r < kWindowedFIRRows; ++r) {
    low = std::min(low, Sum(r));
    high = std::max(high, Sum(r));
    for (int32_t w : Table()[r]) largest = std::max(largest, w);
  }
  EXPECT_EQ(low, 32768 - 2);
  EXPECT_EQ(high, 32768 + 99);
  EXPECT_EQ(largest, 32768);
}

}  // namespace
}  // namespace nuvrel
