// Extended Module loading: header, patterns, instruments, samples, both
// layouts, the outcomes of failed loads, hostile files and the file loader.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "base/build_traits.h"
#include "base/memory.h"
#include "base/stream.h"
#include "formats/module_image.h"
#include "formats/module_io.h"
#include "mixer/resampling_method.h"
#include "song/channel.h"
#include "song/module.h"
#include "support/engine_fixtures.h"
#include "support/test_files.h"
#include "support/xm_checks.h"
#include "xm_builder.h"

namespace nuvrel {
namespace {

using xmbuild::Cell;

// An 8-bit mono sample with the given values.
xmbuild::Sample Sample8(std::vector<int32_t> values) {
  // Values are given in 8-bit units, -128 to 127. The loader returns them scaled by 256, so a 5
  // here is read back as 1280.
  xmbuild::Sample s;
  s.Values = std::move(values);
  return s;
}

// A sample whose data block is the given bytes, with its type byte.
xmbuild::Sample RawSample(uint8_t type, std::vector<uint8_t> data) {
  // The bytes go into the image exactly as given, so a caller writes the deltas itself. In the
  // type byte the cases below use 1 for a forward loop, 2 or 3 for ping-pong, 0x10 for 16 bits and
  // 0x20 for stereo.
  xmbuild::Sample s;
  s.TypeField = type;
  s.RawData = std::move(data);
  return s;
}

// An empty list gives an instrument without samples, which has a shorter header in the image.
xmbuild::Instrument InstrumentOf(std::vector<xmbuild::Sample> samples, std::string name = "inst") {
  xmbuild::Instrument inst;
  inst.Name = std::move(name);
  inst.Samples = std::move(samples);
  return inst;
}

// A small song with something of everything: two patterns, an 8-bit looped
// sample, a 16-bit stereo one, an ADPCM one and an instrument without samples.
xmbuild::Module SmallSong(uint16_t version = 0x0104) {
  // The version picks the layout: 0x0104 gives the new one, 0x0103 and lower the old one. Many
  // tests run both through this one song, so a change to its contents shifts the expected values
  // all over this suite.
  xmbuild::Module m;
  m.Title = "small song";
  m.Version = version;
  m.Channels = 3;
  m.Orders = {0, 1, 0};
  xmbuild::Pattern p0(16);
  // Set takes row, channel, the pattern's channel count and the cell, whose fields are note,
  // instrument, volume, effect and parameter. The channel count has to agree with m.Channels, or
  // the cells land in other columns.
  p0.Set(0, 0, 3, Cell{49, 1, 0x40, 0x0F, 0x03}).Set(5, 2, 3, Cell{97}).Set(15, 1, 3, Cell{60, 2, 0, 0x0C, 0x20});
  xmbuild::Pattern p1(32);
  // Pattern 1 is written with five bytes for a cell, while pattern 0 keeps the builder's default
  // packing, so a load of this song covers both encodings.
  p1.CellPacking = xmbuild::Packing::Full;
  p1.Set(31, 2, 3, Cell{1, 3, 0x10, 0x01, 0xFF});
  m.Patterns = {p0, p1};

  // The loop of 8 frames from frame 2 ends exactly at the sample's end, frame 10. The step from -5
  // to -128 and the extreme value itself test the 8-bit range: -128 is read back as -32768.
  xmbuild::Sample looped = Sample8({0, 10, 20, 30, 40, 50, 60, 70, -5, -128});
  looped.LoopKind = xmbuild::Loop::Forward;
  looped.LoopStart = 2;
  looped.LoopLength = 8;
  looped.Name = " looped ";
  xmbuild::Sample stereo;
  stereo.SixteenBit = true;
  stereo.Stereo = true;
  // Interleaved pairs, so six values are three frames. Loop start and length count frames: 1 + 2
  // reaches the end at 3.
  stereo.Values = {1000, -1000, 32767, -32768, 0, 5};
  stereo.LoopKind = xmbuild::Loop::PingPong;
  stereo.LoopStart = 1;
  stereo.LoopLength = 2;
  // The ADPCM coding stores each value as a 4-bit index into a table of 16 steps, so a sample
  // survives it unchanged only if it needs few different steps. This one needs seven: 1, 2, 4, 8,
  // 16, 32 and -64.
  xmbuild::Sample adpcm = Sample8({1, 3, 7, 15, 31, 63, 64, 0, -64});
  adpcm.ADPCM = true;
  xmbuild::Instrument first = InstrumentOf({looped, stereo}, "first");
  // Only entry 48 differs from the default 0. InstrumentFieldsAreTaken checks entry 47 too, which
  // would catch a map read one byte off.
  first.SampleMap[48] = 1;
  first.FadeOut = 0x0400;
  // Each point is a tick and a value. The type sets no loop bit, so the loaded envelope is
  // expected to have its loop off.
  first.VolumeEnvelope.Points = {{0, 0}, {4, 64}, {10, 32}};
  first.VolumeEnvelope.Type = xmbuild::Envelope::kOn | xmbuild::Envelope::kSustain;
  first.VolumeEnvelope.Sustain = 1;
  first.VibratoType = 1;
  first.VibratoSweep = 2;
  first.VibratoDepth = 3;
  first.VibratoRate = 4;
  m.Instruments = {first, InstrumentOf({}, "empty"), InstrumentOf({adpcm}, "adpcm")};
  return m;
}

// The sample's values without the guard values around them, interleaved when it is stereo. The
// count is formed in 64 bits so that length times channels cannot overflow. A sample of length 0
// gives an empty vector.
std::vector<int32_t> Values(const Sample& s) {
  return std::vector<int32_t>(s.Data, s.Data + int64_t{s.Length} * s.Channels);
}

class XMLoaderTest : public ::testing::Test {
 protected:
  // The countdown is not part of the fixture and would outlive it. An ASSERT that leaves a test
  // early could otherwise keep failures armed for the next test; -1 turns them off.
  void TearDown() override { SetAllocationFailureCountdown(-1); }

  bool Load(const std::vector<uint8_t>& bytes) {
    bytes_ = bytes;
    const bool result = LoadFromMemory(module_, bytes_.data(), static_cast<int32_t>(bytes_.size()));
    const std::string fault = FindModuleFault(module_, static_cast<uint32_t>(bytes_.size()));
    EXPECT_TRUE(fault.empty()) << fault;
    return result;
  }
  bool Load(const xmbuild::Module& m) { return Load(xmbuild::Build(m)); }

  // Instruments count from 1 as in the module, samples from 0. A missing sample is recorded as a
  // failure and an empty sample is returned, so a reference can be handed back without
  // dereferencing a null pointer.
  const Sample& SampleAt(int instrument, int sample) {
    static const Sample kNone;
    const auto& inst = module_.Instruments[instrument];
    if (!inst || !inst->Samples[sample]) {
      ADD_FAILURE() << "no sample " << sample << " in instrument " << instrument;
      return kNone;
    }
    return *inst->Samples[sample];
  }

  // ChannelCount is left out on purpose of this check: a failed load may leave either the old
  // count or the new one, and the tests compare it separately. Instrument slot 0 is skipped
  // because instruments count from 1. Pattern slots keep their objects when cleared, so their
  // cells are examined instead of their pointers.
  bool IsCleared() const {
    if (module_.Loaded != 0 || module_.SongLength != 0 || !module_.Title.empty()) return false;
    for (int32_t i = 1; i < kModuleInstrumentSlots; ++i) {
      if (module_.Instruments[i]) return false;
    }
    for (const auto& p : module_.Patterns) {
      if (p->Notes.size() != 0) return false;
    }
    return true;
  }

