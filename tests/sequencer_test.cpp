#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/build_traits.h"
#include "engine/engine.h"
#include "song/effect_codes.h"
#include "song/module.h"

namespace nuvrel {
namespace {

// Channel 0 of every marked pattern carries a marker cell per row (note =
// row + 1, instrument = pattern + 1), so the note a channel holds tells which
// row of which pattern the sequencer handed it. The other channels carry the
// effects of a test.
class Sequencer : public ::testing::Test {
 public:
  void SetUp() override {
    engine = Engine::Create({});
    ASSERT_TRUE(engine);
    m = engine->Module.get();
    m->ChannelCount = 4;
  }

  void MarkedPattern(int32_t pattern, int32_t rows) {
    m->Patterns[pattern]->Resize(rows, 4);
    for (int32_t row = 0; row < rows; ++row) m->Patterns[pattern]->SetNote(row, 0, {row + 1, pattern + 1, 0, 0, 0});
  }
  void Effect(int32_t pattern, int32_t row, int32_t channel, int32_t effect, int32_t parameter) {
    m->Patterns[pattern]->SetNote(row, channel, {0, 0, 0, effect, parameter});
  }
  void Song(std::initializer_list<uint8_t> orders) {
    int32_t i = 0;
    for (uint8_t pattern : orders) m->Orders[i++] = pattern;
    m->SongLength = i;
  }
  // Restart with the given initial speed.
  void Start(uint8_t speed) {
    m->InitialSpeed = speed;
    m->Restart();
  }

  // (pattern, row) of the cell channel 0 holds; (-1, -1) for the empty note.
  std::pair<int32_t, int32_t> Played() const {
    const PatternNote& note = m->Channels[0]->Note;
    if (note == PatternNote{}) return {-1, -1};
    return {note.Instrument - 1, note.Note - 1};
  }
  // Ticks n times and gives what channel 0 held after each tick.
  std::vector<std::pair<int32_t, int32_t>> Run(int32_t n) {
    std::vector<std::pair<int32_t, int32_t>> played;
    for (int32_t i = 0; i < n; ++i) {
      m->Tick();
      played.push_back(Played());
    }
    return played;
  }

