#include <gtest/gtest.h>

#include <climits>
#include <vector>

#include "base/memory.h"
#include "song/sample.h"

namespace nuvrel {
namespace {

constexpr int32_t kGuard = Sample::kGuardValues;

// A sample of `frames` frames whose frame f holds (f + 1) x 10 on the left
// (or only) side and (f + 1) x 10 + 1 on the right.
void Fill(Sample& sample, int32_t channels, int32_t frames) {
  sample.Clear();
  sample.Channels = channels;
  sample.Length = frames;
  ASSERT_TRUE(sample.AllocateData(frames * channels));
  for (int32_t f = 0; f < frames; ++f) {
    for (int32_t ch = 0; ch < channels; ++ch) sample.Data[f * channels + ch] = (f + 1) * 10 + ch;
  }
}

// Data[from .. from + size - 1].
std::vector<int32_t> Window(const Sample& sample, int32_t from, int32_t size) {
  return std::vector<int32_t>(sample.Data + from, sample.Data + from + size);
}

struct GuardCase {
  const char* Name;
  int32_t Channels;
  int32_t Frames;
  uint8_t Loop;
  uint8_t PingPong;
  int32_t LoopStart;
  int32_t LoopLength;
  int32_t From;  // first index of Expected, relative to Data
  std::vector<int32_t> Expected;
};

// clang-format off
const GuardCase kGuardCases[] = {
    {"OneFrameMono", 1, 1, 0, 0, 0, 0, -8, {0, 0, 0, 0, 10, 10, 10, 10, 10, 10, 10, 10, 10, 0, 0, 0, 0}},
    {"StereoThreeFrames", 2, 3, 0, 0, 0, 0, -8, {10, 11, 10, 11, 10, 11, 10, 11, 10, 11, 20, 21, 30, 31, 30, 31, 30, 31, 30, 31, 30, 31}},
    // A two-frame loop repeats itself into the seam (an overlapping block
    // move would copy 30, 40, 50, 60 instead); the seam reaches two guards.
    {"ShortLoopRepeats", 1, 6, 1, 0, 2, 2, -8, {0, 0, 0, 0, 10, 10, 10, 10, 10, 20, 30, 40, 30, 40, 30, 40, 60, 60, 0, 0, 0, 0}},
    {"OneFrameLoopFillsSeam", 1, 6, 1, 0, 3, 1, -8, {0, 0, 0, 0, 10, 10, 10, 10, 10, 20, 30, 40, 40, 40, 40, 40, 60, 60, 0, 0, 0, 0}},
    {"LoopToEndOverwritesGuards", 1, 6, 1, 0, 2, 4, -8, {0, 0, 0, 0, 10, 10, 10, 10, 10, 20, 30, 40, 50, 60, 30, 40, 50, 60, 0, 0, 0, 0}},
    {"LoopFromZeroHasNoSeam", 1, 6, 1, 0, 0, 6, -8, {0, 0, 0, 0, 10, 10, 10, 10, 10, 20, 30, 40, 50, 60, 60, 60, 60, 60, 0, 0, 0, 0}},
    {"LoopPastEndHasNoSeam", 1, 6, 1, 0, 2, 5, -8, {0, 0, 0, 0, 10, 10, 10, 10, 10, 20, 30, 40, 50, 60, 60, 60, 60, 60, 0, 0, 0, 0}},
    {"PingPongHasNoSeam", 1, 6, 1, 1, 2, 2, -8, {0, 0, 0, 0, 10, 10, 10, 10, 10, 20, 30, 40, 50, 60, 60, 60, 60, 60, 0, 0, 0, 0}},
    {"LoopFlagClearHasNoSeam", 1, 6, 0, 0, 2, 2, -8, {0, 0, 0, 0, 10, 10, 10, 10, 10, 20, 30, 40, 50, 60, 60, 60, 60, 60, 0, 0, 0, 0}},
    // Stereo seam frame by frame: frames 3..6 become frames 1, 2, 1, 2.
    {"StereoShortLoop", 2, 6, 1, 0, 1, 2, -8, {10, 11, 10, 11, 10, 11, 10, 11, 10, 11, 20, 21, 30, 31, 20, 21, 30, 31, 20, 21, 30, 31, 60, 61, 60, 61, 60, 61}},
    // Inside a long sample the seam overwrites the four frames after the loop
    // end and nothing else.
    {"LoopInsideLongSample", 1, 100, 1, 0, 10, 2, 9, {100, 110, 120, 110, 120, 110, 120, 170}},
    {"UnknownLayoutUntouched", 3, 2, 1, 0, 1, 1, -8, {0, 0, 0, 0, 0, 0, 0, 0, 10, 11, 12, 20, 21, 22, 0, 0, 0, 0, 0, 0, 0, 0}},
};
// clang-format on

class SongSampleGuards : public testing::TestWithParam<GuardCase> {};

TEST_P(SongSampleGuards, LayoutAfterPrepareGuards) {
  const GuardCase& c = GetParam();
  Sample sample;
  Fill(sample, c.Channels, c.Frames);
  sample.Loop = c.Loop;
  sample.PingPong = c.PingPong;
  sample.LoopStart = c.LoopStart;
  sample.LoopLength = c.LoopLength;
  sample.PrepareGuards();
  EXPECT_EQ(Window(sample, c.From, static_cast<int32_t>(c.Expected.size())), c.Expected);
}

INSTANTIATE_TEST_SUITE_P(Layouts, SongSampleGuards, testing::ValuesIn(kGuardCases),
                         [](const testing::TestParamInfo<GuardCase>& tested) { return tested.param.Name; });

class SongSampleData : public testing::Test {
 protected:
  void TearDown() override { SetAllocationFailureCountdown(-1); }
};

TEST_F(SongSampleData, AllocateGivesZeroedValuesInsideZeroGuards) {
  Sample sample;
  EXPECT_TRUE(sample.AllocateData(0));
  EXPECT_EQ(sample.Data, nullptr);

  ASSERT_TRUE(sample.AllocateData(5));
  ASSERT_NE(sample.Data, nullptr);
  EXPECT_EQ(sample.ValueCount(), 5);
  EXPECT_EQ(Window(sample, -kGuard, 5 + 2 * kGuard), std::vector<int32_t>(21, 0));

  // Growing keeps the values held so far.
  for (int32_t i = 0; i < 5; ++i) sample.Data[i] = i + 1;
  ASSERT_TRUE(sample.AllocateData(300));
  EXPECT_EQ(sample.ValueCount(), 300);
  EXPECT_EQ(Window(sample, -kGuard, kGuard + 5), (std::vector<int32_t>{0, 0, 0, 0, 0, 0, 0, 0, 1, 2, 3, 4, 5}));

  EXPECT_TRUE(sample.AllocateData(0));
  EXPECT_EQ(sample.Data, nullptr);
  EXPECT_EQ(sample.ValueCount(), 0);
}

TEST_F(SongSampleData, ClearFreesDataAndKeepsLengthAndADPCM) {
  Sample sample;
  Fill(sample, 2, 4);
  sample.ADPCM = 1;
  sample.Bits = 16;
  sample.Name = "kick";
  sample.Loop = 1;
  sample.PingPong = 1;
  sample.LoopStart = 1;
  sample.LoopLength = 2;
  sample.Volume = 12;
  sample.HasPanning = 0;
  sample.Panning = 3;
  sample.RelativeNote = -5;
  sample.Finetune = 17;
  sample.Clear();
  EXPECT_EQ(sample.Data, nullptr);
  EXPECT_EQ(sample.ValueCount(), 0);
  EXPECT_EQ(sample.Length, 4);
  EXPECT_EQ(sample.ADPCM, 1);
  EXPECT_EQ(sample.Bits, 8);
  EXPECT_EQ(sample.Channels, 1);
  EXPECT_TRUE(sample.Name.empty());
  EXPECT_EQ(sample.Loop, 0);
  EXPECT_EQ(sample.PingPong, 0);
  EXPECT_EQ(sample.LoopStart, 0);
  EXPECT_EQ(sample.LoopLength, 0);
  EXPECT_EQ(sample.Volume, 64);
  EXPECT_EQ(sample.HasPanning, 1);
  EXPECT_EQ(sample.Panning, 128);
  EXPECT_EQ(sample.RelativeNote, 0);
  EXPECT_EQ(sample.Finetune, 0);
}

// A block that cannot be had leaves the sample without data (no crash, no
// leak of the old block); a negative count is refused the same way.
TEST_F(SongSampleData, FailedAllocationLeavesNoData) {
  Sample sample;
  SetAllocationFailureCountdown(0);
  EXPECT_FALSE(sample.AllocateData(64));
  EXPECT_EQ(sample.Data, nullptr);
  EXPECT_EQ(sample.ValueCount(), 0);
  SetAllocationFailureCountdown(-1);

  ASSERT_TRUE(sample.AllocateData(64));
  SetAllocationFailureCountdown(0);
  EXPECT_FALSE(sample.AllocateData(1 << 20));
  EXPECT_EQ(sample.Data, nullptr);
  EXPECT_EQ(sample.ValueCount(), 0);
  SetAllocationFailureCountdown(-1);

  EXPECT_FALSE(sample.AllocateData(-1));
  EXPECT_FALSE(sample.AllocateData(INT_MIN));
  EXPECT_EQ(sample.Data, nullptr);
  sample.Length = 10;
  sample.PrepareGuards();  // nothing to prepare
}

// Length and loop fields that do not fit the block (as a damaged file may
// give) never make PrepareGuards write or read outside it.
TEST_F(SongSampleData, GuardsStayInsideTheBlock) {
  struct Case {
    int32_t Values, Channels, Length, LoopStart, LoopLength;
  };
  const Case cases[] = {
      {4, 1, 10, 0, 0},       // Length beyond the values held
      {6, 2, 4, 0, 0},        // stereo frames beyond the values held
      {6, 2, INT_MAX, 0, 0},  // Length x Channels wraps in 32 bits
      {8, 1, 8, 1000, -995},  // loop start past the end, loop end inside
      {8, 1, 8, INT_MAX, 2},  // loop end wraps
  };
  for (const Case& c : cases) {
    Sample sample;
    sample.Channels = c.Channels;
    ASSERT_TRUE(sample.AllocateData(c.Values));
    for (int32_t i = 0; i < c.Values; ++i) sample.Data[i] = 100 + i;
    sample.Length = c.Length;
    sample.Loop = 1;
    sample.LoopStart = c.LoopStart;
    sample.LoopLength = c.LoopLength;
    sample.PrepareGuards();
    std::vector<int32_t> values(c.Values);
    for (int32_t i = 0; i < c.Values; ++i) values[i] = 100 + i;
    EXPECT_EQ(Window(sample, 0, c.Values), values) << c.Length << " " << c.LoopStart;
    if (c.Length * int64_t{c.Channels} > c.Values) {
      EXPECT_EQ(Window(sample, -kGuard, kGuard), std::vector<int32_t>(8, 0)) << c.Length;
    }
  }
  // The last-frame loop leaves every seam frame equal to the last frame.
  Sample sample;
  Fill(sample, 1, 8);
  sample.Loop = 1;
  sample.LoopStart = 7;
  sample.LoopLength = 1;
  sample.PrepareGuards();
  EXPECT_EQ(Window(sample, 7, 9), (std::vector<int32_t>{80, 80, 80, 80, 80, 0, 0, 0, 0}));
}

}  // namespace
}  // namespace nuvrel
