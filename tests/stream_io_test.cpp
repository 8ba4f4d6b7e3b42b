// Value, text and bit I/O on both kinds of stream: every operation moves its
// bytes through the virtual operations, so a file stream gives the same
// bytes and values as a memory stream.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/stream.h"
#include "formats/file_stream.h"
#include "support/test_files.h"

namespace nuvrel {
namespace {

using Bytes = std::vector<uint8_t>;

enum class Kind { Memory, File };

// Every TEST_P body below runs once per Kind. GoogleTest builds a new fixture for each run, so
// dir_ and serial_ start afresh, and the streams a test makes are locals that are gone before dir_
// is destroyed.
class StreamIO : public ::testing::TestWithParam<Kind> {
 protected:
  // A new empty stream of the parameter's kind.
  std::unique_ptr<Stream> Make() {
    if (GetParam() == Kind::Memory) return std::make_unique<Stream>();
    // The serial number gives each stream its own file name. The table tests make one stream per
    // row inside a single test, so a fixed name would make CreateNew meet the file of the row
    // before.
    auto file = FileStream::CreateNew(dir_ / ("s" + std::to_string(serial_++)));
    EXPECT_TRUE(file->IsOpen());
    return file;
  }
  // Fills the stream through its own Write and rewinds it, so a check starts reading at byte 0. An
  // empty list skips the write, because data() of an empty vector may be null.
  std::unique_ptr<Stream> Holding(const Bytes& bytes) {
    auto stream = Make();
    if (!bytes.empty()) {
      EXPECT_EQ(stream->Write(bytes.data(), static_cast<int32_t>(bytes.size())), bytes.size());
    }
    stream->SetPosition(0);
    return stream;
  }
  // Reads through the virtual operations rather than the Data field, so it works for both kinds.
  // The position is put back afterwards, which lets a test check GetPosition after it has compared
  // the content.
  static Bytes Content(Stream& stream) {
    Bytes bytes(static_cast<std::size_t>(stream.GetSize()));
    const int32_t saved = stream.GetPosition();
    stream.SetPosition(0);
    if (!bytes.empty()) {
      EXPECT_EQ(stream.Read(bytes.data(), static_cast<int32_t>(bytes.size())), bytes.size());
    }
    stream.SetPosition(saved);
    return bytes;
  }

