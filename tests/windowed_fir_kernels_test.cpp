// The windowed-FIR kernels of resampling method 3: worked values of the
// interpolation, and how the engine mixes a channel with method 3 in each
// build (the sweep over every cell against the slow model is in
// mix_kernels_test.cpp).
#include "mixer/windowed_fir_kernels.h"

#include <gtest/gtest.h>

#include <cstring>

#include "base/build_traits.h"
#include "mixer/mix_kernels.h"
#include "song/channel.h"
#include "song/module.h"
#include "song/sample.h"
#include "support/engine_fixtures.h"
#include "windows/windowed_fir.h"

namespace nuvrel {
namespace {

build::SamplePosition At(int32_t frame, uint32_t fraction32) {
  if constexpr (build::kWindows) {
    return (static_cast<int64_t>(frame) << 32) + fraction32;
  } else {
    return static_cast<uint32_t>(frame) * 4096u + (fraction32 >> 20);
  }
}

TEST(WindowedFIRKernel, WorkedValues) {
  if constexpr (!build::kWindows) GTEST_SKIP() << "the Android build has no windowed-FIR kernels";
  WindowedFIR fir;
  Sample sample;
  sample.Channels = 1;
  sample.Length = 32;
  ASSERT_TRUE(sample.AllocateData(32));
  Channel c(nullptr, 0, 0, 0);
  c.Sample = &sample;
  c.SignedStep = 0;
  c.VolumeLeft = 1;
  struct Case {
    const char* What;
    int32_t Constant;   // every frame, or 0 for frame-numbered data
    uint32_t Fraction;  // 32-bit fraction at frame 10
    int32_t Expected;
  };
  const Case cases[] = {
      // Row 0: both half-sums of weights are 16394.
      {"row 0, constant 1000", 1000, 0, 500},
      {"row 0, constant -1000", -1000, 0, -501},
      // Row 2048 is the identity on the next frame, at half level.
      {"row 2048, frame numbers", 0, 0x80000000u, 11 * 100 / 2},
      {"row 2048 from the low bits up", 0, 0x800FFFFFu, 11 * 100 / 2},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.What);
    for (int32_t j = -Sample::kGuardValues; j < 32 + Sample::kGuardValues; ++j) {
      sample.Data[j] = k.Constant != 0 ? k.Constant : j * 100;
    }
    c.Position = At(10, k.Fraction);
    int32_t out[1] = {0};
    int32_t* cursor = out;
    MixMonoFromMonoWindowedFIR(cursor, 1, c, &fir.Table[0][0]);
    EXPECT_EQ(out[0], k.Expected);
  }
}

// A channel of constant value mixed by the engine with method 3.
class MethodThree : public ::testing::Test {
 protected:
  void SetUp() override {
    engine_ = HostEngine();
    ASSERT_TRUE(engine_);
    engine_->ResamplingMethod = ResamplingMethod::WindowedFIR;
    sample_.Channels = 1;
    sample_.Length = 400;
    ASSERT_TRUE(sample_.AllocateData(400));
    for (int32_t j = -Sample::kGuardValues; j < 400 + Sample::kGuardValues; ++j) sample_.Data[j] = 1000;
  }
  // The left value of the first mixed frame.
  int32_t MixFirstFrame(build::SampleStep step) {
    Module& m = *engine_->Module;
    m.ChannelCount = 1;
    Channel& c = *m.Channels[0];
    c.Reset();
    c.Active = true;
    c.Sample = &sample_;
    c.Step = step;
    c.Position = At(100, 0);
    c.VolumeLeft = c.VolumeRight = 4096;
    c.RampVolumeLeft = c.RampTargetLeft = c.RampVolumeRight = c.RampTargetRight = 4096 * 4096;
    engine_->MixPointer = engine_->MixBuffer.get();
    std::memset(engine_->MixBuffer.get(), 0, static_cast<std::size_t>(engine_->MixBufferBytes));
    engine_->SamplesLeftInTick = 64;
    engine_->MixBlock(0, 16);
    return engine_->MixBuffer[0];
  }
  EnginePtr engine_;
  Sample sample_;
};

TEST_F(MethodThree, AUnitStepIsMixedNearestAndAnyOtherByTheWindowedFIR) {
  // Full level without interpolation at exactly one frame per frame.
  EXPECT_EQ(MixFirstFrame(build::kStepOne), 1000 * 4096);
  const build::SampleStep faster = build::kStepOne + build::kStepOne / 2;
  if constexpr (build::kWindows) {
    EXPECT_EQ(MixFirstFrame(faster), 500 * 4096);  // about half level
  } else {
    EXPECT_EQ(MixFirstFrame(faster), 0);  // no kernel: nothing is heard
  }
}

}  // namespace
}  // namespace nuvrel
