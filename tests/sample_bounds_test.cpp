// The channel's sample-position bounds: corrections at loop points and the
// sample end, the length of the next run, and the property that keeps every
// kernel read inside the sample block, also for samples near the longest the
// Android build can address.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>

#include "base/build_traits.h"
#include "song/channel.h"
#include "song/sample.h"

namespace nuvrel {
namespace {

using Count = build::SignedSampleStep;

// frames + fraction/4096 in the build's position format, as the signed value
// the bounds compare.
int64_t Units(int64_t frames, int64_t fraction4096 = 0) {
  // With 4096 units to a frame, Units(99, 4095) is the last position before frame 100. A negative
  // fraction subtracts, so Units(0, -1) lies one step below the sample start.
  return frames * static_cast<int64_t>(build::kStepOne) + fraction4096 * (static_cast<int64_t>(build::kStepOne) / 4096);
}
// Going through uint64_t wraps a negative value modulo a power of two, so its two's complement
// bits survive and FromPosition can turn them back into the same negative number.
build::SamplePosition ToPosition(int64_t units) {
  return static_cast<build::SamplePosition>(static_cast<uint64_t>(units));
}
int64_t FromPosition(build::SamplePosition p) {
  if constexpr (build::kWindows) {
    return p;
  } else {
    // Here a position is read as a signed 32-bit value, so anything from 2^31 units upwards comes
    // back negative.
    return static_cast<int32_t>(p);
  }
}

// The fields from Length to Count set up one LoopChannel call, and the last three are what it must
// return and leave in the channel. A Result of 0 can still come with a corrected EndPosition.
struct BoundsCase {
  const char* Name;
  int32_t Length;
  // PingPong may be set without Loop. Such rows bounce between the sample's own ends: 100.25 in a
  // sample of 100 frames turns back to 99.75.
  bool Loop, PingPong;
  // The loop end, LoopStart + LoopLength, is exclusive: with 10 and 40, position 50 already needs
  // correcting.
  int32_t LoopStart, LoopLength;
  int64_t Position;  // units (Units())
  bool Backward;
  // Kept positive for backward rows too, since the direction is carried by Backward alone.
  int64_t Step;  // units
  int64_t Count;
  int64_t Result;
  int64_t EndPosition;
  bool EndBackward;
};

// The worked example runs from 100 at step 1.5 to a loop end of 110: the seventh position is 109
// and an eighth would be 110.5, so the result is 7. The cap shrinks as the step grows: 16384 at
// step 0.5, 8192 at 1.0 and 963 at 16. A forward loop goes back by one loop length per call, so 45
// becomes 35 even though the loop ends at 20, and that run is one frame long.
const BoundsCase kCases[] = {
    {"one-shot reaches its end", 100, false, false, 0, 0, Units(100), false, Units(1), 64, 0, Units(100), false},
    {"one-shot in its last frame", 100, false, false, 0, 0, Units(99, 4095), false, Units(1), 64, 1, Units(99, 4095),
     false},
    {"backward one-shot below 0", 100, false, false, 0, 0, Units(0, -1), true, Units(1), 64, 0, Units(0, -1), true},
    // An exact hit at E turns back one position unit
    // below E, as the hit one unit past E does.
    {"ping-pong exactly at its end", 100, true, true, 10, 40, Units(50), false, Units(1), 64, 40, Units(50) - 1, true},
    {"ping-pong one unit past its end", 100, true, true, 10, 40, Units(50) + 1, false, Units(1), 64, 40, Units(50) - 1,
     true},
    {"ping-pong loop exactly at the sample end", 100, true, true, 60, 40, Units(100), false, Units(1), 8, 8,
     Units(100) - 1, true},
    {"ping-pong exactly at the end of a one-frame loop", 100, true, true, 10, 1, Units(11), false, Units(1), 8, 1,
     Units(11) - 1, true},
    {"ping-pong reflected below its start", 100, true, true, 10, 1, Units(12, 1), false, Units(1), 8, 8,
     Units(99, 4095), true},
    {"ping-pong back below its start", 100, true, true, 10, 40, Units(10, -100), true, Units(1), 64, 40, Units(10, 100),
     false},
    {"ping-pong reflected past the midpoint", 100, true, true, 10, 2, Units(8, 2048), true, Units(1), 4, 2, Units(10),
     false},
    {"forward loop wraps once", 100, true, false, 10, 10, Units(45), false, Units(1), 64, 1, Units(35), false},
    {"forward loop at the sample end ends", 100, true, false, 90, 10, Units(115), false, Units(1), 64, 0, Units(105),
     false},
    {"backward with a forward loop", 100, true, false, 10, 10, Units(9, 2048), true, Units(1), 64, 10, Units(19, 2048),
     true},
    {"ping-pong without loop, end", 100, false, true, 0, 0, Units(100, 1024), false, Units(1), 8, 8, Units(99, 3072),
     true},
    {"ping-pong without loop, start", 100, false, true, 0, 0, Units(0, -1024), true, Units(1), 8, 8, Units(0, 1024),
     false},
    {"negative whole frames play", 100, false, false, 0, 0, Units(-2), false, Units(1), 8, 8, Units(0), false},
    {"negative fraction ends", 100, false, false, 0, 0, Units(-1, -2048), false, Units(1), 8, 0, Units(0, -2048),
     false},
    {"count 1", 100, false, false, 0, 0, Units(5), false, Units(3), 1, 1, Units(5), false},
    {"step 1.0 caps at 8192", 100000, false, false, 0, 0, Units(0), false, Units(1), 20000, 8192, Units(0), false},
    {"step below 1.0 caps at 16384", 100000, false, false, 0, 0, Units(0), false, Units(0, 2048), 20000, 16384,
     Units(0), false},
    {"huge step caps at 2", 100000, false, false, 0, 0, Units(0), false, Units(8192), 50, 2, Units(0), false},
    {"worked example", 200, true, false, 50, 60, Units(100), false, Units(1, 2048), 64, 7, Units(100), false},
    {"backward run cut above the start", 200, true, false, 50, 60, Units(60), true, Units(2), 64, 5, Units(60), true},
    {"long sample near the top of the range", 524287, false, false, 0, 0, Units(520000), false, Units(16), 4096, 268,
     Units(520000), false},
    {"long sample, backward from the top", 524287, true, true, 1000, 523287, Units(524280), true, Units(16), 4096, 963,
     Units(524280), true},
};

class SampleBounds : public ::testing::TestWithParam<BoundsCase> {};

// LoopChannel is called once on a hand-built channel. The call changes Position and Backward in
// place, so it has to come before the checks that read them.
TEST_P(SampleBounds, CorrectsAndBoundsTheRun) {
  const BoundsCase& bc = GetParam();
  Sample sample;
  sample.Length = bc.Length;
  sample.Loop = bc.Loop;
  sample.PingPong = bc.PingPong;
  sample.LoopStart = bc.LoopStart;
  sample.LoopLength = bc.LoopLength;
  Channel channel(nullptr, 0, 0, 0);
  channel.Sample = &sample;
  channel.Position = ToPosition(bc.Position);
  channel.Backward = bc.Backward;
  channel.Step = static_cast<build::SampleStep>(bc.Step);
  // An arbitrary marker: the last check shows that LoopChannel leaves SignedStep alone, even when
  // it flips the direction.
  channel.SignedStep = 12345;
  EXPECT_EQ(static_cast<int64_t>(channel.LoopChannel(static_cast<Count>(bc.Count))), bc.Result);
  EXPECT_EQ(FromPosition(channel.Position), bc.EndPosition);
  EXPECT_EQ(channel.Backward != 0, bc.EndBackward);
  EXPECT_EQ(channel.SignedStep, 12345);
}

INSTANTIATE_TEST_SUITE_P(Cases, SampleBounds, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<BoundsCase>& row) {
                           // GoogleTest accepts only letters, digits and underscores here and
                           // needs unique names, so two rows must not differ in punctuation alone.
                           // "count 1" becomes "count_1".
                           std::string name;
                           for (const char* p = row.param.Name; *p != 0; ++p)
                             name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                           return name;
                         });

// At 4096 units to a frame, 524288 frames make 2^31 units, one more than int32_t can hold, while
// 524287 frames still fit.
TEST(SampleBoundsLimit, LongestAddressableSample) {
  Sample sample;
  sample.Length = 524288;
  Channel channel(nullptr, 0, 0, 0);
  channel.Sample = &sample;
  channel.Step = static_cast<build::SampleStep>(Units(1));
  channel.Position = ToPosition(Units(5));
  if constexpr (build::kAndroid) {
    // Never sounds, and the channel is left as it was.
    EXPECT_EQ(channel.LoopChannel(64), 0);
    EXPECT_EQ(FromPosition(channel.Position), Units(5));
  } else {
    EXPECT_EQ(channel.LoopChannel(64), 64);
  }
  sample.Length = 524287;
  // The start is less than one frame before the end, so a step of 1.0 leaves room for a single
  // position. Starting exactly at Length leaves none.
  channel.Position = ToPosition(Units(524286, 4095));
  EXPECT_EQ(channel.LoopChannel(64), 1);
  channel.Position = ToPosition(Units(524287));
  EXPECT_EQ(channel.LoopChannel(64), 0);
}

// Runs the bounds the way the mix driver does, chunk after chunk, over random
// layouts, positions, steps and directions, many of them close to the end of
// the longest samples: every position of every run lies inside the sample, so
// every frame a kernel reads (one before to two after) lies in its guards.
TEST(SampleBoundsProperty, EveryRunStaysInsideTheSample) {
  // The fixed seed makes a reported trial repeatable. An added or removed draw shifts the values
  // of everything drawn after it.
  std::mt19937_64 rng(2026);
  const int32_t maxLength = build::kAndroid ? 524287 : 2000000;
  for (int trial = 0; trial < 3000; ++trial) {
    Sample sample;
    const bool longSample = trial % 2 == 0;
    sample.Length =
        longSample ? maxLength - static_cast<int32_t>(rng() % 20000) : 1 + static_cast<int32_t>(rng() % 3000);
    sample.Loop = rng() % 3 != 0;
    sample.PingPong = rng() % 3 == 0;
    if (sample.Loop) {
      sample.LoopStart = static_cast<int32_t>(rng() % static_cast<uint64_t>(sample.Length));
      // Keeps the loop non-empty and its end within the sample: with Length 100 and LoopStart 60
      // the length is 1 to 40.
      sample.LoopLength = 1 + static_cast<int32_t>(rng() % static_cast<uint64_t>(sample.Length - sample.LoopStart));
    }
    Channel channel(nullptr, 0, 0, 0);
    channel.Sample = &sample;
    const int64_t length = Units(sample.Length);
    // Near the end, anywhere, or a little outside.
    int64_t start;
    switch (rng() % 3) {
      case 0:
        // For a short sample this also gives starts far below 0, since up to 20000 frames are
        // taken from a length of at most 3000.
        start = length - static_cast<int64_t>(rng() % static_cast<uint64_t>(Units(20000)));
        break;
      case 1:
        start = static_cast<int64_t>(rng() % static_cast<uint64_t>(length));
        break;
      default:
        start = length + static_cast<int64_t>(rng() % static_cast<uint64_t>(Units(4))) - Units(2);
        break;
    }
    channel.Position = ToPosition(start);
    channel.Backward = rng() % 4 == 0;
    // Steps from a fraction of a frame to 40 frames.
    channel.Step = static_cast<build::SampleStep>(1 + rng() % static_cast<uint64_t>(Units(40)));

    for (int chunk = 0; chunk < 40; ++chunk) {
      const Count wanted = 1 + static_cast<Count>(rng() % 4096);
      const Count n = channel.LoopChannel(wanted);
      ASSERT_LE(n, wanted);
      if (n == 0) break;
      // Read after LoopChannel, which may have turned the direction round; the same holds for the
      // position below.
      const int64_t step =
          channel.Backward != 0 ? -static_cast<int64_t>(channel.Step) : static_cast<int64_t>(channel.Step);
      const int64_t first = FromPosition(channel.Position);
      // A run of n frames takes n - 1 steps between its first and last position. Positions move
      // one way within a run, so checking these two covers those between.
      const int64_t last = first + (static_cast<int64_t>(n) - 1) * step;
      ASSERT_GE(std::min(first, last), 0) << "trial " << trial << " chunk " << chunk;
      ASSERT_LT(std::max(first, last), length)
          << "trial " << trial << " chunk " << chunk << " length " << sample.Length << " n " << n;
      // Moves past the last frame played, possibly beyond the loop or sample end. The next
      // LoopChannel call has to correct that before anything is read: 100 plus 7 steps of 1.5
      // gives 110.5.
      channel.Position = ToPosition(first + static_cast<int64_t>(n) * step);
    }
  }
}

}  // namespace
}  // namespace nuvrel
