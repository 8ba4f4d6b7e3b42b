// Mixing cost: each kernel family's throughput in channel-frames per second,
// for the scalar kernels and for every vectorised variant the processor runs
// (named .../sse4.1, .../avx2, .../neon; only the cells that have one).
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "base/build_traits.h"
#include "driver_table.h"
#include "mixer/cubic_spline.h"
#include "mixer/mix_dispatch.h"
#include "mixer/mix_kernels.h"
#include "noise_samples.h"
#include "song/channel.h"
#include "song/sample.h"
#include "windows/windowed_fir.h"

namespace nuvrel {
namespace {

constexpr uint32_t kRunFrames = 4096;

struct KernelBench {
  Sample sample[2];
  CubicSplineTable spline;
  WindowedFIR fir;
  std::vector<int32_t> buffer = std::vector<int32_t>(kRunFrames * 2);

  KernelBench() { bench::FillWithNoise(sample); }
};

KernelBench& Shared() {
  static KernelBench bench;
  return bench;
}

void RunKernel(benchmark::State& state, MixKernel kernel, int method, int layout, int outputs) {
  KernelBench& b = Shared();
  Channel channel(nullptr, 0, false, false);
  channel.Sample = &b.sample[layout];
  // A step of about 1.37 frames: 4096 frames travel 5600 of the 8192.
  const build::SignedSampleStep step = static_cast<build::SignedSampleStep>(build::kStepOne / 4096 * 5611);
  channel.VolumeLeft = 1016;
  channel.VolumeRight = 1024;
  channel.FilterA = 1500;
  channel.FilterB = 3000;
  channel.FilterC = -400;
  const int32_t* table = bench::DriverKernelChoice(method, &b.spline.Table[0][0], &b.fir.Table[0][0]).Table;
  for (auto _ : state) {
    channel.Position = static_cast<build::SamplePosition>(build::kStepOne * 8);
    channel.SignedStep = step;
    channel.RampVolumeLeft = 0;
    channel.RampVolumeRight = 0;
    channel.RampDeltaLeft = 1016 * 4096 / 4096;
    channel.RampDeltaRight = 1024 * 4096 / 4096;
    int32_t* cursor = b.buffer.data();
    kernel(cursor, kRunFrames, channel, table);
    benchmark::DoNotOptimize(cursor);
    benchmark::ClobberMemory();
  }
  (void)outputs;
  state.counters["channel-frames/s"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * kRunFrames, benchmark::Counter::kIsRate);
}

// One benchmark per kernel family and variant: output layout, method, sample
// layout, ramp and filter (low-pass stands for both filter modes, which cost
// the same).
const bool kRegistered = [] {
  const char* methods[] = {"Nearest", "Linear", "Cubic", "WindowedFIR"};
  const int methodCount = build::kWindows ? 4 : 3;  // the Android build has no windowed-FIR kernels
  const char* layouts[] = {"Mono", "Stereo"};
  for (KernelVariant variant : kKernelVariants) {
    const MixKernelCells* cells = KernelCellsFor(variant);
    if (cells == nullptr) continue;
    const bool scalar = variant == KernelVariant::Scalar;
    for (int output = 0; output < 3; ++output) {
      for (int method = 0; method < methodCount; ++method) {
        for (int layout = 0; layout < 2; ++layout) {
          for (int ramp = 0; ramp < 2; ++ramp) {
            for (int filter = 0; filter < 2; ++filter) {
              const std::size_t cell = output == 0 ? MonoKernelIndex(method, layout, ramp, filter)
                                                   : StereoKernelIndex(method, layout, ramp, filter, output - 1);
              MixKernel kernel = output == 0 ? cells->Mono[cell] : cells->Stereo[cell];
              MixKernel reference = output == 0 ? MonoMixKernels[cell] : StereoMixKernels[cell];
              if (!scalar && kernel == reference) continue;
              std::string name = std::string("Mix") +
                                 (output == 0   ? "Mono"
                                  : output == 1 ? "StereoEqual"
                                                : "Stereo") +
                                 "From" + layouts[layout] + methods[method] + (ramp ? "Ramped" : "") +
                                 (filter ? "LowPass" : "") + "/" + KernelVariantName(variant);
              benchmark::RegisterBenchmark(name.c_str(), [=](benchmark::State& state) {
                RunKernel(state, kernel, method, layout, output == 0 ? 1 : 2);
              });
            }
          }
        }
      }
    }
  }
  return true;
}();

}  // namespace
}  // namespace nuvrel