  std::unique_ptr<Engine> engine;
  Module* m = nullptr;
};

using Rows = std::vector<std::pair<int32_t, int32_t>>;

TEST_F(Sequencer, SpeedSixGivesSixTicksARow) {
  MarkedPattern(0, 64);
  Song({0});
  Start(6);
  m->VirtualChannels[0]->Tick = 99;
  m->BackgroundChannels[7]->Tick = 99;
  m->Channels[4]->Tick = 55;  // at ChannelCount: never ticked

  m->Tick();
  EXPECT_EQ(Played(), std::make_pair(0, 0));
  EXPECT_EQ(m->CurrentTick, 0);
  EXPECT_EQ(m->Channels[0]->Tick, 0);
  EXPECT_EQ(m->Row, 1);                        // already the next row
  EXPECT_EQ(m->VirtualChannels[0]->Tick, 99);  // a row start only updates them
  for (int32_t tick = 1; tick <= 5; ++tick) {
    m->Tick();
    EXPECT_EQ(m->Channels[0]->Tick, tick);
    EXPECT_EQ(m->Channels[3]->Tick, tick);
    EXPECT_EQ(m->VirtualChannels[0]->Tick, tick);
    EXPECT_EQ(m->BackgroundChannels[7]->Tick, tick);
    EXPECT_EQ(Played(), std::make_pair(0, 0));
    EXPECT_EQ(m->Row, 1);
  }
  m->Tick();
  EXPECT_EQ(Played(), std::make_pair(0, 1));
  EXPECT_EQ(m->Channels[0]->Tick, 0);
  EXPECT_EQ(m->Row, 2);
  EXPECT_EQ(m->Channels[4]->Tick, 55);
}

TEST_F(Sequencer, SpeedZeroMakesEveryTickARowStart) {
  MarkedPattern(0, 64);
  Song({0});
  Effect(0, 0, 1, fx::SetSpeedTempo, 0x00);  // F00
  Start(6);
  m->VirtualChannels[0]->Tick = 99;
  const Rows played = Run(10);
  for (int32_t i = 0; i < 10; ++i) EXPECT_EQ(played[i], std::make_pair(0, i));
  EXPECT_EQ(m->Speed, 0);
  EXPECT_EQ(m->CurrentTick, 0);
  EXPECT_EQ(m->VirtualChannels[0]->Tick, 99);  // no tick processing ever ran
}

TEST_F(Sequencer, PatternDelayRepeatsTheRowsTicks) {
  MarkedPattern(0, 64);
  Song({0});
  Effect(0, 5, 1, fx::Extended, 0xE2);  // EE2 on row 5
  Start(6);
  std::vector<int32_t> ticksOfRow[8];
  for (int32_t i = 0; i < 6 * 8 + 12; ++i) {
    m->Tick();
    const int32_t row = Played().second;
    if (row >= 0 && row < 8) ticksOfRow[row].push_back(m->Channels[0]->Tick);
  }
  std::vector<int32_t> eighteen(18);
  for (int32_t t = 0; t < 18; ++t) eighteen[t] = t;
  EXPECT_EQ(ticksOfRow[5], eighteen);
  EXPECT_EQ(ticksOfRow[4], std::vector<int32_t>({0, 1, 2, 3, 4, 5}));
  EXPECT_EQ(ticksOfRow[6], std::vector<int32_t>({0, 1, 2, 3, 4, 5}));
}

TEST_F(Sequencer, EmptyPatternsAreSkippedAndBreaksPastTheEndMoveOn) {
  // Pattern 1 never got rows. Order 1 breaks to row 70 of the 64-row
  // pattern 3, which moves on to row 0 of order 3.
  MarkedPattern(2, 4);
  MarkedPattern(3, 64);
  MarkedPattern(4, 2);
  Effect(2, 0, 1, fx::PatternBreak, 0x46);  // the raw parameter: row 70
  Song({1, 2, 3, 4});
  Start(1);
  m->Tick();
  EXPECT_EQ(Played(), std::make_pair(2, 0));
  EXPECT_EQ(m->CurrentPattern, 2);
  EXPECT_EQ(m->OrderIndex, 2);  // the break target, not tested yet
  EXPECT_EQ(m->Row, 70);
  m->Tick();
  EXPECT_EQ(Played(), std::make_pair(4, 0));
  EXPECT_EQ(m->OrderIndex, 3);
  EXPECT_EQ(m->CurrentPattern, 4);
}

TEST_F(Sequencer, AJumpAndABreakOnOneRowCombineInEitherChannelOrder) {
  for (bool jumpFirst : {true, false}) {
    SCOPED_TRACE(jumpFirst ? "B then D" : "D then B");
    m->Clear();
    m->ChannelCount = 4;
    MarkedPattern(0, 4);
    MarkedPattern(1, 8);
    MarkedPattern(2, 8);
    Effect(0, 0, jumpFirst ? 1 : 2, fx::PositionJump, 2);
    Effect(0, 0, jumpFirst ? 2 : 1, fx::PatternBreak, 5);
    Song({0, 1, 2});
    Start(1);
    EXPECT_EQ(Run(2), Rows({{0, 0}, {2, 5}}));
  }
}

TEST_F(Sequencer, WrapToOrderZeroResetsTheSongState) {
  // Row 1 changes global volume, speed and tempo; the wrap puts them back.
  MarkedPattern(0, 2);
  Effect(0, 1, 1, fx::SetGlobalVolume, 20);
  Effect(0, 1, 2, fx::SetSpeedTempo, 2);
  Effect(0, 1, 3, fx::SetSpeedTempo, 200);
  Song({0});
  Start(1);
  EXPECT_EQ(Run(3), Rows({{0, 0}, {0, 1}, {0, 1}}));
  EXPECT_EQ(m->GlobalVolume, 20);
  EXPECT_EQ(m->Speed, 2);
  EXPECT_EQ(m->Tempo, 200);

  m->Channels[0]->Active = 1;
  m->Channels[0]->Panning = 7;
  m->Channels[4]->Active = 1;  // beyond ChannelCount
  // Sounding pool channels (an update stops a channel without instrument).
  Instrument fading;
  m->VirtualChannels[0]->Active = 1;
  m->VirtualChannels[0]->Instrument = &fading;
  m->BackgroundChannels[0]->Active = 1;
  m->BackgroundChannels[0]->Instrument = &fading;
  engine->PlayPosition = 12345;

  m->Tick();
  EXPECT_EQ(Played(), std::make_pair(0, 0));
  EXPECT_EQ(m->TrackEnded, 0);
  EXPECT_EQ(m->OrderIndex, 0);
  EXPECT_EQ(m->GlobalVolume, 64);
  EXPECT_EQ(m->Speed, 1);
  EXPECT_EQ(m->Tempo, 125);
  EXPECT_EQ(m->Channels[0]->Active, 0);
  EXPECT_EQ(m->Channels[0]->Panning, m->Channels[0]->DefaultPanning);
  EXPECT_EQ(m->Channels[4]->Active, 1);
  EXPECT_EQ(m->VirtualChannels[0]->Active, 1);  // still fading out
  EXPECT_EQ(m->BackgroundChannels[0]->Active, 1);
  EXPECT_EQ(engine->PlayPosition, build::kAndroid ? 0 : 12345);
}

TEST_F(Sequencer, WrapToALaterRestartPositionChangesOnlyThePosition) {
  for (uint8_t p = 0; p < 5; ++p) MarkedPattern(p, 1);
  Effect(4, 0, 1, fx::SetGlobalVolume, 20);
  Effect(4, 0, 2, fx::SetSpeedTempo, 2);
  Effect(4, 0, 3, fx::SetSpeedTempo, 200);
  Song({0, 1, 2, 3, 4});
  m->RestartPosition = 3;
  Start(1);
  EXPECT_EQ(Run(6), Rows({{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}, {4, 0}}));
  m->Channels[0]->Panning = 7;
  engine->PlayPosition = 12345;

  EXPECT_EQ(Run(5), Rows({{3, 0}, {3, 0}, {4, 0}, {4, 0}, {3, 0}}));
  EXPECT_EQ(m->GlobalVolume, 20);
  EXPECT_EQ(m->Speed, 2);
  EXPECT_EQ(m->Tempo, 200);
  EXPECT_EQ(m->Channels[0]->Panning, 7);
  EXPECT_EQ(engine->PlayPosition, 12345);
  EXPECT_EQ(m->TrackEnded, 0);
}

TEST_F(Sequencer, WithoutLoopingTheTrackEndsAndRowsGoOnEmpty) {
  MarkedPattern(0, 2);  // every order entry names pattern 0
  Song({0});
  engine->Looping = 0;
  Start(1);
  EXPECT_EQ(Run(2), Rows({{0, 0}, {0, 1}}));
  EXPECT_EQ(m->TrackEnded, 0);

  engine->PlayPosition = 12345;
  for (int32_t i = 0; i < 2000; ++i) {
    m->Tick();
    ASSERT_EQ(m->TrackEnded, 1) << i;
    ASSERT_EQ(Played(), std::make_pair(-1, -1)) << i;
    if (i == 0) {
      EXPECT_EQ(m->OrderIndex, 1);
    }
    if (i == 600) {
      EXPECT_EQ(m->OrderIndex, 256);  // past the last entry
    }
  }
  EXPECT_EQ(m->OrderIndex, 256);
  EXPECT_EQ(engine->PlayPosition, 12345);

  // Looping switched on: the next row start wraps.
  engine->Looping = 1;
  m->Tick();
  EXPECT_EQ(m->TrackEnded, 0);
  EXPECT_EQ(Played(), std::make_pair(0, 0));
}

TEST_F(Sequencer, AJumpBeyondTheSongLengthReachesTheSongEnd) {
  for (uint8_t looping : {1, 0}) {
    SCOPED_TRACE(looping ? "looping" : "not looping");
    m->Clear();
    m->ChannelCount = 4;
    MarkedPattern(0, 4);
    MarkedPattern(1, 4);
    Effect(0, 1, 1, fx::PositionJump, 9);
    Song({0, 1});
    engine->Looping = looping;
    Start(1);
    const Rows played = Run(3);
    EXPECT_EQ(played[1], std::make_pair(0, 1));
    EXPECT_EQ(played[2], looping ? std::make_pair(0, 0) : std::make_pair(-1, -1));
    EXPECT_EQ(m->TrackEnded, looping ? 0 : 1);
  }
}

// With looping off the track ends where the song scanner's one pass ends:
// at the row start that would play past it, before that row plays. With
// looping on the same songs play on as the jumps say. Speed 1, so each tick
// is a row.
TEST_F(Sequencer, WithoutLoopingThePassEndsTheTrack) {
  struct Case {
    const char* name;
    void (*song)(Sequencer&);
    Rows beforeTheEnd;  // (pattern, row) of each row played
    Rows withLooping;   // the rows that follow with looping on
  };
  const Case cases[] = {
      {"a jump back to an order position already played",
       [](Sequencer& t) {
         t.MarkedPattern(0, 4);
         t.MarkedPattern(1, 4);
         t.Effect(1, 1, 1, fx::PositionJump, 0);
         t.Song({0, 1});
       },
       {{0, 0}, {0, 1}, {0, 2}, {0, 3}, {1, 0}, {1, 1}},
       {{0, 0}, {0, 1}}},
      // Jumped into four times, as often as the pattern has rows.
      {"a jump into the order position being played",
       [](Sequencer& t) {
         t.MarkedPattern(0, 4);
         t.Effect(0, 1, 1, fx::PositionJump, 0);
         t.Song({0});
       },
       {{0, 0}, {0, 1}, {0, 0}, {0, 1}, {0, 0}, {0, 1}, {0, 0}, {0, 1}},
       {{0, 0}, {0, 1}}},
      // A loop that passes row 0 a third time in a two-row pattern.
      {"a row passed more often than its pattern has rows",
       [](Sequencer& t) {
         t.MarkedPattern(0, 2);
         t.Effect(0, 0, 1, fx::Extended, 0x60);
         t.Effect(0, 1, 1, fx::Extended, 0x6F);
         t.Song({0});
       },
       {{0, 0}, {0, 1}, {0, 0}, {0, 1}},
       {{0, 0}, {0, 1}}},
      {"a pattern loop that finishes plays on to the song end",
       [](Sequencer& t) {
         t.MarkedPattern(0, 4);
         t.Effect(0, 0, 1, fx::Extended, 0x60);
         t.Effect(0, 1, 1, fx::Extended, 0x61);
         t.Song({0});
       },
       {{0, 0}, {0, 1}, {0, 0}, {0, 1}, {0, 2}, {0, 3}},
       {{0, 0}, {0, 1}}},
      {"a jump off the order list",
       [](Sequencer& t) {
         t.MarkedPattern(0, 4);
         t.MarkedPattern(1, 4);
         t.Effect(0, 1, 1, fx::PositionJump, 9);
         t.Song({0, 1});
       },
       {{0, 0}, {0, 1}},
       {{0, 0}, {0, 1}}},
      // Pattern 1 has no rows: the scan ends there, the search would skip it.
      {"an order position whose pattern has no cells",
       [](Sequencer& t) {
         t.MarkedPattern(0, 2);
         t.MarkedPattern(2, 2);
         t.Song({0, 1, 2});
       },
       {{0, 0}, {0, 1}},
       {{2, 0}, {2, 1}}},
  };
  for (const Case& c : cases) {
    for (const bool looping : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (looping ? ", looping" : ""));
      m->Clear();
      m->ChannelCount = 4;
      c.song(*this);
      engine->Looping = looping;
      Start(1);
      const auto n = static_cast<int32_t>(c.beforeTheEnd.size());
      EXPECT_EQ(Run(n), c.beforeTheEnd);
      EXPECT_EQ(m->TrackEnded, 0);
      const auto more = static_cast<int32_t>(c.withLooping.size());
      if (looping) {
        EXPECT_EQ(Run(more), c.withLooping);
        EXPECT_EQ(m->TrackEnded, 0);
      } else {
        EXPECT_EQ(Run(more), Rows(c.withLooping.size(), {-1, -1}));
        EXPECT_EQ(m->TrackEnded, 1);
        // As after the song end: looping switched on wraps to the start.
        engine->Looping = true;
        EXPECT_EQ(Run(1), Rows({{0, 0}}));
        EXPECT_EQ(m->TrackEnded, 0);
      }
    }
  }
}

TEST_F(Sequencer, SongsWithoutAPlayableRowDoNotHang) {
  // Pattern 0 has patternRows rows, pattern 1 none; unnamed order entries
  // name pattern 0.
  struct Case {
    const char* name;
    std::vector<uint8_t> orders;
    int32_t songLength, restartPosition;
    uint8_t looping;
    int32_t patternRows;
    int32_t normalRows;  // rows played before every row start ends without a row
  };
  const Case cases[] = {
      {"fresh engine, looping", {}, 0, 0, 1, 0, 0},
      {"fresh engine, not looping", {}, 0, 0, 0, 0, 0},
      {"song longer than the order list", {}, 300, 260, 1, 0, 0},
      {"nothing playable from the restart position on", {0, 1, 1}, 3, 1, 1, 1, 1},
      // A restart position outside the order list is order 0: the song
      // plays on.
      {"restart position beyond the order list", {}, 256, 270, 1, 1, 1000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    m->Clear();
    m->ChannelCount = 4;
    if (c.patternRows > 0) MarkedPattern(0, c.patternRows);
    std::copy(c.orders.begin(), c.orders.end(), m->Orders.begin());
    m->SongLength = c.songLength;
    m->RestartPosition = c.restartPosition;
    engine->Looping = c.looping;
    Start(1);
    for (int32_t i = 0; i < 1000; ++i) {
      m->Tick();
      if (i < c.normalRows) {
        ASSERT_EQ(Played(), std::make_pair(0, 0)) << i;
        ASSERT_EQ(m->TrackEnded, 0) << i;
      } else {
        ASSERT_EQ(m->TrackEnded, 1) << i;
        ASSERT_EQ(Played(), std::make_pair(-1, -1)) << i;
        ASSERT_GE(m->OrderIndex, 0);
        ASSERT_LE(m->OrderIndex, 270);
      }
    }
  }
}

// A restart position at or beyond the song length restarts
// at order 0, as the song scanner reads it, instead of repeating one row:
// a 4-row pattern, song length 2, restart 2, speed 1, looping on.
TEST_F(Sequencer, ARestartPositionAtTheSongLengthRestartsAtOrderZero) {
  MarkedPattern(0, 4);
  Song({0, 0});
  m->RestartPosition = 2;
  Start(1);
  std::vector<int32_t> rows;
  for (const auto& played : Run(16)) rows.push_back(played.second);
  EXPECT_EQ(rows, std::vector<int32_t>({0, 1, 2, 3, 0, 1, 2, 3, 0, 1, 2, 3, 0, 1, 2, 3}));
  EXPECT_EQ(m->TrackEnded, 0);
}

// A restart position past the song length that names a playable pattern is
// not played either: the wrap goes to order 0, with what a wrap to order 0
// resets.
TEST_F(Sequencer, ARestartPositionPastTheSongLengthWrapsToOrderZero) {
  MarkedPattern(0, 1);
  MarkedPattern(1, 1);
  MarkedPattern(5, 1);
  Effect(1, 0, 1, fx::SetGlobalVolume, 20);
  Song({0, 1});
  m->Orders[5] = 5;
  m->RestartPosition = 5;
  Start(1);
  EXPECT_EQ(Run(2), Rows({{0, 0}, {1, 0}}));
  EXPECT_EQ(m->GlobalVolume, 20);
  engine->PlayPosition = 12345;
  EXPECT_EQ(Run(1), Rows({{0, 0}}));
  EXPECT_EQ(m->OrderIndex, 0);
  EXPECT_EQ(m->GlobalVolume, 64);
  EXPECT_EQ(engine->PlayPosition, build::kAndroid ? 0 : 12345);
  EXPECT_EQ(Run(3), Rows({{1, 0}, {0, 0}, {1, 0}}));
  EXPECT_EQ(m->TrackEnded, 0);
}

TEST_F(Sequencer, PlayingAFreshEngineRendersAndEndsTheTrack) {
  m->ChannelCount = 0;
  engine->Play();
  std::vector<uint8_t> out(16384);
  for (int i = 0; i < 3; ++i) engine->RenderBuffer(out.data());
  EXPECT_EQ(m->TrackEnded, 1);
}

TEST_F(Sequencer, WithoutPatternChannelsOnlyTheOtherPoolsAreTicked) {
  MarkedPattern(0, 4);
  Song({0});
  m->ChannelCount = 0;
  Start(6);
  m->Channels[0]->Tick = 77;
  const PatternNote held{5, 6, 0, 0, 0};
  m->Channels[0]->Note = held;
  m->Tick();
  m->Tick();
  EXPECT_EQ(m->Channels[0]->Tick, 77);
  EXPECT_EQ(m->Channels[0]->Note, held);
  EXPECT_EQ(m->VirtualChannels[0]->Tick, 1);
  EXPECT_EQ(m->BackgroundChannels[255]->Tick, 1);
  EXPECT_EQ(m->Row, 1);
}

}  // namespace
}  // namespace nuvrel
