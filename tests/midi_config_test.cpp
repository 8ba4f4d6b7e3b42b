/*
 * Checks how a module's block of MIDI macros returns to its defaults and how a "MIDI" chunk
 * replaces it. Expected contents are built as plain byte vectors and compared with the raw bytes
 * of the configuration, so a macro in the wrong slot fails just as a missing one does. The fixture
 * takes an engine in SetUp and the tests work on its module. The chunk reader is first called
 * directly on an image, then reached through whole XM files with chunks appended, which also shows
 * how loading goes on after the reader returns.
 */
#include "song/midi_config.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "base/build_traits.h"
#include "base/stream.h"
#include "formats/module_image.h"
#include "formats/module_io.h"
#include "formats/xm_reader.h"
#include "song/module.h"
#include "support/engine_fixtures.h"
#include "xm_builder.h"

namespace nuvrel {
namespace {

// The default configuration, written out slot by slot as the body of a
// "MIDI" chunk would hold it.
std::vector<uint8_t> DefaultBody() {
  // The zero fill supplies the terminators, because put copies only the characters of a text. A
  // slot is 32 bytes, so slot 9 starts at byte 288.
  std::vector<uint8_t> body(kMIDIConfigBytes, 0);
  auto put = [&](std::size_t slot, const char* text) { std::memcpy(&body[32 * slot], text, std::strlen(text)); };
  put(0, "FF");
  put(1, "FC");
  put(3, "9c n v");
  put(4, "9c n 0");
  put(8, "Cc p");
  put(9, "F0F000z");
  const char* resonance[16] = {"F0F00100", "F0F00108", "F0F00110", "F0F00118", "F0F00120", "F0F00128",
                               "F0F00130", "F0F00138", "F0F00140", "F0F00148", "F0F00150", "F0F00158",
                               "F0F00160", "F0F00168", "F0F00170", "F0F00178"};
  for (std::size_t i = 0; i < 16; ++i) put(25 + i, resonance[i]);
  return body;
}

std::vector<uint8_t> Bytes(const MIDIConfig& config) {
  const auto* p = reinterpret_cast<const uint8_t*>(&config);
  // Copies the whole object, so comparing with a vector of kMIDIConfigBytes also fails if the
  // struct ever gains padding or another size.
  return std::vector<uint8_t>(p, p + sizeof config);
}

// A body whose every byte tells its offset, so a misplaced copy shows.
std::vector<uint8_t> PatternedBody(std::size_t size) {
  std::vector<uint8_t> body(size);
  // The i >> 8 term keeps the pattern from repeating after 256 bytes: offset 0 gives 1, while
  // offset 256 gives 1792 + 1 + 1, which is 2 in a byte.
  for (std::size_t i = 0; i < size; ++i) body[i] = static_cast<uint8_t>(i * 7 + (i >> 8) + 1);
  return body;
}

class MIDIConfiguration : public ::testing::Test {
 protected:
  void SetUp() override {
    // GTEST_SKIP returns from SetUp, so engine_ stays empty; the test body is then not run and
    // TheModule() is not called on it.
    if constexpr (!build::kMidiMacros) GTEST_SKIP() << "the Android build's module keeps no MIDI macros";
    engine_ = HostEngine();
    ASSERT_TRUE(engine_);
  }
  Module& TheModule() { return *engine_->Module; }
  EnginePtr engine_;
};

TEST_F(MIDIConfiguration, EveryClearGivesTheDefaultsByteForByte) {
  EXPECT_EQ(Bytes(TheModule().MIDIConfig), DefaultBody());
  EXPECT_FALSE(TheModule().MIDIConfigLoaded);
  // Dirties each byte and the flag first, so a default that Clear() failed to write would show as
  // 0x5A.
  std::memset(&TheModule().MIDIConfig, 0x5A, sizeof(MIDIConfig));
  TheModule().MIDIConfigLoaded = true;
  TheModule().Clear();
  EXPECT_EQ(Bytes(TheModule().MIDIConfig), DefaultBody());
  EXPECT_FALSE(TheModule().MIDIConfigLoaded);
  // A failed load clears the module too.
  std::memset(&TheModule().MIDIConfig, 0x5A, sizeof(MIDIConfig));
  const uint8_t junk[10] = {1, 2, 3};
  EXPECT_FALSE(LoadFromMemory(TheModule(), junk, sizeof junk));
  EXPECT_EQ(Bytes(TheModule().MIDIConfig), DefaultBody());
}

TEST_F(MIDIConfiguration, ChunkBodyRules) {
  // The length field is judged before the body is touched. A length other than 4896 is no error:
  // the reader returns true and leaves the defaults. With the right length but too few bytes it
  // returns false, and the old contents are already gone: 1000 available bytes leave 1000 copied
  // and 3896 zero.
  struct Case {
    const char* what;
    uint32_t length;        // the chunk's length field
    std::size_t available;  // body bytes the image holds
    bool result;
    bool loaded;
    std::size_t copied;  // body bytes that end up in the configuration (the rest zero)
    bool defaults;       // the configuration stays as it was
  };
  const Case cases[] = {
      {"whole body", 4896, 4896, true, true, 4896, false},
      {"whole body with bytes after it", 4896, 5000, true, true, 4896, false},
      {"one byte short of the length", 4895, 4895, true, false, 0, true},
      {"one byte past the length", 4897, 4897, true, false, 0, true},
      {"empty body", 0, 0, true, false, 0, true},
      {"image ends inside the body", 4896, 1000, false, false, 1000, false},
      {"image ends at the body start", 4896, 0, false, false, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TheModule().Clear();
    const std::vector<uint8_t> image_bytes = PatternedBody(c.available);
    ModuleImage image(image_bytes.data(), static_cast<uint32_t>(image_bytes.size()));
    EXPECT_EQ(ReadMIDIConfigChunk(TheModule(), image, c.length), c.result);
    EXPECT_EQ(TheModule().MIDIConfigLoaded, c.loaded);
    if (c.defaults) {
      EXPECT_EQ(Bytes(TheModule().MIDIConfig), DefaultBody());
      // A refused length leaves the position at the body start, so moving past the body is up to
      // the caller.
      EXPECT_EQ(image.Position, 0u);
      continue;
    }
    std::vector<uint8_t> expected(kMIDIConfigBytes, 0);
    std::memcpy(expected.data(), image_bytes.data(), c.copied);
    EXPECT_EQ(Bytes(TheModule().MIDIConfig), expected);
    EXPECT_EQ(image.Position, c.copied);
  }
}

TEST_F(MIDIConfiguration, AChunkMacroIsStoredUnchecked) {
  // Overwrites slot 9, which is SFx[0], and the first byte of slot 25, which is Zxx[0]. The string
  // below is built with an explicit length because the stored macro has no terminator to stop at.
  std::vector<uint8_t> body = DefaultBody();
  const std::string full(32, 'q');  // 32 characters: no terminator
  std::memcpy(&body[32 * 9], full.data(), 32);
  body[32 * 25] = 0xFF;
  ModuleImage image(body.data(), static_cast<uint32_t>(body.size()));
  ASSERT_TRUE(ReadMIDIConfigChunk(TheModule(), image, kMIDIConfigBytes));
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(TheModule().MIDIConfig.SFx[0]), 32), full);
  EXPECT_EQ(TheModule().MIDIConfig.Zxx[0][0], 0xFF);
  EXPECT_TRUE(TheModule().MIDIConfigLoaded);
  TheModule().Clear();
  EXPECT_FALSE(TheModule().MIDIConfigLoaded);
}

// The length is written low byte first, so 4896 (0x1320) becomes 20 13 00 00. It is passed apart
// from the body so that a chunk can claim more bytes than it has.
std::vector<uint8_t> Chunk(const char* id, const std::vector<uint8_t>& body, uint32_t length) {
  std::vector<uint8_t> bytes(id, id + 4);
  for (int k = 0; k < 4; ++k) bytes.push_back(static_cast<uint8_t>(length >> (8 * k)));
  bytes.insert(bytes.end(), body.begin(), body.end());
  return bytes;
}

TEST_F(MIDIConfiguration, TheFilesMIDIChunksReplaceTheDefaults) {
  const std::vector<uint8_t> first = PatternedBody(kMIDIConfigBytes);
  std::vector<uint8_t> second(kMIDIConfigBytes, 0);
  std::memcpy(&second[32 * 9], "F0F00140", 8);
  const std::vector<uint8_t> marker = Chunk("MODU", {0xEE}, 1);  // read only when the pass gets there
  struct Case {
    const char* What;
    std::vector<std::vector<uint8_t>> Chunks;
    std::vector<uint8_t> Expected;  // empty: the defaults
    bool FromTheFile;
    bool MarkerRead;
  };
  // What a truncated body leaves behind: the 1000 bytes that were there, then zeros instead of
  // defaults.
  std::vector<uint8_t> cut(kMIDIConfigBytes, 0);
  std::memcpy(cut.data(), first.data(), 1000);
  const Case cases[] = {
      {"one chunk", {Chunk("MIDI", first, 4896), marker}, first, true, true},
      {"a later chunk replaces an earlier one",
       {Chunk("MIDI", first, 4896), Chunk("MIDI", second, 4896), marker},
       second,
       true,
       true},
      {"4895 bytes are skipped", {Chunk("MIDI", PatternedBody(4895), 4895), marker}, {}, false, true},
      {"4897 bytes are skipped", {Chunk("MIDI", PatternedBody(4897), 4897), marker}, {}, false, true},
      {"a body cut short by the end of the file",
       {Chunk("MIDI", std::vector<uint8_t>(first.begin(), first.begin() + 1000), 4896)},
       cut,
       false,
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    xmbuild::Module song;
    song.Channels = 2;
    song.Orders = {0};
    song.Patterns = {xmbuild::Pattern(4)};
    for (const auto& chunk : c.Chunks) song.Trailer.insert(song.Trailer.end(), chunk.begin(), chunk.end());
    const std::vector<uint8_t> bytes = xmbuild::Build(song);
    // Loading succeeds even in the truncated case; only MIDIConfigLoaded tells that the macros did
    // not arrive whole.
    ASSERT_TRUE(LoadFromMemory(TheModule(), bytes.data(), static_cast<int32_t>(bytes.size())));
    EXPECT_TRUE(TheModule().Loaded);
    EXPECT_EQ(Bytes(TheModule().MIDIConfig), c.Expected.empty() ? DefaultBody() : c.Expected);
    EXPECT_EQ(TheModule().MIDIConfigLoaded, c.FromTheFile);
    // The same module is loaded for each case, so the 0 expected in the last one also needs the
    // marker of the case before to be dropped.
    EXPECT_EQ(TheModule().MODUData->GetSize(), c.MarkerRead ? 1 : 0);
  }
}

}  // namespace
}  // namespace nuvrel