  Module module_{nullptr};
  std::vector<uint8_t> bytes_;
};

// --- header -------------------------------------------------------------------

TEST_F(XMLoaderTest, HeaderFieldsAreTaken) {
  struct Case {
    std::string title;
    uint16_t speed, tempo, flags;
    const char* wantTitle;
    uint8_t wantSpeed, wantTempo, wantLinear, wantExtended;
  } cases[] = {
      {"  Nuvrel Demo \x01\x1F", 0x0100, 0, 0x1001, "Nuvrel Demo", 6, 125, 1, 1},
      {std::string("ab\0cd", 5), 3, 0x01FF, 0x0002, "ab", 3, 255, 0, 0},
      {"twenty bytes exactly", 31, 32, 0x1000, "twenty bytes exactly", 31, 32, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.wantTitle);
    xmbuild::Module m = SmallSong();
    m.Title = c.title;
    m.Speed = c.speed;
    m.Tempo = c.tempo;
    m.Flags = c.flags;
    m.SongLength = 0xFFFF;
    m.Restart = 300;
    m.Orders.assign(256, 0);
    m.Orders[255] = 1;
    module_.Channels[1]->DefaultPanning = 7;
    module_.Channels[3]->DefaultPanning = 7;
    ASSERT_TRUE(Load(m));
    EXPECT_EQ(module_.Title, c.wantTitle);
    EXPECT_EQ(module_.InitialSpeed, c.wantSpeed);
    EXPECT_EQ(module_.Speed, c.wantSpeed);
    EXPECT_EQ(module_.InitialTempo, c.wantTempo);
    EXPECT_EQ(module_.Tempo, c.wantTempo);
    EXPECT_EQ(module_.LinearFrequencies, c.wantLinear);
    EXPECT_EQ(module_.ExtendedFilterRange, c.wantExtended);
    EXPECT_EQ(module_.SongLength, 0xFFFF);
    EXPECT_EQ(module_.RestartPosition, 300);
    EXPECT_EQ(module_.ChannelCount, 3);
    EXPECT_EQ(module_.Orders[255], 1);  // the whole list, whatever the song length
    EXPECT_EQ(module_.Channels[1]->DefaultPanning, 128);
    EXPECT_EQ(module_.Channels[3]->DefaultPanning, 128);  // past the channel count too: the load starts afresh
    EXPECT_EQ(module_.Loaded, 1);
  }
}

// What the module holds after each outcome of a load.
TEST_F(XMLoaderTest, FailedLoadsLeaveTheModuleClearedOrAsItWas) {
  const std::vector<uint8_t> good = xmbuild::Build(SmallSong());
  // Building the same song again records where its parts lie, so the offsets in this layout are
  // valid for the bytes in good.
  xmbuild::Layout at;
  xmbuild::Build(SmallSong(), &at);
  auto cut = [&](std::size_t n) { return std::vector<uint8_t>(good.begin(), good.begin() + n); };
  auto patched = [&](std::size_t offset, std::vector<uint8_t> bytes) {
    std::vector<uint8_t> b = good;
    std::copy(bytes.begin(), bytes.end(), b.begin() + offset);
    return b;
  };
  std::vector<uint8_t> hugeHeaderSize = good;
  // The header size is counted from offset 60. In 32 bits 60 + 0xFFFFFFF0 wraps to 44, an offset
  // inside the image, so a sum formed that way would go on reading there instead of failing.
  xmbuild::PutLongWord(hugeHeaderSize, 60, 0xFFFFFFF0u);
  std::vector<uint8_t> hugeHeaderSizeOld = xmbuild::Build(SmallSong(0x0103));
  xmbuild::PutLongWord(hugeHeaderSizeOld, 60, 0xFFFFFFF0u);

  // The outcomes fall into two groups. An image refused at its length, signature or counts keeps
  // the previous channel count, 7. One that fails later has already had its own count, 3, stored.
  // The song itself is cleared in both. Missing sample data is no failure, because bytes past the
  // end read as zeros.
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    bool result;
    int32_t channelCount;  // -1: as before the load
  } cases[] = {
      {"empty image", {}, false, -1},
      {"335 bytes", cut(335), false, -1},
      {"other signature", patched(9, {'m'}), false, -1},
      {"256 channels", patched(68, {0x00, 0x01}), false, -1},
      {"256 instruments", patched(72, {0x00, 0x01}), false, -1},
      {"short pattern header", cut(at.PatternHeaders[1] + 5), false, 3},
      {"short instrument header", cut(at.Instruments[0] + 20), false, 3},
      {"short instrument extension", cut(at.Instruments[0] + 100), false, 3},
      {"short sample header", cut(at.SampleHeaders[0][1] + 39), false, 3},
      {"header size near 2^32", hugeHeaderSize, false, 3},
      {"header size near 2^32, old layout", hugeHeaderSizeOld, false, 3},
      {"whole file", good, true, 3},
      {"file cut inside the last sample's data", cut(at.SampleData[2][0] + 5), true, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Seven channels differ from the 3 of the tested images, so the count afterwards tells which
    // song it came from. Loading this before each case also gives IsCleared something to find if
    // the clearing is left out.
    xmbuild::Module before = SmallSong();
    before.Channels = 7;
    ASSERT_TRUE(Load(before));
    EXPECT_EQ(Load(c.bytes), c.result);
    EXPECT_EQ(module_.ChannelCount, c.channelCount < 0 ? 7 : c.channelCount);
    if (c.result) {
      EXPECT_EQ(module_.Loaded, 1);
      EXPECT_EQ(module_.Title, "small song");
    } else {
      EXPECT_TRUE(IsCleared());
    }
  }
}

TEST_F(XMLoaderTest, OldLayoutWithoutInstrumentsFailsButKeepsItsPatterns) {
  xmbuild::Module m = SmallSong(0x0103);
  // This is the one failure here that does not clear the module: Loaded becomes 0 and the load
  // returns false, yet title, orders and patterns of the new song stay readable.
  m.Instruments.clear();
  EXPECT_FALSE(Load(m));
  EXPECT_EQ(module_.Loaded, 0);
  EXPECT_EQ(module_.Title, "small song");
  EXPECT_EQ(module_.SongLength, 3);
  EXPECT_EQ(module_.Orders[1], 1);
  EXPECT_EQ(module_.Patterns[1]->Rows, 32);
  EXPECT_EQ(module_.Patterns[0]->GetNote(0, 0), (PatternNote{49, 1, 0x40, 0x0F, 0x03}));
}

// --- patterns ------------------------------------------------------------------

TEST_F(XMLoaderTest, PackedCellsDecode) {
  xmbuild::Module m = SmallSong();
  m.Channels = 2;
  xmbuild::Pattern p(3);
  // A first byte with bit 7 set is a mask: bits 0 to 4 say which of note, instrument, volume,
  // effect and parameter follow. Without bit 7 the byte is the note itself and the other four
  // follow. So 0x98 has bits 3 and 4 and takes two more bytes, while 0x61 is note 97 and takes
  // four.
  p.RawData = std::vector<uint8_t>{
      0x80,                          // empty, one byte
      0x98, 0x0F, 0x20,              // effect 15, parameter 0x20
      0x61, 0x01, 0x40, 0x00, 0x00,  // full cell: key off, instrument 1, volume 0x40
      0x82, 0xFF,                    // instrument 255 in the flag form
      0x10, 0xFF, 0x00, 0x05, 0x01,  // instrument 255 in the full form
      0xE1, 0x30,                    // bits 5 and 6 are ignored
  };
  m.Patterns = {p};
  ASSERT_TRUE(Load(m));
  const Pattern& q = *module_.Patterns[0];
  EXPECT_EQ(q.Rows, 3);
  EXPECT_EQ(q.Channels, 2);
  // Row by row with two channels, so entry i is row i / 2, channel i % 2. Both cells with
  // instrument 255 are expected to come back with instrument 0.
  const PatternNote want[6] = {{}, {0, 0, 0, 15, 0x20}, {97, 1, 0x40, 0, 0},
                               {}, {0x10, 0, 0, 5, 1},  {0x30, 0, 0, 0, 0}};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(q.GetNote(i / 2, i % 2), want[i]) << "cell " << i;
}

TEST_F(XMLoaderTest, PatternBlocksAndTheirPositions) {
  // Pattern 0 is under test; pattern 1 has a cell that shows it was read at
  // the right place.
  struct Case {
    const char* name;
    uint16_t version;
    xmbuild::Pattern pattern;
    int32_t wantRows;
    PatternNote wantCell;              // at row wantRow - 1, channel 0
    PatternNote wantNextChannel = {};  // at row 0, channel 1
  };
  xmbuild::Pattern empty64(64);
  // The four data bytes belong to no row. They still have to be stepped over, or the marker
  // pattern would be read from the wrong place.
  xmbuild::Pattern zeroRows(0);
  zeroRows.RawData = std::vector<uint8_t>{0x81, 0x31, 0x81, 0x31};
  xmbuild::Pattern rows300(300);
  rows300.RawData = std::vector<uint8_t>{0x81, 0x31, 0x81, 0x31};
  // In version 0x0102 the row count has a single byte that stores the count less one, so 256 rows
  // are stored as 255. The cell in row 255 proves that the last row is really there.
  xmbuild::Pattern rows256(256);
  rows256.Set(255, 0, 2, Cell{12});
  xmbuild::Pattern shortDeclared(1);
  // The second cell starts on the next pattern's header, whose first bytes are its length 9, 0, 0,
  // 0 and packing type 0. Without bit 7 in the 9 these form one full cell, hence the expected note
  // 9. Pattern 1 is nevertheless read from the declared end of this block, not from where the
  // cells stopped.
  shortDeclared.RawData = std::vector<uint8_t>{0x81, 0x31};  // the row's second cell reads on into pattern 1
  Case cases[] = {
      {"packed size 0", 0x0104, empty64, 64, {}},
      {"0 rows", 0x0104, zeroRows, 0, {}},
      {"300 rows", 0x0104, rows300, 300, {}},
      {"8-byte headers, 256 rows", 0x0102, rows256, 256, {12, 0, 0, 0, 0}},
      {"declared size too small", 0x0104, shortDeclared, 1, {0x31, 0, 0, 0, 0}, {9, 0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    xmbuild::Module m = SmallSong(c.version);
    m.Channels = 2;
    xmbuild::Pattern marker(2);
    marker.Set(1, 1, 2, Cell{50, 2});
    m.Patterns = {c.pattern, marker};
    ASSERT_TRUE(Load(m));
    const Pattern& p = *module_.Patterns[0];
    EXPECT_EQ(p.Rows, c.wantRows);
    if (c.wantRows > 0) {
      EXPECT_EQ(p.GetNote(c.wantRows - 1, 0), c.wantCell);
    }
    EXPECT_EQ(p.GetNote(0, 1), c.wantNextChannel);
    // A pattern with no rows or more than 256 keeps its row count but stores no cells, and GetNote
    // then returns an empty note.
    if (c.wantRows == 0 || c.wantRows > 256) {
      EXPECT_EQ(p.Notes.HeldCells(), 0);
    }
    EXPECT_EQ(module_.Patterns[1]->GetNote(1, 1), (PatternNote{50, 2, 0, 0, 0}));
    EXPECT_EQ(SampleAt(3, 0).Length, 9);  // the instruments after the patterns are intact
  }
}

TEST_F(XMLoaderTest, HeaderSizeZeroReadsTheFirstPatternHeaderAtOffset60) {
  xmbuild::Module m;
  m.HeaderSize = 0;
  m.SongLength = 0x0200;  // offsets 64..65: packing type 0, rows low byte 2
  m.Restart = 0;          // offsets 66..67: rows high byte 0, packed size low byte 0
  m.Channels = 2;         // offsets 68..69: packed size high byte 2
  // The song has no built pattern, so the count is set by hand to make the loader look for one.
  // Its header then overlaps the song header: rows are 0x0002 and the packed size is 0x0200, or
  // 512 bytes.
  m.PatternCountField = 1;
  ASSERT_TRUE(Load(m));
  EXPECT_EQ(module_.Patterns[0]->Rows, 2);
}

TEST_F(XMLoaderTest, PatternsPastTheSlotsAreReadAndDropped) {
  xmbuild::Module m = SmallSong();
  m.Patterns.clear();
  for (int i = 0; i < 300; ++i) {
    xmbuild::Pattern p(4);
    // Row and note vary with the index so that a pattern in the wrong slot is noticed. For 255 the
    // row is 3 and the note 1 + 63 = 64. The remainder of 96 keeps notes below 97, the key off.
    p.Set(i % 4, 1, 3, Cell{static_cast<uint8_t>(1 + i % 96)});
    m.Patterns.push_back(p);
  }
  ASSERT_TRUE(Load(m));
  EXPECT_EQ(module_.Patterns[255]->GetNote(3, 1).Note, 1 + 255 % 96);
  // Value 9 is the last one of the looped sample, so the check covers its data up to the end.
  EXPECT_EQ(Values(SampleAt(1, 0))[9], -128 * 256);  // the instruments after them are in place
  EXPECT_EQ(SampleAt(3, 0).Length, 9);
}

TEST_F(XMLoaderTest, PatternMemoryStaysInProportionToTheFile) {
  // 65535 declared rows, no cells: nothing held.
  xmbuild::Module tall = SmallSong();
  xmbuild::Pattern rows65535(65535);
  rows65535.RawData = std::vector<uint8_t>{};
  // This pattern does have data, 1000 bytes of it, but with more than 256 rows none of its cells
  // may be stored either.
  xmbuild::Pattern rows65535Data(65535);
  rows65535Data.RawData = std::vector<uint8_t>(1000, 0x81);
  tall.Patterns = {rows65535, rows65535Data};
  ASSERT_TRUE(Load(tall));
  EXPECT_EQ(module_.Patterns[0]->Rows, 65535);
  EXPECT_EQ(module_.Patterns[1]->Rows, 65535);
  EXPECT_EQ(module_.Patterns[0]->Notes.HeldCells() + module_.Patterns[1]->Notes.HeldCells(), 0);

  // 256 patterns whose declared sizes are 1 byte, so every one of them reads
  // on through the following headers into the same run of note cells.
  xmbuild::Module overlapping = SmallSong();
  // With 64 channels and 256 rows a pattern has 16384 cells, so 256 full patterns would hold over
  // four million cells from a file of about 43,000 bytes.
  overlapping.Channels = 64;
  // Without instruments the appended cells follow directly after the last pattern, where the
  // overrunning patterns reach them.
  overlapping.Instruments.clear();
  overlapping.Patterns.clear();
  for (int i = 0; i < 256; ++i) {
    xmbuild::Pattern p(256);
    p.RawData = std::vector<uint8_t>{0x80};
    overlapping.Patterns.push_back(p);
  }
  std::vector<uint8_t> bytes = xmbuild::Build(overlapping);
  for (int k = 0; k < 20000; ++k) bytes.insert(bytes.end(), {0x81, 0x31});
  ASSERT_TRUE(Load(bytes));
  int64_t held = 0;
  for (const auto& p : module_.Patterns) held += p->Notes.HeldCells();
  EXPECT_LE(held, static_cast<int64_t>(bytes.size()) + kCellBudgetSlack);
  EXPECT_GT(module_.Patterns[0]->Notes.HeldCells(), 16000);  // the first patterns still get their cells
  // Each following header with its data byte is 10 bytes and decodes as two full cells, so pattern
  // 0 has 1 + 255 * 2 = 511 cells before the appended run. Row 100, channel 5 is cell 6405, well
  // inside that run of note 0x31.
  EXPECT_EQ(module_.Patterns[0]->GetNote(100, 5).Note, 0x31);
}

// --- instruments -----------------------------------------------------------------

TEST_F(XMLoaderTest, InstrumentHeaderSizesPlaceWhatFollows) {
  // What follows an instrument header is found from the header's start plus its declared size. 29
  // is the short form, 4 + 22 + 1 + 2 bytes for size, name, type and sample count; 243 adds the
  // extension up to its last field. The larger sizes put padding in between that has to be
  // skipped.
  struct Case {
    uint32_t emptySize;    // header size of an instrument without samples
    uint32_t sampledSize;  // header size of one with samples
  } cases[] = {{29, 243}, {263, 263}, {29, 300}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.emptySize << " " << c.sampledSize);
    for (uint16_t version : {0x0104, 0x0103}) {
      xmbuild::Module m = SmallSong(version);
      m.Instruments[0].HeaderSize = c.sampledSize;
      m.Instruments[1].HeaderSize = c.emptySize;
      ASSERT_TRUE(Load(m));
      EXPECT_EQ(module_.Instruments[2]->Name, "empty");
      EXPECT_EQ(module_.Instruments[3]->Name, "adpcm");
      // Lengths count frames, so the six stereo values make 3. A wrong step over the first header
      // would disturb these samples before anything else.
      EXPECT_EQ(SampleAt(1, 1).Length, 3);
      EXPECT_EQ(Values(SampleAt(1, 1))[2], 32767);
      EXPECT_EQ(SampleAt(3, 0).Length, 9);
    }
  }
}

TEST_F(XMLoaderTest, InstrumentFieldsAreTaken) {
  ASSERT_TRUE(Load(SmallSong()));
  // The builder's instrument 0 is the module's instrument 1.
  const Instrument& inst = *module_.Instruments[1];
  EXPECT_EQ(inst.Name, "first");
  EXPECT_EQ(inst.SampleMap[48], 1);
  EXPECT_EQ(inst.SampleMap[47], 0);
  EXPECT_EQ(inst.FadeOut, 0x0400);
  EXPECT_EQ(inst.VibratoType, 1);
  EXPECT_EQ(inst.VibratoSweep, 2);
  EXPECT_EQ(inst.VibratoDepth, 3);
  EXPECT_EQ(inst.VibratoRate, 4);
  const Envelope& v = inst.VolumeEnvelope;
  EXPECT_EQ(v.PointCount, 3);
  EXPECT_EQ(v.Points[1].X, 4);
  EXPECT_EQ(v.Points[1].Y, 64);
  EXPECT_EQ(v.Enabled, 1);
  EXPECT_EQ(v.SustainEnabled, 1);
  EXPECT_EQ(v.SustainPoint, 1);
  EXPECT_EQ(v.LoopEnabled, 0);
  EXPECT_EQ(inst.PanningEnvelope.Enabled, 0);
  // An instrument without samples still gets an object with empty sample slots, whereas a slot
  // beyond the file's three instruments stays null.
  EXPECT_EQ(module_.Instruments[2]->Samples[0], nullptr);
  EXPECT_EQ(module_.Instruments[4], nullptr);
}

TEST_F(XMLoaderTest, EnvelopesAreRepaired) {
  // A tick that does not rise takes its low byte plus the high part of the tick before, and 256
  // more if that is still too low. After 300, 50 becomes 256 + 50 = 306. 20 first becomes 276,
  // still below 300, so 532; the 40 after it becomes 512 + 40 = 552.
  struct Case {
    std::vector<uint16_t> ticks;
    uint8_t count, type, sustain, loopStart, loopEnd;
    std::vector<int32_t> wantTicks;
    int32_t wantCount;
    // Type bit 0 enables the envelope, bit 1 sustain and bit 2 the loop. An envelope with no
    // points is disabled though its loop flag stays. Sustain point 13 is refused and 12 accepted.
    // A loop from 4 to 4 is refused because its start is not below its end, but an end of 30 is
    // accepted.
    uint8_t wantEnabled, wantSustain, wantLoop;
  } cases[] = {
      {{10, 300, 50}, 3, 1, 0, 0, 0, {10, 300, 306}, 3, 1, 0, 0},
      {{10, 300, 20, 40}, 4, 1, 0, 0, 0, {10, 300, 532, 552}, 4, 1, 0, 0},
      {{65535, 10, 5}, 3, 1, 0, 0, 0, {65535, 65546, 65797}, 3, 1, 0, 0},  // past 16 bits, still rising
      {{0, 5}, 0, 5, 0, 0, 1, {0, 5}, 0, 0, 0, 1},
      {{0, 5}, 2, 3, 13, 0, 0, {0, 5}, 2, 1, 0, 0},
      {{0, 5}, 2, 7, 1, 4, 4, {0, 5}, 2, 1, 1, 0},
      {{0, 1, 2}, 200, 7, 12, 1, 30, {0, 1, 2}, 12, 1, 1, 1},  // the count is limited to the 12 points read
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "count " << int{c.count} << " type " << int{c.type});
    xmbuild::Module m = SmallSong();
    xmbuild::Envelope& e = m.Instruments[0].PanningEnvelope;
    e.Points.clear();
    for (uint16_t t : c.ticks) e.Points.push_back({t, 0x1220});
    // The count is set apart from the points, so that a case can declare 0 or 200 points whatever
    // the list holds.
    e.Count = c.count;
    e.Type = c.type;
    e.Sustain = c.sustain;
    e.LoopStart = c.loopStart;
    e.LoopEnd = c.loopEnd;
    ASSERT_TRUE(Load(m));
    const Envelope& got = module_.Instruments[1]->PanningEnvelope;
    for (std::size_t k = 0; k < c.wantTicks.size(); ++k) EXPECT_EQ(got.Points[k].X, c.wantTicks[k]) << k;
    EXPECT_EQ(got.Points[0].Y, 0x20);  // the value's low byte
    EXPECT_EQ(got.PointCount, c.wantCount);
    EXPECT_EQ(got.Enabled, c.wantEnabled);
    EXPECT_EQ(got.SustainEnabled, c.wantSustain);
    EXPECT_EQ(got.LoopEnabled, c.wantLoop);
  }
}

// --- samples ---------------------------------------------------------------------

TEST_F(XMLoaderTest, SampleHeadersAndLoopRepairs) {
  struct Case {
    uint8_t type;
    uint32_t length, loopStart, loopLength;
    uint8_t reserved;
    int32_t wantLength, wantLoopStart, wantLoopLength;
    uint8_t wantLoop, wantPingPong;
    int32_t wantBits, wantChannels;
  } cases[] = {
      {0x11, 1000, 200, 800, 0, 500, 100, 400, 1, 0, 16, 1},
      {0x30, 4000, 0, 0, 0, 1000, 0, 0, 0, 0, 16, 2},
      {0x01, 1000, 900, 500, 0, 1000, 900, 100, 1, 0, 8, 1},
      {0x01, 1000, 1000, 10, 0, 1000, 1000, 0, 0, 0, 8, 1},
      {0x02, 1000, 10, 0, 0, 1000, 10, 0, 0, 0, 8, 1},
      // A loop, on or off, that the file places past the sample's end has no
      // points; one of less than a frame is no loop.
      {0x00, 1000, 1200, 10, 0, 1000, 0, 0, 0, 0, 8, 1},
      {0x02, 1000, 1200, 10, 0, 1000, 0, 0, 0, 0, 8, 1},
      {0x12, 1000, 200, 1, 0, 500, 100, 0, 0, 0, 16, 1},
      {0x03, 100, 10, 20, 0, 100, 10, 20, 1, 1, 8, 1},
      {0x22, 100, 10, 20, 0, 50, 5, 10, 1, 1, 8, 2},
      {0x10, 6, 0, 0, 0xAD, 3, 0, 0, 0, 0, 16, 1},  // the ADPCM mark counts only for 8-bit mono
      {0x20, 6, 0, 0, 0xAD, 3, 0, 0, 0, 0, 8, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "type " << int{c.type} << " length " << c.length);
    xmbuild::Module m = SmallSong();
    xmbuild::Sample s = RawSample(c.type, std::vector<uint8_t>(c.length, 1));
    s.LoopStartField = c.loopStart;
    s.LoopLengthField = c.loopLength;
    s.ReservedField = c.reserved;
    s.Volume = 33;
    s.Finetune = -100;
    s.Panning = 200;
    s.RelativeNote = -12;
    s.Name = "\x02 name \x05";
    m.Instruments[0].Samples = {s, Sample8({5})};
    ASSERT_TRUE(Load(m));
    const Sample& got = SampleAt(1, 0);
    EXPECT_EQ(got.Length, c.wantLength);
    EXPECT_EQ(got.LoopStart, c.wantLoopStart);
    EXPECT_EQ(got.LoopLength, c.wantLoopLength);
    EXPECT_EQ(got.Loop, c.wantLoop);
    EXPECT_EQ(got.PingPong, c.wantPingPong);
    EXPECT_EQ(got.Bits, c.wantBits);
    EXPECT_EQ(got.Channels, c.wantChannels);
    EXPECT_EQ(got.ADPCM, 0);
    EXPECT_EQ(got.Volume, 33);
    EXPECT_EQ(got.Finetune, -100);
    EXPECT_EQ(got.Panning, 200);
    EXPECT_EQ(got.HasPanning, 1);
    EXPECT_EQ(got.RelativeNote, -12);
    EXPECT_EQ(got.Name, "name");
    EXPECT_EQ(Values(SampleAt(1, 1)), std::vector<int32_t>{5 * 256});
  }
}

TEST_F(XMLoaderTest, SampleDataDecodes) {
  std::vector<uint8_t> adpcm = {0, 1, 2, 3, 4, 5, 6, 7, 0xF8, 0xF9, 0xFA, 0xFB, 0xFC, 0xFD, 0xFE, 0xFF};
  // Codes are read low half first: 0x21, 0x43 and 0xF5 give 1, 2, 3, 4, 5 and a spare F. The
  // running sums 1, 3, 6, 10, 15 times 256 are the expected values.
  adpcm.insert(adpcm.end(), {0x21, 0x43, 0xF5});
  // Each channel of a stereo sample is its own run of deltas starting from 0. The bytes 1, 1, 2, 2
  // give 1, 2 for the first channel and 2, 4 for the second, which are then interleaved and
  // scaled. A byte left over after whole frames is dropped but still counts as read.
  struct Case {
    const char* name;
    uint8_t type;
    uint8_t reserved;
    uint32_t length;  // 0: the data's size
    std::vector<uint8_t> data;
    std::vector<int32_t> want;
  } cases[] = {
      {"8-bit deltas wrap", 0x00, 0, 0, {0x01, 0xFF, 0x80}, {256, 0, -32768}},
      {"16-bit deltas wrap", 0x10, 0, 0, {0x01, 0x00, 0xFF, 0xFF, 0xFF, 0x7F, 0x01, 0x00}, {1, 0, 32767, -32768}},
      {"8-bit stereo halves", 0x20, 0, 0, {1, 1, 2, 2}, {256, 512, 512, 1024}},
      {"8-bit stereo, odd count", 0x20, 0, 0, {1, 1, 2, 2, 9}, {256, 512, 512, 1024}},
      {"16-bit stereo halves", 0x30, 0, 0, {1, 0, 2, 0, 0, 1, 0, 1}, {1, 256, 3, 512}},
      {"16-bit, 1 byte", 0x10, 0, 0, {7}, {}},
      {"ADPCM, 5 values", 0x00, 0xAD, 5, adpcm, {256, 768, 1536, 2560, 3840}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (uint16_t version : {0x0104, 0x0103}) {
      xmbuild::Module m = SmallSong(version);
      xmbuild::Sample s = RawSample(c.type, c.data);
      s.ReservedField = c.reserved;
      // Only the ADPCM case needs this: its length field counts the 5 values, while the block
      // occupies 16 + 3 = 19 bytes.
      if (c.length != 0) s.LengthField = c.length;
      // The marker sample shows where reading resumed after the block.
      m.Instruments[0].Samples = {s, Sample8({5, 6})};
      ASSERT_TRUE(Load(m));
      const Sample& got = SampleAt(1, 0);
      if (c.want.empty()) {
        EXPECT_EQ(got.Length, 0);
        EXPECT_EQ(got.Data, nullptr);
      } else {
        EXPECT_EQ(Values(got), c.want);
      }
      EXPECT_EQ(Values(SampleAt(1, 1)), (std::vector<int32_t>{5 * 256, 6 * 256}));
    }
  }
}

TEST_F(XMLoaderTest, BuilderCodingRoundTrips) {
  ASSERT_TRUE(Load(SmallSong()));
  const Sample& looped = SampleAt(1, 0);
  EXPECT_EQ(looped.Name, "looped");
  EXPECT_EQ(Values(looped), (std::vector<int32_t>{0, 2560, 5120, 7680, 10240, 12800, 15360, 17920, -1280, -32768}));
  // Frame 12 lies past the sample's 10 frames, among the guard values. These continue the loop of
  // 8 frames, so 12 equals 12 - 8 = 4.
  EXPECT_EQ(looped.Data[12], looped.Data[4]);  // the loop seam
  const Sample& stereo = SampleAt(1, 1);
  EXPECT_EQ(Values(stereo), (std::vector<int32_t>{1000, -1000, 32767, -32768, 0, 5}));
  EXPECT_EQ(stereo.PingPong, 1);
  const Sample& adpcm = SampleAt(3, 0);
  EXPECT_EQ(adpcm.ADPCM, 1);
  EXPECT_EQ(Values(adpcm), (std::vector<int32_t>{256, 768, 1792, 3840, 7936, 16128, 16384, 0, -16384}));
}

// Samples longer than the limit keep the limit (in the Android build one
// frame less for 8-bit mono, so that they can be played), and reading
// resumes after the whole block.
TEST_F(XMLoaderTest, LongSamplesAreCutAndTheirLoopsKeptInside) {
  constexpr bool android = build::kAndroid;
  struct Case {
    const char* name;
    uint8_t type;
    uint32_t length, loopStart, loopLength;
    int32_t wantLength, wantLoopStart, wantLoopLength;
    uint8_t wantLoop;
  } cases[] = {
      {"8-bit, 600000 bytes", 0x00, 600000, 0, 0, android ? 524287 : 600000, 0, 0, 0},
      {"8-bit, exactly the limit", 0x00, 524288, 0, 0, android ? 524287 : 524288, 0, 0, 0},
      {"8-bit, loop to the end", 0x01, 600000, 1000, 599000, android ? 524287 : 600000, 1000, android ? 523287 : 599000,
       1},
      {"8-bit, loop past the cut", 0x02, 600000, 550000, 50000, android ? 524287 : 600000, android ? 0 : 550000,
       android ? 0 : 50000, android ? 0 : 1},
      {"16-bit, loop to the end", 0x11, 600000, 100000, 500000, android ? 262144 : 300000, 50000,
       android ? 212144 : 250000, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    xmbuild::Module m = SmallSong();
    xmbuild::Sample s = RawSample(c.type, std::vector<uint8_t>(c.length, 1));
    s.LoopStartField = c.loopStart;
    s.LoopLengthField = c.loopLength;
    m.Instruments[0].Samples = {s, Sample8({5, 6})};
    ASSERT_TRUE(Load(m));
    const Sample& got = SampleAt(1, 0);
    EXPECT_EQ(got.Length, c.wantLength);
    EXPECT_EQ(got.LoopStart, c.wantLoopStart);
    EXPECT_EQ(got.LoopLength, c.wantLoopLength);
    EXPECT_EQ(got.Loop, c.wantLoop);
    EXPECT_EQ(got.PingPong, c.wantLoop != 0 && c.type == 0x02 ? 1 : 0);  // a loop the cut switches off is off
    EXPECT_EQ(Values(SampleAt(1, 1)), (std::vector<int32_t>{5 * 256, 6 * 256}));
    EXPECT_EQ(SampleAt(3, 0).Length, 9);
  }
}

// A sample the reader cuts, because the file ends inside its data or (in the
// Android build) at the length limit, plays to its cut end and falls silent
// there: a loop that starts past the cut is off in every field, so nothing
// bounces back from the end and no frame is held as a constant offset; a loop
// across the cut keeps looping inside what is left. A save of the cut sample
// loads back the same, and saves the same again.
TEST(XMCutSamples, FallSilentAtTheCutWithTheirLoopsOff) {
  constexpr bool android = build::kAndroid;
  struct Case {
    const char* What;
    bool Wide, Stereo, ADPCM;
    int32_t Frames;                         // the header's length
    int64_t HeldBytes;                      // of the data block; -1: all of it
    xmbuild::Loop Kind;                     // as the header says
    int32_t LoopStart, LoopLength;          // frames, as the header says
    int32_t WantLength;                     // frames kept
    int32_t WantLoopStart, WantLoopLength;  // 0, 0 and no flags: the loop is off
    bool WantLoop;
    uint8_t Note = 96;  // about 2.9 frames a frame
  };
  using L = xmbuild::Loop;
  const Case cases[] = {
      {"forward loop past the file's end", false, false, false, 120000, 30000, L::Forward, 90000, 20000, 30000, 0, 0,
       false},
      {"ping-pong loop past the file's end", false, false, false, 120000, 30000, L::PingPong, 90000, 20000, 30000, 0, 0,
       false},
      // The cut leaves the loop start and a loop of no frames: no loop.
      {"16-bit ping-pong loop from the file's end", true, false, false, 80000, 40000, L::PingPong, 20000, 1000, 20000,
       20000, 0, false},
      // The file ends inside the left half: the left plays what is there, the
      // right half is silence.
      {"16-bit stereo ping-pong loop past the file's end", true, true, false, 40000, 50000, L::PingPong, 30000, 5000,
       25000, 0, 0, false},
      {"ADPCM forward loop past the file's end", false, false, true, 60000, 16 + 15000, L::Forward, 40000, 100, 30000,
       0, 0, false},
      {"forward loop across the file's end", false, false, false, 120000, 30000, L::Forward, 20000, 50000, 30000, 20000,
       10000, true},
      {"ping-pong loop past the length limit", false, false, false, 600000, -1, L::PingPong, 550000, 50000,
       android ? 524287 : 600000, android ? 0 : 550000, android ? 0 : 50000, !android},
      {"forward loop past the length limit", false, false, false, 600000, -1, L::Forward, 530000, 1000,
       android ? 524287 : 600000, android ? 0 : 530000, android ? 0 : 1000, !android},
      // Below one frame a frame: at the Android limit a faster step takes the
      // 20.12 position past its range before the loop can wrap it.
      {"forward loop across the length limit", false, false, false, 600000, -1, L::Forward, 500000, 100000,
       android ? 524287 : 600000, 500000, android ? 24287 : 100000, true, 77},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    xmbuild::Sample sample;
    sample.SixteenBit = c.Wide;
    sample.Stereo = c.Stereo;
    sample.ADPCM = c.ADPCM;
    const int32_t peak = c.Wide ? 25000 : 64;
    for (int32_t k = 0; k < c.Frames * (c.Stereo ? 2 : 1); ++k) sample.Values.push_back(k / 2 % 50 < 25 ? peak : -peak);
    sample.LoopKind = c.Kind;
    sample.LoopStart = static_cast<uint32_t>(c.LoopStart);
    sample.LoopLength = static_cast<uint32_t>(c.LoopLength);
    xmbuild::Instrument instrument;
    instrument.Samples = {sample};
    xmbuild::Module song;
    song.Channels = 1;
    song.Speed = 31;  // one pattern of 256 rows lasts far longer than the render
    song.Orders = {0};
    song.Patterns = {xmbuild::Pattern(256)};
    song.Patterns[0].Set(0, 0, 1, Cell{c.Note, 1});
    song.Instruments = {instrument};
    xmbuild::Layout layout;
    std::vector<uint8_t> file = xmbuild::Build(song, &layout);
    if (c.HeldBytes >= 0) file.resize(layout.SampleData[0][0] + static_cast<std::size_t>(c.HeldBytes));

    EnginePtr engine = HostEngine();
    engine->ResamplingMethod = ResamplingMethod::CubicSpline;
    Module& module = *engine->Module;
    ASSERT_TRUE(LoadFromMemory(module, file.data(), static_cast<int32_t>(file.size())));
    EXPECT_EQ(FindModuleFault(module, static_cast<uint32_t>(file.size())), "");
    const Sample& got = *module.Instruments[1]->Samples[0];
    EXPECT_EQ(got.Length, c.WantLength);
    EXPECT_EQ(got.LoopStart, c.WantLoopStart);
    EXPECT_EQ(got.LoopLength, c.WantLoopLength);
    EXPECT_EQ(got.Loop, c.WantLoop);
    EXPECT_EQ(got.PingPong, c.WantLoop && c.Kind == L::PingPong);

    // Played long enough that the whole length the header gives would have
    // been heard (or a kept loop wrapped), and a declick tail more.
    ASSERT_TRUE(engine->Play());
    std::vector<int16_t> buffer(2 * static_cast<std::size_t>(engine->BufferFrames));
    engine->RenderBuffer(buffer.data());
    const Channel& channel = *module.Channels[0];
    ASSERT_TRUE(channel.Active);
    const double step = static_cast<double>(channel.Step) / static_cast<double>(build::kStepOne);
    const int32_t heard = c.WantLoop ? c.WantLoopStart + c.WantLoopLength : c.Frames;
    const auto frames = static_cast<int64_t>(heard / step) + 20000;
    int64_t rendered = engine->BufferFrames;
    int64_t lastSound = -1;
    int16_t lowest = 0, highest = 0;  // over the last buffer
    for (;;) {
      lowest = highest = 0;
      for (std::size_t i = 0; i < buffer.size(); ++i) {
        if (buffer[i] != 0) lastSound = rendered - engine->BufferFrames + static_cast<int64_t>(i / 2);
        lowest = std::min(lowest, buffer[i]);
        highest = std::max(highest, buffer[i]);
      }
      if (rendered >= frames) break;
      engine->RenderBuffer(buffer.data());
      rendered += engine->BufferFrames;
    }
    if (c.WantLoop) {
      // Still looping over sample data: both signs in the last buffer.
      EXPECT_TRUE(channel.Active);
      EXPECT_LT(lowest, 0);
      EXPECT_GT(highest, 0);
    } else {
      // Silent from the cut end on, after the declick tail.
      const double end = c.WantLength / step;
      EXPECT_FALSE(channel.Active);
      EXPECT_GT(static_cast<double>(lastSound), end - 2);
      EXPECT_LT(static_cast<double>(lastSound), end + 6000);
    }

    // Save, reload, save: the same sample and the same bytes.
    Stream first;
    ASSERT_TRUE(SaveToStream(module, first));
    Module reloaded(nullptr);
    ASSERT_TRUE(LoadFromMemory(reloaded, first.Data.get(), first.Size));
    const Sample& again = *reloaded.Instruments[1]->Samples[0];
    EXPECT_EQ(again.Length, got.Length);
    EXPECT_EQ(again.LoopStart, got.LoopStart);
    EXPECT_EQ(again.LoopLength, got.LoopLength);
    EXPECT_EQ(again.Loop, got.Loop);
    EXPECT_EQ(again.PingPong, got.PingPong);
    EXPECT_EQ(Values(again), Values(got));
    Stream second;
    ASSERT_TRUE(SaveToStream(reloaded, second));
    ASSERT_EQ(second.Size, first.Size);
    EXPECT_EQ(std::memcmp(second.Data.get(), first.Data.get(), static_cast<std::size_t>(first.Size)), 0);
  }
}

// Lengths far past the file's end must not make the load hold gigabytes: a
// sample keeps only the frames the file holds, and a loop past them is off.
TEST_F(XMLoaderTest, LengthsPastTheImageEndAreBounded) {
  for (uint32_t length : {0x80000000u, 0xFFFFFFFFu, 0xFFFFFFF0u, 0x40000000u}) {
    for (uint8_t type : {0x00, 0x11, 0x30}) {
      SCOPED_TRACE(testing::Message() << std::hex << "length " << length << " type " << int{type});
      xmbuild::Module m = SmallSong();
      std::vector<xmbuild::Sample> samples;
      for (int k = 0; k < 3; ++k) {
        xmbuild::Sample s = RawSample(type, {1, 2, 3, 4});
        s.LengthField = length;
        s.LoopStartField = 1000;
        s.LoopLengthField = 0x7FFFFFFF;
        samples.push_back(s);
      }
      m.Instruments = {InstrumentOf({Sample8({5})}), InstrumentOf(samples)};
      ASSERT_TRUE(Load(m));
      int64_t values = 0;
      for (int k = 0; k < 3; ++k) {
        const Sample& s = SampleAt(2, k);
        values += s.ValueCount();
        if (s.Loop != 0) {
          EXPECT_LE(int64_t{s.LoopStart} + s.LoopLength, s.Length);
        }
      }
      // The file ends 12 data bytes after the headers, all in the first
      // sample's block: 12 values, or 6 of 16 bits (of a stereo sample on the
      // left, with a silent right).
      EXPECT_EQ(values, type == 0x11 ? 6 : 12);
      EXPECT_EQ(Values(SampleAt(2, 0))[0], type == 0x00 ? 256 : (type == 0x11 ? 0x0201 : 0x0201));
    }
  }
}

TEST_F(XMLoaderTest, SamplesPastTheSlotsAreReadAndDropped) {
  for (uint16_t version : {0x0104, 0x0103}) {
    SCOPED_TRACE(version);
    xmbuild::Module m = SmallSong(version);
    std::vector<xmbuild::Sample> many;
    // The first value names the sample: slot 255 holds 255 % 100 = 55.
    for (int k = 0; k < 300; ++k) many.push_back(Sample8({k % 100, 1}));
    // Even a dropped sample must be stepped over by its packed size. Its 11 values take 16 + 6 =
    // 22 bytes, so skipping 11 would misplace all that follows.
    xmbuild::Sample droppedADPCM = Sample8({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11});
    droppedADPCM.ADPCM = true;
    many.push_back(droppedADPCM);
    many.push_back(Sample8({1, 2, 3}));
    m.Instruments[0].Samples = many;
    ASSERT_TRUE(Load(m));
    EXPECT_EQ(Values(SampleAt(1, 255)), (std::vector<int32_t>{55 * 256, 256}));
    EXPECT_EQ(module_.Instruments[2]->Name, "empty");
    EXPECT_EQ(Values(SampleAt(3, 0)), (std::vector<int32_t>{256, 768, 1792, 3840, 7936, 16128, 16384, 0, -16384}));
  }
}

// After an ADPCM block reading resumes at its packed end, so the next
// sample's data and, in the old layout, the next instrument's are in place.
TEST_F(XMLoaderTest, ReadingResumesAtThePackedEndOfAnADPCMBlock) {
  for (uint16_t version : {0x0104, 0x0103}) {
    SCOPED_TRACE(version);
    xmbuild::Module m = SmallSong(version);
    // An odd count leaves half a byte unused: 101 values take 16 + 51 = 67 bytes. Rounding down
    // would put the next sample one byte early.
    xmbuild::Sample adpcm = Sample8(std::vector<int32_t>(101, 1));
    adpcm.ADPCM = true;
    m.Instruments = {InstrumentOf({adpcm, Sample8({9})}), InstrumentOf({Sample8({-3, 4})})};
    ASSERT_TRUE(Load(m));
    EXPECT_EQ(SampleAt(1, 0).Length, 101);
    EXPECT_EQ(Values(SampleAt(1, 1)), std::vector<int32_t>{9 * 256});
    EXPECT_EQ(Values(SampleAt(2, 0)), (std::vector<int32_t>{-3 * 256, 4 * 256}));
  }
}

// Every block of a load (pattern cells, sample data) failed in turn: each
// failure fails the load with the module cleared, until the load has all it
// needs.
TEST_F(XMLoaderTest, FailedAllocationsFailTheLoadCleanly) {
  for (uint16_t version : {0x0104, 0x0103}) {
    SCOPED_TRACE(version);
    long successes = 0;
    // Each round lets one more allocation succeed than the round before, until a load needs no
    // more than are allowed. The first load of a round runs with failures off and gives the module
    // a song to lose.
    for (;; ++successes) {
      ASSERT_TRUE(Load(SmallSong()));
      SetAllocationFailureCountdown(successes);
      const bool loaded = Load(SmallSong(version));
      // Failures are switched off before the checks and before the next round's starting load,
      // which must succeed.
      SetAllocationFailureCountdown(-1);
      if (loaded) break;
      EXPECT_TRUE(IsCleared()) << successes;
      EXPECT_EQ(module_.ChannelCount, 3);
      // Ends the loop if the load never succeeds, for instance because it allocates without limit.
      ASSERT_LT(successes, 100);
    }
    EXPECT_GE(successes, 5);  // at least one cell store per pattern and the three sample blocks
  }
}

// --- both layouts --------------------------------------------------------------------

TEST_F(XMLoaderTest, BothLayoutsGiveTheSameSong) {
  // Holds plain copies of what was loaded, since the next load overwrites the module it came from.
  struct Snapshot {
    std::vector<PatternNote> cells;
    std::vector<std::vector<int32_t>> samples;
    std::vector<std::string> names;
  };
  auto snapshot = [&] {
    Snapshot s;
    for (int p = 0; p < 2; ++p) {
      for (int r = 0; r < module_.Patterns[p]->Rows; ++r) {
        for (int c = 0; c < 3; ++c) s.cells.push_back(module_.Patterns[p]->GetNote(r, c));
      }
    }
    for (int i = 1; i <= 3; ++i) {
      s.names.push_back(module_.Instruments[i]->Name);
      for (const auto& smp : module_.Instruments[i]->Samples) {
        if (!smp) continue;
        std::vector<int32_t> v = Values(*smp);
        // The loop and format fields are appended to the values, so a single comparison covers
        // both, and a difference in either makes the samples unequal.
        v.insert(v.end(), {smp->LoopStart, smp->LoopLength, smp->Loop, smp->PingPong, smp->Bits, smp->Channels});
        s.samples.push_back(v);
      }
    }
    return s;
  };
  ASSERT_TRUE(Load(SmallSong(0x0104)));
  const Snapshot want = snapshot();
  EXPECT_EQ(want.samples.size(), 3u);
  for (uint16_t version : {0x0103, 0x0102, 0x0100}) {
    SCOPED_TRACE(version);
    ASSERT_TRUE(Load(SmallSong(version)));
    const Snapshot got = snapshot();
    EXPECT_EQ(got.cells, want.cells);
    EXPECT_EQ(got.samples, want.samples);
    EXPECT_EQ(got.names, want.names);
  }
}

// --- files and streams -----------------------------------------------------------------

class XMFileTest : public XMLoaderTest {
 protected:
  void SetUp() override {
    song_ = dir_ / "song.xm";
    ASSERT_TRUE(xmbuild::WriteFile(song_, xmbuild::Build(SmallSong())));
  }
  // A copy of the song at a path of exactly n bytes.
  std::string SongAtPathOfLength(std::size_t n) {
    // Adds directories of 101 characters until at most 120 remain, then a file name for the rest.
    // From 40 to 300 the path grows to 141 and 242, and the name gets 57 letters. This keeps each
    // added name far below usual file name limits, so only the total length is tested. The
    // temporary directory's own path must be shorter than n, because the subtraction is unsigned.
    std::string path = dir_.Path();
    while (n - path.size() > 120) {
      path += "/" + std::string(100, 'd');
      std::filesystem::create_directory(path);
    }
    path += "/" + std::string(n - path.size() - 1, 'f');
    EXPECT_TRUE(xmbuild::WriteFile(path, xmbuild::Build(SmallSong())));
    return path;
  }
  void ExpectSongStillLoaded() {
    EXPECT_EQ(module_.Loaded, 1);
    EXPECT_EQ(module_.Title, "small song");
    EXPECT_EQ(SampleAt(3, 0).Length, 9);
  }

  test::TempDir dir_;
  std::string song_;
};

TEST_F(XMFileTest, FilesThatCannotBeReadLeaveTheModuleAsItWas) {
  std::vector<std::string> paths = {dir_ / "missing.xm",     dir_.Path(),
                                    test::NullDevicePath(),  SongAtPathOfLength(260),
                                    SongAtPathOfLength(300), song_ + std::string("\0x", 2)};
  const std::string fifo = dir_ / "fifo";
  if (test::MakeFifo(fifo)) paths.push_back(fifo);
  const std::string unreadable = dir_ / "unreadable.xm";
  ASSERT_TRUE(xmbuild::WriteFile(unreadable, xmbuild::Build(SmallSong())));
  if (test::MakeUnreadable(unreadable)) paths.push_back(unreadable);
  for (const std::string& path : paths) {
    SCOPED_TRACE(path.size() > 60 ? path.substr(0, 60) + "..." : path);
    ASSERT_TRUE(LoadFromFile(module_, song_));
    EXPECT_FALSE(LoadFromFile(module_, path));
    ExpectSongStillLoaded();
  }
  SetAllocationFailureCountdown(0);
  EXPECT_FALSE(LoadFromFile(module_, song_));
  SetAllocationFailureCountdown(-1);
  ExpectSongStillLoaded();
}

// The Android build takes paths of up to 255 bytes, the Windows build up to
// 259.
TEST_F(XMFileTest, PathLengthsEachBuildTakes) {
  struct Case {
    std::size_t Length;
    bool Android, Windows;
  };
  const Case cases[] = {{255, true, true}, {256, false, true}, {259, false, true}, {260, false, false}};
  for (const Case& c : cases) {
    const std::string path = SongAtPathOfLength(c.Length);
    ASSERT_EQ(path.size(), c.Length);
    module_.Clear();
    EXPECT_EQ(LoadFromFile(module_, path), build::kWindows ? c.Windows : c.Android) << c.Length;
  }
}

TEST_F(XMFileTest, FilesLoad) {
  EXPECT_TRUE(LoadFromFile(module_, SongAtPathOfLength(255)));
  ExpectSongStillLoaded();
  const std::string empty = dir_ / "empty.xm";
  ASSERT_TRUE(xmbuild::WriteFile(empty, {}));
  EXPECT_FALSE(LoadFromFile(module_, empty));  // read, then refused by the parser
  EXPECT_TRUE(IsCleared());
}

TEST_F(XMLoaderTest, StreamsLoadAsTheirBytesDo) {
  const std::vector<uint8_t> bytes = xmbuild::Build(SmallSong());
  Stream stream;
  ASSERT_EQ(stream.Write(bytes.data(), static_cast<int32_t>(bytes.size())), static_cast<int32_t>(bytes.size()));
  EXPECT_TRUE(LoadFromStream(module_, stream));
  EXPECT_EQ(Values(SampleAt(1, 1)), (std::vector<int32_t>{1000, -1000, 32767, -32768, 0, 5}));
  EXPECT_EQ(module_.Patterns[1]->GetNote(31, 2), (PatternNote{1, 3, 0x10, 0x01, 0xFF}));
  Stream empty;
  EXPECT_FALSE(LoadFromStream(module_, empty));
  EXPECT_TRUE(IsCleared());
}

}  // namespace
}  // namespace nuvrel
