#include <gtest/gtest.h>

#include <climits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/memory.h"
#include "song/envelope_handler.h"
#include "song/instrument.h"

namespace nuvrel {
namespace {

using PointList = std::vector<std::pair<int32_t, int32_t>>;

std::unique_ptr<Envelope> MakeEnvelope(const PointList& points) {
  auto envelope = std::make_unique<Envelope>();
  envelope->Enabled = 1;
  envelope->PointCount = static_cast<int32_t>(points.size());
  for (std::size_t k = 0; k < points.size(); ++k) envelope->Points[k] = {points[k].first, points[k].second};
  return envelope;
}

std::vector<int32_t> Calls(EnvelopeHandler& handler, int32_t calls) {
  std::vector<int32_t> values;
  for (int32_t i = 0; i < calls; ++i) values.push_back(handler.NextValue());
  return values;
}

struct EnvelopeCase {
  const char* Name;
  PointList Points;
  int32_t LoopStart, LoopEnd;  // loop enabled when LoopEnd >= 0
  int32_t Sustain;             // sustain enabled when >= 0
  int32_t Start;               // SetPosition argument
  const char* Keys;            // key state for each call: '1' on, '0' off
  std::vector<int32_t> Expected;
};

const EnvelopeCase kCases[] = {
    // Slope -(64 x 65536) div 3 truncates toward zero.
    {"FallingLine", {{0, 64}, {3, 0}}, 0, -1, -1, 0, "111111", {64, 42, 21, 0, 0, 0}},
    // Truncated slope -21845 keeps tick 3 at 1; a floored slope would give 0.
    {"TruncatedSlope", {{0, 2}, {6, 0}}, 0, -1, -1, 0, "1111111", {2, 1, 1, 1, 0, 0, 0}},
    // Before the first point the line runs backwards below 0; the integer
    // part is a floor, so -43690 gives -1 (a division would give 0).
    {"FloorBeforeFirstPoint", {{2, 0}, {5, 1}}, 0, -1, -1, 0, "1111111", {-1, -1, 0, 0, 0, 1, 1}},
    {"OnePoint", {{5, 40}}, 0, -1, -1, 0, "1111", {40, 40, 40, 40}},
    {"SameTickPointsFirstReached",
     {{0, 10}, {2, 20}, {2, 50}, {4, 0}},
     0,
     -1,
     -1,
     0,
     "11111111",
     {10, 15, 20, 20, 20, 20, 20, 20}},
    {"SameTickPointsSetOnSecond", {{0, 10}, {2, 20}, {2, 50}, {4, 0}}, 0, -1, -1, 2, "11111", {50, 25, 0, 0, 0}},
    {"SustainWhileKeyOn", {{0, 0}, {2, 64}, {4, 32}}, 0, -1, 1, 0, "111111", {0, 32, 64, 64, 64, 64}},
    {"SustainThenKeyOff", {{0, 0}, {2, 64}, {4, 32}}, 0, -1, 1, 0, "111110000", {0, 32, 64, 64, 64, 64, 48, 32, 32}},
    // The hold needs the cursor exactly on the sustain tick.
    {"SustainMissedOffTick", {{0, 0}, {4, 64}}, 0, -1, 0, 1, "111111", {16, 32, 48, 64, 64, 64}},
    {"SustainOnFirstTick", {{0, 0}, {4, 64}}, 0, -1, 0, 0, "1110", {0, 0, 0, 0}},
    // The loop end's own value (32) is never returned.
    {"Loop", {{0, 0}, {2, 64}, {4, 32}, {6, 0}}, 1, 2, -1, 0, "111111111", {0, 32, 64, 48, 64, 48, 64, 48, 64}},
    // Key off through the first pass, on from the fourth call: the jump to
    // the loop start lands on the sustain point and holds there.
    {"LoopIntoSustain", {{0, 0}, {2, 64}, {4, 32}, {6, 0}}, 1, 2, 1, 0, "0001111", {0, 32, 64, 48, 64, 64, 64}},
    {"SetInsideSegment", {{0, 0}, {4, 64}, {8, 0}}, 0, -1, -1, 5, "11111", {48, 32, 16, 0, 0}},
    {"SetPastLastPoint", {{0, 0}, {4, 64}, {8, 20}}, 0, -1, -1, 10, "111", {20, 20, 20}},
    // A position in the loop end's segment folds to the loop start itself.
    {"SetInLoopEndSegment", {{0, 0}, {2, 64}, {4, 32}, {6, 0}}, 1, 2, -1, 5, "1111", {64, 48, 64, 48}},
    {"SetPastLoopEnd", {{0, 0}, {2, 64}, {4, 32}, {6, 10}}, 1, 2, -1, 7, "111", {10, 10, 10}},
    {"SetPastLastLoopEnd", {{0, 0}, {2, 64}, {4, 32}}, 1, 2, -1, 9, "1111", {64, 48, 64, 48}},
};

class SongEnvelopeSequences : public testing::TestWithParam<EnvelopeCase> {};

TEST_P(SongEnvelopeSequences, ValuesPerTick) {
  const EnvelopeCase& c = GetParam();
  auto envelope = MakeEnvelope(c.Points);
  envelope->LoopEnabled = c.LoopEnd >= 0;
  envelope->LoopStart = c.LoopStart;
  envelope->LoopEnd = c.LoopEnd;
  envelope->SustainEnabled = c.Sustain >= 0;
  envelope->SustainPoint = c.Sustain;
  EnvelopeHandler handler;
  handler.Envelope = envelope.get();
  handler.SetPosition(c.Start);
  std::vector<int32_t> values;
  for (const char* key = c.Keys; *key != 0; ++key) {
    handler.KeyOn = *key == '1';
    values.push_back(handler.NextValue());
  }
  EXPECT_EQ(values, c.Expected);
}

INSTANTIATE_TEST_SUITE_P(Envelopes, SongEnvelopeSequences, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<EnvelopeCase>& tested) { return tested.param.Name; });

TEST(SongEnvelopeHandler, CursorStateAfterSetPosition) {
  auto envelope = MakeEnvelope({{0, 0}, {4, 64}, {8, 0}});
  EnvelopeHandler handler;
  handler.Envelope = envelope.get();
  handler.SetPosition(5);
  EXPECT_EQ(handler.PointIndex, 1);
  EXPECT_EQ(handler.NextPointIndex, 2);
  EXPECT_EQ(handler.Value, 48 * 65536);
  EXPECT_EQ(handler.Slope, -16 * 65536);

  // Past the last point: the value is the last point's, the cursor stays.
  handler.SetPosition(10);
  EXPECT_EQ(handler.Value, 0);
  EXPECT_EQ(handler.Slope, -16 * 65536);  // kept, unused at the last point
  Calls(handler, 3);
  EXPECT_EQ(handler.TickPosition, 10);

  // A one-point envelope never moves its cursor either.
  auto single = MakeEnvelope({{5, 40}});
  handler.Envelope = single.get();
  handler.SetPosition(0);
  Calls(handler, 4);
  EXPECT_EQ(handler.TickPosition, 0);

  // Without an envelope the cursor is reset and yields 0.
  EnvelopeHandler detached;
  detached.Value = 99;
  detached.SetPosition(7);
  EXPECT_EQ(detached.TickPosition, 7);
  EXPECT_EQ(detached.PointIndex, 0);
  EXPECT_EQ(detached.NextPointIndex, 1);
  EXPECT_EQ(detached.Value, 0);
  EXPECT_EQ(detached.NextValue(), 0);
}

TEST(SongEnvelopeHandler, DisabledOrPointlessEnvelopeYieldsZero) {
  auto envelope = MakeEnvelope({{0, 40}, {4, 64}});
  EnvelopeHandler handler;
  handler.Envelope = envelope.get();
  handler.SetPosition(1);
  envelope->Enabled = 0;
  EXPECT_EQ(Calls(handler, 3), (std::vector<int32_t>{0, 0, 0}));
  EXPECT_EQ(handler.TickPosition, 1);  // nothing moved
  envelope->Enabled = 1;
  envelope->PointCount = 0;
  EXPECT_EQ(Calls(handler, 3), (std::vector<int32_t>{0, 0, 0}));
  EXPECT_EQ(handler.TickPosition, 1);
}

TEST(SongEnvelopeHandler, AssignCopiesStateNotEnvelope) {
  auto envelope = MakeEnvelope({{0, 0}, {2, 64}, {4, 32}, {6, 0}});
  envelope->LoopEnabled = 1;
  envelope->LoopStart = 1;
  envelope->LoopEnd = 2;
  EnvelopeHandler source;
  source.Envelope = envelope.get();
  source.SetPosition(0);
  source.KeyOn = 1;
  Calls(source, 4);  // in the middle of the segment 1 -> 2

  EnvelopeHandler copy;
  copy.Assign(source);
  EXPECT_EQ(copy.Envelope, envelope.get());
  EXPECT_EQ(copy.KeyOn, source.KeyOn);
  EXPECT_EQ(copy.TickPosition, source.TickPosition);
  EXPECT_EQ(copy.PointIndex, source.PointIndex);
  EXPECT_EQ(copy.NextPointIndex, source.NextPointIndex);
  EXPECT_EQ(copy.Value, source.Value);
  EXPECT_EQ(copy.Slope, source.Slope);
  EXPECT_EQ(Calls(copy, 6), Calls(source, 6));
  // Each keeps its own cursor.
  Calls(source, 1);
  EXPECT_NE(copy.TickPosition, source.TickPosition);
}

// Point counts and indexes that no reader produces still keep the handler
// on the envelope's 13 point slots.
TEST(SongEnvelopeHandler, NeverReadsBeyondThePointSlots) {
  PointList points;
  for (int32_t k = 0; k < Envelope::kPointSlots; ++k) points.push_back({k * 3, (k * 7) % 65});
  auto full = MakeEnvelope(points);
  auto oversized = MakeEnvelope(points);
  oversized->PointCount = 1000;
  EnvelopeHandler a;
  EnvelopeHandler b;
  a.Envelope = full.get();
  b.Envelope = oversized.get();
  for (int32_t start : {0, 5, 36, 40, 100000}) {
    a.SetPosition(start);
    b.SetPosition(start);
    EXPECT_EQ(Calls(b, 50), Calls(a, 50)) << start;
  }

  // Negative counts act as no points.
  oversized->PointCount = -3;
  b.SetPosition(4);
  EXPECT_EQ(Calls(b, 3), (std::vector<int32_t>{0, 0, 0}));

  // Loop and sustain indexes outside the slots.
  for (int32_t loopStart : {-5, 13, 500, INT_MAX, INT_MIN}) {
    auto envelope = MakeEnvelope({{0, 10}, {2, 20}, {4, 30}});
    envelope->LoopEnabled = 1;
    envelope->LoopStart = loopStart;
    envelope->LoopEnd = 1;
    envelope->SustainEnabled = 1;
    envelope->SustainPoint = loopStart;
    EnvelopeHandler handler;
    handler.Envelope = envelope.get();
    handler.KeyOn = 1;
    for (int32_t start : {0, 2, 3, 9}) {
      handler.SetPosition(start);
      for (int32_t value : Calls(handler, 12)) {
        EXPECT_GE(value, -64) << loopStart;
        EXPECT_LE(value, 64) << loopStart;
      }
    }
  }
}

TEST(SongEnvelope, NewAndClearedEnvelopeHasNoPoints) {
  Envelope envelope;
  envelope.Enabled = 1;
  envelope.LoopEnabled = 1;
  envelope.SustainEnabled = 1;
  envelope.PointCount = 12;
  envelope.LoopStart = 2;
  envelope.LoopEnd = 3;
  envelope.SustainPoint = 4;
  for (auto& point : envelope.Points) point = {7, 9};
  envelope.Clear();
  EXPECT_EQ(envelope.Enabled, 0);
  EXPECT_EQ(envelope.LoopEnabled, 0);
  EXPECT_EQ(envelope.SustainEnabled, 0);
  EXPECT_EQ(envelope.PointCount, 0);
  EXPECT_EQ(envelope.LoopStart, 0);
  EXPECT_EQ(envelope.LoopEnd, 0);
  EXPECT_EQ(envelope.SustainPoint, 0);
  for (const auto& point : envelope.Points) {
    EXPECT_EQ(point.X, 0);
    EXPECT_EQ(point.Y, 0);
  }
  static_assert(sizeof(envelope.Points) / sizeof(envelope.Points[0]) == 13);
}

TEST(SongInstrument, ClearDestroysSamplesAndKeepsName) {
  auto instrument = std::make_unique<Instrument>();
  for (const auto& sample : instrument->Samples) EXPECT_EQ(sample, nullptr);
  for (uint8_t entry : instrument->SampleMap) EXPECT_EQ(entry, 0);

  instrument->Name = "lead";
  for (int32_t slot : {0, 17, 255}) {
    instrument->Samples[slot] = std::make_unique<Sample>();
    ASSERT_TRUE(instrument->Samples[slot]->AllocateData(100));
  }
  instrument->SampleMap.fill(17);
  instrument->VolumeEnvelope.PointCount = 2;
  instrument->VolumeEnvelope.Enabled = 1;
  instrument->PanningEnvelope.Enabled = 1;
  instrument->FadeOut = 256;
  instrument->VibratoType = 1;
  instrument->VibratoSweep = 2;
  instrument->VibratoDepth = 3;
  instrument->VibratoRate = 4;

  instrument->Clear();
  instrument->Clear();  // a second Clear finds only empty slots
  EXPECT_EQ(instrument->Name, "lead");
  for (const auto& sample : instrument->Samples) EXPECT_EQ(sample, nullptr);
  for (uint8_t entry : instrument->SampleMap) EXPECT_EQ(entry, 0);
  EXPECT_EQ(instrument->VolumeEnvelope.PointCount, 0);
  EXPECT_EQ(instrument->VolumeEnvelope.Enabled, 0);
  EXPECT_EQ(instrument->PanningEnvelope.Enabled, 0);
  EXPECT_EQ(instrument->FadeOut, 0);
  EXPECT_EQ(instrument->VibratoType, 0);
  EXPECT_EQ(instrument->VibratoSweep, 0);
  EXPECT_EQ(instrument->VibratoDepth, 0);
  EXPECT_EQ(instrument->VibratoRate, 0);

  // Destroying an instrument with samples frees their blocks.
  const long blocks = LiveBlockCount();
  instrument->Samples[3] = std::make_unique<Sample>();
  ASSERT_TRUE(instrument->Samples[3]->AllocateData(10));
  EXPECT_EQ(LiveBlockCount(), blocks + 1);
  instrument.reset();
  EXPECT_EQ(LiveBlockCount(), blocks);
}

}  // namespace
}  // namespace nuvrel
