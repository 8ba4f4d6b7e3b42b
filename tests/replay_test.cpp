// Every play is the first: a song played again, after its end or after a stop
// in mid-song, gives the same PCM as the first play after its load, and a
// load while playing hands the host nothing of the song before.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "formats/module_io.h"
#include "mixer/resampling_method.h"
#include "mod_builder.h"
#include "support/engine_fixtures.h"
#include "support/test_files.h"
#include "xm_builder.h"

namespace nuvrel {
namespace {

using Bytes = std::vector<uint8_t>;
constexpr int32_t kBufferFrames = 4096;

// Extended Module effect numbers as a file stores them.
constexpr uint8_t kPortamentoUp = 0x1, kTonePortamento = 0x3, kVibrato = 0x4, kVolumeSlide = 0xA, kExtended = 0xE,
                  kGlobalVolume = 0x10, kGlobalVolumeSlide = 0x11;

struct ReplayCase {
  const char* name;
  Bytes song;
  int32_t buffers;    // the first play: the whole song and a little silence after it
  int32_t stopAfter;  // buffers played before the stop in mid-song
};

std::vector<int32_t> Tone(int frames, int peak) {
  std::vector<int32_t> values;
  for (int i = 0; i < frames; ++i) values.push_back(static_cast<int32_t>(std::lround(peak * std::sin(i * 0.19))));
  return values;
}

// A looped tone, so a note sounds until something ends it.
xmbuild::Instrument ToneInstrument() {
  xmbuild::Instrument instrument;
  xmbuild::Sample sample;
  sample.SixteenBit = true;
  sample.Values = Tone(330, 12000);
  sample.LoopKind = xmbuild::Loop::Forward;
  sample.LoopLength = 330;
  instrument.Samples.push_back(sample);
  return instrument;
}

// One order of one pattern of `rows` rows; cells are (row, channel, cell).
struct Placed {
  int row, channel;
  xmbuild::Cell cell;
};
Bytes XMSong(uint16_t rows, int channels, const std::vector<Placed>& cells) {
  xmbuild::Module m;
  m.Channels = static_cast<uint16_t>(channels);
  m.Orders = {0};
  xmbuild::Pattern pattern(rows);
  for (const Placed& p : cells) pattern.Set(p.row, p.channel, channels, p.cell);
  m.Patterns = {pattern};
  m.Instruments = {ToneInstrument()};
  return xmbuild::Build(m);
}

// A MOD with hard panning: a replay that lost the file's channel panning
// would play every channel in the middle.
Bytes MODSong() {
  modbuild::Module m;
  m.Orders = {0};
  m.Patterns.resize(1);
  m.Patterns[0].Set(0, 0, 4, {modbuild::NotePeriod(37), 1, 0x1, 0x00});
  m.Patterns[0].Set(0, 1, 4, {modbuild::NotePeriod(44), 1, 0xA, 0x00});
  m.Patterns[0].Set(2, 0, 4, {0, 0, 0x1, 0x04});
  m.Patterns[0].Set(2, 1, 4, {0, 0, 0xA, 0x02});
  m.Patterns[0].Set(10, 0, 4, {0, 0, 0xD, 0x00});  // a break off the one-order song ends it
  modbuild::Sample sample;
  for (int32_t v : Tone(660, 100)) sample.Values.push_back(static_cast<int8_t>(v));
  sample.LoopLengthWords = 330;
  m.Samples.push_back(sample);
  return modbuild::Build(m);
}

std::vector<ReplayCase> ReplayCases() {
  const xmbuild::Cell note{49, 1, 0, 0, 0};
  return {
      // The song's last row silences everything.
      {"ends on G00", XMSong(8, 2, {{0, 0, note}, {7, 1, {0, 0, 0, kGlobalVolume, 0x00}}}), 12, 5},
      // A global fade to 0, continued from the slide's memory.
      {"fades out with H",
       XMSong(8, 2,
              {{0, 0, note},
               {2, 1, {0, 0, 0, kGlobalVolumeSlide, 0x04}},
               {3, 1, {0, 0, 0, kGlobalVolumeSlide, 0x00}},
               {4, 1, {0, 0, 0, kGlobalVolumeSlide, 0x00}},
               {5, 1, {0, 0, 0, kGlobalVolumeSlide, 0x00}},
               {6, 1, {0, 0, 0, kGlobalVolumeSlide, 0x00}}}),
       12, 8},
      // A portamento note on row 0 starts its note on a new channel; from the
      // pitch a later note left, it would glide.
      {"a glide on row 0", XMSong(8, 1, {{0, 0, {49, 1, 0, kTonePortamento, 0x08}}, {4, 0, {61, 1, 0, 0, 0}}}), 12, 9},
      // Row 0 takes its slides from memories that later rows fill.
      {"effect memories",
       XMSong(8, 3,
              {{0, 0, {49, 1, 0, kPortamentoUp, 0x00}},
               {0, 1, {52, 1, 0, kVolumeSlide, 0x00}},
               {0, 2, {56, 1, 0, kVibrato, 0x00}},
               {2, 0, {0, 0, 0, kPortamentoUp, 0x10}},
               {2, 1, {0, 0, 0, kVolumeSlide, 0x02}},
               {2, 2, {0, 0, 0, kVibrato, 0x46}}}),
       12, 9},
      // Rows 1 to 3 four times; the stop comes in the second pass.
      {"a pattern loop in progress",
       XMSong(8, 2,
              {{0, 0, note},
               {1, 1, {0, 0, 0, kExtended, 0x60}},
               {2, 0, {56, 1, 0, 0, 0}},
               {3, 1, {0, 0, 0, kExtended, 0x63}}}),
       24, 7},
      // A long note with a vibrato whose waveform a later row changes to one
      // that keeps its phase; the stop comes while the note sounds.
      {"stopped mid-note",
       XMSong(16, 1,
              {{0, 0, {49, 1, 0, kVibrato, 0x48}},
               {1, 0, {0, 0, 0, kVibrato, 0x00}},
               {4, 0, {0, 0, 0, kExtended, 0x44}},
               {5, 0, {0, 0, 0, kVibrato, 0x00}},
               {6, 0, {0, 0, 0, kVibrato, 0x00}}}),
       22, 8},
      {"a MOD with hard panning and memories", MODSong(), 16, 9},
  };
}

EnginePtr NewEngine() {
  EnginePtr engine = HostEngine();
  engine->ResamplingMethod = ResamplingMethod::CubicSpline;
  engine->Looping = false;
  return engine;
}

Bytes Render(Engine& engine, int32_t buffers) {
  Bytes pcm(static_cast<std::size_t>(buffers) * kBufferFrames * 4);
  engine.FillBuffer(pcm.data(), static_cast<uint32_t>(pcm.size()));
  return pcm;
}

// The first frame where two renders differ, or -1.
int64_t FirstDifference(const Bytes& a, const Bytes& b) {
  for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) {
    if (a[i] != b[i]) return static_cast<int64_t>(i / 4);
  }
  return a.size() == b.size() ? -1 : static_cast<int64_t>(std::min(a.size(), b.size()) / 4);
}

int32_t Peak(const Bytes& pcm) {
  int32_t peak = 0;
  for (std::size_t i = 0; i + 1 < pcm.size(); i += 2) {
    peak = std::max(peak, std::abs(static_cast<int16_t>(pcm[i] | (pcm[i + 1] << 8))));
  }
  return peak;
}

bool Load(Engine& engine, const Bytes& song) {
  return LoadFromMemory(*engine.Module, song.data(), static_cast<int32_t>(song.size()));
}

TEST(Replay, PlayAgainGivesTheFirstPlayBitForBit) {
  for (const ReplayCase& c : ReplayCases()) {
    SCOPED_TRACE(c.name);
    EnginePtr engine = NewEngine();
    ASSERT_TRUE(Load(*engine, c.song));
    ASSERT_TRUE(engine->Play());
    const Bytes first = Render(*engine, c.buffers);
    ASSERT_GT(Peak(first), 1000) << "the song should be heard";
    ASSERT_TRUE(engine->Module->TrackEnded) << "the first play should reach the song's end";

    Render(*engine, 3);  // after the end
    ASSERT_TRUE(engine->Play());
    EXPECT_EQ(FirstDifference(Render(*engine, c.buffers), first), -1) << "after the song's end";

    ASSERT_TRUE(engine->Play());
    Render(*engine, c.stopAfter);
    engine->Stop();
    ASSERT_TRUE(engine->Play());
    EXPECT_EQ(FirstDifference(Render(*engine, c.buffers), first), -1) << "after a stop mid-song";

    Render(*engine, c.stopAfter);
    ASSERT_TRUE(engine->Play());  // while playing
    EXPECT_EQ(FirstDifference(Render(*engine, c.buffers), first), -1) << "again while playing";
  }
}

// One engine, song after song, each loaded while the one before plays (in
// mid-song, where it leaves notes, slides and a global volume behind): the
// load starts the engine over, so the first buffer after it is the new
// song's first buffer, and the position reads 0.
TEST(Replay, ALoadWhilePlayingStartsTheNewSongAtOnce) {
  const std::vector<ReplayCase> cases = ReplayCases();
  test::TempDir dir;
  EnginePtr engine = NewEngine();
  engine->Play();  // nothing loaded yet
  for (std::size_t round = 0; round < 2; ++round) {
    for (std::size_t i = 0; i < cases.size(); ++i) {
      const ReplayCase& c = cases[i];
      SCOPED_TRACE(c.name);
      EnginePtr fresh = NewEngine();
      ASSERT_TRUE(Load(*fresh, c.song));
      ASSERT_TRUE(fresh->Play());
      const Bytes first = Render(*fresh, c.buffers);

      const std::string path = dir / ("song" + std::to_string(i));
      ASSERT_TRUE(xmbuild::WriteFile(path, c.song));
      // Half a buffer of the song before is still to be delivered.
      Bytes half(kBufferFrames * 2);
      engine->FillBuffer(half.data(), static_cast<uint32_t>(half.size()));
      ASSERT_TRUE(engine->Load(path));
      EXPECT_EQ(engine->PlayPosition, 0);
      EXPECT_EQ(FirstDifference(Render(*engine, c.stopAfter),
                                Bytes(first.begin(), first.begin() + c.stopAfter * kBufferFrames * 4)),
                -1);
      EXPECT_EQ(engine->PlayPosition, int64_t{c.stopAfter} * kBufferFrames);
    }
  }
}

// A load the module refuses empties it: what follows is silence, from the
// start of the next buffer on. A file that cannot be opened leaves the song
// and the engine as they were: it plays on as if nothing had happened.
TEST(Replay, AFailedLoadEitherSilencesTheSongOrLeavesItPlaying) {
  const ReplayCase c = ReplayCases()[0];
  test::TempDir dir;
  const std::string refused = dir / "refused.xm";
  ASSERT_TRUE(xmbuild::WriteFile(refused, Bytes(2000, 0x55)));

  EnginePtr reference = NewEngine();
  ASSERT_TRUE(Load(*reference, c.song));
  ASSERT_TRUE(reference->Play());
  const Bytes whole = Render(*reference, 4);

  for (const bool opens : {true, false}) {
    SCOPED_TRACE(opens ? "a refused file" : "a file that cannot be opened");
    EnginePtr engine = NewEngine();
    ASSERT_TRUE(Load(*engine, c.song));
    ASSERT_TRUE(engine->Play());
    Bytes start(kBufferFrames * 6);  // one and a half buffers
    engine->FillBuffer(start.data(), static_cast<uint32_t>(start.size()));
    EXPECT_FALSE(engine->Load(opens ? refused : dir / "missing.xm"));
    const Bytes rest = Render(*engine, 2);
    if (opens) {
      EXPECT_FALSE(engine->Module->Loaded);
      EXPECT_EQ(Peak(rest), 0);
      EXPECT_EQ(engine->PlayPosition, 2 * kBufferFrames);
    } else {
      EXPECT_TRUE(engine->Module->Loaded);
      Bytes played = start;
      played.insert(played.end(), rest.begin(), rest.end());
      EXPECT_EQ(FirstDifference(played, Bytes(whole.begin(), whole.begin() + played.size())), -1);
      EXPECT_EQ(engine->PlayPosition, 4 * kBufferFrames);
    }
    EXPECT_TRUE(engine->Playing);
  }
}

}  // namespace
}  // namespace nuvrel
