// The chunk pass after an Extended Module's data: which chunks it takes,
// their bounds, and where it stops.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/build_traits.h"
#include "base/stream.h"
#include "formats/module_image.h"
#include "formats/module_io.h"
#include "formats/xm_reader.h"
#include "song/module.h"
#include "xm_builder.h"

namespace nuvrel {
namespace {

using Bytes = std::vector<uint8_t>;

// Builds one chunk: the id, a 32-bit length with the low byte first, then the body. Passing a
// length makes the header disagree with the body, which is how the cases describe cut or oversized
// chunks.
Bytes Chunk(const std::string& id, const Bytes& body, std::optional<uint32_t> length = std::nullopt) {
  Bytes bytes(id.begin(), id.end());
  const uint32_t n = length.value_or(static_cast<uint32_t>(body.size()));
  for (int k = 0; k < 4; ++k) bytes.push_back(static_cast<uint8_t>(n >> (8 * k)));
  bytes.insert(bytes.end(), body.begin(), body.end());
  return bytes;
}

// Plain concatenation with nothing in between, since the pass finds each chunk right where the one
// before it ends.
Bytes Join(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

// Fields of fixed size holding the given names.
Bytes Names(std::initializer_list<std::string> names, std::size_t field) {
  // Names are padded with zero bytes. A name must not be longer than the field, because the copy
  // writes all of its characters.
  Bytes bytes;
  for (const std::string& name : names) {
    Bytes one(field, 0);
    std::copy(name.begin(), name.end(), one.begin());
    bytes.insert(bytes.end(), one.begin(), one.end());
  }
  return bytes;
}

// Copies the stream's whole data from its start, whatever its Position is, and leaves the stream
// as it was.
Bytes Content(Stream& stream) { return Bytes(stream.Data.get(), stream.Data.get() + stream.Size); }

// One row: the bytes placed after the module data, the value the pass must return, and the checks
// to run on the module afterwards.
struct ChunkCase {
  const char* name;
  Bytes tail;
  bool result;
  std::function<void(Module&)> check;
};

// Most rows end with a one-byte MODU chunk as a marker: if it was read, the chunk before it was
// stepped over by the right length. A false result belongs to text or names cut short; an unknown
// id or a cut MODU block still returns true.
TEST(ExtensionChunks, ThePassTakesEachChunkByItsRule) {
  const Bytes marker = Chunk("MODU", {0xEE});  // read only when the pass reaches it
  auto reached = [](Module& m) { return m.MODUData->GetSize() == 1; };
  const ChunkCase cases[] = {
      {"8 bytes left: an empty last chunk is not read", Chunk("text", {}), true,
       [](Module& m) { EXPECT_EQ(m.Message, "unchanged"); }},
      {"9 bytes left: the chunk is read", Chunk("text", {'a'}), true, [](Module& m) { EXPECT_EQ(m.Message, "a"); }},
      {"text: every CR gets an LF", Chunk("text", {'a', 13, 'b', 10, 'c', 13, 10}), true,
       [](Module& m) { EXPECT_EQ(m.Message, std::string("a\r\nb\nc\r\n\n")); }},
      {"text cut short keeps what was read", Chunk("text", {'a', 'b'}, 10), false,
       [](Module& m) { EXPECT_EQ(m.Message, "ab"); }},
      {"text with a negative length reads nothing", Join({Chunk("text", {}, 0x80000000u), marker}), true,
       [](Module& m) { EXPECT_EQ(m.Message, ""); }},
      {"PNAM of 64 bytes names two patterns", Join({Chunk("PNAM", Names({" intro ", "verse"}, 32)), marker}), true,
       [&](Module& m) {
         // The spaces around the stored name are trimmed.
         EXPECT_EQ(m.Patterns[0]->Name, "intro");
         EXPECT_EQ(m.Patterns[1]->Name, "verse");
         EXPECT_EQ(m.Patterns[2]->Name, "");
         EXPECT_TRUE(reached(m));
       }},
      {"PNAM of 31 bytes is skipped", Join({Chunk("PNAM", Bytes(31, 'x')), marker}), true,
       [&](Module& m) {
         // 31 bytes do not fill one 32-byte field, so no name is taken.
         EXPECT_EQ(m.Patterns[0]->Name, "");
         EXPECT_TRUE(reached(m));
       }},
      {"PNAM of 8192 bytes names all 256 patterns", Join({Chunk("PNAM", Bytes(8192, 'p')), marker}), true,
       [&](Module& m) {
         // A field without a zero byte is taken at its full 32 characters; 8192 bytes are exactly
         // 256 such fields.
         EXPECT_EQ(m.Patterns[255]->Name, std::string(32, 'p'));
         EXPECT_TRUE(reached(m));
       }},
      {"PNAM of 8224 bytes is skipped", Join({Chunk("PNAM", Bytes(8224, 'p')), marker}), true,
       [&](Module& m) {
         // 257 fields are more than there are patterns, and the whole chunk is skipped instead of
         // its first 256 names being used.
         EXPECT_EQ(m.Patterns[0]->Name, "");
         EXPECT_TRUE(reached(m));
       }},
      {"PNAM cut short", Chunk("PNAM", Names({"one"}, 32), 64), false,
       [](Module& m) { EXPECT_EQ(m.Patterns[0]->Name, "one"); }},
      {"CNAM of 100 bytes in 4 channels is skipped", Join({Chunk("CNAM", Bytes(100, 'c')), marker}), true,
       [&](Module& m) {
         // 100 bytes make five 20-byte names for four channels, so none is used.
         EXPECT_EQ(m.Channels[0]->Name, "");
         EXPECT_TRUE(reached(m));
       }},
      {"CNAM of 80 bytes names four channels", Chunk("CNAM", Names({"a", "b", "c", "d"}, 20)), true,
       [](Module& m) {
         EXPECT_EQ(m.Channels[0]->Name, "a");
         EXPECT_EQ(m.Channels[3]->Name, "d");
       }},
      {"CNAM of 50 bytes names two and skips the rest",
       Join({Chunk("CNAM", Join({Names({"left", "right"}, 20), Bytes(10, 'z')})), marker}), true,
       [&](Module& m) {
         // Two whole fields are used, and the 10 bytes left over must still be stepped over to
         // reach the marker.
         EXPECT_EQ(m.Channels[1]->Name, "right");
         EXPECT_EQ(m.Channels[2]->Name, "");
         EXPECT_TRUE(reached(m));
       }},
      {"CNAM of 19 bytes is skipped", Join({Chunk("CNAM", Bytes(19, 'c')), marker}), true,
       [&](Module& m) { EXPECT_TRUE(reached(m)); }},
      {"CHFX of 8 bytes sets two channels", Join({Chunk("CHFX", {1, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF}), marker}), true,
       [&](Module& m) {
         // Each channel takes four bytes, low byte first, so 1, 0, 0, 0 is 1.
         EXPECT_EQ(m.Channels[0]->CHFXValue, 1);
         EXPECT_EQ(static_cast<uint32_t>(m.Channels[1]->CHFXValue), 0xFFFFFFFFu);
         EXPECT_EQ(m.Channels[2]->CHFXValue, 0);
         EXPECT_TRUE(reached(m));
       }},
      {"CHFX longer than the channels", Chunk("CHFX", Bytes(24, 2)), true,
       [](Module& m) {
         // 24 bytes hold six values. Unlike CNAM, an oversized chunk is still used, but only for
         // the four channels in the module.
         EXPECT_EQ(m.Channels[3]->CHFXValue, 0x02020202);
         EXPECT_EQ(m.Channels[4]->CHFXValue, 0);
       }},
      {"FX07 goes to its slot", Chunk("FX07", {1, 2, 3}), true,
       [](Module& m) {
         EXPECT_EQ(Content(*m.FXData[7]), (Bytes{1, 2, 3}));
         // The stream is left at its start, ready to be read.
         EXPECT_EQ(m.FXData[7]->Position, 0);
       }},
      {"FX99 goes to the last slot", Chunk("FX99", {4}), true,
       [](Module& m) { EXPECT_EQ(Content(*m.FXData[99]), (Bytes{4})); }},
      {"FXA1 ends the pass", Join({Chunk("FXA1", {1}), marker}), true,
       [&](Module& m) { EXPECT_FALSE(reached(m)); }},
      {"an unknown id in the middle ends the pass", Join({Chunk("EQFX", {5}), Chunk("junk", {1}), marker}), true,
       [&](Module& m) {
         // Chunks before the unknown id keep their effect; only those after it are lost.
         EXPECT_EQ(Content(*m.EQFXData), (Bytes{5}));
         EXPECT_FALSE(reached(m));
       }},
      {"a second EQFX replaces the first", Join({Chunk("EQFX", {1, 2, 3}), Chunk("EQFX", {9})}), true,
       [](Module& m) { EXPECT_EQ(Content(*m.EQFXData), (Bytes{9})); }},
      {"a block cut short keeps what lies inside the image", Chunk("MODU", {1, 2}, 0xFFFFFFFFu), true,
       [](Module& m) { EXPECT_EQ(Content(*m.MODUData), (Bytes{1, 2})); }},
      // 8 + length wraps to 0 in 32 bits: the pass must not come back here.
      {"a length near 2^32 ends the pass", Join({Chunk("EQFX", {}, 0xFFFFFFF8u), marker}), true,
       [&](Module& m) {
         // The claimed length covers all that is left, so EQFX swallows the 9 bytes of the marker
         // (4 id, 4 length, 1 body) and MODU stays empty.
         EXPECT_EQ(m.EQFXData->GetSize(), 9);
         EXPECT_EQ(m.MODUData->GetSize(), 0);
       }},
      {"MIDI", Join({Chunk("MIDI", Bytes(16, 0)), marker}), true,
       [&](Module& m) { EXPECT_EQ(reached(m), build::kMidiConfigChunk); }},
  };
  for (const ChunkCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A new module for each row, made without an engine, so nothing carries over.
    Module module(nullptr);
    module.ChannelCount = 4;
    // Tells a message that was never touched from one that was set to empty text.
    module.Message = "unchanged";
    const Bytes image = Join({Bytes{0xAA, 0xBB}, c.tail});
    ModuleImage reading(image.data(), static_cast<uint32_t>(image.size()));
    // The pass starts at the current position, here behind two bytes that are no chunk; starting
    // at 0 would misread the id.
    reading.Position = 2;
    EXPECT_EQ(ReadExtensionChunks(module, reading), c.result);
    if (c.result) {
      // A successful pass puts the position back where it began. After a failed one the position
      // is left unchecked.
      EXPECT_EQ(reading.Position, 2u);
    }
    c.check(module);
  }
}

TEST(ExtensionChunks, ALoadTakesTheChunksAfterTheModuleData) {
  // Files before 1.04 keep their patterns behind the instrument headers, so the loader gets to the
  // trailer by another route; the chunks must be found in both layouts.
  for (uint16_t version : {0x0104, 0x0103}) {
    SCOPED_TRACE(version);
    xmbuild::Module m;
    m.Version = version;
    m.Channels = 2;
    m.Orders = {0};
    m.Patterns = {xmbuild::Pattern(4)};
    xmbuild::Instrument instrument;
    xmbuild::Sample sample;
    sample.Values = {1, 2, 3, 4, 5};
    instrument.Samples = {sample};
    m.Instruments = {instrument};
    // The last chunk claims 99 bytes but holds two. It comes after a complete text chunk to show
    // that a later message replaces an earlier one even when it is cut.
    m.Trailer = Join({Chunk("text", {'h', 'i'}), Chunk("CNAM", Names({"bass"}, 20)), Chunk("text", {'a', 'b'}, 99)});
    const Bytes bytes = xmbuild::Build(m);
    Module module(nullptr);
    // The last chunk is cut short: the pass fails, the load does not.
    ASSERT_TRUE(LoadFromMemory(module, bytes.data(), static_cast<int32_t>(bytes.size())));
    EXPECT_EQ(module.Loaded, 1);
    EXPECT_EQ(module.Message, "ab");
    // The chunks read before the failing one stay in effect.
    EXPECT_EQ(module.Channels[0]->Name, "bass");
  }
}

}  // namespace
}  // namespace nuvrel
