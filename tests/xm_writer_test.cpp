// The Extended Module writer: the bytes it lays out, the counts and cuts it
// makes, its failures, and round trips through the reader.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/build_traits.h"
#include "base/stream.h"
#include "formats/file_stream.h"
#include "formats/module_io.h"
#include "mod_builder.h"
#include "song/instrument.h"
#include "song/midi_config.h"
#include "song/module.h"
#include "song/pattern.h"
#include "song/sample.h"
#include "support/engine_fixtures.h"
#include "support/test_files.h"
#include "xm_builder.h"

namespace nuvrel {
namespace {

using Bytes = std::vector<uint8_t>;
using xmbuild::Cell;

// Saves into a fresh in-memory stream and returns a copy of its first Size bytes. A failed save is
// only an EXPECT, so the caller still goes on with whatever was written and may report further
// mismatches after the real cause.
Bytes Saved(const Module& module) {
  Stream stream;
  EXPECT_TRUE(SaveToStream(module, stream));
  return Bytes(stream.Data.get(), stream.Data.get() + stream.Size);
}

// Reads a little-endian 16-bit field: bytes 04 01 give 0x0104. The checked at() throws when the
// file is too short, so a missing field ends the test instead of reading past the vector.
uint16_t Word(const Bytes& b, std::size_t at) { return static_cast<uint16_t>(b.at(at) | (b.at(at + 1) << 8)); }
// Joins two words, low word first. The high word is widened to uint32_t before the shift, so a
// value such as 0xFFFFFFFF doesn't go through a signed overflow.
uint32_t Long(const Bytes& b, std::size_t at) { return Word(b, at) | (uint32_t{Word(b, at + 2)} << 16); }
// Copies n raw bytes, zeros included, so comparisons also cover the padding of a fixed-width
// field. Nothing is range-checked here: at + n must lie within b.
std::string Text(const Bytes& b, std::size_t at, std::size_t n) {
  return std::string(b.begin() + static_cast<std::ptrdiff_t>(at), b.begin() + static_cast<std::ptrdiff_t>(at + n));
}

// The ids of the chunks that follow the module data at offset `at`.
std::vector<std::string> ChunkIds(const Bytes& b, std::size_t at) {
  std::vector<std::string> ids;
  // Each step skips the 8-byte chunk head and the body length it names. The walk ends when fewer
  // than 8 bytes are left; a length that runs past the end also stops it, but that chunk's id is
  // already in the list.
  while (at + 8 <= b.size()) {
    ids.push_back(Text(b, at, 4));
    at += 8 + Long(b, at + 4);
  }
  return ids;
}

// Puts a new sample into the given slot, creating the instrument if the slot is empty and
// replacing any sample already there, so an older reference to that slot dangles. `values` holds
// interleaved channels, while Length counts frames: 20 values in 2 channels make 10 frames. Values
// use the 16-bit scale for every width, so 256 in an 8-bit sample is saved as 1.
Sample& AddSample(Module& module, int32_t instrument, int32_t slot, int32_t bits, int32_t channels,
                  const std::vector<int32_t>& values) {
  auto& inst = module.Instruments[instrument];
  if (!inst) inst = std::make_unique<Instrument>();
  auto& sample = inst->Samples[slot];
  sample = std::make_unique<Sample>();
  sample->Bits = bits;
  sample->Channels = channels;
  sample->Length = static_cast<int32_t>(values.size()) / channels;
  EXPECT_TRUE(sample->AllocateData(static_cast<int32_t>(values.size())));
  for (std::size_t k = 0; k < values.size(); ++k) sample->Data[k] = values[k];
  return *sample;
}

// A stream that takes only so many bytes in all, like a disk that fills up.
class FillingStream : public Stream {
 public:
  // `room` is the total for the stream's whole life, not a limit for one call.
  explicit FillingStream(int64_t room) : room_(room) {}
  // Writes as much as still fits and returns that shorter count: with room for 5 bytes, a write of
  // 8 stores 5 and the next one returns 0. The save has to notice the short count, since nothing
  // else signals the failure.
  int32_t Write(const void* buffer, int32_t count) override {
    // The minimum is taken in 64 bits and can't exceed count, so the narrowing back to int32_t
    // loses nothing. A negative count becomes 0.
    const auto n = static_cast<int32_t>(std::min<int64_t>(std::max(count, 0), room_));
    if (n <= 0) return 0;
    room_ -= n;
    return Stream::Write(buffer, n);
  }

