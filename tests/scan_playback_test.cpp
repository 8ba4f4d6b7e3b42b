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
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "engine/engine.h"
#include "formats/module_io.h"
#include "song/effect_codes.h"
#include "song/module.h"
#include "support/engine_fixtures.h"
#include "support/reference_scanner.h"
#include "support/small_songs.h"

namespace nuvrel {
namespace {

constexpr uint8_t kB = fx::PositionJump, kD = fx::PatternBreak, kE = fx::Extended, kF = fx::SetSpeedTempo,
                  kG = fx::SetGlobalVolume, kH = fx::GlobalVolumeSlide;

enum class Format { XM, MOD };

void PrintTo(Format f, std::ostream* os) { *os << (f == Format::XM ? "XM" : "MOD"); }

std::vector<uint8_t> Build(const SongSpec& song, Format format) {
  return format == Format::XM ? BuildXMSong(song) : BuildMODSong(song);
}

EnginePtr LoadedEngine(const SongSpec& song, Format format, bool looping) {
  EnginePtr engine = HostEngine();
  if (!engine) return engine;
  const std::vector<uint8_t> bytes = Build(song, format);
  if (!LoadFromMemory(*engine->Module, bytes.data(), static_cast<int32_t>(bytes.size()))) return nullptr;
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

void PrintTo(const DurationCase& c, std::ostream* os) { *os << c.Name; }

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

// --- the state a seek hands over --------------------------------------------

struct SeekTarget {
  int32_t Order, Row, Tick;  // the target frame lies in this tick, the first time it plays
};

struct SeekStateCase {
  const char* Name;
  SongSpec Song;
  // None inside a running pattern loop: the channels keep their own loop
  // state across a seek.
  std::vector<SeekTarget> Targets;
  bool ExtendedModuleOnly = false;  // global-volume effects
};

void PrintTo(const SeekStateCase& c, std::ostream* os) { *os << c.Name; }

// Every tempo here gives ticks of whole frames (110250 / tempo at 44100 Hz),
// so that the scan's clock and the render loop's agree frame for frame.
std::vector<SeekStateCase> SeekStateCases() {
  auto sounding = [](SongSpec song) {
    song.Notes = true;
    song.Sustained = true;
    return song;
  };
  SongSpec mixed = Song({0, 1}, {{0, 6, 1, kF, 0x02},
                                 {0, 6, 2, kG, 0x10},
                                 {0, 7, 2, kH, 0x10},
                                 {0, 8, 3, kE, 0xE1},
                                 {0, 8, 2, kH, 0x00},
                                 {0, 20, 1, kF, 0xAF},
                                 {1, 0, 1, kF, 0x05},
                                 {1, 0, 3, kH, 0x01}});
  mixed.Speed = 3;
  mixed.Tempo = 98;
  return {
      {"SpeedAndTempoChanges",
       sounding(Song({0, 1}, {{0, 0, 1, kF, 0x04},
                              {0, 8, 2, kF, 0x96},
                              {0, 30, 1, kF, 0x08},
                              {1, 0, 3, kF, 0x93},
                              {1, 20, 2, kF, 0x03}})),
       {{0, 4, 1}, {0, 10, 2}, {0, 31, 0}, {1, 5, 2}, {1, 25, 0}}},
      // Rows of speed 0 last one tick; play keeps the speed 0.
      {"SpeedZero", sounding(Song({0, 1}, {{0, 3, 1, kF, 0x00}, {0, 10, 2, kF, 0x05}})), {{0, 6, 0}, {0, 12, 3}}},
      {"PatternDelay",
       sounding(Song({0, 1}, {{0, 5, 2, kE, 0xE2}, {1, 10, 3, kE, 0xE1}, {1, 10, 1, kF, 0x03}})),
       {{0, 5, 3}, {0, 6, 0}, {1, 10, 1}, {1, 11, 0}}},
      // Rows 8 to 12 three times, the speed set inside the loop.
      {"PatternLoop",
       sounding(Song({0, 1}, {{0, 8, 2, kE, 0x60}, {0, 12, 2, kE, 0x62}, {0, 10, 1, kF, 0x03}, {0, 20, 1, kF, 0x96}})),
       {{0, 14, 1}, {0, 25, 0}, {1, 3, 2}}},
      // Channel 2 slides with its memory, channel 3 has none; G80 is 64; two
      // channels slide together; order 1 goes on from where order 0 left it.
      {"GlobalVolume",
       sounding(Song({0, 1}, {{0, 0, 1, kG, 0x20},
                              {0, 4, 2, kH, 0x40},
                              {0, 5, 2, kH, 0x00},
                              {0, 8, 2, kH, 0x08},
                              {0, 9, 3, kH, 0x00},
                              {0, 10, 2, kH, 0x00},
                              {0, 12, 1, kG, 0x80},
                              {0, 16, 1, kH, 0x0F},
                              {0, 16, 2, kH, 0x01},
                              {1, 2, 3, kH, 0x30}})),
       {{0, 4, 3},
        {0, 5, 2},
        {0, 5, 5},
        {0, 9, 2},
        {0, 10, 4},
        {0, 12, 0},
        {0, 16, 2},
        {0, 17, 0},
        {1, 2, 4},
        {1, 3, 0}},
       true},
      {"Mixed", sounding(mixed), {{0, 3, 1}, {0, 7, 1}, {0, 8, 3}, {0, 21, 0}, {1, 1, 2}}, true},
  };
}

struct RowStart {
  int64_t Frame;
  int32_t Order, Row;
  bool operator==(const RowStart&) const = default;
};

void PrintTo(const RowStart& r, std::ostream* os) { *os << r.Order << "/" << r.Row << " at " << r.Frame; }

// The order position and row of the last row start.
RowStart PlayedRow(const Module& m, int64_t frame) { return {frame, m.Pass.Order, m.Pass.Row}; }

// Ticks on from `frame` to `until`; the row starts on the way.
std::vector<RowStart> PlayOn(Engine& engine, int64_t frame, int64_t until) {
  const Module& m = *engine.Module;
  std::vector<RowStart> starts;
  while (frame < until) {
    engine.NextTick();
    if (m.CurrentTick == 0) starts.push_back(PlayedRow(m, frame));
    frame += engine.SamplesPerTick;
  }
  return starts;
}

class SeekState : public ::testing::TestWithParam<std::tuple<SeekStateCase, Format>> {};

// After a seek the song plays at the speed, tempo and global volume that
// continuous play from the start has after the tick holding the target
// frame, and with that row's pattern delay. The seeked engine then plays
// the rest of the target row and that row again from its start: for the
// ten seconds after it, every row starts one target row later than in
// continuous play, never more.
TEST_P(SeekState, IsWhatContinuousPlayHas) {
  const auto& [c, format] = GetParam();
  constexpr int64_t kTenSeconds = 10 * 44100;
  for (const SeekTarget& t : c.Targets) {
    SCOPED_TRACE("order " + std::to_string(t.Order) + " row " + std::to_string(t.Row) + " tick " +
                 std::to_string(t.Tick));
    const EnginePtr fromStart = LoadedEngine(c.Song, format, true);
    const EnginePtr seeked = LoadedEngine(c.Song, format, true);
    ASSERT_TRUE(fromStart && seeked);

    // From the start through the tick that holds the target frame.
    fromStart->Play();
    const Module& a = *fromStart->Module;
    int64_t frame = 0;  // frames before the tick being played
    int64_t rowStart = -1;
    int64_t target = -1;
    for (int tick = 0; tick < 100000 && target < 0; ++tick) {
      fromStart->NextTick();
      if (rowStart < 0 && a.CurrentTick == 0 && a.Pass.Order == t.Order && a.Pass.Row == t.Row) rowStart = frame;
      if (rowStart >= 0 && a.CurrentTick == t.Tick) target = frame + 1;
      frame += fromStart->SamplesPerTick;
    }
    ASSERT_GT(target, 0);
    ASSERT_LT(a.CurrentTick, (a.PatternDelay + 1) * std::max<int32_t>(1, a.Speed)) << "no such tick in the row";

    seeked->Play();
    EXPECT_EQ(seeked->Seek(44100, target), frame);
    const Module& b = *seeked->Module;
    EXPECT_EQ(b.OrderIndex, t.Order);
    EXPECT_EQ(b.Row, t.Row);
    EXPECT_EQ(b.CurrentTick, t.Tick);
    EXPECT_EQ(b.Speed, a.Speed);
    EXPECT_EQ(b.Tempo, a.Tempo);
    EXPECT_EQ(b.GlobalVolume, a.GlobalVolume);
    EXPECT_EQ(b.PatternDelay, a.PatternDelay);

    const std::vector<RowStart> continuous = PlayOn(*fromStart, frame, frame + kTenSeconds);
    ASSERT_FALSE(continuous.empty());
    const int64_t targetRowLength = continuous.front().Frame - rowStart;
    std::vector<RowStart> later = PlayOn(*seeked, frame, frame + kTenSeconds);
    ASSERT_FALSE(later.empty());
    EXPECT_EQ(later.front(), (RowStart{rowStart + targetRowLength, t.Order, t.Row}));
    later.erase(later.begin());
    for (RowStart& start : later) start.Frame -= targetRowLength;
    const std::vector<RowStart> expected(continuous.begin(),
                                         continuous.begin() + static_cast<std::ptrdiff_t>(later.size()));
    EXPECT_EQ(later, expected);
  }
}

// Both formats, but a MOD has no global-volume effects.
std::vector<std::tuple<SeekStateCase, Format>> SeekStateParams() {
  std::vector<std::tuple<SeekStateCase, Format>> params;
  for (const SeekStateCase& c : SeekStateCases()) {
    params.emplace_back(c, Format::XM);
    if (!c.ExtendedModuleOnly) params.emplace_back(c, Format::MOD);
  }
  return params;
}

INSTANTIATE_TEST_SUITE_P(Songs, SeekState, ::testing::ValuesIn(SeekStateParams()), [](const auto& param) {
  return std::string(std::get<0>(param.param).Name) + (std::get<1>(param.param) == Format::XM ? "XM" : "MOD");
});

}  // namespace
}  // namespace nuvrel
