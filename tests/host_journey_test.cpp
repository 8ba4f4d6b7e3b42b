// The host's journey with one engine, through the calls the entry points
// make: songs loaded one after the other, each played once to its track
// end, sought into and played on to the end, played again; then played
// round and round with looping on, where the play position follows the song
// round, and played out once looping is switched off again.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "base/build_traits.h"
#include "engine/engine.h"
#include "formats/module_io.h"
#include "song/effect_codes.h"
#include "song/module.h"
#include "support/engine_fixtures.h"
#include "support/small_songs.h"

namespace nuvrel {
namespace {

constexpr uint8_t kB = fx::PositionJump, kD = fx::PatternBreak, kE = fx::Extended;
constexpr int64_t kBuffer = 4096;  // frames of one rendered buffer
constexpr int64_t kRow = 6 * 882;  // every song here plays at speed 6 and tempo 125

struct JourneySong {
  const char* Name;
  SongSpec Song;
  int64_t SeekRow;  // rows into the song, outside any running pattern loop
  bool Mod = false;
};

SongSpec Song(std::vector<uint8_t> orders, int32_t rows, std::vector<SongCell> cells, uint8_t restart = 0) {
  SongSpec s;
  s.Orders = std::move(orders);
  uint8_t highest = 0;
  for (uint8_t o : s.Orders) highest = std::max(highest, o);
  s.Rows.assign(std::size_t{highest} + 1, rows);
  s.Cells = std::move(cells);
  s.Restart = restart;
  s.Notes = true;
  return s;
}

std::vector<JourneySong> Songs() {
  return {
      {"a backward jump mid-song", Song({0, 1, 2, 3}, 32, {{3, 20, 1, kB, 0x01}}), 100},
      {"a jump into its own order position", Song({0, 1}, 16, {{0, 5, 1, kB, 0x00}}), 40},
      {"a MOD breaking off its last order", Song({0, 1, 2}, 64, {{2, 9, 2, kD, 0x00}}), 70, true},
      // Rows 2 to 5 of order 1 three times: rows 18 to 29 of the song.
      {"a pattern loop and a wrap to order 1", Song({0, 1, 2}, 16, {{1, 2, 1, kE, 0x60}, {1, 5, 1, kE, 0x62}}, 1), 45},
      {"a MOD jumping back to its first order", Song({0, 1}, 64, {{1, 40, 3, kB, 0x00}}), 90, true},
  };
}

void Load(Engine& engine, const JourneySong& song) {
  const std::vector<uint8_t> bytes = song.Mod ? BuildMODSong(song.Song) : BuildXMSong(song.Song);
  ASSERT_TRUE(LoadFromMemory(*engine.Module, bytes.data(), static_cast<int32_t>(bytes.size())));
}

// What nativePlay does.
void PlayFromTheStart(Engine& engine) {
  engine.Module->Restart();
  engine.Play();
}

// Frames rendered until the track has ended (-1 when it does not within an
// hour).
int64_t RenderUntilTheTrackEnds(Engine& engine) {
  std::vector<uint8_t> out(static_cast<std::size_t>(kBuffer * engine.BytesPerFrame));
  for (int64_t frames = 0; frames < 3600 * 44100; frames += kBuffer) {
    if (engine.Module->TrackEnded) return frames;
    engine.FillBuffer(out.data(), static_cast<uint32_t>(out.size()));
  }
  return -1;
}

TEST(HostJourney, EachSongPlaysOncePlaysAgainAndComesRoundWhereItsPositionDoes) {
  const EnginePtr engine = HostEngine();
  ASSERT_TRUE(engine);
  engine->ResamplingMethod = ResamplingMethod::CubicSpline;
  std::vector<uint8_t> out(static_cast<std::size_t>(kBuffer * engine->BytesPerFrame));
  for (const JourneySong& song : Songs()) {
    SCOPED_TRACE(song.Name);
    Load(*engine, song);
    engine->Looping = false;
    const int64_t duration = engine->ScanSong(44100, -1);
    ASSERT_GT(duration, 0);

    // Once: the track ends in the buffer that passes the duration.
    PlayFromTheStart(*engine);
    EXPECT_FALSE(engine->Module->TrackEnded);
    const int64_t once = RenderUntilTheTrackEnds(*engine);
    EXPECT_GE(once, duration);
    EXPECT_LE(once, duration + kBuffer);

    // Sought into a row and played on: the rest of the song, with the row
    // holding the target played once more from its start (and the frames
    // left of the tick in progress before the seek).
    const int64_t reached = engine->Seek(44100, song.SeekRow * kRow + 1);
    EXPECT_EQ(reached, song.SeekRow * kRow + 882);
    EXPECT_FALSE(engine->Module->TrackEnded);
    const int64_t rest = RenderUntilTheTrackEnds(*engine);
    EXPECT_GE(reached + rest, duration);
    EXPECT_LE(reached + rest, duration + kRow + 882 + kBuffer);

    // Again: as the first time.
    PlayFromTheStart(*engine);
    EXPECT_EQ(RenderUntilTheTrackEnds(*engine), once);

    // Round and round: the Android build's position stays within the song
    // (set in the middle of a buffer, whose whole frame count it gets once
    // the buffer is rendered, as at the wrap to order 0), the Windows
    // build's counts the frames played.
    engine->Looping = true;
    PlayFromTheStart(*engine);
    int64_t played = 0;
    for (; played < 3 * duration + duration / 2; played += kBuffer) {
      engine->FillBuffer(out.data(), static_cast<uint32_t>(out.size()));
      ASSERT_FALSE(engine->Module->TrackEnded);
      if constexpr (build::kSongPositionSetsPlayPosition) {
        ASSERT_LE(engine->PlayPosition, duration + 2 * kBuffer) << "after " << played + kBuffer << " frames";
      } else {
        ASSERT_EQ(engine->PlayPosition, played + kBuffer);
      }
    }
    // Looping switched off half-way through a round: the track ends where
    // that round ends.
    const int64_t positionBefore = engine->PlayPosition;
    engine->Looping = false;
    const int64_t toTheEnd = RenderUntilTheTrackEnds(*engine);
    ASSERT_GE(toTheEnd, 0);
    EXPECT_LE(toTheEnd, duration + kBuffer);
    if constexpr (build::kSongPositionSetsPlayPosition) {
      EXPECT_GE(engine->PlayPosition, duration);
      EXPECT_LE(engine->PlayPosition, duration + 2 * kBuffer);
      EXPECT_EQ(engine->PlayPosition, positionBefore + toTheEnd);
    }

    // The next song comes in while this one plays on.
    engine->Looping = true;
    PlayFromTheStart(*engine);
    engine->FillBuffer(out.data(), static_cast<uint32_t>(out.size()));
  }
}

// The song breaks into row 16 of order 1 the first time and jumps back to
// row 8 of it from order 2: the pass from the start never plays that row, so
// the position has no time there and counts on; the pass starts afresh at
// each jump back, so that looping off ends the track when the round does.
TEST(HostJourney, ALoopToARowTheFirstPassSkippedLeavesThePositionCountingOn) {
  const EnginePtr engine = HostEngine();
  ASSERT_TRUE(engine);
  const JourneySong song{"", Song({0, 1, 2}, 64, {{0, 2, 1, kD, 0x10}, {2, 5, 1, kB, 0x01}, {2, 5, 2, kD, 0x08}}), 0};
  Load(*engine, song);
  const int64_t duration = engine->ScanSong(44100, -1);
  EXPECT_EQ(duration, (3 + 48 + 6) * kRow);
  constexpr int64_t kRound = (56 + 6) * kRow;  // rows 8 to 63 of order 1, rows 0 to 5 of order 2

  engine->Looping = true;
  PlayFromTheStart(*engine);
  std::vector<uint8_t> out(static_cast<std::size_t>(kBuffer * engine->BytesPerFrame));
  int64_t played = 0;
  for (; played < duration + 2 * kRound + kRound / 2; played += kBuffer) {
    engine->FillBuffer(out.data(), static_cast<uint32_t>(out.size()));
    ASSERT_EQ(engine->PlayPosition, played + kBuffer);
  }
  engine->Looping = false;
  const int64_t toTheEnd = RenderUntilTheTrackEnds(*engine);
  const int64_t roundEnd = duration + 3 * kRound;
  EXPECT_GE(played + toTheEnd, roundEnd);
  EXPECT_LE(played + toTheEnd, roundEnd + kBuffer);
}

}  // namespace
}  // namespace nuvrel
