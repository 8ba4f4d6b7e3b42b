#include "base/memory.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace nuvrel {
namespace {

// The live-block count follows every way a block comes and goes, so tests of
// the owners can check that destroying them gives every block back.
TEST(BlockMemory, LiveCountFollowsAllocateResizeAndFree) {
  const long start = LiveBlockCount();
  {
    Block<int32_t> block = AllocateBlockOf<int32_t>(100);
    ASSERT_TRUE(block);
    EXPECT_EQ(LiveBlockCount(), start + 1);
    block[99] = 7;
    ASSERT_TRUE(ResizeBlockOf(block, 1000));
    EXPECT_EQ(block[99], 7);
    EXPECT_EQ(LiveBlockCount(), start + 1);

    SetAllocationFailureCountdown(0);
    EXPECT_FALSE(ResizeBlockOf(block, 2000));
    EXPECT_FALSE(AllocateBlockOf<uint8_t>(10));
    SetAllocationFailureCountdown(-1);
    ASSERT_TRUE(block);  // a failed resize keeps the old block
    EXPECT_EQ(block[99], 7);
    EXPECT_EQ(LiveBlockCount(), start + 1);

    Block<uint8_t> grown;
    ASSERT_TRUE(ResizeBlockOf(grown, 10));  // resizing nothing allocates
    EXPECT_EQ(LiveBlockCount(), start + 2);
  }
  EXPECT_EQ(LiveBlockCount(), start);

  EXPECT_FALSE(AllocateBlockOf<int32_t>(0));
  EXPECT_FALSE(AllocateBlockOf<int64_t>(SIZE_MAX / 4));  // the byte size would wrap
  EXPECT_EQ(LiveBlockCount(), start);
}

}  // namespace
}  // namespace nuvrel
