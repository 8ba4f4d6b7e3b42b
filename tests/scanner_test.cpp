// The song scanner: durations and seeks on small songs, the same results as
// a tick-by-tick walk on many generated songs, and agreement with what the
// sequencer plays.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "base/build_traits.h"
#include "boundary/engine_instance.h"
#include "boundary/jni_entry.h"
#include "engine/engine.h"
#include "formats/module_io.h"
#include "song/effect_codes.h"
#include "song/module.h"
#include "support/engine_fixtures.h"
#include "support/fake_jni.h"
#include "support/reference_scanner.h"
#include "support/small_songs.h"

namespace nuvrel {
namespace {

constexpr int64_t kTick = 882;  // frames of a tick at tempo 125
constexpr int64_t kRow = 6 * kTick;
constexpr uint8_t kB = fx::PositionJump, kD = fx::PatternBreak, kE = fx::Extended, kF = fx::SetSpeedTempo,
                  kG = fx::SetGlobalVolume, kH = fx::GlobalVolumeSlide;

bool LoadInto(Engine& engine, const std::vector<uint8_t>& bytes) {
  return LoadFromMemory(*engine.Module, bytes.data(), static_cast<int32_t>(bytes.size()));
}

// The module's position fields, to see what a scan wrote.
struct Position {
  // The order of these fields matters: PositionOf, Handed and the restart case of ScanTable fill
  // them by position, so a swap of two int32_t fields would still compile.
  int32_t CurrentTick, CurrentPattern, Row, JumpRow, OrderIndex, JumpOrder, Speed, Tempo, PatternDelay, GlobalVolume;
  bool TrackEnded;
  int64_t PlayPosition;
  // Compares every field, PlayPosition included, so a test must first level PlayPosition where the
  // build decides whether a scan writes it.
  bool operator==(const Position&) const = default;
};

Position PositionOf(const Engine& engine) {
  const Module& m = *engine.Module;
  return {m.CurrentTick, m.CurrentPattern, m.Row,          m.JumpRow,      m.OrderIndex, m.JumpOrder,
          m.Speed,       m.Tempo,          m.PatternDelay, m.GlobalVolume, m.TrackEnded, engine.PlayPosition};
}

std::string Describe(const Position& p) {
  return "tick " + std::to_string(p.CurrentTick) + " pattern " + std::to_string(p.CurrentPattern) + " row " +
         std::to_string(p.Row) + " jumpRow " + std::to_string(p.JumpRow) + " order " + std::to_string(p.OrderIndex) +
         " jumpOrder " + std::to_string(p.JumpOrder) + " speed " + std::to_string(p.Speed) + " tempo " +
         std::to_string(p.Tempo) + " ended " + std::to_string(p.TrackEnded) + " play " + std::to_string(p.PlayPosition);
}

// --- small songs ------------------------------------------------------------

struct ScanCase {
  // Also becomes the name of the generated test, so it must be unique and hold only letters,
  // digits and underscores.
  const char* Name;
  SongSpec Song;
  bool Looping = true;
  int64_t Target = -1;  // -1: the duration
  int64_t Result = 0;
  // Seeks: what is handed over (nothing when the target is not found).
  std::optional<Position> HandOver = std::nullopt;
  // The seek ran past the end and the module went back to its start; the expected position then
  // comes from the module's initial speed and tempo, and HandOver is overridden.
  bool Restarted = false;
  // Counts only for seeks without HandOver or Restarted, since both of those replace the whole
  // expected position.
  bool TrackEnded = false;
};

// rows[i] is the row count of pattern i, while orders lists the patterns in playing order. A cell
// reads pattern, row, channel, effect, parameter: {1, 3, 2, kB, 0x00} is B00 in pattern 1, row 3,
// channel 2.
SongSpec Song(std::vector<uint8_t> orders, std::vector<int32_t> rows, std::vector<SongCell> cells = {}) {
  SongSpec s;
  s.Orders = std::move(orders);
  s.Rows = std::move(rows);
  s.Cells = std::move(cells);
  return s;
}

// Works on a copy, so one base song can serve several cases with different restart positions.
SongSpec WithRestart(SongSpec s, uint8_t restart) {
  s.Restart = restart;
  return s;
}

// What a seek hands over; the track end and the play position are checked
// on their own.
Position Handed(int32_t tick, int32_t pattern, int32_t row, int32_t jumpRow, int32_t order, int32_t jumpOrder,
                int32_t speed = 6, int32_t tempo = 125, int32_t delay = 0, int32_t volume = 64) {
  return {tick, pattern, row, jumpRow, order, jumpOrder, speed, tempo, delay, volume, false, 0};
}

std::vector<ScanCase> ScanCases() {
  const SongSpec plain = Song({0, 1}, {64, 64});
  const SongSpec jumpBack = Song({0, 1}, {8, 8}, {{1, 3, 2, kB, 0x00}});
  const SongSpec breakTo16 = Song({0, 1}, {32, 32}, {{0, 2, 1, kD, 0x10}});
  const SongSpec loop = Song({0}, {8}, {{0, 2, 0, kE, 0x60}, {0, 4, 0, kE, 0x62}});
  const SongSpec loopDelay = Song({0}, {8}, {{0, 2, 0, kE, 0x60}, {0, 4, 0, kE, 0x61}, {0, 4, 1, kE, 0xE1}});
  const SongSpec speed0 = Song({0}, {4}, {{0, 1, 3, kF, 0x00}});
  const SongSpec tempo127 = Song({0}, {4}, {{0, 0, 2, kF, 0x7F}});
  const SongSpec third = Song({2, 0}, {16, 16, 16});
  const SongSpec endless = Song({0}, {2}, {{0, 0, 0, kE, 0x60}, {0, 1, 0, kE, 0x6F}});
  const SongSpec jumpPastTheList = Song({0, 1}, {8, 8}, {{1, 3, 2, kB, 0x05}});
  const SongSpec ownOrder = Song({0}, {8}, {{0, 5, 1, kB, 0x00}});
  const SongSpec volume = Song({0}, {16}, {{0, 0, 1, kF, 0x03}, {0, 0, 2, kG, 0x30}, {0, 1, 2, kH, 0x03}});
  return {
      {.Name = "TwoOrdersWithoutEffects", .Song = plain, .Result = 2 * 64 * kRow},
      {.Name = "TwoOrdersWithoutEffectsLoopingOff", .Song = plain, .Looping = false, .Result = 2 * 64 * kRow},
      // B00 back to order 0 is the song's end: one pass, whatever the
      // looping flag.
      {.Name = "JumpBackLoopingOn", .Song = jumpBack, .Result = 12 * kRow},
      {.Name = "JumpBackLoopingOff", .Song = jumpBack, .Looping = false, .Result = 12 * kRow},
      {.Name = "BreakLoopingOn", .Song = breakTo16, .Result = (3 + 16) * kRow},
      {.Name = "BreakLoopingOff", .Song = breakTo16, .Looping = false, .Result = (3 + 16) * kRow},
      // Rows 2..4 three times.
      {.Name = "PatternLoop", .Song = loop, .Result = 14 * kRow},
      {.Name = "PatternLoopLoopingOff", .Song = loop, .Looping = false, .Result = 14 * kRow},
      // Row 4 lasts 12 ticks; the loop goes back to row 3 (+1 for the delay).
      {.Name = "PatternDelayOnLoopRow", .Song = loopDelay, .Result = 72 * kTick},
      // F00: one tick, then speed 1.
      {.Name = "SpeedZero", .Song = speed0, .Result = (6 + 1 + 1 + 1) * kTick},
      // 24 ticks of 868.11 frames.
      {.Name = "Tempo127", .Song = tempo127, .Result = 20834},
      // A loop that repeats its row more often than the pattern has rows
      // ends the song.
      {.Name = "EndlessLoopEnds", .Song = endless, .Result = 4 * kRow},
      // The row holding a jump off the order list plays whole, then the
      // song ends.
      {.Name = "JumpPastTheList", .Song = jumpPastTheList, .Result = 12 * kRow},
      {.Name = "JumpPastTheListLoopingOff", .Song = jumpPastTheList, .Looping = false, .Result = 12 * kRow},
      {.Name = "BreakOffTheLastOrder", .Song = Song({0}, {16}, {{0, 7, 1, kD, 0x00}}), .Result = 8 * kRow},
      // Rows 0..5 eight times: the eighth jump into its own order position
      // ends the song once its row has played.
      {.Name = "JumpIntoItsOwnOrder", .Song = ownOrder, .Result = 48 * kRow},
      {.Name = "JumpIntoItsOwnOrderLoopingOff", .Song = ownOrder, .Looping = false, .Result = 48 * kRow},

      // Seeks.
      {.Name = "SeekToZero", .Song = third, .Target = 0, .Result = kTick, .HandOver = Handed(0, 2, 0, 1, 0, 0)},
      {.Name = "SeekIntoARow",
       .Song = third,
       .Target = 10 * kRow + 3 * kTick + 5,
       .Result = 10 * kRow + 4 * kTick,
       .HandOver = Handed(3, 2, 10, 11, 0, 0)},
      {.Name = "SeekToLastRowOfOrder",
       .Song = third,
       .Target = 15 * kRow + 5 * kTick + 1,
       .Result = 16 * kRow,
       .HandOver = Handed(5, 2, 15, 0, 0, 1)},
      {.Name = "SeekIntoSecondOrder",
       .Song = third,
       .Target = 16 * kRow + 1,
       .Result = 16 * kRow + kTick,
       .HandOver = Handed(0, 0, 0, 1, 1, 1)},
      {.Name = "SeekAfterBreak",
       .Song = breakTo16,
       .Target = 3 * kRow + 2 * kTick + 1,
       .Result = 3 * kRow + 3 * kTick,
       .HandOver = Handed(2, 1, 16, 17, 1, 1)},
      // Speed 3 and G30 on row 0; H03 takes 3 off on each later tick of row 1.
      {.Name = "SeekHandsOverSpeedTempoAndGlobalVolume",
       .Song = volume,
       .Target = 5 * kTick + 1,
       .Result = 6 * kTick,
       .HandOver = Handed(2, 0, 1, 2, 0, 0, 3, 125, 0, 42)},
      {.Name = "SeekIntoADelayedRow",
       .Song = Song({0}, {16}, {{0, 2, 1, kE, 0xE1}}),
       .Target = 2 * kRow + 8 * kTick + 1,
       .Result = 2 * kRow + 9 * kTick,
       .HandOver = Handed(8, 0, 2, 3, 0, 0, 6, 125, 1)},
      // Play holds speed 0 (each row one tick), the scan counts it as 1.
      {.Name = "SeekAfterSpeedZero",
       .Song = speed0,
       .Target = 6 * kTick + 1 + kTick,
       .Result = 6 * kTick + 2 * kTick,
       .HandOver = Handed(0, 0, 2, 3, 0, 0, 0)},
      {.Name = "SeekIntoTheRowOfAJumpPastTheList",
       .Song = jumpPastTheList,
       .Target = 11 * kRow + 2 * kTick + 1,
       .Result = 11 * kRow + 3 * kTick,
       .HandOver = Handed(2, 1, 3, 0, 1, 5)},
      {.Name = "SeekPastEndLoopingOnRestartZero", .Song = third, .Target = 1000000, .Result = 0, .Restarted = true},
      {.Name = "SeekPastEndOfJumpBackLoopingOn", .Song = jumpBack, .Target = 1000000, .Result = 0, .Restarted = true},
      {.Name = "SeekPastEndLoopingOnRestartOne", .Song = WithRestart(third, 1), .Target = 1000000, .Result = 32 * kRow},
      // A restart position outside the order list is order 0.
      {.Name = "SeekPastEndLoopingOnRestartAtTheSongLength",
       .Song = WithRestart(third, 2),
       .Target = 1000000,
       .Result = 0,
       .Restarted = true},
      {.Name = "SeekPastEndLoopingOff", .Song = third, .Looping = false, .Target = 1000000, .Result = 32 * kRow},
      {.Name = "SeekPastEndLoopingOffRestartOne",
       .Song = WithRestart(third, 1),
       .Looping = false,
       .Target = 1000000,
       .Result = 32 * kRow},
      // With looping off a detected end marks the track as ended.
      {.Name = "SeekPastEndlessLoopLoopingOff",
       .Song = endless,
       .Looping = false,
       .Target = 1000000,
       .Result = 4 * kRow,
       .TrackEnded = true},
  };
}

class ScanTable : public ::testing::TestWithParam<ScanCase> {};

TEST_P(ScanTable, DurationAndSeek) {
  const ScanCase& c = GetParam();
  const EnginePtr engine = HostEngine();
  ASSERT_TRUE(engine);
  ASSERT_TRUE(LoadInto(*engine, BuildXMSong(c.Song)));
  engine->Looping = c.Looping;
  PrimeForScan(*engine);
  const Position before = PositionOf(*engine);
  const int64_t result = engine->ScanSong(44100, c.Target);
  EXPECT_EQ(result, c.Result);
  Position after = PositionOf(*engine);
  if constexpr (build::kSongPositionSetsPlayPosition) {
    EXPECT_EQ(after.PlayPosition, result);
  } else {
    EXPECT_EQ(after.PlayPosition, before.PlayPosition);
  }
  after.PlayPosition = before.PlayPosition;

  Position expected = before;
  if (c.Target >= 0) {
    expected.TrackEnded = c.TrackEnded;
    if (c.HandOver) {
      expected = *c.HandOver;
      expected.PlayPosition = before.PlayPosition;
    }
    if (c.Restarted) {
      const Module& m = *engine->Module;
      // The song starts over: the tick at the speed, global volume 64.
      expected = {m.InitialSpeed, 0, 0, 1, 0, 0, m.InitialSpeed, m.InitialTempo, 0, 64, false, before.PlayPosition};
    }
  }
  EXPECT_EQ(after, expected) << Describe(after) << "\nexpected " << Describe(expected);

  // The tick-by-tick walk agrees, on a module primed alike.
  PrimeForScan(*engine);
  const int64_t reference = ReferenceScanSong(*engine, 44100, c.Target);
  Position referenceAfter = PositionOf(*engine);
  EXPECT_EQ(reference, result);
  referenceAfter.PlayPosition = before.PlayPosition;
  EXPECT_EQ(referenceAfter, expected) << Describe(referenceAfter);
}

INSTANTIATE_TEST_SUITE_P(Songs, ScanTable, ::testing::ValuesIn(ScanCases()),
                         [](const auto& param) { return std::string(param.param.Name); });

// No song is loaded here, so there is no row to count: the duration is 0, and a seek to 500 finds
// nothing and ends at the start.
TEST(Scan, SongWithoutPlayableStartScansToZero) {
  const EnginePtr engine = HostEngine();
  ASSERT_TRUE(engine);
  engine->Looping = true;
  EXPECT_EQ(engine->ScanSong(44100, -1), 0);
  PrimeForScan(*engine);
  EXPECT_EQ(engine->ScanSong(44100, 500), 0);
  EXPECT_EQ(engine->Module->OrderIndex, 0);  // restarted
  EXPECT_EQ(engine->Module->Row, 0);
}

TEST(Scan, DurationLeavesTheSequencerAlone) {
  const EnginePtr engine = HostEngine();
  ASSERT_TRUE(engine);
  ASSERT_TRUE(LoadInto(*engine, BuildXMSong(Song({0, 1}, {8, 8}, {{1, 3, 2, kB, 0x00}}))));
  engine->Looping = true;
  PrimeForScan(*engine);
  Position before = PositionOf(*engine);
  engine->ScanSong(44100, -1);
  Position after = PositionOf(*engine);
  // Levelled on both sides, as some builds let the scan set the play position.
  before.PlayPosition = after.PlayPosition = 0;
  EXPECT_EQ(after, before);
}

// A frame before the start seeks to the start; it does not ask for the
// song's length (which would move the play position to the end while the
// song stays where it is).
TEST(Scan, NegativeSeekFrameSeeksToTheStart) {
  test::FakeJni jni;
  JNIEnv* env = jni.Env();
  Java_com_pelk_multimedia_nuvrel_Nuvrel_nativeInit(env, nullptr);
  // The engine exists only after nativeInit, and it is the one the JNI calls act on, so the song
  // is loaded into it directly.
  Engine* engine = EngineInstance();
  ASSERT_NE(engine, nullptr);
  ASSERT_TRUE(LoadInto(*engine, BuildXMSong(Song({0, 1}, {16, 16}))));
  // -1 is the value ScanSong takes as a request for the duration, so it must not reach it
  // unchanged. Here that would return 32 rows, 169344 frames, instead of the end of the first
  // tick.
  for (const jlong frame : {jlong{-1}, jlong{-44100}, INT64_MIN}) {
    PrimeForScan(*engine);
    EXPECT_EQ(Java_com_pelk_multimedia_nuvrel_Nuvrel_nativeSeek(env, nullptr, frame), kTick) << frame;
    EXPECT_EQ(engine->Module->OrderIndex, 0);
    EXPECT_EQ(engine->Module->Row, 0);
    EXPECT_EQ(engine->Module->CurrentTick, 0);
    if constexpr (build::kSongPositionSetsPlayPosition) {
      EXPECT_EQ(engine->PlayPosition, kTick);
    }
  }
  Java_com_pelk_multimedia_nuvrel_Nuvrel_nativeDone(env, nullptr);
}

// --- the same results as the tick-by-tick walk ----------------------------

// A random song straight into the module: patterns of many sizes (some
// longer than the counted rows, some without note data), and cells with
// every effect the scanner acts on, with parameters at their edges.
void RandomSong(Module& m, std::mt19937& rng) {
  m.Clear();
  auto pick = [&rng](auto... values) {
    const int32_t options[] = {static_cast<int32_t>(values)...};
    return options[rng() % sizeof...(values)];
  };
  const int32_t channels = 1 + static_cast<int32_t>(rng() % 6);
  const int32_t patterns = 1 + static_cast<int32_t>(rng() % 5);
  const bool repetitive = rng() % 3 == 0;
  const int32_t length = repetitive ? 10 + static_cast<int32_t>(rng() % 60) : 1 + static_cast<int32_t>(rng() % 12);
  for (int32_t p = 0; p < patterns; ++p) {
    if (rng() % 10 == 0) continue;  // no note data
    const int32_t rows = pick(1, 2, 3, 8, 16, 33, 64, 100, 255, 256, 257, 300, 700);
    Pattern& pattern = *m.Patterns[p];
    pattern.Resize(rows, static_cast<uint8_t>(channels));
    const int32_t cells = static_cast<int32_t>(rng() % (repetitive ? 6 : 20));
    for (int32_t k = 0; k < cells; ++k) {
      PatternNote cell;
      cell.Effect =
          pick(fx::PositionJump, fx::PatternBreak, fx::Extended, fx::Extended, fx::Extended, fx::SetSpeedTempo,
               fx::SetSpeedTempo, fx::SetGlobalVolume, fx::GlobalVolumeSlide, fx::GlobalVolumeSlide, fx::Arpeggio, 40);
      switch (cell.Effect) {
        case fx::PositionJump:
          cell.EffectParameter = static_cast<int32_t>(rng() % static_cast<uint32_t>(length + 2));
          if (rng() % 8 == 0) cell.EffectParameter = 0x100 + 1;  // only the low byte counts
          break;
        case fx::PatternBreak:
          cell.EffectParameter = static_cast<int32_t>(rng() % static_cast<uint32_t>(rows + 3));
          break;
        case fx::Extended:
          cell.EffectParameter = pick(0x60, 0x60, 0x61, 0x62, 0x63, 0x6F, 0xE1, 0xE2, 0xEF, 0xD2, 0x12);
          break;
        case fx::SetSpeedTempo:
          cell.EffectParameter = pick(0, 1, 2, 3, 6, 31, 32, 100, 125, 127, 200, 255);
          break;
        case fx::SetGlobalVolume:
          cell.EffectParameter = pick(0, 1, 0x20, 0x40, 0x41, 0x80, 0xFF);
          break;
        case fx::GlobalVolumeSlide:
          cell.EffectParameter = pick(0, 0, 0x01, 0x0F, 0x10, 0xF0, 0x23, 0x32, 0xFF);
          break;
        default:
          cell.EffectParameter = static_cast<int32_t>(rng() % 256);
          break;
      }
      const auto row =
          static_cast<int32_t>(rows > 256 && rng() % 2 == 0 ? 256 + rng() % (rows - 256) : rng() % std::min(rows, 256));
      pattern.SetNote(row, static_cast<int32_t>(rng() % static_cast<uint32_t>(channels)), cell);
    }
  }
  m.SongLength = length;
  for (int32_t i = 0; i < 256; ++i)
    m.Orders[i] = static_cast<uint8_t>(rng() % static_cast<uint32_t>(patterns + (rng() % 20 == 0 ? 1 : 0)));
  m.RestartPosition = rng() % 3 == 0 ? static_cast<int32_t>(rng() % static_cast<uint32_t>(length + 1)) : 0;
  m.InitialSpeed = static_cast<uint8_t>(pick(0, 1, 3, 6, 6, 6, 31, 255));
  m.InitialTempo = static_cast<uint8_t>(pick(0, 32, 125, 125, 127, 255));
  m.ChannelCount = channels;
  m.Loaded = true;
}

TEST(ScanAgainstReference, GeneratedSongs) {
  const EnginePtr engine = HostEngine();
  ASSERT_TRUE(engine);
  // The fixed seed makes a reported song number repeatable. Adding or removing a draw in
  // RandomSong or below changes every later song.
  std::mt19937 rng(1234567u);
  int compared = 0;
  for (int song = 0; song < 1500; ++song) {
    RandomSong(*engine->Module, rng);
    for (const bool looping : {true, false}) {
      engine->Looping = looping;
      PrimeForScan(*engine);
      const int64_t duration = engine->ScanSong(44100, -1);
      // The reference goes tick by tick, so songs whose duration it cannot walk are left out; the
      // count at the end keeps this from emptying the test.
      if (!ReferenceCanWalk(duration)) continue;
      ++compared;
      ASSERT_EQ(CompareWithReference(*engine, -1), "") << "song " << song << " looping " << looping;
      // 881 and 882 lie on either side of the first tick's end at tempo 125, and the values around
      // duration test the song's end. The + 1 in the random target lets it hit the end itself and
      // avoids a division by zero for a song of length 0.
      const int64_t targets[] = {0,
                                 1,
                                 881,
                                 882,
                                 duration / 3,
                                 duration / 2,
                                 duration - 1,
                                 duration,
                                 duration + 1000,
                                 static_cast<int64_t>(rng() % static_cast<uint32_t>(duration + 1)),
                                 INT64_MAX / 2};
      for (const int64_t target : targets) {
        ASSERT_EQ(CompareWithReference(*engine, target), "")
            << "song " << song << " looping " << looping << " target " << target;
      }
    }
  }
  // 1500 songs with looping on and off give at most 3000 comparisons, so over two thirds must
  // really have been walked.
  EXPECT_GT(compared, 2000);
}

// The pass at a row, as the engine finds it while playing (without pattern
// summaries or remembered positions), is what the tick-by-tick walk holds
// after that row's first tick the first time it plays, with the frame the
// row starts at as the play position; a row no pass reaches changes nothing.
TEST(ScanAgainstReference, PassAtARow) {
  const EnginePtr engine = HostEngine();
  ASSERT_TRUE(engine);
  Module& m = *engine->Module;
  std::mt19937 rng(7654321u);
  int reached = 0;
  int missed = 0;
  for (int song = 0; song < 800; ++song) {
    RandomSong(m, rng);
    if (!ReferenceCanWalk(engine->ScanSong(44100, -1))) continue;
    for (int k = 0; k < 6; ++k) {
      const auto order = static_cast<int32_t>(rng() % static_cast<uint32_t>(std::min(m.SongLength + 1, 256)));
      const int32_t rows = m.Patterns[m.Orders[static_cast<std::size_t>(order)]]->Rows;
      const int32_t choices[] = {0, 0, rows > 0 ? static_cast<int32_t>(rng() % static_cast<uint32_t>(rows)) : 0,
                                 rows - 1, 300};
      const int32_t row = choices[rng() % 5];
      m.Pass.StartAt(order);
      m.Pass.Row = row;
      m.Pass.RowVisits[5] = 77;
      m.Pass.ReseatRequested = true;
      SongPass left = m.Pass;
      left.ReseatRequested = false;
      engine->PlayPosition = 12345;
      engine->ReseatPass();

      SongPass expected;
      int64_t frame = 0;
      if (ReferencePassAtRow(*engine, order, row, expected, frame)) {
        ++reached;
        ASSERT_TRUE(SamePass(m.Pass, expected)) << "song " << song << " order " << order << " row " << row << "\n  "
                                                << DescribePass(m.Pass) << "\n  reference " << DescribePass(expected);
        ASSERT_EQ(engine->PlayPosition, build::kSongPositionSetsPlayPosition ? frame : 12345);
      } else {
        ++missed;
        ASSERT_TRUE(SamePass(m.Pass, left)) << "song " << song << " order " << order << " row " << row;
        ASSERT_EQ(engine->PlayPosition, 12345);
      }
    }
  }
  EXPECT_GT(reached, 1000);
  EXPECT_GT(missed, 300);
}

}  // namespace
}  // namespace nuvrel
