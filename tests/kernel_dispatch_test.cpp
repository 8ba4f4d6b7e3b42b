// Which kernel variant mixes: the widest one the processor runs, chosen on
// first use; a variant the processor lacks is refused; the driver picks its
// kernels from the cells in use; and generated songs rendered with every
// variant the processor runs give the scalar kernels' PCM byte for byte.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "engine/engine.h"
#include "formats/module_io.h"
#include "mixer/cubic_spline.h"
#include "mixer/mix_dispatch.h"
#include "mixer/mix_driver.h"
#include "mixer/resampling_method.h"
#include "song/channel.h"
#include "song/module.h"
#include "song/sample.h"
#include "song_corpus.h"
#include "support/kernel_variant.h"

namespace nuvrel {
namespace {

std::vector<KernelVariant> RunnableVariants() {
  std::vector<KernelVariant> variants;
  for (KernelVariant variant : kKernelVariants) {
    if (KernelCellsFor(variant) != nullptr) variants.push_back(variant);
  }
  return variants;
}

TEST(KernelDispatch, UsesTheWidestVariantTheProcessorRuns) {
  KernelVariant widest = KernelVariant::Scalar;
  for (KernelVariant variant : {KernelVariant::AVX2, KernelVariant::SSE41, KernelVariant::NEON}) {
    if (KernelCellsFor(variant) != nullptr) {
      widest = variant;
      break;
    }
  }
  std::printf("kernel variant in use: %s\n", KernelVariantName(ActiveKernelVariant()));
  EXPECT_EQ(ActiveKernelVariant(), widest);
  EXPECT_EQ(&ActiveMixKernels(), KernelCellsFor(widest));
  // Where the test run knows its processor (an emulated one), it names the
  // variant that processor must get.
  if (const char* expected = std::getenv("NUVREL_TEST_KERNEL_VARIANT")) {
    EXPECT_STREQ(KernelVariantName(ActiveKernelVariant()), expected);
  }
}

TEST(KernelDispatch, RefusesAVariantTheProcessorCannotRun) {
  ASSERT_NE(KernelCellsFor(KernelVariant::Scalar), nullptr);
  const bool x86 = KernelCellsFor(KernelVariant::SSE41) != nullptr || KernelCellsFor(KernelVariant::AVX2) != nullptr;
  EXPECT_FALSE(x86 && KernelCellsFor(KernelVariant::NEON) != nullptr) << "x86 and ARM kernels at once";
  const KernelVariant before = ActiveKernelVariant();
  for (KernelVariant variant : kKernelVariants) {
    if (KernelCellsFor(variant) != nullptr) continue;
    EXPECT_FALSE(ForceKernelVariant(variant)) << KernelVariantName(variant);
    EXPECT_EQ(ActiveKernelVariant(), before);
  }
}

TEST(KernelDispatch, TheDriverPicksFromTheCellsInUse) {
  CubicSplineTable spline;
  MixTarget target;
  target.ResamplingMethod = ResamplingMethod::CubicSpline;
  target.CubicSplineTable = &spline.Table[0][0];
  Sample sample;
  Channel channel(nullptr, 0, false, false);
  channel.Sample = &sample;
  channel.Step = build::kStepOne / 2;
  channel.RampVolumeLeft = 8;
  channel.RampVolumeRight = 9;
  for (KernelVariant variant : RunnableVariants()) {
    const ScopedKernelVariant use(variant);
    ASSERT_TRUE(use.Forced());
    KernelChoice choice;
    SelectMixKernel(target, channel, choice);
    EXPECT_EQ(choice.Kernel, KernelCellsFor(variant)->Stereo[StereoKernelIndex(2, 0, 0, 0, 1)])
        << KernelVariantName(variant);
  }
}

// Seconds of audio from the start of the song, 4096 frames a buffer.
std::vector<uint8_t> Render(const corpus::Song& song, ResamplingMethod method, double seconds) {
  std::unique_ptr<Engine> engine = Engine::Create({});
  if (!engine || !LoadFromMemory(*engine->Module, song.Bytes.data(), static_cast<int32_t>(song.Bytes.size()))) {
    ADD_FAILURE() << song.Name << " does not load";
    return {};
  }
  engine->ResamplingMethod = method;
  engine->Play();
  const std::size_t bytes = 4096 * static_cast<std::size_t>(engine->BytesPerFrame);
  const auto buffers = static_cast<std::size_t>(seconds * 44100 / 4096) + 1;
  std::vector<uint8_t> pcm(buffers * bytes);
  for (std::size_t b = 0; b < buffers; ++b) engine->FillBuffer(pcm.data() + b * bytes, static_cast<uint32_t>(bytes));
  return pcm;
}

TEST(KernelDispatch, SongsRenderTheSameWithEveryVariant) {
  std::vector<KernelVariant> variants = RunnableVariants();
  variants.erase(variants.begin());  // the scalar kernels give the reference
  if (variants.empty()) GTEST_SKIP() << "the processor runs only the scalar kernels";
  // The busy songs keep every channel sounding; the random ones bring stereo
  // samples, ping-pong loops, short loops and volume ramps of every kind.
  std::vector<corpus::Song> songs = corpus::FixedSongs();
  for (uint32_t seed = 0; seed < 4; ++seed) songs.push_back(corpus::RandomXM(seed, seed % 2 == 0));
  songs.push_back(corpus::RandomMOD(0, true));
  for (const corpus::Song& song : songs) {
    for (ResamplingMethod method : {ResamplingMethod::None, ResamplingMethod::Linear, ResamplingMethod::CubicSpline}) {
      std::vector<uint8_t> reference;
      {
        const ScopedKernelVariant scalar(KernelVariant::Scalar);
        reference = Render(song, method, 0.75);
      }
      for (KernelVariant variant : variants) {
        const ScopedKernelVariant use(variant);
        const std::vector<uint8_t> pcm = Render(song, method, 0.75);
        std::size_t at = 0;
        while (at < pcm.size() && at < reference.size() && pcm[at] == reference[at]) ++at;
        EXPECT_EQ(at, reference.size()) << song.Name << ", method " << static_cast<int>(method) << ", "
                                        << KernelVariantName(variant) << ": first difference in frame " << at / 4;
      }
    }
  }
}

}  // namespace
}  // namespace nuvrel
