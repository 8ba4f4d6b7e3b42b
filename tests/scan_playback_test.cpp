// The scanner against what the sequencer plays: durations against the frames
// the render loop plays with looping off (to the track end) and on (until
// the pass comes round), seeks against playing from the start, and the
// state a seek hands over against continuous play, on small songs written
// both as Extended Module and as MOD files.
//
// Songs where the scanner and the sequencer are allowed to disagree are left
// out of these tables:
// - a pattern break to a row past the target pattern's end (the scanner goes
//   to row 0 of the target order position, the sequencer on to the next one);
// - a pattern delay on a pattern-loop row (the scanner adds 1 to the loop's
//   target row, the sequencer does not);
// - an E60 inside a running loop (the sequencer keeps the loop start, the
//   scanner moves it), and a loop and a break or jump on the same row (the
//   scanner lets the loop win, the sequencer lets the later channel win);
// - speed 0 with a pattern delay (the sequencer starts a row on every tick,
//   the scanner counts the delay at speed 1), and an initial tempo of 0 (the
//   scanner counts tempo 1, the render loop 125);
// - a jump or break to the very row that holds it (the scanner plays on, the
//   sequencer plays the row again until it has been passed more often than
//   its pattern has rows).
// Tempos whose ticks are not whole frames make the scanned duration longer
// than the rendered one by the fractions: the tables allow one tick.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <tuple>
#include <vector>

#include "engine/engine.h"
#include "song/effect_codes.h"
#include "song/module.h"
#include "support/engine_fixtures.h"
#include "support/reference_scanner.h"
#include "support/small_songs.h"

