/*
 * Checks the memory stream's rules for size, capacity, position and content, often by reading its
 * public fields directly. Most tests fill a stream with a repeatable byte pattern, move the
 * position, call one operation and then compare the bytes, the returned count and the fields.
 * Position is the state the operations share: reads, writes and copies start there and move it, so
 * the order of calls within a test matters. Later tests copy between two streams, one of them
 * through a source that overrides Read, and the last one makes allocation fail.
 */
#include "base/stream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "base/memory.h"

namespace nuvrel {
namespace {

// The values wrap modulo 256, and since 13 is odd all 256 byte values occur before the sequence
// repeats. Another seed gives different bytes at the same indexes, so old and new content can be
// told apart.
std::vector<uint8_t> Pattern(int32_t count, uint8_t seed = 1) {
  std::vector<uint8_t> bytes(static_cast<std::size_t>(count));
  for (int32_t i = 0; i < count; ++i) bytes[i] = static_cast<uint8_t>(seed + i * 13);
  return bytes;
}

// Copies straight from the block, without moving the position. An empty stream has a null block
// and size 0, which gives an empty vector.
std::vector<uint8_t> Content(Stream& stream) {
  return std::vector<uint8_t>(stream.Data.get(), stream.Data.get() + stream.Size);
}

// A failed ASSERT returns from this helper only; the calling test is marked as failed but goes on.
void WriteAll(Stream& stream, const std::vector<uint8_t>& bytes) {
  ASSERT_EQ(stream.Write(bytes.data(), static_cast<int32_t>(bytes.size())), static_cast<int32_t>(bytes.size()));
}

TEST(Stream, ANewStreamIsEmpty) {
  Stream stream;
  EXPECT_EQ(stream.GetSize(), 0);
  EXPECT_EQ(stream.GetPosition(), 0);
  EXPECT_EQ(stream.Capacity, 0);
  EXPECT_EQ(stream.Data.get(), nullptr);
  EXPECT_EQ(stream.BitBuffer, 0u);
  EXPECT_EQ(stream.BitCount, 0);
  uint8_t byte = 0;
  EXPECT_EQ(stream.Read(&byte, 1), 0);
}

TEST(Stream, CapacityFollowsTheSizeIn64KiBSteps) {
  struct Case {
    int32_t size;
    int32_t capacity;
  };
  // One stream walked through the sizes: the block grows and shrinks.
  const Case cases[] = {{1, 65536},      {65536, 65536}, {65537, 131072}, {131072, 131072},
                        {65537, 131072}, {65536, 65536}, {10, 65536},     {0, 0}};
  Stream stream;
  // The capacity is the size rounded up to a multiple of 65536: 65536 fits one step, 65537 needs
  // two, 131072. Size 0 takes no step at all and frees the block.
  for (const Case& c : cases) {
    stream.SetSize(c.size);
    EXPECT_EQ(stream.Size, c.size);
    EXPECT_EQ(stream.Capacity, c.capacity) << "size " << c.size;
  }
  EXPECT_EQ(stream.Data.get(), nullptr);

  Stream written;
  WriteAll(written, Pattern(1));
  EXPECT_EQ(written.Size, 1);
  EXPECT_EQ(written.Capacity, 65536);
  // Clear brings the capacity back to 0, so the next write has to get its two steps from nothing.
  written.Clear();
  WriteAll(written, Pattern(65537));
  EXPECT_EQ(written.Capacity, 131072);

  // SetCapacity alone keeps the content and zero-fills the new bytes.
  Stream reserved;
  reserved.SetCapacity(100);
  EXPECT_EQ(reserved.Capacity, 65536);
  EXPECT_EQ(reserved.Size, 0);
  EXPECT_TRUE(std::all_of(reserved.Data.get(), reserved.Data.get() + 65536, [](uint8_t b) { return b == 0; }));
}

TEST(Stream, SetSizeBelowThePositionMovesThePosition) {
  Stream stream;
  WriteAll(stream, Pattern(2 * 65536));
  EXPECT_EQ(stream.Position, 131072);
  // The position stood at 131072 and is pulled to the new end, 65537. That size still needs two
  // steps, so the capacity stays; one byte less, below, gives up the second.
  stream.SetSize(65537);
  EXPECT_EQ(stream.Position, 65537);
  EXPECT_EQ(stream.Capacity, 131072);
  stream.SetSize(65536);
  EXPECT_EQ(stream.Position, 65536);
  EXPECT_EQ(stream.Capacity, 65536);
  stream.SetSize(70000);  // growing leaves the position alone
  EXPECT_EQ(stream.Position, 65536);
}

TEST(Stream, ReadReturnsWhatLiesBetweenPositionAndEnd) {
  Stream stream;
  const auto bytes = Pattern(10);
  WriteAll(stream, bytes);
  // The filler 0xEE marks bytes that Read must not touch; out[7] is checked after a read that
  // delivers seven.
  std::vector<uint8_t> out(20, 0xEE);
  EXPECT_EQ(stream.Read(out.data(), 4), 0);  // at the end
  EXPECT_EQ(stream.Position, 10);

  ASSERT_EQ(stream.Seek(3), 3);
  EXPECT_EQ(stream.Read(out.data(), 0), 0);
  EXPECT_EQ(stream.Read(out.data(), -5), 0);
  EXPECT_EQ(stream.Position, 3);
  // Twenty bytes are asked for, but only 10 - 3 = 7 lie before the end.
  EXPECT_EQ(stream.Read(out.data(), 20), 7);
  EXPECT_TRUE(std::equal(bytes.begin() + 3, bytes.end(), out.begin()));
  EXPECT_EQ(out[7], 0xEE);
  EXPECT_EQ(stream.Position, 10);

  // The field is set directly because Seek clamps negative positions to 0 and could not produce
  // this state.
  stream.Position = -1;  // a position before the start reads and writes nothing
  EXPECT_EQ(stream.Read(out.data(), 1), 0);
  EXPECT_EQ(stream.Write(out.data(), 1), 0);
  EXPECT_EQ(stream.Size, 10);
}

TEST(Stream, WriteOverwritesInsideAndGrowsAtTheEnd) {
  Stream stream;
  WriteAll(stream, Pattern(10));
  ASSERT_EQ(stream.Seek(2), 2);
  const uint8_t patch[3] = {0xA1, 0xA2, 0xA3};
  EXPECT_EQ(stream.Write(patch, 3), 3);
  EXPECT_EQ(stream.Size, 10);
  EXPECT_EQ(stream.Position, 5);
  EXPECT_EQ(stream.Data[2], 0xA1);
  EXPECT_EQ(stream.Data[4], 0xA3);

  // From index 8, two bytes overwrite the old content and the third extends it, so the size grows
  // by one to 11.
  ASSERT_EQ(stream.Seek(8), 8);
  EXPECT_EQ(stream.Write(patch, 3), 3);
  EXPECT_EQ(stream.Size, 11);
  EXPECT_EQ(stream.Write(patch, 0), 0);
  EXPECT_EQ(stream.Write(patch, -1), 0);
  EXPECT_EQ(stream.Size, 11);
}

TEST(Stream, SeekClampsAtZeroAndLengthensWithZeroBytes) {
  Stream stream;
  WriteAll(stream, Pattern(100, 0x81));
  EXPECT_EQ(stream.Seek(-5), 0);
  EXPECT_EQ(stream.Position, 0);

  EXPECT_EQ(stream.Seek(110), 110);
  EXPECT_EQ(stream.Size, 110);
  EXPECT_TRUE(std::all_of(stream.Data.get() + 100, stream.Data.get() + 110, [](uint8_t b) { return b == 0; }));

  // Content cut short and lengthened again reads as zeros, not the old bytes.
  stream.SetSize(10);
  EXPECT_EQ(stream.Seek(50), 50);
  EXPECT_EQ(stream.Size, 50);
  EXPECT_TRUE(std::all_of(stream.Data.get() + 10, stream.Data.get() + 50, [](uint8_t b) { return b == 0; }));
  stream.SetSize(5);
  stream.SetSize(60);
  EXPECT_TRUE(std::all_of(stream.Data.get() + 5, stream.Data.get() + 60, [](uint8_t b) { return b == 0; }));

  // A seek whose end would not fit the 64 KiB steps of a 32-bit capacity is
  // refused and leaves the stream as it was.
  ASSERT_EQ(stream.Seek(7), 7);
  EXPECT_EQ(stream.Seek(Stream::kMaxSize + 1), 7);
  EXPECT_EQ(stream.Seek(INT32_MAX), 7);
  EXPECT_EQ(stream.Size, 60);
}

TEST(Stream, ReadAt) {
  Stream stream;
  const auto bytes = Pattern(20);
  WriteAll(stream, bytes);
  uint8_t out[8] = {};
  EXPECT_EQ(stream.ReadAt(4, out, 8), 8);
  EXPECT_TRUE(std::equal(bytes.begin() + 4, bytes.begin() + 12, out));
  EXPECT_EQ(stream.Position, 12);

  // A negative offset moves the position to 0 but reads nothing, rather than delivering bytes from
  // the start.
  EXPECT_EQ(stream.ReadAt(-3, out, 8), 0);
  EXPECT_EQ(stream.Position, 0);

  // An offset past the end lengthens the stream to 30 with zeros. The position is then at the end,
  // so nothing is read.
  EXPECT_EQ(stream.ReadAt(30, out, 8), 0);
  EXPECT_EQ(stream.Size, 30);
  EXPECT_EQ(stream.Position, 30);
  EXPECT_TRUE(std::all_of(stream.Data.get() + 20, stream.Data.get() + 30, [](uint8_t b) { return b == 0; }));
}

TEST(Stream, CopyFromTakesFromTheSourcePosition) {
  Stream source;
  const auto bytes = Pattern(10000);
  WriteAll(source, bytes);
  ASSERT_EQ(source.Seek(1000), 1000);

  Stream target;
  // From position 1000 only 9000 of the 20000 bytes asked for exist. The result is the number
  // copied, and the source ends at its own end.
  EXPECT_EQ(target.CopyFrom(source, 20000), 9000);
  EXPECT_EQ(target.Size, 9000);
  EXPECT_EQ(Content(target), std::vector<uint8_t>(bytes.begin() + 1000, bytes.end()));
  EXPECT_EQ(source.Position, 10000);

  ASSERT_EQ(source.Seek(0), 0);
  EXPECT_EQ(target.CopyFrom(source, 0), 0);
  // A count of zero or less copies nothing and leaves both streams as they are; it does not mean
  // the whole source.
  EXPECT_EQ(target.CopyFrom(source, -4096), 0);
  EXPECT_EQ(target.Size, 9000);
  EXPECT_EQ(source.Position, 0);
}

// A source whose reads come short, and which counts them: the copy goes
// through the virtual operations and keeps counting down in 4096-byte steps.
class ShortReadStream : public Stream {
 public:
  // Caps each read at 100 bytes and leaves the rest to the base class, so the source position
  // moves on by what was delivered.
  int32_t Read(void* buffer, int32_t count) override {
    ++Reads;
    return Stream::Read(buffer, std::min(count, 100));
  }
  int Reads = 0;
};

TEST(Stream, ACopyGoesOnAfterShortReads) {
  ShortReadStream source;
  WriteAll(source, Pattern(20000));
  ASSERT_EQ(source.Seek(0), 0);
  Stream target;
  // Two full steps of 4096 and the 1808 left: three reads of 100 bytes.
  EXPECT_EQ(target.CopyFrom(source, 10000), 300);
  EXPECT_EQ(source.Reads, 3);
  // The three short reads follow one another in the source, so the target holds its first 300
  // bytes without gaps.
  EXPECT_EQ(Content(target), std::vector<uint8_t>(source.Data.get(), source.Data.get() + 300));
}

TEST(Stream, AssignReplacesTheContent) {
  Stream source;
  const auto bytes = Pattern(70000);
  WriteAll(source, bytes);
  // Assign must copy the source from byte 0, so its position is moved away from there first.
  ASSERT_EQ(source.Seek(500), 500);

  Stream target;
  WriteAll(target, Pattern(90000, 7));
  EXPECT_EQ(target.Assign(source), 70000);
  EXPECT_EQ(Content(target), bytes);
  EXPECT_EQ(target.Capacity, 131072);
  EXPECT_EQ(target.Position, 70000);
  EXPECT_EQ(source.Position, 70000);

  Stream empty;
  EXPECT_EQ(target.Assign(empty), 0);
  EXPECT_EQ(target.Size, 0);
  EXPECT_EQ(target.Data.get(), nullptr);
}

TEST(Stream, AppendFromWritesTheWholeSourceAtThePosition) {
  Stream source;
  const auto bytes = Pattern(5000);
  WriteAll(source, bytes);  // source position at its end: AppendFrom rewinds it

  Stream target;
  const auto head = Pattern(100, 9);
  WriteAll(target, head);
  EXPECT_EQ(target.AppendFrom(source), 5000);
  EXPECT_EQ(target.Size, 5100);
  EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), target.Data.get() + 100));

  ASSERT_EQ(target.Seek(50), 50);
  // The source is at its end after the first append, so it must be rewound again. The copy covers
  // indexes 50 to 5049 and the size stays 5100.
  EXPECT_EQ(target.AppendFrom(source), 5000);
  EXPECT_EQ(target.Size, 5100);
  EXPECT_TRUE(std::equal(head.begin(), head.begin() + 50, target.Data.get()));
  EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), target.Data.get() + 50));
}