 private:
  test::TempDir dir_;
  int serial_ = 0;
};

// One row of the write table: the calls to make on a new stream and the exact bytes they must
// leave. A row that writes bits must end on a whole byte or flush, since the loop also checks that
// BitCount is 0.
struct WriteCase {
  const char* name;
  std::function<void(Stream&)> write;
  Bytes bytes;
};

TEST_P(StreamIO, WritesGiveTheseBytes) {
  // Integers go out least significant byte first, while bits fill each byte from the top. Strings
  // carry a four-byte count of characters, not bytes: two UTF-16 units give prefix 2 and four
  // bytes. Signed bits are a sign bit followed by the magnitude, so -3 in 4 bits is 1 011, and
  // flushing pads it to 1011 0000, 0xB0.
  const WriteCase cases[] = {
      {"WriteByte", [](Stream& s) { s.WriteByte(0xFE); }, {0xFE}},
      {"WriteWord", [](Stream& s) { s.WriteWord(0x1234); }, {0x34, 0x12}},
      {"WriteDWord", [](Stream& s) { s.WriteDWord(0x12345678); }, {0x78, 0x56, 0x34, 0x12}},
      {"WriteShortInt", [](Stream& s) { s.WriteShortInt(-2); }, {0xFE}},
      {"WriteSmallInt", [](Stream& s) { s.WriteSmallInt(-2); }, {0xFE, 0xFF}},
      {"WriteLongInt", [](Stream& s) { s.WriteLongInt(INT32_MIN); }, {0, 0, 0, 0x80}},
      {"WriteInt64", [](Stream& s) { s.WriteInt64(-256); }, {0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
      {"WriteBoolean", [](Stream& s) { s.WriteBoolean(true), s.WriteBoolean(false); }, {1, 0}},
      {"WriteByteRepeated",
       [](Stream& s) {
         // The result is the number of bytes written. Zero and negative counts write nothing and
         // return 0, so only the three sevens reach the stream.
         EXPECT_EQ(s.WriteByteRepeated(7, 3), 3);
         EXPECT_EQ(s.WriteByteRepeated(9, 0), 0);
         EXPECT_EQ(s.WriteByteRepeated(9, -4), 0);
       },
       {7, 7, 7}},
      {"WriteLine of the empty string", [](Stream& s) { s.WriteLine(""); }, {13, 10}},
      {"WriteLine", [](Stream& s) { s.WriteLine("ab"); }, {'a', 'b', 13, 10}},
      {"WriteText", [](Stream& s) { s.WriteText("ab"), s.WriteText(""); }, {'a', 'b'}},
      {"WriteString of the empty string", [](Stream& s) { s.WriteString(""); }, {0, 0, 0, 0}},
      {"WriteString", [](Stream& s) { s.WriteString("ab"); }, {2, 0, 0, 0, 'a', 'b'}},
      {"WriteWideString", [](Stream& s) { s.WriteWideString(u"A\u0142"); }, {2, 0, 0, 0, 0x41, 0, 0x42, 0x01}},
      {"WriteBits 5 in 3 bits", [](Stream& s) { s.WriteBits(5, 3), s.FlushBits(); }, {0xA0}},
      {"WriteBits across bytes",
       [](Stream& s) { s.WriteBits(0x3, 2), s.WriteBits(0x1FF, 9), s.WriteBits(0, 5); },
       {0xFF, 0xE0}},
      {"WriteBits 32 bits", [](Stream& s) { s.WriteBits(0x12345678, 32); }, {0x12, 0x34, 0x56, 0x78}},
      // Bits of a value that does not fit its count join the pending bits.
      {"WriteBits unmasked", [](Stream& s) { s.WriteBits(1, 1), s.WriteBits(6, 2), s.FlushBits(); }, {0xC0}},
      {"WriteBit", [](Stream& s) { s.WriteBit(true), s.WriteBit(false), s.WriteBit(true), s.FlushBits(); }, {0xA0}},
      {"WriteSignedBits -3 in 4 bits", [](Stream& s) { s.WriteSignedBits(-3, 4), s.FlushBits(); }, {0xB0}},
      {"WriteSignedBits 3 in 4 bits", [](Stream& s) { s.WriteSignedBits(3, 4), s.FlushBits(); }, {0x30}},
      {"WriteSignedBits with n 1 writes nothing", [](Stream& s) { s.WriteSignedBits(-1, 1), s.FlushBits(); }, {}},
      {"WriteSignedBits of the most negative value",
       [](Stream& s) { s.WriteSignedBits(INT32_MIN, 32), s.FlushBits(); },
       {0x80, 0, 0, 0}},
      {"FlushBits with nothing pending", [](Stream& s) { s.FlushBits(); }, {}},
      {"PokeByte inside the content",
       [](Stream& s) {
         // Writing the text leaves the position at 3. PokeByte changes index 1 and must put the
         // position back, or a following write would land inside the text.
         s.WriteText("abc");
         s.PokeByte(1, 'X');
         EXPECT_EQ(s.GetPosition(), 3);
       },
       {'a', 'X', 'c'}},
  };
  for (const WriteCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A new stream for each row keeps pending bits and the position of one row out of the next.
    auto stream = Make();
    c.write(*stream);
    EXPECT_EQ(Content(*stream), c.bytes);
    EXPECT_EQ(stream->BitCount, 0);
  }
}

// One row of the read table: the content, and a check that starts at position 0 and may look at
// the position and the bit state as well as the values.
struct ReadCase {
  const char* name;
  Bytes bytes;
  std::function<void(Stream&)> check;
};

TEST_P(StreamIO, ReadsGiveTheseValues) {
  const ReadCase cases[] = {
      {"ReadByte at the end", {}, [](Stream& s) { EXPECT_EQ(s.ReadByte(), 0); }},
      {"ReadWord", {0x34, 0x12}, [](Stream& s) { EXPECT_EQ(s.ReadWord(), 0x1234); }},
      {"ReadWord with one byte left", {0xAB}, [](Stream& s) { EXPECT_EQ(s.ReadWord(), 0x00AB); }},
      {"ReadDWord", {0x78, 0x56, 0x34, 0x12}, [](Stream& s) { EXPECT_EQ(s.ReadDWord(), 0x12345678u); }},
      {"ReadDWord at the end", {}, [](Stream& s) { EXPECT_EQ(s.ReadDWord(), 0u); }},
      {"ReadLine ends lines at runs of CR and LF",
       {'a', 13, 10, 13, 10, 'b'},
       [](Stream& s) {
         // A whole run of CR and LF counts as one line end, so the two CR LF pairs after "a" give
         // no empty line between "a" and "b". At the end of the stream the string is emptied.
         std::string line;
         s.ReadLine(line);
         EXPECT_EQ(line, "a");
         s.ReadLine(line);
         EXPECT_EQ(line, "b");
         s.ReadLine(line);
         EXPECT_EQ(line, "");
       }},
      {"ReadLine on LF CR LF",
       {'x', 10, 13, 10, 'y', 13},
       [](Stream& s) {
         std::string line;
         s.ReadLine(line);
         EXPECT_EQ(line, "x");
         s.ReadLine(line);
         EXPECT_EQ(line, "y");
         // The CR after "y" is consumed with its line, which puts the position at the size, 6.
         EXPECT_EQ(s.GetPosition(), 6);
       }},
      {"ReadLine on CR LF alone",
       {13, 10},
       [](Stream& s) {
         // The old text shows that the string is replaced even when the line holds no characters.
         // Both line-end bytes are still consumed.
         std::string line = "old";
         s.ReadLine(line);
         EXPECT_EQ(line, "");
         EXPECT_EQ(s.GetPosition(), 2);
       }},
      {"ReadString",
       {3, 0, 0, 0, 'a', 'b', 'c', 'd'},
       [](Stream& s) {
         std::string text;
         s.ReadString(text);
         EXPECT_EQ(text, "abc");
         // Four prefix bytes and three characters make 7, so the "d" behind the string stays
         // unread.
         EXPECT_EQ(s.GetPosition(), 7);
       }},
      {"ReadString longer than the stream holds",
       {10, 0, 0, 0, 'a', 'b', 'c'},
       [](Stream& s) {
         // The prefix promises ten characters but three are left; the result is cut to what the
         // stream holds and not padded.
         std::string text;
         s.ReadString(text);
         EXPECT_EQ(text, "abc");
       }},
      {"ReadString with a prefix of 2^31 - 1",
       {0xFF, 0xFF, 0xFF, 0x7F, 'a'},
       [](Stream& s) {
         // The length of the result follows the bytes that are left, not the prefix, so a prefix
         // near 2 GiB still yields one character.
         std::string text;
         s.ReadString(text);
         EXPECT_EQ(text, "a");
       }},
      {"ReadString with a prefix of 2^31",
       {0, 0, 0, 0x80, 'a'},
       [](Stream& s) {
         // As a signed 32-bit number this prefix is negative. It reads as an empty string, and
         // only the four prefix bytes are consumed.
         std::string text = "old";
         s.ReadString(text);
         EXPECT_EQ(text, "");
         EXPECT_EQ(s.GetPosition(), 4);
       }},
      {"ReadWideString",
       {2, 0, 0, 0, 0x41, 0, 0x42, 0x01},
       [](Stream& s) {
         std::u16string text;
         s.ReadWideString(text);
         EXPECT_EQ(text, u"A\u0142");
       }},
      {"ReadWideString longer than the stream holds",
       {0xFF, 0xFF, 0xFF, 0x3F, 0x41, 0, 0x42},
       [](Stream& s) {
         // The prefix counts 16-bit units, and 0x3FFFFFFF of them is just under 2^31 bytes. Three
         // bytes are left: the first two make "A", and the odd third byte gives no character.
         std::u16string text;
         s.ReadWideString(text);
         EXPECT_EQ(text, u"A");
       }},
      {"ReadAll from the middle",
       {'a', 'b', 'c'},
       [](Stream& s) {
         // ReadAll takes the content from byte 0 whatever the position was, and leaves the
         // position at the end.
         s.SetPosition(2);
         std::string text;
         s.ReadAll(text);
         EXPECT_EQ(text, "abc");
         EXPECT_EQ(s.GetPosition(), 3);
       }},
      {"ReadAll of an empty stream",
       {},
       [](Stream& s) {
         std::string text = "old";
         s.ReadAll(text);
         EXPECT_EQ(text, "");
       }},
      {"ReadBits 3 of 0xA0",
       {0xA0},
       [](Stream& s) {
         // 0xA0 is 1010 0000. The top three bits, 101, give 5, and the other five bits of the
         // fetched byte stay pending for the next call.
         EXPECT_EQ(s.ReadBits(3), 5u);
         EXPECT_EQ(s.BitCount, 5);
         EXPECT_EQ(s.ReadBits(5), 0u);
       }},
      {"ReadBits in stream order, most significant bit first",
       {0xFF, 0xE0},
       [](Stream& s) {
         // The 16 bits split as 11, 111111111 and 00000, so the second value takes six bits of the
         // first byte and three of the second.
         EXPECT_EQ(s.ReadBits(2), 3u);
         EXPECT_EQ(s.ReadBits(9), 0x1FFu);
         EXPECT_EQ(s.ReadBits(5), 0u);
       }},
      {"ReadBits 32", {0x12, 0x34, 0x56, 0x78}, [](Stream& s) { EXPECT_EQ(s.ReadBits(32), 0x12345678u); }},
      {"ReadBits above 32 counts as 32",
       {0x12, 0x34, 0x56, 0x78, 0x9A},
       [](Stream& s) {
         // A count above 32 is cut to 32, not reduced modulo 32. The second call finds one byte,
         // 0x9A, and the bits past the end read as zeros below it.
         EXPECT_EQ(s.ReadBits(255), 0x12345678u);
         EXPECT_EQ(s.BitCount, 0);
         EXPECT_EQ(s.ReadBits(249), 0x9A000000u);
       }},
      {"ReadBit",
       {0xA0},
       [](Stream& s) {
         EXPECT_TRUE(s.ReadBit());
         EXPECT_FALSE(s.ReadBit());
         EXPECT_TRUE(s.ReadBit());
       }},
      {"ReadSignedBits -3",
       {0xB0},
       [](Stream& s) {
         // 0xB0 is 1011 0000: sign 1 with magnitude 011 is -3, and the second half is 0.
         EXPECT_EQ(s.ReadSignedBits(4), -3);
         EXPECT_EQ(s.ReadSignedBits(4), 0);
       }},
      {"ReadSignedBits: a negative zero reads as 0", {0x80}, [](Stream& s) { EXPECT_EQ(s.ReadSignedBits(4), 0); }},
      {"ReadSignedBits with n 1 reads nothing",
       {0xFF},
       [](Stream& s) {
         // One bit would hold a sign and no magnitude. The call returns 0 without fetching a byte,
         // matching the writer, which writes nothing for n 1.
         EXPECT_EQ(s.ReadSignedBits(1), 0);
         EXPECT_EQ(s.GetPosition(), 0);
         EXPECT_EQ(s.BitCount, 0);
       }},
      {"PeekByte",
       {'a', 'b', 'c'},
       [](Stream& s) {
         // The argument is an index from the start, not a distance from the position: index 2 is
         // "c" although the position is 1.
         s.SetPosition(1);
         EXPECT_EQ(s.PeekByte(2), 'c');
         EXPECT_EQ(s.GetPosition(), 1);
       }},
      {"SeekFrom the end counts back", Bytes(10),
       [](Stream& s) {
         // Origin 2 subtracts from the size, 10 - 3 = 7, and origin 1 adds to the position, 7 - 2
         // = 5. Origin 0 is absolute, and an unknown origin such as 9 is treated the same way.
         EXPECT_EQ(s.SeekFrom(3, 2), 7);
         EXPECT_EQ(s.SeekFrom(-2, 1), 5);
         EXPECT_EQ(s.SeekFrom(4, 0), 4);
         EXPECT_EQ(s.SeekFrom(6, 9), 6);
       }},
  };
  for (const ReadCase& c : cases) {
    SCOPED_TRACE(c.name);
    auto stream = Holding(c.bytes);
    c.check(*stream);
  }
}

TEST_P(StreamIO, BitsWrittenReadBackThroughEveryWidth) {
  auto stream = Make();
  for (uint8_t n = 2; n <= 25; ++n) {
    // The first value has its top and bottom bits set, so a shift by one place or a lost bit shows
    // up. The second has magnitude n - 1, which fits the n - 1 bits behind the sign: for n = 2 it
    // is -1, written as 11.
    stream->WriteBits((1u << (n - 1)) | 1u, n);
    stream->WriteSignedBits(1 - n, n);
  }
  stream->FlushBits();
  stream->SetPosition(0);
  for (uint8_t n = 2; n <= 25; ++n) {
    // The width is converted to int because a uint8_t would be printed as a character.
    EXPECT_EQ(stream->ReadBits(n), (1u << (n - 1)) | 1u) << int{n};
    EXPECT_EQ(stream->ReadSignedBits(n), 1 - n) << int{n};
  }
}

TEST_P(StreamIO, LoadFromStringReplacesTheContentAndKeepsTheBits) {
  auto stream = Holding({1, 2, 3, 4, 5});
  if (GetParam() == Kind::File) GTEST_SKIP() << "Clear leaves a file's content alone";
  // Three bits do not fill a byte, so they stay pending and the content is untouched before the
  // load.
  stream->WriteBits(1, 3);
  stream->LoadFromString("xy");
  EXPECT_EQ(Content(*stream), (Bytes{'x', 'y'}));
  EXPECT_EQ(stream->GetPosition(), 2);
  EXPECT_EQ(stream->BitCount, 3);
}

INSTANTIATE_TEST_SUITE_P(Kinds, StreamIO, ::testing::Values(Kind::Memory, Kind::File),
                         [](const auto& kind) { return kind.param == Kind::Memory ? "Memory" : "File"; });

// --- memory-stream rules -------------------------------------------------------

TEST(StreamSize, SetCapacityBelowTheSizeKeepsTheContent) {
  Stream stream;
  Bytes bytes(100000);
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 7);
  ASSERT_EQ(stream.Write(bytes.data(), 100000), 100000);
  // The request is below the size, so the capacity stays at the step that holds the content:
  // 100000 bytes need two steps of 65536, 131072.
  stream.SetCapacity(10);
  EXPECT_EQ(stream.Size, 100000);
  EXPECT_GE(stream.Capacity, stream.Size);
  EXPECT_EQ(stream.Capacity, 131072);
  stream.SetPosition(0);
  Bytes back(100000);
  EXPECT_EQ(stream.Read(back.data(), 100000), 100000);
  EXPECT_EQ(back, bytes);
  stream.SetSize(10);
  stream.SetCapacity(0);  // still the content's step
  EXPECT_EQ(stream.Capacity, 65536);
}

TEST(StreamSize, SetSizeExactTakesNoStep) {
  Stream stream;
  stream.WriteText("abcdef");
  // The content drops from 6 bytes to 3, which pulls the position back from 6. The capacity
  // becomes exactly 3, with no rounding.
  stream.SetSizeExact(3);
  EXPECT_EQ(stream.Capacity, 3);
  EXPECT_EQ(stream.Size, 3);
  EXPECT_EQ(stream.Position, 3);
  // Growing leaves the position at 3 and keeps the first three bytes; the bytes from index 3 on
  // are zero.
  stream.SetSizeExact(70000);
  EXPECT_EQ(stream.Capacity, 70000);
  EXPECT_EQ(stream.Size, 70000);
  EXPECT_EQ(stream.Position, 3);
  EXPECT_EQ(stream.Data[2], 'c');
  EXPECT_EQ(stream.Data[3], 0);
  EXPECT_EQ(stream.Data[69999], 0);
  stream.Write("z", 1);  // the next growth takes the 64 KiB steps again
  EXPECT_EQ(stream.Capacity, 70000);
  stream.SetSizeExact(0);
  EXPECT_EQ(stream.Data.get(), nullptr);
  EXPECT_EQ(stream.Capacity, 0);
}

TEST(StreamSize, PeekAndPokePastTheEndLengthenTheMemoryStream) {
  Stream stream;
  stream.WriteText("ab");
  // Peeking lengthens the stream only up to the index, so the size becomes 5 and index 5 is still
  // outside it, which reads as 0. Poking at 8 also stores a byte there, so the size becomes 9.
  // Both put the position back.
  EXPECT_EQ(stream.PeekByte(5), 0);
  EXPECT_EQ(stream.Size, 5);
  EXPECT_EQ(stream.Position, 2);
  stream.PokeByte(8, 0x77);
  EXPECT_EQ(stream.Size, 9);
  EXPECT_EQ(stream.Data[8], 0x77);
  EXPECT_EQ(stream.Data[6], 0);
  EXPECT_EQ(stream.Position, 2);
}

TEST(StreamSize, TheBitStateSurvivesClearAndLeavesWithResetOrFlush) {
  Stream stream;
  // Two bits are not enough for a byte, so the content is still empty and the value sits in
  // BitBuffer until FlushBits pads 11 to 1100 0000, 0xC0.
  stream.WriteBits(3, 2);
  stream.Clear();
  EXPECT_EQ(stream.BitCount, 2);
  EXPECT_EQ(stream.BitBuffer, 3u);
  stream.FlushBits();
  EXPECT_EQ(stream.Size, 1);
  EXPECT_EQ(stream.Data[0], 0xC0);
  EXPECT_EQ(stream.BitBuffer, 0u);
  stream.WriteBits(1, 1);
  // ResetBits drops the pending bit, where FlushBits would have written it out as a byte.
  stream.ResetBits();
  EXPECT_EQ(stream.BitCount, 0);
  EXPECT_EQ(stream.BitBuffer, 0u);
}

}  // namespace
}  // namespace nuvrel
