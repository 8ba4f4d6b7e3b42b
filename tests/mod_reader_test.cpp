// MOD loading: signatures and channel counts, the pattern count and the size
// test with its padding, header words, finetunes, periods, loop repairs, ADPCM
// and plain sample data, 15-sample files and default panning.
#include "formats/mod_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "formats/module_io.h"
#include "mod_builder.h"
#include "song/module.h"
#include "song/periods.h"
#include "support/engine_fixtures.h"
#include "xm_builder.h"

namespace nuvrel {
namespace {

using modbuild::Cell;

// A song of `patterns` empty patterns, orders 0..patterns-1.
modbuild::Module Song(int patterns, const std::string& signature = "M.K.", int channels = 4) {
  modbuild::Module m;
  m.Title = "mod";
  m.Signature = signature;
  m.Channels = channels;
  for (int p = 0; p < patterns; ++p) m.Orders.push_back(static_cast<uint8_t>(p));
  m.Patterns.resize(static_cast<std::size_t>(patterns));
  return m;
}

modbuild::Sample Sample8(std::vector<int8_t> values) {
  modbuild::Sample s;
  s.Values = std::move(values);
  return s;
}

class ModReader : public ::testing::Test {
 protected:
  bool Load(const std::vector<uint8_t>& bytes) {
    return LoadFromMemory(module, bytes.data(), static_cast<int32_t>(bytes.size()));
  }
  const Sample& SampleOf(int instrument) const { return *module.Instruments[instrument]->Samples[0]; }
  std::vector<int32_t> Values(int instrument) const {
    const Sample& s = SampleOf(instrument);
    return std::vector<int32_t>(s.Data, s.Data + s.Length);
  }
  // Puts the module where a refused load must not leave it.
  void Dirty() {
    module.ChannelCount = 77;
    module.Title = "old";
  }
  void ExpectRefusedAndCleared() {
    EXPECT_FALSE(module.Loaded);
    EXPECT_EQ(module.ChannelCount, 77);
    EXPECT_EQ(module.Title, "");
    EXPECT_EQ(module.SongLength, 0);
    for (int i = 1; i < kModuleInstrumentSlots; ++i) EXPECT_EQ(module.Instruments[i], nullptr) << i;
  }

