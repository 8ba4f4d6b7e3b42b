/*
 * Checks the byte ring that passes data from one writing thread to one reading thread. Both
 * positions are indexes from 0 to Size - 1 that wrap to 0, and equal positions mean empty, so a
 * ring of 16 holds at most 15 bytes. A write stores its whole block or nothing, while a read takes
 * as much as is waiting. Some tests also use the block counter and the simulated shortage of the
 * memory layer, which has to be switched off again afterwards.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <numeric>
#include <thread>
#include <vector>

#include "base/memory.h"
#include "base/utility.h"

namespace nuvrel {
namespace {

// Gives consecutive values beginning at first, so that a lost or swapped byte shows up in a
// comparison.
std::vector<uint8_t> Bytes(uint8_t first, uint32_t count) {
  std::vector<uint8_t> bytes(count);
  std::iota(bytes.begin(), bytes.end(), first);
  return bytes;
}

// TearDown also runs after a failed assertion, so the storage is freed on each path. A ring that a
// test has already destroyed, or never created, may be destroyed again.
class RingBufferTest : public ::testing::Test {
 protected:
  void TearDown() override { DestroyRingBuffer(ring); }
  nuvrel::RingBuffer ring;
};

TEST_F(RingBufferTest, CreateGivesAZeroFilledEmptyRing) {
  CreateRingBuffer(ring, 16);
  ASSERT_NE(ring.Data.get(), nullptr);
  EXPECT_EQ(ring.Size, 16u);
  EXPECT_EQ(ring.ReadPosition.load(), 0u);
  EXPECT_EQ(ring.WritePosition.load(), 0u);
  for (uint32_t i = 0; i < 16; ++i) EXPECT_EQ(ring.Data[i], 0) << i;
  EXPECT_EQ(GetRingBufferUsed(ring), 0u);
  EXPECT_EQ(GetRingBufferFree(ring), 15u);
}

// The write position goes from 10 to (10 + 12) % 16 = 6 while the read position is 8, so 6 - 8 +
// 16 = 14 bytes are used and 1 is free.
TEST_F(RingBufferTest, WrapsAndKeepsOneByteFree) {
  CreateRingBuffer(ring, 16);
  const auto first = Bytes(0, 10);
  ASSERT_EQ(WriteRingBuffer(ring, first.data(), 10), 10u);
  std::vector<uint8_t> out(100, 0xEE);
  ASSERT_EQ(ReadRingBuffer(ring, out.data(), 8), 8u);
  EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + 8), Bytes(0, 8));
  EXPECT_EQ(GetRingBufferUsed(ring), 2u);
  EXPECT_EQ(GetRingBufferFree(ring), 13u);

  const auto second = Bytes(100, 12);
  ASSERT_EQ(WriteRingBuffer(ring, second.data(), 12), 12u);
  EXPECT_EQ(ring.WritePosition.load(), 6u);
  EXPECT_EQ(GetRingBufferUsed(ring), 14u);
  EXPECT_EQ(GetRingBufferFree(ring), 1u);

  // All or nothing: two bytes do not fit into the one free byte.
  const auto third = Bytes(200, 2);
  EXPECT_EQ(WriteRingBuffer(ring, third.data(), 2), 0u);
  EXPECT_EQ(ring.WritePosition.load(), 6u);

  // A large read takes what is there, across the wrap, in order.
  std::fill(out.begin(), out.end(), 0xEE);
  ASSERT_EQ(ReadRingBuffer(ring, out.data(), 100), 14u);
  EXPECT_EQ(out[0], 8);
  EXPECT_EQ(out[1], 9);
  // These 12 bytes were stored in two parts, six at the ring's end and six at its start.
  EXPECT_EQ(std::vector<uint8_t>(out.begin() + 2, out.begin() + 14), second);
  // The filler is still there, so the read wrote no more than the 14 bytes it reported.
  EXPECT_EQ(out[14], 0xEE);
  EXPECT_EQ(ring.ReadPosition.load(), 6u);

  EXPECT_EQ(ReadRingBuffer(ring, out.data(), 1), 0u);
  EXPECT_EQ(ring.ReadPosition.load(), 6u);
}

TEST_F(RingBufferTest, ReadTakesOnlyWhatIsWaiting) {
  CreateRingBuffer(ring, 16);
  const auto data = Bytes(1, 5);
  ASSERT_EQ(WriteRingBuffer(ring, data.data(), 5), 5u);
  std::vector<uint8_t> out(100);
  EXPECT_EQ(ReadRingBuffer(ring, out.data(), 100), 5u);
  EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + 5), data);
}

// Writing and reading 15 bytes moves both positions to 15, the last index. One more byte ends
// exactly at the ring's end, where a position left at 16 would be out of range.
TEST_F(RingBufferTest, AWriteThatFillsTheRingToItsEndWrapsThePositionToZero) {
  CreateRingBuffer(ring, 16);
  const auto data = Bytes(0, 16);
  EXPECT_EQ(WriteRingBuffer(ring, data.data(), 16), 0u);  // at most Size - 1
  ASSERT_EQ(WriteRingBuffer(ring, data.data(), 15), 15u);
  std::vector<uint8_t> out(16);
  ASSERT_EQ(ReadRingBuffer(ring, out.data(), 15), 15u);
  ASSERT_EQ(WriteRingBuffer(ring, data.data(), 1), 1u);
  EXPECT_EQ(ring.WritePosition.load(), 0u);
  ASSERT_EQ(ReadRingBuffer(ring, out.data(), 1), 1u);
  EXPECT_EQ(ring.ReadPosition.load(), 0u);
}

TEST_F(RingBufferTest, ResetEmptiesAndKeepsTheData) {
  CreateRingBuffer(ring, 16);
  const auto data = Bytes(1, 9);
  ASSERT_EQ(WriteRingBuffer(ring, data.data(), 9), 9u);
  uint8_t* block = ring.Data.get();
  ResetRingBuffer(ring);
  EXPECT_EQ(ring.Data.get(), block);
  EXPECT_EQ(ring.Size, 16u);
  EXPECT_EQ(GetRingBufferUsed(ring), 0u);
  // Index 8 still has the last of the nine bytes, as a reset only moves the positions.
  EXPECT_EQ(ring.Data[8], 9);

  const long blocks = LiveBlockCount();
  DestroyRingBuffer(ring);
  EXPECT_EQ(LiveBlockCount(), blocks - 1);
  EXPECT_EQ(ring.Data.get(), nullptr);
  EXPECT_EQ(ring.Size, 0u);
  EXPECT_EQ(ring.ReadPosition.load(), 0u);
  EXPECT_EQ(ring.WritePosition.load(), 0u);
  DestroyRingBuffer(ring);  // a second destroy finds nothing to free
}

TEST_F(RingBufferTest, ARingWithoutStorageHoldsNothing) {
  // Never created, created with size 0, and created while memory runs out.
  for (int variant = 0; variant < 3; ++variant) {
    nuvrel::RingBuffer empty;
    if (variant == 1) CreateRingBuffer(empty, 0);
    if (variant == 2) {
      SetAllocationFailureCountdown(0);
      CreateRingBuffer(empty, 64);
      // Switched off right after the failed creation, so that nothing later is refused memory.
      SetAllocationFailureCountdown(-1);
      EXPECT_EQ(empty.Data, nullptr);
    }
    EXPECT_EQ(GetRingBufferUsed(empty), 0u) << variant;
    EXPECT_EQ(GetRingBufferFree(empty), 0u) << variant;
    uint8_t byte = 7;
    EXPECT_EQ(WriteRingBuffer(empty, &byte, 1), 0u) << variant;
    EXPECT_EQ(ReadRingBuffer(empty, &byte, 1), 0u) << variant;
    DestroyRingBuffer(empty);
  }
}

// Chunks of 23 and 37 bytes against a ring of 61 make the wrap fall at changing places inside a
// chunk.
TEST_F(RingBufferTest, OneProducerAndOneConsumerPassEveryByteInOrder) {
  CreateRingBuffer(ring, 61);
  constexpr uint32_t kTotal = 1 << 20;
  std::thread producer([this] {
    uint32_t sent = 0;
    uint8_t chunk[23];
    while (sent < kTotal) {
      const uint32_t n = std::min<uint32_t>(sizeof chunk, kTotal - sent);
      // Built from sent, so a refused chunk is made again with the same bytes. The factor 7 is
      // odd, so the values repeat only after 256 bytes and a byte lost or doubled shifts all that
      // follow.
      for (uint32_t i = 0; i < n; ++i) chunk[i] = static_cast<uint8_t>((sent + i) * 7);
      if (WriteRingBuffer(ring, chunk, n) == n) {
        sent += n;
      } else {
        std::this_thread::yield();
      }
    }
  });
  uint32_t received = 0;
  uint32_t mismatches = 0;
  uint8_t chunk[37];
  while (received < kTotal) {
    const uint32_t n = ReadRingBuffer(ring, chunk, sizeof chunk);
    // Compared with the running byte number and only counted, which gives one result at the end
    // instead of a message for each byte.
    for (uint32_t i = 0; i < n; ++i) mismatches += chunk[i] != static_cast<uint8_t>((received + i) * 7);
    received += n;
    if (n == 0) std::this_thread::yield();
  }
  producer.join();
  EXPECT_EQ(received, kTotal);
  EXPECT_EQ(mismatches, 0u);
}

}  // namespace
}  // namespace nuvrel
