#include <gtest/gtest.h>

#include "base/build_traits.h"

namespace nuvrel {
namespace {

// The rows of the build table that are plain constants, checked in the build
// they belong to.
TEST(BuildTraits, ConstantsMatchTheBuild) {
  if constexpr (build::kWindows) {
    EXPECT_EQ(build::kStepOne, int64_t{1} << 32);
    EXPECT_EQ(build::kSomRingBuffer, 2);
    EXPECT_EQ(build::kSampleByteLimit, 0x40000000u);
    EXPECT_EQ(build::kPathLimit, 259u);
    EXPECT_EQ(build::ShiftCount(33), 1u);
    EXPECT_FALSE(build::kPullPathRenders);
  } else {
    EXPECT_EQ(build::kStepOne, 4096u);
    EXPECT_EQ(build::kSomRingBuffer, 1);
    EXPECT_EQ(build::kSampleByteLimit, 0x80000u);
    EXPECT_EQ(build::kPathLimit, 255u);
    EXPECT_EQ(build::ShiftCount(33), 31u);
    EXPECT_TRUE(build::kPullPathRenders);
  }
}

}  // namespace
}  // namespace nuvrel