  Module module{nullptr};
};

// --- signatures ---------------------------------------------------------------

struct SignatureCase {
  const char* bytes;  // four bytes
  int32_t channels;   // 0: no signature (15 samples); outside 1..255: refused
};

class ModSignature : public ModReader, public ::testing::WithParamInterface<SignatureCase> {};

TEST_P(ModSignature, GivesItsChannelCount) {
  const SignatureCase c = GetParam();
  const auto* sig = reinterpret_cast<const uint8_t*>(c.bytes);
  EXPECT_EQ(ModChannelCount(sig), c.channels);

  // A file laid out for that count loads with it; a count the module cannot
  // hold refuses the file before anything is sized from it.
  const int channels = c.channels >= 1 && c.channels <= 255 ? c.channels : 4;
  modbuild::Module m = Song(2, std::string(c.bytes, 4), channels);
  m.Patterns[1].Set(5, channels - 1, channels, Cell{428, 1, 0xC, 0x20});
  Dirty();
  const bool loaded = Load(modbuild::Build(m));
  if (c.channels >= 1 && c.channels <= 255) {
    ASSERT_TRUE(loaded);
    // A 4-channel file of exactly twice the pattern bytes would be read as
    // 8 channels; none of these is.
    EXPECT_EQ(module.ChannelCount, c.channels);
    EXPECT_EQ(module.Patterns[1]->Channels, c.channels);
    EXPECT_EQ(module.Patterns[1]->GetNote(5, channels - 1), (PatternNote{49, 1, 0, 0xC, 0x20}));
    EXPECT_FALSE(module.LinearFrequencies);
  } else if (c.channels != 0) {
    EXPECT_FALSE(loaded);
    ExpectRefusedAndCleared();
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, ModSignature,
    ::testing::Values(SignatureCase{"M.K.", 4}, SignatureCase{"M!K!", 4}, SignatureCase{"M&K!", 4},
                      SignatureCase{"N.T.", 4}, SignatureCase{"OCTA", 8}, SignatureCase{"OKTA", 8},
                      SignatureCase{"CD81", 8}, SignatureCase{"WOW!", 8}, SignatureCase{"TDZ4", 4},
                      SignatureCase{"TDZ1", 1}, SignatureCase{"FLT8", 8}, SignatureCase{"FLT4", 4},
                      SignatureCase{"EXO4", 4}, SignatureCase{"6CHN", 6}, SignatureCase{"2CHN", 2},
                      SignatureCase{"16CH", 16}, SignatureCase{"16CN", 16}, SignatureCase{"32CH", 32},
                      SignatureCase{"EX12", 12}, SignatureCase{"99CH", 99},
                      // Other bytes in the digit places: plain arithmetic.
                      SignatureCase{"\xFF"
                                    "CHN",
                                    207},
                      SignatureCase{":0CH", 100}, SignatureCase{"EX:?", 115}, SignatureCase{"~~CH", 858},
                      SignatureCase{"2\x01"
                                    "CH",
                                    -27},
                      SignatureCase{"TDZ\x00", -48}, SignatureCase{"FLT/", -1}, SignatureCase{"0CHN", 0},
                      SignatureCase{"FLT\x27", 0}, SignatureCase{"FLT\x2E", 0}, SignatureCase{"EXO\x2A", 0},
                      SignatureCase{"FLT0", 0}, SignatureCase{"ABCD", 0}, SignatureCase{"\0\0\0\0", 0}));

TEST_F(ModReader, PPAtTheSignatureIsRefused) {
  modbuild::Module m = Song(1, "PP20");
  EXPECT_FALSE(Load(modbuild::Build(m)));
  EXPECT_FALSE(module.Loaded);
}

TEST_F(ModReader, FileWithoutSignatureHasFifteenSamplesAndFourChannels) {
  modbuild::Module m = Song(2, "");
  for (int i = 0; i < 15; ++i) m.Samples.push_back(Sample8({static_cast<int8_t>(i), 1}));
  m.Patterns[1].Set(63, 3, 4, Cell{1712, 15, 0xF, 0x7D});
  const std::vector<uint8_t> bytes = modbuild::Build(m);
  ASSERT_EQ(bytes.size(), 600u + 2 * 1024 + 15 * 2);
  ASSERT_TRUE(Load(bytes));
  EXPECT_EQ(module.ChannelCount, 4);
  EXPECT_EQ(module.SongLength, 2);
  EXPECT_EQ(module.Patterns[1]->GetNote(63, 3), (PatternNote{25, 15, 0, 0xF, 0x7D}));
  EXPECT_NE(module.Instruments[15], nullptr);
  EXPECT_EQ(module.Instruments[16], nullptr);
  EXPECT_EQ(Values(15), (std::vector<int32_t>{14 * 256, 256}));
}

// Channels past the last complete group of four stay at the centre, whatever
// an earlier song gave them.
TEST_F(ModReader, DefaultPanningGoesToCompleteGroupsOfFour) {
  module.Channels[4]->DefaultPanning = 77;
  module.Channels[5]->DefaultPanning = 66;
  ASSERT_TRUE(Load(modbuild::Build(Song(1, "6CHN", 6))));
  const int32_t expected[] = {0, 255, 255, 0, 128, 128};
  for (int ch = 0; ch < 6; ++ch) EXPECT_EQ(module.Channels[ch]->DefaultPanning, expected[ch]) << ch;
}

// --- pattern count and size --------------------------------------------------

struct SizeCase {
  const char* name;
  const char* signature;
  int stored;       // patterns written to the file (4 channels)
  int highest;      // highest pattern the orders name
  int extra;        // bytes added (or removed) after the data
  int channels;     // expected channel count, 0 for refused
  int patterns;     // expected pattern count
  int written = 4;  // channels written per row
};

class ModSize : public ModReader, public ::testing::WithParamInterface<SizeCase> {};

TEST_P(ModSize, PatternCountFromOrdersAndSize) {
  const SizeCase c = GetParam();
  modbuild::Module m = Song(c.stored, c.signature, c.written);
  m.Orders = {};
  for (int p = 0; p <= c.highest; ++p) m.Orders.push_back(static_cast<uint8_t>(p));
  m.Orders.push_back(200);  // 128 and above do not count
  m.Samples = {Sample8({1, 2, 3, 4}), Sample8({}), Sample8({5, 6})};
  std::vector<uint8_t> bytes = modbuild::Build(m);
  if (c.extra > 0) bytes.insert(bytes.end(), static_cast<std::size_t>(c.extra), 0);
  if (c.extra < 0) bytes.resize(bytes.size() - static_cast<std::size_t>(-c.extra));
  Dirty();
  const bool loaded = Load(bytes);
  if (c.channels == 0) {
    EXPECT_FALSE(loaded);
    ExpectRefusedAndCleared();
    return;
  }
  ASSERT_TRUE(loaded);
  EXPECT_EQ(module.ChannelCount, c.channels);
  for (int p = 0; p < 128; ++p) EXPECT_EQ(module.Patterns[p]->HasNoteData(), p < c.patterns) << p;
  EXPECT_EQ(Values(3), (std::vector<int32_t>{5 * 256, 6 * 256}));
}

INSTANTIATE_TEST_SUITE_P(Table, ModSize,
                         ::testing::Values(SizeCase{"ElevenPatterns", "M.K.", 11, 10, 0, 4, 11},
                                           // 11 x 2048 pattern bytes: eight channels.
                                           SizeCase{"TwiceTheBytesIsEightChannels", "M.K.", 22, 10, 0, 8, 11},
                                           SizeCase{"OneByteLess", "M.K.", 11, 10, -1, 0, 0},
                                           // Padding after the samples: less than one pattern.
                                           SizeCase{"NineBytesMore", "M.K.", 11, 10, 9, 4, 11},
                                           SizeCase{"AlmostAPatternMore", "M.K.", 11, 10, 1023, 4, 11},
                                           SizeCase{"APatternMore", "M.K.", 11, 10, 1024, 0, 0},
                                           SizeCase{"EightChannelPadding", "OCTA", 11, 10, 2047, 8, 11, 8},
                                           SizeCase{"EightChannelPatternMore", "OCTA", 11, 10, 2048, 0, 0, 8},
                                           // Twice the bytes and some: neither 8 channels nor padding.
                                           SizeCase{"EightChannelsOnlyExactly", "M.K.", 22, 10, 9, 0, 0},
                                           // Files without a signature: the exact size alone.
                                           SizeCase{"FifteenSamples", "", 11, 10, 0, 4, 11},
                                           SizeCase{"FifteenSamplesOneByteMore", "", 11, 10, 1, 0, 0},
                                           // Orders beyond 64 patterns: the size decides.
                                           SizeCase{"SizeTellsFewer", "M.K.", 66, 69, 0, 4, 66},
                                           SizeCase{"SizeTellsFewerPadded", "M.K.", 66, 69, 1000, 4, 66},
                                           SizeCase{"MKExclamationTrustsOrders", "M!K!", 66, 69, 0, 0, 0},
                                           SizeCase{"MKExclamationTrustsOrdersPadded", "M!K!", 66, 69, 9, 0, 0},
                                           SizeCase{"MKExclamationWithAll", "M!K!", 70, 69, 0, 4, 70},
                                           // A size far beyond what the orders name does not count.
                                           SizeCase{"ExtraPatternsNotCounted", "M.K.", 70, 10, 0, 0, 0},
                                           SizeCase{"OnePatternForNoOrders", "M.K.", 1, 0, 0, 4, 1}),
                         [](const auto& param) { return std::string(param.param.name); });

// The first buffers of a file as the host hears them; empty when the file
// is refused.
std::vector<uint8_t> Played(const std::vector<uint8_t>& bytes) {
  const EnginePtr engine = HostEngine();
  if (!engine || !LoadFromMemory(*engine->Module, bytes.data(), static_cast<int32_t>(bytes.size()))) return {};
  engine->ResamplingMethod = ResamplingMethod::CubicSpline;
  engine->Play();
  const std::size_t bytesPerBuffer = static_cast<std::size_t>(engine->MixBufferFrames * engine->OutputChannels * 2);
  std::vector<uint8_t> pcm(8 * bytesPerBuffer);
  for (std::size_t b = 0; b < 8; ++b) engine->RenderBuffer(pcm.data() + b * bytesPerBuffer);
  return pcm;
}

TEST(ModPadding, PlaysAsWithout) {
  struct Layout {
    const char* signature;
    int channels;
  };
  std::vector<int8_t> wave;
  for (int i = 0; i < 400; ++i) wave.push_back(static_cast<int8_t>((i * 13) % 100 - 50));
  for (const Layout layout : {Layout{"M.K.", 4}, Layout{"6CHN", 6}, Layout{"OCTA", 8}}) {
    SCOPED_TRACE(layout.signature);
    const int c = layout.channels;
    modbuild::Module m = Song(2, layout.signature, c);
    m.Patterns[0].Set(0, 0, c, Cell{428, 1, 0, 0}).Set(0, c - 1, c, Cell{214, 2, 0xC, 0x30});
    m.Patterns[0].Set(2, 1, c, Cell{856, 2, 0, 0}).Set(4, 0, c, Cell{320, 1, 0xA, 0x04});
    modbuild::Sample plain = Sample8(wave);
    plain.LoopStartWords = 10;
    plain.LoopLengthWords = 50;
    // The last sample packed: its data end before the padding as well.
    modbuild::Sample packed = Sample8(wave);
    packed.ADPCM = true;
    m.Samples = {plain, packed};
    const std::vector<uint8_t> exact = modbuild::Build(m);
    const std::vector<uint8_t> reference = Played(exact);
    ASSERT_FALSE(reference.empty());
    ASSERT_NE(std::count(reference.begin(), reference.end(), 0), static_cast<std::ptrdiff_t>(reference.size()));
    for (const std::size_t padding : {std::size_t{9}, static_cast<std::size_t>(c) * 256 - 1}) {
      std::vector<uint8_t> padded = exact;
      padded.insert(padded.end(), padding, 0x5A);
      EXPECT_EQ(Played(padded), reference) << padding << " bytes";
    }
  }
}

// A few effects mean different things in the two formats: the module
// keeps which one it was read from, and the next load replaces it.
TEST_F(ModReader, TheModuleKnowsTheFormatItWasReadFrom) {
  const std::vector<uint8_t> mod = modbuild::Build(Song(1));
  xmbuild::Module x;
  x.Orders = {0};
  x.Patterns = {xmbuild::Pattern(1)};
  const std::vector<uint8_t> xm = xmbuild::Build(x);
  ASSERT_TRUE(Load(mod));
  EXPECT_EQ(module.Format, ModuleFormat::Mod);
  ASSERT_TRUE(Load(xm));
  EXPECT_EQ(module.Format, ModuleFormat::ExtendedModule);
  ASSERT_TRUE(Load(mod));
  module.Clear();
  EXPECT_EQ(module.Format, ModuleFormat::ExtendedModule);
}

TEST_F(ModReader, SongLengthZeroStillExpectsOnePattern) {
  modbuild::Module m = Song(1);
  m.Orders = {};
  ASSERT_TRUE(Load(modbuild::Build(m)));
  EXPECT_EQ(module.SongLength, 0);
  EXPECT_TRUE(module.Patterns[0]->HasNoteData());
}

TEST_F(ModReader, HeaderFields) {
  modbuild::Module m = Song(3);
  m.Title = "ab  cd  ";
  m.SongLength = 20;
  m.Restart = 127;
  modbuild::Sample s = Sample8({1, 2, 3, 4, 5, 6, 7, 8});
  s.Volume = 80;
  s.LoopStartWords = 1;
  s.LoopLengthWords = 2;
  m.Samples = {modbuild::Sample{}, s};
  ASSERT_TRUE(Load(modbuild::Build(m)));
  EXPECT_EQ(module.Title, "ab  cd  ");
  EXPECT_EQ(module.SongLength, 20);
  EXPECT_EQ(module.RestartPosition, 0);  // beyond the song length
  EXPECT_EQ(module.Orders[2], 2);
  EXPECT_EQ(module.InitialSpeed, 6);
  EXPECT_EQ(module.InitialTempo, 125);
  for (int i = 1; i <= 31; ++i) {
    const Instrument& instrument = *module.Instruments[i];
    EXPECT_EQ(instrument.FadeOut, 65536);
    EXPECT_FALSE(instrument.VolumeEnvelope.Enabled);
    EXPECT_FALSE(instrument.PanningEnvelope.Enabled);
    EXPECT_EQ(instrument.SampleMap[40], 0);
    EXPECT_EQ(instrument.Samples[0]->Panning, 128);
    EXPECT_FALSE(instrument.Samples[0]->HasPanning);
    EXPECT_EQ(instrument.Samples[0]->Bits, 8);
  }
  EXPECT_EQ(module.Instruments[32], nullptr);
  const Sample& sample = SampleOf(2);
  EXPECT_EQ(sample.Length, 8);  // words x 2, from big-endian words
  EXPECT_EQ(sample.LoopStart, 2);
  EXPECT_EQ(sample.LoopLength, 4);
  EXPECT_TRUE(sample.Loop);
  EXPECT_EQ(sample.Volume, 80);
  EXPECT_FALSE(sample.ADPCM);
}

// --- cells, finetunes, periods ---------------------------------------------

TEST_F(ModReader, CellBytes) {
  modbuild::Module m = Song(1);
  modbuild::Pattern& p = m.Patterns[0];
  p.Set(1, 2, 4, Cell{0x1AC, 0x13, 15, 0x20});  // bytes 11 AC 3F 20
  p.Set(2, 0, 4, Cell{0xFFF, 0xF0, 0, 0});
  p.Set(3, 1, 4, Cell{0, 0x0F, 0xE, 0x62});
  const std::vector<uint8_t> bytes = modbuild::Build(m);
  const std::size_t cell = 1084 + (1 * 4 + 2) * 4;
  ASSERT_EQ((std::vector<uint8_t>(bytes.begin() + cell, bytes.begin() + cell + 4)),
            (std::vector<uint8_t>{0x11, 0xAC, 0x3F, 0x20}));
  ASSERT_TRUE(Load(bytes));
  EXPECT_EQ(module.Patterns[0]->GetNote(1, 2), (PatternNote{49, 19, 0, 15, 0x20}));
  EXPECT_EQ(module.Patterns[0]->GetNote(2, 0), (PatternNote{25, 0xF0, 0, 0, 0}));
  EXPECT_EQ(module.Patterns[0]->GetNote(3, 1), (PatternNote{0, 0x0F, 0, 14, 0x62}));
}

TEST(ModPeriods, ToNotes) {
  const struct {
    uint32_t period;
    int32_t note;
  } cases[] = {{0, 0},     {50, 0},    {55, 0},    {56, 84},   {57, 84},  {428, 49}, {427, 50},
               {1712, 25}, {2000, 25}, {4095, 25}, {1711, 26}, {856, 37}, {113, 72}, {112, 73}};
  for (const auto& c : cases) EXPECT_EQ(ModPeriodToNote(c.period), c.note) << c.period;
  // Every note's own period gives that note back.
  for (int note = 25; note <= 84; ++note) EXPECT_EQ(ModPeriodToNote(modbuild::NotePeriod(note)), note);
}

TEST_F(ModReader, FinetuneNibbles) {
  const struct {
    uint8_t byte;
    int32_t finetune;
  } cases[] = {{0x00, 0},   {0x01, 16},  {0x07, 112}, {0x08, -128}, {0x09, -112},
               {0x0F, -16}, {0x10, -16}, {0x18, -16}, {0xFF, -16}};
  modbuild::Module m = Song(1);
  for (const auto& c : cases) {
    modbuild::Sample s;
    s.Finetune = c.byte;
    m.Samples.push_back(s);
  }
  ASSERT_TRUE(Load(modbuild::Build(m)));
  int i = 1;
  for (const auto& c : cases) {
    EXPECT_EQ(ModFinetuneFromNibble(c.byte), c.finetune) << int{c.byte};
    EXPECT_EQ(SampleOf(i++).Finetune, c.finetune) << int{c.byte};
  }
}

// --- loops ----------------------------------------------------------------

struct LoopCase {
  uint16_t words, loopStartWords, loopLengthWords;
  int32_t loopStart, loopLength;
  bool loop;
};

class ModLoop : public ModReader, public ::testing::WithParamInterface<LoopCase> {};

TEST_P(ModLoop, Repairs) {
  const LoopCase c = GetParam();
  modbuild::Module m = Song(1);
  modbuild::Sample s = Sample8(std::vector<int8_t>(2 * std::size_t{c.words}, 3));
  s.LoopStartWords = c.loopStartWords;
  s.LoopLengthWords = c.loopLengthWords;
  m.Samples = {s};
  ASSERT_TRUE(Load(modbuild::Build(m)));
  const Sample& sample = SampleOf(1);
  EXPECT_EQ(sample.Length, 2 * c.words);
  EXPECT_EQ(sample.LoopStart, c.loopStart);
  EXPECT_EQ(sample.LoopLength, c.loopLength);
  EXPECT_EQ(sample.Loop, c.loop);
}

INSTANTIATE_TEST_SUITE_P(Table, ModLoop,
                         ::testing::Values(LoopCase{150, 100, 100, 200, 100, true},  // cut to the end
                                           LoopCase{10, 0, 1, 0, 2, false},          // one word: no loop
                                           LoopCase{10, 0, 2, 0, 4, true},
                                           LoopCase{10, 20, 3, 0, 0, false},  // starts past the end
                                           LoopCase{10, 9, 5, 18, 2, false},  // cut to one word
                                           // Starting at the end, the repair keeps two bytes past
                                           // it: a loop that is off has no points outside.
                                           LoopCase{10, 10, 1, 0, 0, false},
                                           LoopCase{10, 2, 8, 4, 16, true},   // ends at the end
                                           LoopCase{0, 5, 9, 0, 0, false}));  // no data: no points

// --- sample data ------------------------------------------------------------

TEST_F(ModReader, ADPCMMarkerPacksTheSample) {
  std::vector<int8_t> values;
  for (int i = 0; i < 100; ++i) values.push_back(static_cast<int8_t>((i * 37) % 120 - 60));
  modbuild::Sample packed = Sample8(values);
  packed.ADPCM = true;
  modbuild::Module m = Song(1);
  m.Samples = {Sample8({9, 8}), packed, Sample8({7, 6})};
  const std::vector<uint8_t> bytes = modbuild::Build(m);
  // The file holds the packed size: marker, table, half a byte a value.
  ASSERT_EQ(bytes.size(), 1084u + 1024 + 2 + (5 + 16 + 50) + 2);
  ASSERT_TRUE(Load(bytes));

  // The same block behind an Extended Module sample header decodes alike.
  xmbuild::Module x;
  x.Orders = {0};
  x.Patterns = {xmbuild::Pattern(1)};
  xmbuild::Instrument instrument;
  xmbuild::Sample xs;
  xs.Values.assign(values.begin(), values.end());
  xs.ADPCM = true;
  instrument.Samples = {xs};
  x.Instruments = {instrument};
  Module reference(nullptr);
  const std::vector<uint8_t> xbytes = xmbuild::Build(x);
  ASSERT_TRUE(LoadFromMemory(reference, xbytes.data(), static_cast<int32_t>(xbytes.size())));
  const Sample& r = *reference.Instruments[1]->Samples[0];
  EXPECT_EQ(Values(2), std::vector<int32_t>(r.Data, r.Data + r.Length));
  EXPECT_EQ(SampleOf(2).Length, 100);
  EXPECT_FALSE(SampleOf(2).ADPCM);
  // The samples around it are read from the right places.
  EXPECT_EQ(Values(1), (std::vector<int32_t>{9 * 256, 8 * 256}));
  EXPECT_EQ(Values(3), (std::vector<int32_t>{7 * 256, 6 * 256}));

  // Counted at its full length the file would be 29 bytes longer: a file
  // without a signature, which must match its size exactly, shows it.
  m.Signature = "";
  std::vector<uint8_t> fifteen = modbuild::Build(m);
  ASSERT_TRUE(Load(fifteen));
  fifteen.insert(fifteen.end(), 100 - (5 + 16 + 50), 0);
  EXPECT_FALSE(Load(fifteen));
}

TEST_F(ModReader, BytesThatAreNotTheMarkerAreSampleValues) {
  modbuild::Module m = Song(1);
  m.Samples = {Sample8({'A', 'D', 'P', 'C', 'X', -1}), Sample8({'A', 'D', 'P', 'C'})};
  ASSERT_TRUE(Load(modbuild::Build(m)));
  EXPECT_EQ(Values(1), (std::vector<int32_t>{'A' * 256, 'D' * 256, 'P' * 256, 'C' * 256, 'X' * 256, -256}));
  EXPECT_EQ(Values(2), (std::vector<int32_t>{'A' * 256, 'D' * 256, 'P' * 256, 'C' * 256}));
}

TEST_F(ModReader, ShortSampleAtTheEndIsReadFromItsOwnBytes) {
  // Fewer than five bytes are left for the marker test of the last sample:
  // the reader moves back by the two it got, not into the sample before.
  modbuild::Module m = Song(1);
  m.Samples = {Sample8({1, 2, 3, 4, 5, 6}), Sample8({5, -7})};
  ASSERT_TRUE(Load(modbuild::Build(m)));
  EXPECT_EQ(Values(2), (std::vector<int32_t>{5 * 256, -7 * 256}));
  EXPECT_EQ(Values(1)[5], 6 * 256);
}

}  // namespace
}  // namespace nuvrel