TEST(Stream, ClearFreesTheBlockAndKeepsPendingBits) {
  Stream stream;
  WriteAll(stream, Pattern(10));
  stream.BitBuffer = 0x5;
  stream.BitCount = 3;
  stream.Clear();
  EXPECT_EQ(stream.Data.get(), nullptr);
  EXPECT_EQ(stream.Size, 0);
  EXPECT_EQ(stream.Position, 0);
  EXPECT_EQ(stream.Capacity, 0);
  EXPECT_EQ(stream.BitBuffer, 0x5u);
  EXPECT_EQ(stream.BitCount, 3);
  WriteAll(stream, Pattern(3));  // still usable
  EXPECT_EQ(stream.Size, 3);
}

TEST(Stream, ABlockThatCannotBeHadChangesNothing) {
  Stream stream;
  WriteAll(stream, Pattern(10));
  SetAllocationFailureCountdown(0);
  const auto more = Pattern(70000);
  // Ten bytes and 70000 more need a second step. The write is all or nothing: it returns 0 even
  // though part of the data would fit the present block.
  const int32_t written = stream.Write(more.data(), 70000);
  const int32_t position = stream.Seek(200000);
  // Failures are switched off before the checks; the two results were kept in locals for that.
  SetAllocationFailureCountdown(-1);
  EXPECT_EQ(written, 0);
  EXPECT_EQ(position, 10);
  EXPECT_EQ(stream.Size, 10);
  EXPECT_EQ(stream.Capacity, 65536);
  EXPECT_EQ(Content(stream), Pattern(10));
}

}  // namespace
}  // namespace nuvrel
