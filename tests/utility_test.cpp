/*
 * Exercises the base helpers with fixed inputs and exact expected results: text trimming, byte
 * order, shifts, wrapping arithmetic, byte fills, hex text, fixed-width strings, powers and
 * logarithms, and block allocation. The expectations pin down edge cases where a plain C++
 * operator or library call could give another answer or be undefined, such as overflow and
 * oversized shift counts. The tests build their own data and don't depend on each other's order.
 * The allocation test is the exception in one respect: it changes a failure countdown that
 * outlives its calls, so it has to switch it off again.
 */
#include "base/utility.h"

#include <gtest/gtest.h>

#include <array>
#include <climits>
#include <cstring>
#include <string>

#include "base/build_traits.h"
#include "base/memory.h"

namespace nuvrel {
namespace {

TEST(Utility, TrimStringDropsBytesBelow33AtBothEnds) {
  struct Case {
    std::string in;
    std::string out;
  };
  // The case with embedded zero bytes passes its length of 5, because construction from a bare
  // literal would stop at the leading zero and test an empty string. The 0x80 and 0xFF cases need
  // an unsigned comparison: as signed chars they are negative and would count as below 33.
  const Case cases[] = {
      {"  abc \r\n", "abc"},
      {" \t\r\n\x01 ", ""},
      {"", ""},
      {"abc", "abc"},
      {" a b\tc ", "a b\tc"},
      {std::string("\0abc\0", 5), "abc"},
      {"\x80x\xff\x1f", "\x80x\xff"},  // bytes from 128 up are text
  };
  for (const Case& c : cases) EXPECT_EQ(TrimString(c.in), c.out) << "input of " << c.in.size() << " bytes";
}

TEST(Utility, ByteOrder) {
  EXPECT_EQ(SwapWordBigEndian(0x1234), 0x3412);
  EXPECT_EQ(SwapLongWordBigEndian(0x01020304u), 0x04030201u);
  EXPECT_EQ(SwapWordLittleEndian(0x1234), 0x1234);
  EXPECT_EQ(SwapLongWordLittleEndian(0x01020304u), 0x01020304u);

  uint8_t word[2] = {0x12, 0x34};
  FixWordBigEndian(word);
  EXPECT_EQ(word[0], 0x34);
  EXPECT_EQ(word[1], 0x12);
  uint8_t longWord[4] = {1, 2, 3, 4};
  FixLongWordBigEndian(longWord);
  EXPECT_EQ(std::memcmp(longWord, "\x04\x03\x02\x01", 4), 0);
  FixLongWordLittleEndian(longWord);
  FixWordLittleEndian(longWord);
  EXPECT_EQ(std::memcmp(longWord, "\x04\x03\x02\x01", 4), 0);
}

TEST(Utility, ShiftArithmeticRightCopiesTheSign) {
  struct Case {
    int32_t value;
    uint8_t count;
    int32_t result;
  };
  // -257 / 256 is about -1.004, so the shift gives -2 where integer division would give -1.
  const Case cases[] = {
      {-1, 31, -1}, {-256, 8, -1}, {255, 8, 0}, {-257, 8, -2}, {INT32_MIN, 31, -1}, {5, 0, 5}, {INT32_MAX, 31, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ShiftArithmeticRight(c.value, c.count), c.result) << c.value << " >> " << int(c.count);
  }
}

TEST(Utility, ShiftArithmeticRightCountsOf32AndMoreFollowTheBuild) {
  // Android: counts 32..255 act as 31; Windows: the count modulo 32.
  if constexpr (build::kWindows) {
    // Modulo 32, the counts 33, 40 and 32 become 1, 8 and 0: 1000 is halved, 256 becomes 1 and -77
    // is unchanged.
    EXPECT_EQ(ShiftArithmeticRight(1000, 33), 500);
    EXPECT_EQ(ShiftArithmeticRight(256, 40), 1);
    EXPECT_EQ(ShiftArithmeticRight(-77, 32), -77);
  } else {
    EXPECT_EQ(ShiftArithmeticRight(1000, 33), 0);
    EXPECT_EQ(ShiftArithmeticRight(256, 40), 0);
    EXPECT_EQ(ShiftArithmeticRight(-77, 32), -1);
  }
  // Holds in both builds, since 255 modulo 32 is also 31.
  EXPECT_EQ(ShiftArithmeticRight(INT32_MIN, 255), -1);
}

TEST(Utility, FixedShiftsRoundTowardMinusInfinity) {
  EXPECT_EQ(ShiftRight12(-1), -1);
  EXPECT_EQ(ShiftRight12Second(-4097), -2);
  EXPECT_EQ(ShiftRight12Third(4095), 0);
  // -98304 / 4096 is exactly -24, while the same value over 65536 is -1.5 and rounds down to -2.
  EXPECT_EQ(ShiftRight12Output(-3 * 32768), -24);
  EXPECT_EQ(ShiftRight16(-3 * 32768), -2);
  EXPECT_EQ(ShiftRight14(-16385), -2);
  EXPECT_EQ(ShiftRight15(32767), 0);
  EXPECT_EQ(ShiftRight1(-3), -2);
}

TEST(Utility, WrappingArithmeticWraps) {
  EXPECT_EQ(WrapAdd(INT32_MAX, 1), INT32_MIN);
  EXPECT_EQ(WrapSub(INT32_MIN, 1), INT32_MAX);
  EXPECT_EQ(WrapMul(0x10000, 0x10000), 0);
  EXPECT_EQ(WrapMul(-1, INT32_MIN), INT32_MIN);
  // 46341 squared is 2147488281, just above INT32_MAX; subtracting 2^32 gives the expected value.
  EXPECT_EQ(WrapMul(46341, 46341), -2147479015);
  EXPECT_EQ(WrapShl(-1, 4), -16);
  EXPECT_EQ(WrapShl(-3, 16), -3 * 65536);
  EXPECT_EQ(WrapShl(1, 31), INT32_MIN);
  EXPECT_EQ(WrapShl(0x12345, 16), 0x23450000);
  // Every bit shifted out.
  EXPECT_EQ(WrapShl(1, 32), 0);
  // A count reduced modulo 32 would shift by 8 and give -256 instead.
  EXPECT_EQ(WrapShl(-1, 200), 0);
}

TEST(Utility, FillBytesWritesExactlyTheCount) {
  for (uint32_t count : {0u, 1u, 3u, 4u, 7u, 8u, 13u}) {
    std::array<uint8_t, 20> buffer;
    buffer.fill(0xEE);
    // Starting at offset 1 leaves guard bytes on both sides, so a write before the start or past
    // the count shows up.
    FillBytes(buffer.data() + 1, count, 0x5A);
    for (uint32_t i = 0; i < buffer.size(); ++i) {
      const uint8_t expected = (i >= 1 && i <= count) ? 0x5A : 0xEE;
      ASSERT_EQ(buffer[i], expected) << "count " << count << " byte " << i;
    }
  }
  FillBytes(nullptr, 0, 0);  // nothing to write, nothing touched
}

TEST(Utility, ByteToHexIsUpperCase) {
  EXPECT_EQ(ByteToHex(0x78), "78");
  EXPECT_EQ(ByteToHex(255), "FF");
  EXPECT_EQ(ByteToHex(0), "00");
  EXPECT_EQ(ByteToHex(0xA5), "A5");
  EXPECT_EQ(HexDigits, "0123456789ABCDEF");
}

TEST(Utility, StoreFixedStringFillsAll32Bytes) {
  uint8_t field[32];
  const std::string longText = "0123456789abcdefghijklmnopqrstuvwxyzABCD";  // 40 bytes

  // The 0xEE pattern, renewed before each store, exposes bytes the call leaves unwritten.
  std::memset(field, 0xEE, sizeof field);
  StoreFixedString(field, longText);
  EXPECT_EQ(std::memcmp(field, longText.data(), 32), 0);

  std::memset(field, 0xEE, sizeof field);
  StoreFixedString(field, longText.substr(0, 32));  // exactly 32: no terminator
  EXPECT_EQ(std::memcmp(field, longText.data(), 32), 0);

  std::memset(field, 0xEE, sizeof field);
  StoreFixedString(field, "F0F0");
  EXPECT_EQ(std::memcmp(field, "F0F0", 4), 0);
  for (int i = 4; i < 32; ++i) EXPECT_EQ(field[i], 0) << i;

  std::memset(field, 0xEE, sizeof field);
  StoreFixedString(field, "");
  for (uint8_t b : field) EXPECT_EQ(b, 0);
}

TEST(Utility, PowerAndLog2) {
  EXPECT_NEAR(Power(2.0f, 0.25f), 1.1892071f, 1e-6f);
  EXPECT_FLOAT_EQ(Power(10.0f, 2.0f), 100.0f);
  EXPECT_FLOAT_EQ(Power(2.0f, -1.0f), 0.5f);
  EXPECT_EQ(Log2(8.0f), 3.0f);
  EXPECT_EQ(Log2(1.0f), 0.0f);
  EXPECT_EQ(Log2(0.5f), -1.0f);
  // Zero is a special case: the mathematical limit is minus infinity, but the helper returns 0.
  EXPECT_EQ(Log2(0.0f), 0.0f);
}

TEST(Memory, BlocksFailOnRequest) {
  EXPECT_EQ(AllocateBlock(0), nullptr);

  // One allocation succeeds, then requests keep failing until the countdown is set to -1, so both
  // the second allocation and the resize fail.
  SetAllocationFailureCountdown(1);
  void* first = AllocateBlock(16);
  void* second = AllocateBlock(16);
  void* third = ResizeBlock(first, 32);
  SetAllocationFailureCountdown(-1);
  EXPECT_NE(first, nullptr);
  EXPECT_EQ(second, nullptr);
  EXPECT_EQ(third, nullptr);  // the old block stays valid

  // A successful resize takes over the old block, so only the returned pointer is freed.
  void* grown = ResizeBlock(first, 64);
  ASSERT_NE(grown, nullptr);
  FreeBlock(grown);
}

}  // namespace
}  // namespace nuvrel