namespace nuvrel {
namespace {

constexpr uint8_t kB = fx::PositionJump, kD = fx::PatternBreak, kE = fx::Extended, kF = fx::SetSpeedTempo;

enum class Format { XM, MOD };

std::vector<uint8_t> Build(const SongSpec& song, Format format) {
  return format == Format::XM ? BuildXMSong(song) : BuildMODSong(song);
}

EnginePtr LoadedEngine(const SongSpec& song, Format format, bool looping) {
  EnginePtr engine = HostEngine();
  if (!engine) return engine;
  const std::vector<uint8_t> bytes = Build(song, format);
  if (!engine->Module->LoadFromMemory(bytes.data(), static_cast<int32_t>(bytes.size()))) return nullptr;
  engine->ResamplingMethod = ResamplingMethod::CubicSpline;
  engine->Looping = looping;
  return engine;
}

// The order position the sequencer's next row start plays, found as its
// order search finds it; -1 at the song end with looping off. wrapped tells
// whether the search passed the song end.
int32_t NextPlayedOrder(const Module& m, bool looping, bool* wrapped = nullptr) {
  int32_t order = m.OrderIndex;
  int32_t row = m.Row;
  if (wrapped != nullptr) *wrapped = false;
  for (int wraps = 0; wraps < 2;) {
    if (order >= m.SongLength) {
      if (!looping) return -1;
      order = m.RestartOrder();
      row = 0;
      ++wraps;
      if (wrapped != nullptr) *wrapped = true;
    }
    if (order > 255) return -1;
    if (row < m.Patterns[m.Orders[static_cast<std::size_t>(order)]]->Rows) return order;
    ++order;
    row = 0;
  }
  return -1;
}

bool NextTickStartsRow(const Module& m) { return m.CurrentTick + 1 >= (m.PatternDelay + 1) * int32_t{m.Speed}; }

// --- duration against playback ----------------------------------------------

struct DurationCase {
  const char* Name;
  SongSpec Song;
};

SongSpec Song(std::vector<uint8_t> orders, std::vector<SongCell> cells, uint8_t restart = 0) {
  SongSpec s;
  s.Orders = std::move(orders);
  uint8_t highest = 0;
  for (uint8_t o : s.Orders) highest = std::max(highest, o);
  s.Rows.assign(std::size_t{highest} + 1, 64);
  s.Cells = std::move(cells);
  s.Restart = restart;
  return s;
}

std::vector<DurationCase> DurationCases() {
  const SongSpec speeds = Song({0, 1}, {{0, 10, 1, kF, 0x03}, {0, 40, 2, kF, 0x1F}, {1, 0, 3, kF, 0x08}});
  const SongSpec tempos = Song({0, 1}, {{0, 0, 1, kF, 0x7F}, {0, 30, 1, kF, 0x20}, {1, 5, 2, kF, 0xFF}});
  const SongSpec speed0 = Song({0}, {{0, 3, 1, kF, 0x00}, {0, 20, 2, kF, 0x05}});
  const SongSpec loop =
      Song({0, 1}, {{0, 8, 0, kE, 0x60}, {0, 12, 0, kE, 0x63}, {1, 2, 3, kE, 0x60}, {1, 3, 3, kE, 0x61}});
  const SongSpec delay = Song({0, 1}, {{0, 5, 2, kE, 0xE2}, {1, 63, 1, kE, 0xEF}});
  const SongSpec mixed = Song({0, 1, 0}, {{0, 1, 1, kF, 0x04},
                                          {0, 4, 0, kE, 0x60},
                                          {0, 6, 0, kE, 0x62},
                                          {0, 9, 3, kE, 0xE3},
                                          {1, 0, 2, kF, 0x50},
                                          {1, 33, 2, kF, 0x09}});
  return {
      {"Plain", Song({0, 1}, {})},
      {"SpeedChanges", speeds},
      {"TempoChanges", tempos},
      {"SpeedZero", speed0},
      {"PatternLoops", loop},
      {"PatternDelays", delay},
      {"Mixed", mixed},
      {"JumpBackOnTheLastRow", Song({0, 1}, {{1, 63, 1, kB, 0x00}})},
      {"JumpBack", Song({0, 1}, {{1, 40, 2, kB, 0x00}})},
      {"BackwardJumpMidSong", Song({0, 1, 2, 3}, {{3, 20, 1, kB, 0x01}, {1, 7, 2, kF, 0x04}})},
      {"Breaks", Song({0, 1, 2}, {{0, 10, 1, kD, 0x05}, {1, 40, 2, kD, 0x20}})},
      {"Break", Song({0, 1}, {{0, 5, 1, kD, 0x10}})},
      {"JumpForward", Song({0, 1, 2}, {{0, 3, 3, kB, 0x02}})},
      // Jumped into 64 times, then the song ends.
      {"JumpIntoItsOwnOrder", Song({0, 1}, {{0, 30, 1, kB, 0x00}})},
      {"JumpAndBreakIntoItsOwnOrder", Song({0, 1}, {{0, 40, 1, kB, 0x00}, {0, 40, 2, kD, 0x20}})},
      {"JumpPastTheList", Song({0, 1}, {{1, 20, 1, kB, 0x07}})},
      {"BreakOffTheLastOrder", Song({0, 1}, {{1, 20, 1, kD, 0x00}})},
      {"JumpToRestart", Song({0, 1, 2}, {{2, 10, 1, kB, 0x01}}, 1)},
      {"RestartPositionOne", Song({0, 1, 2}, {}, 1)},
      // A restart position at the song length restarts at
      // order 0 in the sequencer as in the scanner.
      {"RestartPositionAtTheSongLength", Song({0, 1}, {}, 2)},
  };
}

struct PlayedPass {
  int64_t Frames = -1;  // -1: it did not end
  int32_t LongestTick = 0;
};

// Frames the render loop plays from the start: with looping off until the
// track ends, with looping on until the song comes round (the song end
// wraps, or the sequencer's pass ends).
PlayedPass PlayOnePass(Engine& engine, bool looping) {
  engine.Looping = looping;
  engine.Play();
  Module& m = *engine.Module;
  PlayedPass played;
  int64_t frames = 0;
  for (int tick = 0; tick < 2000000; ++tick) {
    if (looping && NextTickStartsRow(m)) {
      bool wrapped = false;
      NextPlayedOrder(m, true, &wrapped);
      if (wrapped) break;
    }
    m.Tick();
    if (looping ? m.Pass.ReseatRequested : m.TrackEnded.load()) break;
    engine.UpdateTickLength();
    frames += engine.SamplesPerTick;
    played.LongestTick = std::max(played.LongestTick, engine.SamplesPerTick);
    if (tick + 1 == 2000000) return played;
  }
  played.Frames = frames;
  return played;
}

class DurationAgainstPlayback : public ::testing::TestWithParam<std::tuple<DurationCase, Format>> {};

// One pass, whatever the looping flag: the scanned length is what plays to
// the track end with looping off, and until the song comes round with
// looping on; a seek lands in the same place either way.
TEST_P(DurationAgainstPlayback, ScannedLengthIsWhatPlays) {
  const auto& [c, format] = GetParam();
  const EnginePtr engine = LoadedEngine(c.Song, format, true);
  ASSERT_TRUE(engine);
  const int64_t duration = engine->ScanSong(44100, -1);
  engine->Looping = false;
  EXPECT_EQ(engine->ScanSong(44100, -1), duration);

  for (const bool looping : {false, true}) {
    SCOPED_TRACE(looping ? "looping" : "not looping");
    const PlayedPass played = PlayOnePass(*engine, looping);
    ASSERT_GT(played.Frames, 0);
    EXPECT_GE(duration, played.Frames);
    EXPECT_LE(duration - played.Frames, played.LongestTick) << "scanned " << duration << ", played " << played.Frames;
  }

  for (const int64_t target : {duration / 3, duration / 2, duration - 1}) {
    SCOPED_TRACE(target);
    const Module& m = *engine->Module;
    engine->Looping = true;
    engine->Play();
    const int64_t on = engine->Seek(44100, target);
    const auto state = [&m] {
      return std::make_tuple(m.CurrentTick, m.CurrentPattern, m.Row, m.JumpRow, m.OrderIndex, m.JumpOrder, m.Speed,
                             m.Tempo, m.PatternDelay, m.GlobalVolume, m.TrackEnded.load());
    };
    const auto stateOn = state();
    const SongPass passOn = m.Pass;
    engine->Looping = false;
    engine->Play();
    EXPECT_EQ(engine->Seek(44100, target), on);
    EXPECT_EQ(state(), stateOn);
    EXPECT_TRUE(SamePass(m.Pass, passOn)) << DescribePass(m.Pass) << "\n" << DescribePass(passOn);
  }
}

INSTANTIATE_TEST_SUITE_P(Songs, DurationAgainstPlayback,
                         ::testing::Combine(::testing::ValuesIn(DurationCases()),
                                            ::testing::Values(Format::XM, Format::MOD)),
                         [](const auto& param) {
                           return std::string(std::get<0>(param.param).Name) +
                                  (std::get<1>(param.param) == Format::XM ? "XM" : "MOD");
                         });

// --- seek against playback --------------------------------------------------

struct TickAudio {
  int32_t OrderIndex, Row, CurrentTick;
  // What the sounding channel holds after the tick.
  bool Active;
  int32_t Period, Frequency, Volume, FinalVolume, FinalPanning;
  int64_t Step, Position;
  std::vector<int32_t> Mix;
  bool operator==(const TickAudio&) const = default;
};

// One sequencer tick and its frames, mixed on their own.
TickAudio PlayTick(Engine& engine) {
  engine.NextTick();
  const int32_t frames = engine.SamplesLeftInTick;
  engine.MixPointer = engine.MixBuffer.get();  // as a rendered buffer starts
  std::memset(engine.MixBuffer.get(), 0, sizeof(int32_t) * 2 * static_cast<std::size_t>(frames));
  engine.MixBlock(0, frames);
  const Module& m = *engine.Module;
  const Channel& c = *m.Channels[0];
  return {m.OrderIndex,
          m.Row,
          m.CurrentTick,
          c.Active,
          c.Period,
          c.Frequency,
          c.Volume,
          c.FinalVolume,
          c.FinalPanning,
          static_cast<int64_t>(c.Step),
          static_cast<int64_t>(c.Position),
          std::vector<int32_t>(engine.MixBuffer.get(), engine.MixBuffer.get() + 2 * frames)};
}

struct SeekCase {
  const char* Name;
  SongSpec Song;
  int32_t Order;  // the order position and row to seek into
  int32_t Row;
};

// Songs whose speed, tempo and channels at the target row are what a fresh
// start has: every row starts its note again, and loops are over by then.
std::vector<SeekCase> SeekCases() {
  SongSpec plain = Song({0, 1}, {});
  SongSpec steered = Song({0, 1, 2, 3}, {{0, 20, 1, kD, 0x08},
                                         {1, 10, 2, kE, 0x60},
                                         {1, 12, 2, kE, 0x62},
                                         {1, 15, 3, kE, 0xE1},
                                         {1, 40, 1, kB, 0x03},
                                         {3, 50, 1, kB, 0x02}});
  plain.Notes = steered.Notes = true;
  return {
      {"Plain", plain, 1, 30},
      {"AfterBreakLoopDelayAndJump", steered, 3, 20},
      {"BackwardJumpTarget", steered, 2, 0},
  };
}

class SeekAgainstPlayback : public ::testing::TestWithParam<std::tuple<SeekCase, Format>> {};

TEST_P(SeekAgainstPlayback, PlaysOnAsFromTheStart) {
  const auto& [c, format] = GetParam();
  const EnginePtr fromStart = LoadedEngine(c.Song, format, true);
  const EnginePtr seeked = LoadedEngine(c.Song, format, true);
  ASSERT_TRUE(fromStart && seeked);
  constexpr int32_t kTicks = 40;

  // From the start up to the row start of the target row; its first frame.
  fromStart->Play();
  Module& a = *fromStart->Module;
  int64_t rowFrame = 0;
  bool reached = false;
  for (int tick = 0; tick < 100000 && !reached; ++tick) {
    if (NextTickStartsRow(a) && NextPlayedOrder(a, true) == c.Order && a.Row == c.Row) {
      reached = true;
      break;
    }
    fromStart->NextTick();
    rowFrame += fromStart->SamplesPerTick;
  }
  ASSERT_TRUE(reached);
  std::vector<TickAudio> expected;
  for (int32_t i = 0; i < kTicks; ++i) expected.push_back(PlayTick(*fromStart));

  // A seek into the row's last tick hands the row over as the next to play:
  // from the next tick on the seeked engine plays the row from its start.
  seeked->Play();
  const int64_t target = rowFrame + 5 * 882 + 1;
  EXPECT_EQ(seeked->Seek(44100, target), rowFrame + 6 * 882);
  const Module& b = *seeked->Module;
  EXPECT_EQ(b.OrderIndex, c.Order);
  EXPECT_EQ(b.Row, c.Row);
  EXPECT_EQ(b.CurrentTick, 5);
  // The comparison means something only if the song sounds.
  bool sounds = false;
  for (const TickAudio& t : expected) {
    for (const int32_t v : t.Mix) sounds = sounds || v != 0;
  }
  EXPECT_TRUE(sounds);
  std::vector<TickAudio> after;
  for (int32_t i = 0; i < kTicks; ++i) after.push_back(PlayTick(*seeked));
  for (int32_t i = 0; i < kTicks; ++i) {
    EXPECT_EQ(after[i].OrderIndex, expected[i].OrderIndex) << "tick " << i;
    EXPECT_EQ(after[i].Row, expected[i].Row) << "tick " << i;
    EXPECT_EQ(after[i].CurrentTick, expected[i].CurrentTick) << "tick " << i;
    EXPECT_EQ(after[i].Active, expected[i].Active) << "tick " << i;
    EXPECT_EQ(after[i].Period, expected[i].Period) << "tick " << i;
    EXPECT_EQ(after[i].Frequency, expected[i].Frequency) << "tick " << i;
    EXPECT_EQ(after[i].Volume, expected[i].Volume) << "tick " << i;
    EXPECT_EQ(after[i].FinalVolume, expected[i].FinalVolume) << "tick " << i;
    EXPECT_EQ(after[i].FinalPanning, expected[i].FinalPanning) << "tick " << i;
    EXPECT_EQ(after[i].Step, expected[i].Step) << "tick " << i;
    EXPECT_EQ(after[i].Position, expected[i].Position) << "tick " << i;
    EXPECT_TRUE(after[i].Mix == expected[i].Mix) << "tick " << i;
  }
}

INSTANTIATE_TEST_SUITE_P(Songs, SeekAgainstPlayback,
                         ::testing::Combine(::testing::ValuesIn(SeekCases()),
                                            ::testing::Values(Format::XM, Format::MOD)),
                         [](const auto& param) {
                           return std::string(std::get<0>(param.param).Name) +
                                  (std::get<1>(param.param) == Format::XM ? "XM" : "MOD");
                         });

}  // namespace
}  // namespace nuvrel