 private:
  int64_t room_;
};

// Fixes the offsets the other tests build on. The size field at 60 counts from its own position:
// 20 bytes of fields and 256 order bytes make 276, and 60 + 276 = 336, where patterns or
// instruments begin.
TEST(XMWriter, ANewModuleIsTheHeaderAlone) {
  Module module(nullptr);
  const Bytes b = Saved(module);
  ASSERT_EQ(b.size(), 336u);
  EXPECT_EQ(Text(b, 0, 17), "Extended Module: ");
  EXPECT_EQ(Text(b, 17, 20), std::string(20, '\0'));
  EXPECT_EQ(b[37], 0x1A);
  EXPECT_EQ(Text(b, 38, 20), "FastTracker v2.00   ");
  EXPECT_EQ(Word(b, 58), 0x0104);
  EXPECT_EQ(Long(b, 60), 276u);
  EXPECT_EQ(Word(b, 68), 0);  // channels
  EXPECT_EQ(Word(b, 70), 0);  // patterns
  EXPECT_EQ(Word(b, 72), 0);  // instruments
  EXPECT_EQ(Word(b, 74), 1);  // linear frequencies, the default of a clear
  EXPECT_EQ(Word(b, 76), 6);
  EXPECT_EQ(Word(b, 78), 125);
}

TEST(XMWriter, HeaderFields) {
  Module module(nullptr);
  // The title field is 20 bytes with no terminator, so a longer title is cut to exactly 20
  // characters, the last of them the space after "than".
  module.Title = "a title longer than twenty bytes";
  // Larger than the 16-bit field: the low word 0x2345 is stored, not a clamped maximum.
  module.SongLength = 0x12345;
  module.RestartPosition = 3;
  module.ChannelCount = 7;
  // LinearFrequencies and ExtendedFilterRange share the flags word at offset 74 as bits 0x0001 and
  // 0x1000. With the first off and the second on, the word is 0x1000.
  module.LinearFrequencies = 0;
  module.ExtendedFilterRange = 1;
  module.InitialSpeed = 3;
  module.InitialTempo = 200;
  // The first and last orders pin both ends of the 256-byte table, offsets 80 and 335. The table
  // is written in full whatever the song length says.
  module.Orders[0] = 9;
  module.Orders[255] = 4;
  const Bytes b = Saved(module);
  EXPECT_EQ(Text(b, 17, 20), "a title longer than ");
  EXPECT_EQ(Word(b, 64), 0x2345);
  EXPECT_EQ(Word(b, 66), 3);
  EXPECT_EQ(Word(b, 68), 7);
  EXPECT_EQ(Word(b, 74), 0x1000);
  EXPECT_EQ(Word(b, 76), 3);
  EXPECT_EQ(Word(b, 78), 200);
  EXPECT_EQ(b[80], 9);
  EXPECT_EQ(b[335], 4);
}

// The pattern count is the index of the last pattern with rows plus one, here 3. Pattern 1 still
// needs a header, or pattern 2 would load under the wrong number.
TEST(XMWriter, PatternsUpToTheLastWithRows) {
  Module module(nullptr);
  module.ChannelCount = 2;
  module.Patterns[0]->Resize(4, 2);
  module.Patterns[2]->Resize(2, 2);
  module.Patterns[2]->SetNote(1, 1, PatternNote{1, 0, 0, 0, 0});
  const Bytes b = Saved(module);
  EXPECT_EQ(Word(b, 70), 3);
  // Pattern 0 is empty: a header with its rows and no data.
  EXPECT_EQ(Long(b, 336), 9u);
  EXPECT_EQ(Word(b, 336 + 5), 4);
  EXPECT_EQ(Word(b, 336 + 7), 0);
  // Pattern 1 has no rows.
  EXPECT_EQ(Word(b, 345 + 5), 0);
  EXPECT_EQ(Word(b, 345 + 7), 0);
  // Pattern 2: three empty cells, then a note.
  EXPECT_EQ(Word(b, 354 + 5), 2);
  EXPECT_EQ(Word(b, 354 + 7), 5);
  // Each pattern header takes 9 bytes, so the three start at 336, 345 and 354, and the only packed
  // data starts at 363. 0x80 is a cell with no field present; 0x81 announces a note alone, and the
  // note 1 follows.
  EXPECT_EQ(Bytes(b.begin() + 363, b.begin() + 368), (Bytes{0x80, 0x80, 0x80, 0x81, 1}));
  EXPECT_EQ(b.size(), 368u);
}

// A packed cell starts with 0x80 plus one bit per field that follows: 1 note, 2 instrument, 4
// volume, 8 effect, 16 parameter. Note, instrument and parameter give 0x80 + 1 + 2 + 16 = 0x93.
// With four fields set the packed form would need 5 bytes as well, so such cells are written
// plain, unless the note byte has its top bit set.
TEST(XMWriter, CellPacking) {
  struct Case {
    PatternNote cell;
    Bytes bytes;
  };
  const Case cases[] = {
      {{49, 1, 0x40, 0, 0x37}, {49, 1, 0x40, 0, 0x37}},  // every field: five plain bytes
      {{49, 1, 0, 0, 0x37}, {0x93, 49, 1, 0x37}},
      {{49, 1, 0x0F, 0x0C, 0}, {0x8B, 49, 1, 0x0C}},  // a volume byte of 15 or less is not written
      {{97, 0, 0x10, 0, 0}, {0x85, 97, 0x10}},
      {{0, 0, 0, 0x0F, 0x20}, {0x98, 0x0F, 0x20}},
      {{0x161, 0x102, 0x150, 0x10E, 0x1FF}, {0x61, 0x02, 0x50, 0x0E, 0xFF}},  // low bytes
      // A note byte with its top bit set would read as a flag byte: packed
      // with every field named.
      {{0x89, 1, 0x40, 0x0C, 0x20}, {0x9F, 0x89, 1, 0x40, 0x0C, 0x20}},
      {{0x80, 1, 0x40, 0, 0x20}, {0x97, 0x80, 1, 0x40, 0x20}},
      {{0x7F, 1, 0x40, 0x0C, 0}, {0x7F, 1, 0x40, 0x0C, 0}},
      {{0x1FF, 0x101, 0x140, 0x10C, 0x120}, {0x9F, 0xFF, 1, 0x40, 0x0C, 0x20}},
  };
  for (const Case& c : cases) {
    Module module(nullptr);
    // Two channels put the cell under test behind an empty one, so its bytes must follow the 0x80
    // of channel 0.
    module.ChannelCount = 2;
    module.Patterns[0]->Resize(1, 2);
    module.Patterns[0]->SetNote(0, 1, c.cell);
    const Bytes b = Saved(module);
    Bytes expected = {0x80};  // channel 0 is empty
    expected.insert(expected.end(), c.bytes.begin(), c.bytes.end());
    // The size field has to match the packed bytes exactly, as the reader finds the next pattern
    // by it. Nothing follows this pattern, so its data runs from 345 to the end of the file.
    EXPECT_EQ(Word(b, 336 + 7), expected.size());
    EXPECT_EQ(Bytes(b.begin() + 345, b.end()), expected) << "note " << c.cell.Note;
  }
}

TEST(XMWriter, APatternTooLargeForItsSizeFieldRefusesTheSave) {
  Module module(nullptr);
  module.ChannelCount = 255;
  module.Patterns[0]->Resize(300, 255);
  for (int32_t r = 0; r < 300; ++r) {
    // With all five fields set and a note below 0x80, each cell takes five bytes, so the full
    // pattern needs 300 x 255 x 5 = 382500 bytes, far beyond the 65535 its size field can hold.
    for (int32_t c = 0; c < 255; ++c) module.Patterns[0]->SetNote(r, c, PatternNote{49, 1, 0x40, 1, 1});
  }
  // This stream takes both saves, and the second is read from offset 0, so the refused save must
  // leave nothing in front of the next one.
  Stream stream;
  EXPECT_FALSE(SaveToStream(module, stream));
  // 52 rows of full cells still fit: 52 x 255 x 5 = 66300 bytes do not, 51 rows do.
  module.Patterns[0]->Resize(51, 255);
  // 51 x 255 x 5 = 65025 bytes is the largest whole number of full rows that fits the field.
  EXPECT_TRUE(SaveToStream(module, stream));
  EXPECT_EQ(Word(Bytes(stream.Data.get(), stream.Data.get() + stream.Size), 336 + 7), 51 * 255 * 5);
}

// A sample in slot 3 makes the instrument store four sample headers, with the unused slots 0 to 2
// as 40 zero bytes each. That keeps the slot number, which the instrument's sample map refers to.
// The sample data comes after all the headers.
TEST(XMWriter, SampleSlotsAndHeaders) {
  Module module(nullptr);
  // In an 8-bit mono sample one frame is one byte, so length and loop points appear in the header
  // with the same numbers as here.
  Sample& sample = AddSample(module, 1, 3, 8, 1, {256, 512, -255, -256, 0});
  sample.Loop = 1;
  sample.LoopStart = 1;
  sample.LoopLength = 3;
  sample.Volume = 40;
  sample.Finetune = -16;
  sample.Panning = 200;
  sample.RelativeNote = -12;
  sample.Name = "a sample name of more than 22 bytes";
  sample.ADPCM = 1;
  // 22 characters, but the instrument name keeps at most 21 and a closing zero, so the "!" is
  // dropped. The sample name below fills all 22 bytes and has no terminator.
  module.Instruments[1]->Name = "twenty-two bytes name!";
  const Bytes b = Saved(module);
  EXPECT_EQ(Word(b, 72), 1);
  const std::size_t inst = 336;
  EXPECT_EQ(Long(b, inst), 243u);
  EXPECT_EQ(Text(b, inst + 4, 22), std::string("twenty-two bytes name") + '\0');
  EXPECT_EQ(Word(b, inst + 27), 4);  // slots 0..3
  EXPECT_EQ(Long(b, inst + 29), 40u);
  const std::size_t headers = inst + 243;
  for (int j = 0; j < 3; ++j)
    EXPECT_EQ(Bytes(b.begin() + headers + 40 * j, b.begin() + headers + 40 * j + 40), Bytes(40));
  const std::size_t h = headers + 120;
  EXPECT_EQ(Long(b, h), 5u);
  EXPECT_EQ(Long(b, h + 4), 1u);
  EXPECT_EQ(Long(b, h + 8), 3u);
  EXPECT_EQ(b[h + 12], 40);
  // Signed fields are stored as two's complement bytes: -16 becomes 0xF0, and the relative note
  // -12 becomes 0xF4.
  EXPECT_EQ(b[h + 13], 0xF0);
  EXPECT_EQ(b[h + 14], 1);
  EXPECT_EQ(b[h + 15], 200);
  EXPECT_EQ(b[h + 16], 0xF4);
  EXPECT_EQ(b[h + 17], 0);  // always delta-coded PCM
  // The data checked next stores each value minus the one before, modulo 256: after 2 comes 0,
  // giving -2 or 0xFE, then -1 - 0 = 0xFF, then 0 - (-1) = 1.
  EXPECT_EQ(Text(b, h + 18, 22), "a sample name of more ");
  // 1, 2, 0 (-255 / 256 truncates toward zero), -1, 0 as deltas.
  EXPECT_EQ(Bytes(b.begin() + h + 40, b.end()), (Bytes{1, 1, 0xFE, 0xFF, 1}));
}

// Only a loop that is on and holds a frame inside the sample is saved as a
// loop; loop points outside the sample are not saved. What is saved loads
// back as it plays, and saves the same again.
TEST(XMWriter, ALoopThatIsOffIsSavedAsNoLoop) {
  // In the type byte 0x10 marks 16 bits, and the low two bits are 1 for a forward loop and 2 for
  // ping-pong. Points that stay within the 100 frames are kept even when the loop is off, doubled
  // into bytes: frames 10 and 20 become 20 and 40. 10 + 90 = 100 just fits, while 90 + 20 = 110
  // does not, so both points become 0.
  struct Case {
    const char* What;
    bool Loop, PingPong;
    int32_t LoopStart, LoopLength;
    uint8_t WantType;
    uint32_t WantLoopStart, WantLoopLength;  // bytes: 16-bit frames
  } cases[] = {
      {"forward loop", true, false, 10, 20, 0x11, 20, 40},
      {"ping-pong loop", true, true, 10, 90, 0x12, 20, 180},
      {"ping-pong flag without a loop", false, true, 10, 20, 0x10, 20, 40},
      {"a loop of no frames", true, true, 10, 0, 0x10, 20, 0},
      {"a loop past the end", true, false, 90, 20, 0x10, 0, 0},
      {"a loop start past the end", false, false, 120, 0, 0x10, 0, 0},
      {"a negative loop length", true, false, 10, -5, 0x10, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    Module module(nullptr);
    Sample& sample = AddSample(module, 1, 0, 16, 1, std::vector<int32_t>(100, 1000));
    sample.Loop = c.Loop;
    sample.PingPong = c.PingPong;
    sample.LoopStart = c.LoopStart;
    sample.LoopLength = c.LoopLength;
    const Bytes saved = Saved(module);
    // Without patterns the first instrument starts at 336, and its first sample header follows the
    // 243-byte instrument header.
    const std::size_t h = 336 + 243;
    EXPECT_EQ(saved.at(h + 14), c.WantType);
    EXPECT_EQ(Long(saved, h + 4), c.WantLoopStart);
    EXPECT_EQ(Long(saved, h + 8), c.WantLoopLength);
    Module reloaded(nullptr);
    ASSERT_TRUE(LoadFromMemory(reloaded, saved.data(), static_cast<int32_t>(saved.size())));
    const Sample& again = *reloaded.Instruments[1]->Samples[0];
    // Loop state is judged from the type bits, not from the input: a ping-pong flag without a loop
    // does not come back, because the file has no place for it.
    EXPECT_EQ(again.Loop, (c.WantType & 3) != 0);
    EXPECT_EQ(again.PingPong, (c.WantType & 3) == 2);
    EXPECT_EQ(Saved(reloaded), saved);
  }
}

TEST(XMWriter, SampleDataCoding) {
  // `lengthField` is in bytes over all channels, except in the last two cases, where the sample
  // has no data and the field holds the frame count.
  struct Case {
    const char* name;
    int32_t bits;
    int32_t channels;
    std::vector<int32_t> values;
    uint8_t type;
    uint32_t lengthField;
    Bytes data;
  };
  // Values are clamped before the deltas are taken, and the deltas wrap. At 16 bits 40000 becomes
  // 32767 and -40000 becomes -32768; their difference of -65535 wraps to 1, stored as 01 00. In
  // stereo each channel is a block of its own whose deltas start again from 0: left 1, 3 gives 1,
  // 2 and right -1, 0 gives 0xFF, 1.
  const Case cases[] = {
      {"16-bit, clamped", 16, 1, {40000, -40000, 5}, 0x10, 6, {0xFF, 0x7F, 0x01, 0x00, 0x05, 0x80}},
      {"8-bit, clamped", 8, 1, {127 * 256 + 255, 40000, -40000}, 0x00, 3, {127, 0, 1}},
      {"8-bit stereo: left block, right block", 8, 2, {256, -256, 768, 0}, 0x20, 4, {1, 2, 0xFF, 1}},
      {"16-bit stereo", 16, 2, {1, 2, 3, 4}, 0x30, 8, {1, 0, 2, 0, 2, 0, 2, 0}},
      {"width 12: a header and no data", 12, 1, {1, 2}, 0x00, 2, {}},
      {"three channels: a header and no data", 8, 3, {1, 2, 3}, 0x00, 1, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Module module(nullptr);
    AddSample(module, 1, 0, c.bits, c.channels, c.values);
    const Bytes b = Saved(module);
    const std::size_t h = 336 + 243;
    EXPECT_EQ(Long(b, h), c.lengthField);
    EXPECT_EQ(b[h + 14], c.type);
    // The data must reach exactly to the end of the file, so stray bytes after an unsupported
    // width or channel count would fail here.
    EXPECT_EQ(Bytes(b.begin() + h + 40, b.end()), c.data);
  }

  // A 16-bit stereo sample of 10 frames: 40 bytes, written as two blocks.
  Module module(nullptr);
  // A stereo 16-bit frame takes 4 bytes, so 10 frames give 40, loop start 2 gives 8 and loop
  // length 5 gives 20. The type byte combines 0x10 for 16 bits, 0x20 for stereo and 2 for
  // ping-pong into 0x32.
  Sample& sample = AddSample(module, 1, 0, 16, 2, std::vector<int32_t>(20, 3));
  sample.PingPong = 1;
  sample.Loop = 1;
  sample.LoopStart = 2;
  sample.LoopLength = 5;
  // Room this large is never used up here, so the stream behaves like a plain one.
  FillingStream counted(INT32_MAX);
  ASSERT_TRUE(SaveToStream(module, counted));
  const Bytes b(counted.Data.get(), counted.Data.get() + counted.Size);
  EXPECT_EQ(Long(b, 336 + 243), 40u);
  EXPECT_EQ(Long(b, 336 + 243 + 4), 8u);
  EXPECT_EQ(Long(b, 336 + 243 + 8), 20u);
  EXPECT_EQ(b[336 + 243 + 14], 0x32);
  EXPECT_EQ(b.size(), 336u + 243 + 40 + 40);
}

TEST(XMWriter, InstrumentSlotsAndExtension) {
  Module module(nullptr);
  // The instrument count reaches to the last used slot, so the empty slots 1 and 2 are written as
  // bare 29-byte headers. They start at 336 and 365, which puts instrument 3 at 394.
  module.Instruments[3] = std::make_unique<Instrument>();  // slots 1 and 2 are empty
  Instrument& inst = *module.Instruments[3];
  AddSample(module, 3, 0, 8, 1, {0});
  inst.SampleMap[0] = 7;
  inst.SampleMap[95] = 2;
  // Both coordinates are 16-bit fields that keep the low word: 0x12345 becomes 0x2345, while 0x140
  // fits and is not limited to 64.
  inst.VolumeEnvelope.Points[0] = {0x12345, 0x140};
  inst.VolumeEnvelope.Points[11] = {300, 64};
  // More points than the 12 the file has room for: the count is cut to 12, so the reader isn't
  // told of points that were not stored.
  inst.VolumeEnvelope.PointCount = 20;
  inst.VolumeEnvelope.Enabled = 1;
  inst.VolumeEnvelope.LoopEnabled = 1;
  inst.VolumeEnvelope.SustainPoint = 2;
  inst.VolumeEnvelope.LoopStart = 3;
  inst.VolumeEnvelope.LoopEnd = 4;
  inst.PanningEnvelope.PointCount = 5;
  inst.PanningEnvelope.SustainEnabled = 1;
  // The field is one byte, so 0x105 is stored as 5.
  inst.PanningEnvelope.SustainPoint = 0x105;
  inst.VibratoType = 1;
  inst.VibratoSweep = 2;
  inst.VibratoDepth = 3;
  inst.VibratoRate = 4;
  inst.FadeOut = 65536;
  const Bytes b = Saved(module);
  EXPECT_EQ(Word(b, 72), 3);
  for (std::size_t at : {336u, 365u}) {
    EXPECT_EQ(Bytes(b.begin() + at, b.begin() + at + 29),
              (Bytes{29, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
  }
  const std::size_t i = 394;
  EXPECT_EQ(Word(b, i + 27), 1);
  EXPECT_EQ(b[i + 33], 7);
  EXPECT_EQ(b[i + 128], 2);
  EXPECT_EQ(Word(b, i + 129), 0x2345);
  EXPECT_EQ(Word(b, i + 131), 0x140);
  // A point takes 4 bytes, so point 11, the last stored, lies 44 bytes after point 0.
  EXPECT_EQ(Word(b, i + 129 + 44), 300);
  EXPECT_EQ(b[i + 225], 12);  // at most 12 points
  EXPECT_EQ(b[i + 226], 5);
  // In order: volume sustain, loop start and loop end (2, 3, 4), the same for panning (5, 0, 0),
  // the two flag bytes, and the four vibrato fields. In a flag byte 1 is enabled, 2 sustain and 4
  // loop, so volume has 1 + 4 = 5 and panning 2.
  EXPECT_EQ(Bytes(b.begin() + i + 227, b.begin() + i + 239), (Bytes{2, 3, 4, 5, 0, 0, 5, 2, 1, 2, 3, 4}));
  EXPECT_EQ(Word(b, i + 241), 0);

  // Fade-outs beyond the 16-bit field are stored as its largest value.
  const struct {
    int32_t fadeOut;
    uint16_t field;
  } fadeOuts[] = {{65536, 0xFFFF}, {0x12345, 0xFFFF}, {65535, 0xFFFF}, {4000, 4000}};
  // Unlike the song length, the fade-out is clamped. Keeping the low word would turn 65536 into 0,
  // a sample that never fades. `inst` refers into the module, so each change shows in the next
  // save.
  for (const auto& c : fadeOuts) {
    inst.FadeOut = c.fadeOut;
    EXPECT_EQ(Word(Saved(module), i + 239), c.field) << c.fadeOut;
  }
}

TEST(XMWriter, ChunksInTheirOrder) {
  Module module(nullptr);
  module.ChannelCount = 3;
  module.Patterns[0]->Resize(1, 3);
  // The reader adds an LF after every CR: only those LFs are left out.
  module.Message = "one\r\nt\nw\r\n";
  module.Patterns[0]->Name = std::string(40, 'n');
  module.Channels[1]->Name = "bass";
  module.MODUData->WriteText("mo");
  module.EQFXData->WriteText("eq");
  // The one pattern has a row but only empty cells, so it is a 9-byte header without data, and the
  // chunks start right after it.
  const std::size_t data = 336 + 9;

  Bytes b = Saved(module);
  // No FX stream holds data and every channel value is 0: no CHFX.
  EXPECT_EQ(ChunkIds(b, data), (std::vector<std::string>{"text", "PNAM", "CNAM", "EQFX", "MODU"}));
  // The message has 10 bytes and loses the LF after each of its two CRs, which leaves 8. The lone
  // LF after "t" stays, as no CR stands before it.
  EXPECT_EQ(Long(b, data + 4), 8u);
  EXPECT_EQ(Text(b, data + 8, 8), "one\rt\nw\r");
  // The text chunk takes 8 + 8 bytes, so PNAM starts at data + 16 with its length at data + 20. It
  // is 40 bytes long, which puts CNAM at data + 56 and its length at data + 60. A pattern name has
  // 32 bytes, so the 40 letters are cut.
  EXPECT_EQ(Long(b, data + 20), 32u);
  EXPECT_EQ(Text(b, data + 24, 32), std::string(32, 'n'));
  EXPECT_EQ(Long(b, data + 60), 40u);  // up to the last named channel
  EXPECT_EQ(Text(b, data + 64 + 20, 20), std::string("bass") + std::string(16, '\0'));

  // A channel value that is not 0 is written without any FX stream.
  module.Channels[0]->CHFXValue = -1;
  module.Channels[2]->CHFXValue = 5;
  b = Saved(module);
  EXPECT_EQ(ChunkIds(b, data), (std::vector<std::string>{"text", "PNAM", "CNAM", "EQFX", "CHFX", "MODU"}));

  // The stream's index becomes the two digits of the chunk id, so stream 5 is saved as FX05.
  module.FXData[5]->WriteText("fx");
  b = Saved(module);
  EXPECT_EQ(ChunkIds(b, data), (std::vector<std::string>{"text", "PNAM", "CNAM", "FX05", "EQFX", "CHFX", "MODU"}));
  // Found from the end of the file: the final MODU chunk takes 8 + 2 bytes and CHFX before it 8 +
  // 12.
  const std::size_t chfx = b.size() - 10 - 20;
  EXPECT_EQ(Text(b, chfx, 4), "CHFX");
  EXPECT_EQ(Long(b, chfx + 4), 12u);
  EXPECT_EQ(Long(b, chfx + 8), 0xFFFFFFFFu);
  EXPECT_EQ(Long(b, chfx + 16), 5u);
  // The streams written end at their ends.
  EXPECT_EQ(module.FXData[5]->Position, 2);
  EXPECT_EQ(module.MODUData->Position, 2);
}

TEST(XMWriter, AllPatternNamesSurviveAReload) {
  Module module(nullptr);
  module.ChannelCount = 1;
  for (int32_t i = 0; i < 256; ++i) {
    module.Patterns[i]->Resize(1, 1);
    module.Patterns[i]->Name = "p" + std::to_string(i);
  }
  const Bytes b = Saved(module);
  // 256 patterns of empty cells give 256 headers of 9 bytes and no data. The names take 256 x 32 =
  // 8192 bytes, so the name chunk has to hold the full pattern range.
  const std::size_t pnam = 336 + 256 * 9;
  EXPECT_EQ(Text(b, pnam, 4), "PNAM");
  EXPECT_EQ(Long(b, pnam + 4), 8192u);
  Module reloaded(nullptr);
  ASSERT_TRUE(LoadFromMemory(reloaded, b.data(), static_cast<int32_t>(b.size())));
  EXPECT_EQ(reloaded.Patterns[0]->Name, "p0");
  EXPECT_EQ(reloaded.Patterns[255]->Name, "p255");
}

// --- round trips -----------------------------------------------------------------

void ExpectSameEnvelope(const Envelope& a, const Envelope& b) {
  EXPECT_EQ(a.Enabled, b.Enabled);
  EXPECT_EQ(a.LoopEnabled, b.LoopEnabled);
  EXPECT_EQ(a.SustainEnabled, b.SustainEnabled);
  EXPECT_EQ(a.PointCount, b.PointCount);
  EXPECT_EQ(a.LoopStart, b.LoopStart);
  EXPECT_EQ(a.LoopEnd, b.LoopEnd);
  EXPECT_EQ(a.SustainPoint, b.SustainPoint);
  // Compares every point the file stores, also those beyond PointCount, since the writer saves
  // them as well.
  for (int32_t k = 0; k < Envelope::kFilePoints; ++k) {
    EXPECT_EQ(a.Points[k].X, b.Points[k].X) << "point " << k;
    EXPECT_EQ(a.Points[k].Y, b.Points[k].Y) << "point " << k;
  }
}

// Leaves out the ADPCM flag on purpose of the comparison: samples are saved as delta PCM whatever
// they were loaded from, so only the decoded values have to agree.
void ExpectSameSample(const Sample& a, const Sample& b) {
  EXPECT_EQ(a.Name, b.Name);
  EXPECT_EQ(a.Length, b.Length);
  EXPECT_EQ(a.Bits, b.Bits);
  EXPECT_EQ(a.Channels, b.Channels);
  EXPECT_EQ(a.Loop, b.Loop);
  EXPECT_EQ(a.PingPong, b.PingPong);
  EXPECT_EQ(a.LoopStart, b.LoopStart);
  EXPECT_EQ(a.LoopLength, b.LoopLength);
  EXPECT_EQ(a.Volume, b.Volume);
  EXPECT_EQ(a.Panning, b.Panning);
  EXPECT_EQ(a.RelativeNote, b.RelativeNote);
  EXPECT_EQ(a.Finetune, b.Finetune);
  // Must stop here on a mismatch, because the loop indexes both data arrays by a's count. An
  // ASSERT in a helper leaves only the helper; the calling test carries on.
  ASSERT_EQ(a.ValueCount(), b.ValueCount());
  for (int32_t k = 0; k < a.ValueCount(); ++k) ASSERT_EQ(a.Data[k], b.Data[k]) << "value " << k;
}

// Takes the whole content by Size, whatever the stream's current Position is.
Bytes StreamBytes(const Stream& s) { return Bytes(s.Data.get(), s.Data.get() + s.Size); }

// Every field the writer stores.
void ExpectSameModel(const Module& a, const Module& b) {
  EXPECT_EQ(a.Title, b.Title);
  EXPECT_EQ(a.Message, b.Message);
  EXPECT_EQ(a.SongLength, b.SongLength);
  EXPECT_EQ(a.RestartPosition, b.RestartPosition);
  EXPECT_EQ(a.ChannelCount, b.ChannelCount);
  EXPECT_EQ(a.LinearFrequencies, b.LinearFrequencies);
  EXPECT_EQ(a.ExtendedFilterRange, b.ExtendedFilterRange);
  EXPECT_EQ(a.InitialSpeed, b.InitialSpeed);
  EXPECT_EQ(a.InitialTempo, b.InitialTempo);
  EXPECT_EQ(a.Orders, b.Orders);
  for (int32_t i = 0; i < kModulePatterns; ++i) {
    SCOPED_TRACE("pattern " + std::to_string(i));
    const Pattern& p = *a.Patterns[i];
    const Pattern& q = *b.Patterns[i];
    EXPECT_EQ(p.Name, q.Name);
    // The row and channel counts must agree before the cells are read, as the loops below use p's
    // counts for both patterns.
    ASSERT_EQ(p.Rows, q.Rows);
    ASSERT_EQ(p.Channels, q.Channels);
    for (int32_t r = 0; r < p.Rows; ++r) {
      for (int32_t c = 0; c < p.Channels; ++c) ASSERT_EQ(p.GetNote(r, c), q.GetNote(r, c)) << r << ":" << c;
    }
  }
  // Instrument numbers start at 1; slot 0 is not compared.
  for (int32_t i = 1; i < kModuleInstrumentSlots; ++i) {
    SCOPED_TRACE("instrument " + std::to_string(i));
    // Both slots must be empty or both filled, since the code below dereferences both after
    // testing only a's.
    ASSERT_EQ(a.Instruments[i] == nullptr, b.Instruments[i] == nullptr);
    if (!a.Instruments[i]) continue;
    const Instrument& x = *a.Instruments[i];
    const Instrument& y = *b.Instruments[i];
    EXPECT_EQ(x.Name, y.Name);
    EXPECT_EQ(x.SampleMap, y.SampleMap);
    ExpectSameEnvelope(x.VolumeEnvelope, y.VolumeEnvelope);
    ExpectSameEnvelope(x.PanningEnvelope, y.PanningEnvelope);
    EXPECT_EQ(x.FadeOut, y.FadeOut);
    EXPECT_EQ(x.VibratoType, y.VibratoType);
    EXPECT_EQ(x.VibratoSweep, y.VibratoSweep);
    EXPECT_EQ(x.VibratoDepth, y.VibratoDepth);
    EXPECT_EQ(x.VibratoRate, y.VibratoRate);
    for (int32_t j = 0; j < kInstrumentSampleSlots; ++j) {
      SCOPED_TRACE("sample " + std::to_string(j));
      ASSERT_EQ(x.Samples[j] == nullptr, y.Samples[j] == nullptr);
      if (x.Samples[j]) ExpectSameSample(*x.Samples[j], *y.Samples[j]);
    }
  }
  // Only the channels in use are compared, up to a's count.
  for (int32_t i = 0; i < a.ChannelCount; ++i) {
    EXPECT_EQ(a.Channels[i]->Name, b.Channels[i]->Name) << "channel " << i;
    EXPECT_EQ(a.Channels[i]->CHFXValue, b.Channels[i]->CHFXValue) << "channel " << i;
  }
  EXPECT_EQ(std::memcmp(&a.MIDIConfig, &b.MIDIConfig, sizeof a.MIDIConfig), 0);
  EXPECT_EQ(StreamBytes(*a.EQFXData), StreamBytes(*b.EQFXData));
  EXPECT_EQ(StreamBytes(*a.MODUData), StreamBytes(*b.MODUData));
  for (int32_t i = 0; i < kModuleFXStreams; ++i) EXPECT_EQ(StreamBytes(*a.FXData[i]), StreamBytes(*b.FXData[i]));
}

Bytes Chunk(const std::string& id, const Bytes& body) {
  Bytes bytes(id.begin(), id.end());
  // The body length goes out low byte first: 5000 is 0x1388, stored as 88 13 00 00.
  for (int k = 0; k < 4; ++k) bytes.push_back(static_cast<uint8_t>(body.size() >> (8 * k)));
  bytes.insert(bytes.end(), body.begin(), body.end());
  return bytes;
}

// Only the values are set; everything else keeps the builder's defaults, and callers fill in
// loops, names or packing afterwards.
xmbuild::Sample Sample8(std::vector<int32_t> values) {
  xmbuild::Sample s;
  s.Values = std::move(values);
  return s;
}

// A macro configuration that is not the defaults: one cutoff macro of its
// own, the rest empty. Read only by the builds that know the chunk, which
// comes last, so the others read every chunk before it.
Bytes CustomMIDIBody() {
  // Entries are 32 bytes apart. The body starts zero-filled, so the 7 characters copied into
  // entries 9 and 10 end in a zero.
  Bytes body(kMIDIConfigBytes, 0);
  std::memcpy(&body[32 * 9], "F0F000z", 7);
  std::memcpy(&body[32 * 10], "F0F001z", 7);
  return body;
}

// Modules the builder makes that between them use every part of the format.
std::vector<std::pair<std::string, xmbuild::Module>> RoundTripSongs() {
  // The order matters: EveryShortWriteFailsTheSave and SaveToFile take the song at index 1, the
  // one with every chunk kind. Add new songs at the end.
  std::vector<std::pair<std::string, xmbuild::Module>> songs;

  xmbuild::Module full;
  full.Title = "  round trip  ";
  full.Channels = 4;
  // Sets both flag bits, linear frequencies and the extended filter range.
  full.Flags = 0x1001;
  full.Speed = 5;
  full.Tempo = 140;
  full.Restart = 1;
  full.Orders = {0, 2, 1, 2};
  xmbuild::Pattern p0(16);
  p0.Set(0, 0, 4, Cell{49, 1, 0x40, 0x0F, 0x03}).Set(5, 2, 4, Cell{97}).Set(15, 3, 4, Cell{60, 0xFF, 0, 0x0C, 0x20});
  // A pattern without rows between two that have some, so the writer has to keep its place in the
  // numbering.
  xmbuild::Pattern p1(0);
  xmbuild::Pattern p2(64);
  p2.CellPacking = xmbuild::Packing::Full;
  p2.Set(63, 1, 4, Cell{1, 3, 0x10, 0x01, 0xFF}).Set(10, 0, 4, Cell{12, 2, 0x20, 0, 0});
  full.Patterns = {p0, p1, p2};

  xmbuild::Sample looped = Sample8({0, 10, 20, 30, 40, 50, 60, 70, -5, -128, 127});
  looped.LoopKind = xmbuild::Loop::Forward;
  looped.LoopStart = 2;
  looped.LoopLength = 8;
  looped.Name = "looped";
  looped.Volume = 33;
  looped.Finetune = -100;
  looped.Panning = 7;
  looped.RelativeNote = 13;
  xmbuild::Sample wide;
  wide.SixteenBit = true;
  // Climbs in steps of 2999 and wraps once: value 21 is 30211 and value 22 is -32326. That drop is
  // larger than a signed 16-bit delta can hold, so the coding has to wrap correctly.
  for (int i = 0; i < 40; ++i) wide.Values.push_back((i * 2999) % 65536 - 32768);
  wide.LoopKind = xmbuild::Loop::PingPong;
  wide.LoopStart = 3;
  wide.LoopLength = 30;
  xmbuild::Sample stereo8;
  stereo8.Stereo = true;
  stereo8.Values = {1, -1, 100, -100, 127, -128, 0, 5};
  xmbuild::Sample stereo16;
  stereo16.SixteenBit = true;
  stereo16.Stereo = true;
  stereo16.Values = {1000, -1000, 32767, -32768, 0, 5};
  stereo16.LoopKind = xmbuild::Loop::Forward;
  // Frames 1 and 2 of three: the loop ends exactly at the sample's end, which still counts as
  // inside.
  stereo16.LoopStart = 1;
  stereo16.LoopLength = 2;
  xmbuild::Instrument first;
  first.Name = "first instrument";
  first.Samples = {looped, wide, stereo8, stereo16};
  for (int n = 0; n < 96; ++n) first.SampleMap[n] = static_cast<uint8_t>(n % 4);
  first.FadeOut = 0x0400;
  first.VolumeEnvelope.Points = {{0, 0}, {4, 64}, {10, 32}, {300, 16}, {310, 0}};
  // Enabled, sustain and loop together: 1 + 2 + 4.
  first.VolumeEnvelope.Type = 7;
  first.VolumeEnvelope.Sustain = 1;
  first.VolumeEnvelope.LoopStart = 2;
  first.VolumeEnvelope.LoopEnd = 3;
  first.PanningEnvelope.Points = {{0, 32}, {8, 0}, {16, 64}};
  first.PanningEnvelope.Type = 1;
  first.VibratoType = 2;
  first.VibratoSweep = 10;
  first.VibratoDepth = 4;
  first.VibratoRate = 20;
  xmbuild::Instrument packed;
  packed.Name = "adpcm";
  // The file stores this sample packed but a save writes it as plain deltas, so the saved bytes
  // can't equal the source file and only the loaded models can be compared.
  xmbuild::Sample adpcm = Sample8({1, 3, 7, 15, 31, 63, 64, 0, -64});
  adpcm.ADPCM = true;
  packed.Samples = {adpcm};
  // Has a name but no samples, and stands between two instruments that do have some.
  xmbuild::Instrument empty;
  empty.Name = "no samples";
  full.Instruments = {first, empty, packed};
  songs.emplace_back("every sample kind", full);

  xmbuild::Module chunks = full;
  // Three 32-byte names with the middle one left empty: pattern 1 must stay nameless while pattern
  // 2 gets "c".
  Bytes names(3 * 32, 0);
  names[0] = 'a';
  names[64] = 'c';
  // Channel 0 has no name and channel 1 is "lead", so the position in the chunk decides which
  // channel a name goes to.
  Bytes channelNames(2 * 20, 0);
  std::memcpy(channelNames.data() + 20, "lead", 4);
  chunks.Trailer = Chunk("text", {'l', 'i', 'n', 'e', 13, 'n', 'e', 'x', 't', 13});
  for (const Bytes& chunk :
       {Chunk("PNAM", names), Chunk("CNAM", channelNames), Chunk("FX00", {1, 2, 3}), Chunk("FX42", Bytes(5000, 0x42)),
        Chunk("EQFX", {9, 8}), Chunk("CHFX", {1, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 3, 0, 0, 0, 4, 0, 0, 0}),
        Chunk("MODU", {7}), Chunk("MIDI", CustomMIDIBody())}) {
    chunks.Trailer.insert(chunks.Trailer.end(), chunk.begin(), chunk.end());
  }
  songs.emplace_back("every chunk kind", chunks);

  // Lone LFs, runs of them and CR LF pairs in the message; channel values
  // without any FX chunk.
  xmbuild::Module lines = full;
  // The reader adds an LF after every CR, so the CR LF stored here loads as CR LF LF. The writer
  // drops only the first of those LFs, which gives the stored pair back.
  lines.Trailer = Chunk("text", {'a', 10, 'b', 13, 10, 'c', 10, 10, 13, 13, 'd', 13});
  // Four 32-bit values: 0, 7, 0 and 0x80000000, the most negative one, which a test for values
  // above 0 would miss.
  const Bytes values = Chunk("CHFX", {0, 0, 0, 0, 7, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x80});
  lines.Trailer.insert(lines.Trailer.end(), values.begin(), values.end());
  songs.emplace_back("line ends and channel values alone", lines);

  // `old` is copied into the list, so changing its version afterwards for the next entry leaves
  // the one already added alone.
  xmbuild::Module old = full;
  old.Version = 0x0103;
  songs.emplace_back("old layout", old);
  old.Version = 0x0102;
  songs.emplace_back("old layout, short pattern headers", old);

  xmbuild::Module amiga;
  amiga.Flags = 0;
  amiga.Channels = 1;
  amiga.Orders = {0};
  amiga.Patterns = {xmbuild::Pattern(1)};
  songs.emplace_back("nothing but a pattern", amiga);
  return songs;
}

// Compares two loaded models rather than the saved file with its source, as the source may use an
// older layout, other cell packing or ADPCM. The last check wants a fixed point: saving what was
// saved changes no byte.
TEST(XMWriter, RoundTrips) {
  for (const auto& [name, song] : RoundTripSongs()) {
    SCOPED_TRACE(name);
    const Bytes file = xmbuild::Build(song);
    Module loaded(nullptr);
    ASSERT_TRUE(LoadFromMemory(loaded, file.data(), static_cast<int32_t>(file.size())));
    const Bytes saved = Saved(loaded);
    Module reloaded(nullptr);
    ASSERT_TRUE(LoadFromMemory(reloaded, saved.data(), static_cast<int32_t>(saved.size())));
    ExpectSameModel(loaded, reloaded);
    EXPECT_EQ(Saved(reloaded), saved);
  }
}

// The macro configuration is saved as a "MIDI" chunk, after every other
// chunk, only by the builds that read one and only when it is not the
// defaults: any other module saves as it did before the chunk was written.
TEST(XMWriter, MacrosThatAreNotTheDefaultsAreSavedLast) {
  Module module(nullptr);
  module.ChannelCount = 2;
  module.Patterns[0]->Resize(1, 2);
  module.MODUData->WriteText("mo");
  // Taken while the macros are still the defaults; it is the reference for the builds without the
  // chunk and for the reset at the end.
  const Bytes defaults = Saved(module);
  const std::size_t data = 336 + 9;
  EXPECT_EQ(ChunkIds(defaults, data), std::vector<std::string>{"MODU"});

  const Bytes body = CustomMIDIBody();
  std::memcpy(&module.MIDIConfig, body.data(), kMIDIConfigBytes);
  const Bytes custom = Saved(module);
  Module reloaded(nullptr);
  ASSERT_TRUE(LoadFromMemory(reloaded, custom.data(), static_cast<int32_t>(custom.size())));
  // Both branches state a full expectation: a build that knows the chunk must write and reload it,
  // and one that doesn't must produce the same bytes as with the default macros.
  if constexpr (build::kMidiConfigChunk) {
    EXPECT_EQ(ChunkIds(custom, data), (std::vector<std::string>{"MODU", "MIDI"}));
    // The chunk is last, so its length field lies just before the body, counted back from the end
    // of the file.
    EXPECT_EQ(Long(custom, custom.size() - kMIDIConfigBytes - 4), kMIDIConfigBytes);
    EXPECT_EQ(Bytes(custom.end() - kMIDIConfigBytes, custom.end()), body);
    EXPECT_EQ(std::memcmp(&reloaded.MIDIConfig, body.data(), kMIDIConfigBytes), 0);
    EXPECT_TRUE(reloaded.MIDIConfigLoaded);
    EXPECT_EQ(Saved(reloaded), custom);
  } else {
    EXPECT_EQ(custom, defaults);
  }
  // Checked in every build: the chunk written before the macros still loads unchanged.
  EXPECT_EQ(StreamBytes(*reloaded.MODUData), StreamBytes(*module.MODUData));

  // Back to the defaults: no chunk again.
  module.ResetMIDIConfig();
  EXPECT_EQ(Saved(module), defaults);
}

// A MOD file saved as an Extended Module loads back the same, but for its
// fade-out of 65536, which the 16-bit field holds as 65535.
TEST(XMWriter, ModRoundTrip) {
  modbuild::Module m;
  m.Title = "mod round trip";
  m.Orders = {0, 1, 0};
  m.Restart = 1;
  m.Patterns.resize(2);
  // Uses instrument 31, the highest a MOD has, and below it the last row of a 64-row pattern.
  m.Patterns[0].Set(0, 0, 4, modbuild::Cell{428, 1, 0xC, 0x30}).Set(9, 3, 4, modbuild::Cell{1712, 31, 0xE, 0x93});
  m.Patterns[1].Set(63, 2, 4, modbuild::Cell{113, 2, 0xF, 0x7D});
  modbuild::Sample looped;
  // Rises in steps of 5 from -128 and wraps in the 8-bit cast: value 51 is 127, value 52 would be
  // 132 and becomes -124.
  for (int i = 0; i < 60; ++i) looped.Values.push_back(static_cast<int8_t>(i * 5 - 128));
  // Loop points in a MOD count 2-byte words: 5 and 20 mean frames 10 and 40, so the loop ends at
  // frame 50 of 60.
  looped.LoopStartWords = 5;
  looped.LoopLengthWords = 20;
  looped.Finetune = 0x09;
  looped.Volume = 48;
  modbuild::Sample packed;
  packed.Values = {0, 1, 3, 7, 15, 31, 63, 64, 0, -64};
  packed.ADPCM = true;
  // A loop that starts at the sample's end: no loop, and no points.
  modbuild::Sample endLoop;
  endLoop.Values.assign(40, 9);
  endLoop.LoopStartWords = 20;
  endLoop.LoopLengthWords = 4;
  m.Samples = {looped, packed, endLoop};
  const Bytes file = modbuild::Build(m);
  Module loaded(nullptr);
  ASSERT_TRUE(LoadFromMemory(loaded, file.data(), static_cast<int32_t>(file.size())));
  const Bytes saved = Saved(loaded);
  Module reloaded(nullptr);
  ASSERT_TRUE(LoadFromMemory(reloaded, saved.data(), static_cast<int32_t>(saved.size())));
  // Runs over all 31 instruments although only three samples were given, so each of them must
  // exist after both loads.
  for (int32_t i = 1; i <= 31; ++i) {
    ASSERT_EQ(loaded.Instruments[i]->FadeOut, 65536);
    ASSERT_NE(reloaded.Instruments[i], nullptr);
    EXPECT_EQ(reloaded.Instruments[i]->FadeOut, 65535) << "instrument " << i;
    reloaded.Instruments[i]->FadeOut = 65536;  // the one change; all else must match
  }
  ExpectSameModel(loaded, reloaded);
  // Still holds with the fade-outs set back to 65536, because the writer clamps them to 65535
  // again.
  EXPECT_EQ(Saved(reloaded), saved);
}

// A MOD's E5x reads its nibble as a signed finetune, an Extended Module's
// counts from 8: saved as an Extended Module, every E5x row of a MOD plays
// the pitch it played in the MOD, for each of the 16 nibbles and with a
// sample finetune of its own.
TEST(XMWriter, AModsFinetuneEffectsKeepTheirPitch) {
  modbuild::Module m;
  m.Orders = {0};
  m.Patterns.resize(1);
  // Puts one nibble on every second row, 0 to 30, together with a note and instrument 1, and
  // leaves the odd rows empty.
  for (int y = 0; y < 16; ++y) {
    m.Patterns[0].Set(2 * y, 0, 4,
                      modbuild::Cell{modbuild::NotePeriod(49 + y), 1, 0xE, static_cast<uint8_t>(0x50 | y)});
  }
  modbuild::Sample sample;
  sample.Values.assign(64, 10);
  // 32 words are 64 frames, so the loop covers the whole sample.
  sample.LoopLengthWords = 32;
  sample.Finetune = 0x0E;
  m.Samples = {sample};
  const Bytes file = modbuild::Build(m);

  // The period of channel 0 on the first tick of every E5x row.
  const auto periods = [](const Bytes& bytes) {
    // A new engine for each file, so nothing from the first playback reaches the second. It owns
    // the module and has to live until the loops are done.
    EnginePtr engine = HostEngine();
    Module& module = *engine->Module;
    EXPECT_TRUE(LoadFromMemory(module, bytes.data(), static_cast<int32_t>(bytes.size())));
    module.Restart();
    std::vector<int32_t> found;
    for (int32_t row = 0; row < 32; ++row) {
      // Speed is the number of ticks in a row, so the two loops play exactly 32 rows. The period
      // is read after the first tick of each even row, which gives 16 values.
      for (int32_t tick = 0; tick < module.Speed; ++tick) {
        module.Tick();
        if (tick == 0 && row % 2 == 0) found.push_back(module.Channels[0]->Period);
      }
    }
    return found;
  };
  const std::vector<int32_t> asMod = periods(file);
  EnginePtr engine = HostEngine();
  ASSERT_TRUE(LoadFromMemory(*engine->Module, file.data(), static_cast<int32_t>(file.size())));
  const Bytes saved = Saved(*engine->Module);
  // Compares what is heard rather than the stored nibbles, which are meant to differ between the
  // two formats.
  EXPECT_EQ(periods(saved), asMod);
  // The nibble that means the same finetune: +8 modulo 16.
  Module reloaded(nullptr);
  // In a MOD nibble 0xF means -1 and 0 means no detune; counted from 8 those are 7 and 8. Hence
  // 0x5F must be saved as 0x57 and 0x50 as 0x58.
  ASSERT_TRUE(LoadFromMemory(reloaded, saved.data(), static_cast<int32_t>(saved.size())));
  for (int y = 0; y < 16; ++y)
    EXPECT_EQ(reloaded.Patterns[0]->GetNote(2 * y, 0).EffectParameter, 0x50 | ((y + 8) & 15));
}

// Full cells whose note byte reads as packing flags, between ordinary cells:
// every cell of the pattern comes back as it was.
TEST(XMWriter, TopBitNotesKeepTheirPatternInPlace) {
  Module module(nullptr);
  module.ChannelCount = 3;
  Pattern& pattern = *module.Patterns[0];
  pattern.Resize(3, 3);
  // Written plain, 0x89 would be read as a flag byte announcing only a note and an effect. The
  // reader would then take two bytes instead of four, and every later cell would be out of step.
  pattern.SetNote(0, 0, PatternNote{0x89, 1, 0x40, 0x0C, 0x20});
  pattern.SetNote(0, 1, PatternNote{49, 2, 0x30, 0x01, 0x02});
  pattern.SetNote(0, 2, PatternNote{0xFF, 0x20, 0xFF, 0x0F, 0xFF});
  pattern.SetNote(1, 1, PatternNote{0x80, 3, 0x10, 0, 0x01});
  pattern.SetNote(2, 0, PatternNote{97, 0, 0, 0, 0});
  pattern.SetNote(2, 2, PatternNote{0x7F, 4, 0x50, 0x0F, 0x06});
  const Bytes saved = Saved(module);
  Module reloaded(nullptr);
  ASSERT_TRUE(LoadFromMemory(reloaded, saved.data(), static_cast<int32_t>(saved.size())));
  // The rows must be there before the cells are read below.
  ASSERT_EQ(reloaded.Patterns[0]->Rows, 3);
  for (int32_t r = 0; r < 3; ++r) {
    for (int32_t c = 0; c < 3; ++c)
      EXPECT_EQ(reloaded.Patterns[0]->GetNote(r, c), pattern.GetNote(r, c)) << r << ":" << c;
  }
}

// A sample without frames but with loop points in its header is stored
// without a loop, and saving what was saved gives the same bytes.
TEST(XMWriter, ZeroLengthSamplesWithLoopPointsSaveTheSameEveryTime) {
  for (const bool wide : {false, true}) {
    for (const bool stereo : {false, true}) {
      SCOPED_TRACE(std::string(wide ? "16" : "8") + "-bit " + (stereo ? "stereo" : "mono"));
      xmbuild::Sample empty;
      empty.SixteenBit = wide;
      empty.Stereo = stereo;
      empty.LoopKind = xmbuild::Loop::Forward;
      // Raw header fields: they claim loop points at 100 and 40 for a sample that has no data at
      // all.
      empty.LoopStartField = 100;
      empty.LoopLengthField = 40;
      xmbuild::Instrument instrument;
      // The second sample shows that the empty one takes no data bytes: if it did, these three
      // values would be read from the wrong place.
      instrument.Samples = {empty, Sample8({1, 2, 3})};
      xmbuild::Module song;
      song.Instruments = {instrument};
      const Bytes file = xmbuild::Build(song);

      Module module(nullptr);
      ASSERT_TRUE(LoadFromMemory(module, file.data(), static_cast<int32_t>(file.size())));
      std::vector<Bytes> saves;
      // Each round saves the module and loads the result back into the same object, so any field
      // that changed on the way would show up as a difference between the saves.
      for (int round = 0; round < 3; ++round) {
        saves.push_back(Saved(module));
        ASSERT_TRUE(LoadFromMemory(module, saves.back().data(), static_cast<int32_t>(saves.back().size())));
        const Sample& sample = *module.Instruments[1]->Samples[0];
        EXPECT_EQ(sample.Length, 0);
        EXPECT_FALSE(sample.Loop);
        EXPECT_EQ(sample.LoopStart, 0);
        EXPECT_EQ(sample.LoopLength, 0);
        EXPECT_EQ(sample.Bits, wide ? 16 : 8);
        EXPECT_EQ(sample.Channels, stereo ? 2 : 1);
        EXPECT_EQ(module.Instruments[1]->Samples[1]->Length, 3);
      }
      EXPECT_EQ(saves[1], saves[0]);
      EXPECT_EQ(saves[2], saves[0]);
    }
  }
}

// Cuts the stream off after every possible byte count, so each write of the header, patterns,
// instruments, sample data and chunks must have its returned count checked. The song with all
// chunk kinds is used to reach as many of those writes as possible.
TEST(XMWriter, EveryShortWriteFailsTheSave) {
  const auto songs = RoundTripSongs();
  const Bytes file = xmbuild::Build(songs[1].second);
  Module module(nullptr);
  ASSERT_TRUE(LoadFromMemory(module, file.data(), static_cast<int32_t>(file.size())));
  const Bytes whole = Saved(module);
  for (std::size_t room = 0; room < whole.size(); ++room) {
    FillingStream stream(static_cast<int64_t>(room));
    ASSERT_FALSE(SaveToStream(module, stream)) << "room for " << room << " bytes";
  }
  // Room for exactly the file must be enough, so the loop above failed for lack of space and for
  // no other reason. The module also still saves the same bytes after all those failed tries.
  FillingStream stream(static_cast<int64_t>(whole.size()));
  EXPECT_TRUE(SaveToStream(module, stream));
  EXPECT_EQ(StreamBytes(stream), whole);
}

TEST(XMWriter, SaveToFile) {
  test::TempDir dir;
  const Bytes file = xmbuild::Build(RoundTripSongs()[1].second);
  Module module(nullptr);
  ASSERT_TRUE(LoadFromMemory(module, file.data(), static_cast<int32_t>(file.size())));
  const std::string path = dir / "saved.xm";
  ASSERT_TRUE(xmbuild::WriteFile(path, Bytes(50000, 1)));  // replaced, not overwritten in part
  ASSERT_TRUE(SaveToFile(module, path));
  // Read back only after the save has returned, so the file must be complete on disk by then. The
  // comparison with the in-memory save would also show bytes left over from the longer old file.
  auto stream = FileStream::Create(path);
  std::string content;
  stream->ReadAll(content);
  EXPECT_EQ(Bytes(content.begin(), content.end()), Saved(module));
  Module reloaded(nullptr);
  ASSERT_TRUE(LoadFromFile(reloaded, path));
  ExpectSameModel(module, reloaded);

  // The directory does not exist, and the save must report that rather than create it.
  EXPECT_FALSE(SaveToFile(module, dir / "missing/saved.xm"));
  // This device accepts an open but fails writes for lack of space, so buffered data that can't be
  // written out has to turn into a failed save. It is skipped on systems that don't have the
  // device.
  if (std::filesystem::exists("/dev/full")) {
    EXPECT_FALSE(SaveToFile(module, "/dev/full"));  // a full disk
  }
  // 300 characters exceed the 255 that common file systems allow for a name, so the file can't be
  // created.
  EXPECT_FALSE(SaveToFile(module, dir / std::string(300, 'x')));
}

}  // namespace
}  // namespace nuvrel
