// The windowed-FIR kernels of resampling method 3: worked values of the
// interpolation, and how the engine mixes a channel with method 3 in each
// build (the sweep over every cell against the slow model is in
// mix_kernels_test.cpp).
#include "mixer/windowed_fir_kernels.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <vector>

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
      // Row 0: both half-sums of weights are 16394, a little over unity; the
      // shift floors, so -1000.6 gives -1001.
      {"row 0, constant 1000", 1000, 0, 1000},
      {"row 0, constant -1000", -1000, 0, -1001},
      // Row 2048 is the identity on the next frame.
      {"row 2048, frame numbers", 0, 0x80000000u, 11 * 100},
      {"row 2048 from the low bits up", 0, 0x800FFFFFu, 11 * 100},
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

// One channel mixed by the engine with each method.
class MethodThree : public ::testing::Test {
 protected:
  static constexpr int32_t kFrames = 4000;
  void SetUp() override {
    engine_ = HostEngine();
    ASSERT_TRUE(engine_);
    sample_.Channels = 1;
    sample_.Length = kFrames;
    ASSERT_TRUE(sample_.AllocateData(kFrames));
  }
  void Fill(const std::function<int32_t(int32_t)>& value) {
    for (int32_t j = 0; j < kFrames; ++j) sample_.Data[j] = value(j);
    sample_.PrepareGuards();
  }
  // The left values of `frames` mixed frames from frame 100 on.
  std::vector<int32_t> Mix(ResamplingMethod method, build::SampleStep step, int32_t frames) {
    engine_->ResamplingMethod = method;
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
    engine_->SamplesLeftInTick = frames;
    engine_->MixBlock(0, frames);
    std::vector<int32_t> left(static_cast<std::size_t>(frames));
    for (int32_t i = 0; i < frames; ++i) left[static_cast<std::size_t>(i)] = engine_->MixBuffer[2 * i];
    return left;
  }
  EnginePtr engine_;
  Sample sample_;
};

TEST_F(MethodThree, AUnitStepIsMixedNearestAndAnyOtherByTheWindowedFIR) {
  Fill([](int32_t) { return 1000; });
  // Full level without interpolation at exactly one frame per frame.
  EXPECT_EQ(Mix(ResamplingMethod::WindowedFIR, build::kStepOne, 16)[0], 1000 * 4096);
  const build::SampleStep faster = build::kStepOne + build::kStepOne / 2;
  if constexpr (build::kWindows) {
    EXPECT_EQ(Mix(ResamplingMethod::WindowedFIR, faster, 16)[0], 1000 * 4096);  // the same level
  } else {
    EXPECT_EQ(Mix(ResamplingMethod::WindowedFIR, faster, 16)[0], 0);  // no kernel: nothing is heard
  }
}

// A sine plays as loud with the windowed FIR as with the cubic spline (and
// as with no interpolation, which a unit step would choose), at steps below,
// near and above one frame per frame.
TEST_F(MethodThree, ASinePlaysAtTheLevelOfTheOtherMethods) {
  if constexpr (!build::kWindows) GTEST_SKIP() << "the Android build has no windowed-FIR kernels";
  Fill([](int32_t j) { return static_cast<int32_t>(std::lround(20000.0 * std::sin(j * 6.283185307179586 / 50.0))); });
  const auto rms = [](const std::vector<int32_t>& v) {
    double sum = 0;
    for (int32_t x : v) sum += static_cast<double>(x) * x;
    return std::sqrt(sum / static_cast<double>(v.size()));
  };
  for (const double frames : {0.37, 0.999, 1.25, 3.0}) {
    SCOPED_TRACE(frames);
    const auto step = static_cast<build::SampleStep>(frames * static_cast<double>(build::kStepOne));
    const int32_t count = static_cast<int32_t>(3000 / frames);
    const double fir = rms(Mix(ResamplingMethod::WindowedFIR, step, count));
    EXPECT_NEAR(fir / rms(Mix(ResamplingMethod::CubicSpline, step, count)), 1.0, 0.01);
    EXPECT_NEAR(fir / rms(Mix(ResamplingMethod::None, step, count)), 1.0, 0.01);
  }
}

}  // namespace
}  // namespace nuvrel
