// Times the mixing kernels and whole renders with every kernel variant the
// processor runs, for targets that have no benchmark library (the ARMv7 and
// 32-bit Windows builds run it under qemu-arm and Wine). Prints per variant
// the nanoseconds per channel-frame of the stereo-output kernels and the
// render speed of the busy songs in times real time, each with its ratio to
// the scalar kernels; every figure is the best of interleaved rounds (on a
// busy machine the least disturbed one).
//
// Usage: kernel_speed [--rounds N] [--seconds S]
//   --rounds   rounds of every measurement (default 7)
//   --seconds  seconds of audio per whole render (default 4)
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "base/build_traits.h"
#include "busy_song.h"
#include "driver_table.h"
#include "engine/engine.h"
#include "formats/module_io.h"
#include "mixer/cubic_spline.h"
#include "mixer/mix_dispatch.h"
#include "mixer/mix_kernels.h"
#include "mixer/resampling_method.h"
#include "noise_samples.h"
#include "song/channel.h"
#include "song/module.h"
#include "song/sample.h"
#include "xm_builder.h"

namespace {

using nuvrel::KernelVariant;
using Clock = std::chrono::steady_clock;

constexpr uint32_t kRunFrames = 4096;

// Needs at least one value, since the iterator is dereferenced unchecked; main keeps rounds at 1
// or more so that every list it passes has an entry.
double Least(const std::vector<double>& values) { return *std::min_element(values.begin(), values.end()); }
double Most(const std::vector<double>& values) { return *std::max_element(values.begin(), values.end()); }

double Seconds(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// The state shared by all kernel timings: one noise sample per layout (0 mono, 1 stereo), the
// cubic table and one output buffer, so that variants are compared on the same input and memory.
struct KernelRig {
  nuvrel::Sample sample[2];
  nuvrel::CubicSplineTable spline;
  // Two values per output frame, left and right, for one run of kRunFrames.
  std::vector<int32_t> buffer = std::vector<int32_t>(kRunFrames * 2);

  KernelRig() { nuvrel::bench::FillWithNoise(sample); }

  // Nanoseconds per channel-frame of `runs` runs of 4096 frames at a step of
  // about 1.37 frames.
  double Time(nuvrel::MixKernel kernel, int method, int layout, int runs) {
    // Looked up before the clock starts. The windowed-FIR table is passed as null, so this rig
    // suits methods 0 to 2 only.
    const int32_t* table = nuvrel::bench::DriverKernelChoice(method, &spline.Table[0][0], nullptr).Table;
    nuvrel::Channel channel(nullptr, 0, false, false);
    channel.Sample = &sample[layout];
    channel.VolumeLeft = 1016;
    channel.VolumeRight = 1024;
    const auto start = Clock::now();
    for (int r = 0; r < runs; ++r) {
      // Position and ramp are set again for every run, so each one does the same work from the
      // same place. Starting at frame 8 leaves earlier frames for a kernel that reads behind its
      // position. At 5611/4096 frames per step, 4096 output frames move the position on by 5611,
      // to about frame 5619, which the noise samples must be long enough to cover.
      channel.Position = static_cast<nuvrel::build::SamplePosition>(nuvrel::build::kStepOne * 8);
      channel.SignedStep = static_cast<nuvrel::build::SignedSampleStep>(nuvrel::build::kStepOne / 4096 * 5611);
      channel.RampVolumeLeft = 0;
      channel.RampVolumeRight = 0;
      channel.RampDeltaLeft = 1016;
      channel.RampDeltaRight = 1024;
      // A fresh cursor per run sends every run to the start of the buffer, which has room for just
      // one.
      int32_t* cursor = buffer.data();
      kernel(cursor, kRunFrames, channel, table);
    }
    // With 64 runs the divisor is 262144 channel-frames, so a measured 1 ms gives about 3.81 ns.
    return Seconds(start) * 1e9 / (static_cast<double>(runs) * kRunFrames);
  }
};

// Times real time of rendering the song for `seconds` of audio.
double RenderSpeed(const std::vector<uint8_t>& song, nuvrel::ResamplingMethod method, double seconds) {
  // A new engine per call makes every timing start at the top of the song, with creation and
  // loading outside the clock. A failure returns 0, which Most passes over if another round
  // succeeded.
  std::unique_ptr<nuvrel::Engine> engine = nuvrel::Engine::Create({});
  if (!engine || !LoadFromMemory(*engine->Module, song.data(), static_cast<int32_t>(song.size()))) return 0;
  engine->ResamplingMethod = method;
  engine->Play();
  std::vector<int16_t> out(4096 * 2);
  // Rounded down, plus one, so that 0 seconds still renders a buffer: 4 seconds is 43.07 buffers,
  // hence 44, or about 4.09 seconds of audio. The result below therefore uses the buffer count,
  // not `seconds`.
  const int buffers = static_cast<int>(seconds * 44100 / 4096) + 1;
  const auto start = Clock::now();
  // The size is in bytes: 8192 16-bit values, or 4096 stereo frames, make 16384.
  for (int b = 0; b < buffers; ++b) engine->FillBuffer(out.data(), static_cast<uint32_t>(out.size() * 2));
  return buffers * 4096 / 44100.0 / Seconds(start);
}

}  // namespace

int main(int argc, char** argv) {
  int rounds = 7;
  double seconds = 4;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--rounds") == 0 && i + 1 < argc) {
      // Text that is no number reads as 0 and becomes 1 round. An option without its value falls
      // through to the usage message.
      rounds = std::max(1, std::atoi(argv[++i]));
    } else if (std::strcmp(argv[i], "--seconds") == 0 && i + 1 < argc) {
      seconds = std::atof(argv[++i]);
    } else {
      std::fprintf(stderr, "usage: kernel_speed [--rounds N] [--seconds S]\n");
      return 2;
    }
  }

  std::vector<KernelVariant> variants;
  for (KernelVariant variant : nuvrel::kKernelVariants) {
    // Variants without a kernel table are dropped here, which lets the timing loop dereference the
    // table unchecked.
    if (nuvrel::KernelCellsFor(variant) != nullptr) variants.push_back(variant);
  }
  std::printf("%s build, kernel variants:", nuvrel::build::kName);
  for (KernelVariant variant : variants) std::printf(" %s", nuvrel::KernelVariantName(variant));
  std::printf(" (in use: %s)\n\n", nuvrel::KernelVariantName(nuvrel::ActiveKernelVariant()));
  if constexpr (nuvrel::build::kChecks) {
    std::fprintf(stderr,
                 "kernel_speed: built with the test builds' checks; time a build configured with "
                 "-DNUVREL_CHECKS=OFF\n");
  }

  // The order must match the ResamplingMethod values, because the same index picks the name, the
  // kernel cell and the engine's method.
  const char* methods[] = {"Nearest", "Linear", "Cubic"};
  KernelRig rig;
  std::printf("%-36s", "kernel (ns per channel-frame)");
  for (KernelVariant variant : variants) std::printf(" %14s", nuvrel::KernelVariantName(variant));
  std::printf("\n");
  for (int layout = 0; layout < 2; ++layout) {
    for (int ramp = 0; ramp < 2; ++ramp) {
      for (int method = 0; method < 3; ++method) {
        const std::size_t cell = nuvrel::StereoKernelIndex(method, layout, ramp, 0, 1);
        std::vector<std::vector<double>> times(variants.size());
        // Variants take turns within a round, so a slow spell of the machine is spread over them
        // instead of falling on one.
        for (int r = 0; r < rounds; ++r) {
          for (std::size_t v = 0; v < variants.size(); ++v) {
            times[v].push_back(rig.Time(nuvrel::KernelCellsFor(variants[v])->Stereo[cell], method, layout, 64));
          }
        }
        const std::string name = std::string("MixStereoFrom") + (layout == 1 ? "Stereo" : "Mono") + methods[method] +
                                 (ramp == 1 ? "Ramped" : "");
        std::printf("%-36s", name.c_str());
        // The first variant is the base of the ratios, so the scalar kernels must come first in
        // the list. Less time is better, hence scalar / t: 4 ns against 1 ns prints x4.00.
        const double scalar = Least(times[0]);
        for (std::size_t v = 0; v < variants.size(); ++v) {
          const double t = Least(times[v]);
          std::printf(" %6.2f (x%4.2f)", t, scalar / t);
        }
        std::printf("\n");
      }
    }
  }

  std::printf("\n%-36s", "render (x real time)");
  for (KernelVariant variant : variants) std::printf(" %14s", nuvrel::KernelVariantName(variant));
  std::printf("\n");
  // Forcing a variant outlasts each render, so the active one is remembered here and put back at
  // the end. The kernel timings above had no need of this, as they call the table entries
  // directly.
  const KernelVariant before = nuvrel::ActiveKernelVariant();
  for (int channels : {8, 32}) {
    const std::vector<uint8_t> song = xmbuild::Build(nuvrel::bench::BusySong(channels));
    for (int method = 0; method < 3; ++method) {
      std::vector<std::vector<double>> speeds(variants.size());
      for (int r = 0; r < rounds; ++r) {
        for (std::size_t v = 0; v < variants.size(); ++v) {
          nuvrel::ForceKernelVariant(variants[v]);
          speeds[v].push_back(RenderSpeed(song, static_cast<nuvrel::ResamplingMethod>(method), seconds));
        }
      }
      const std::string name = "busy-" + std::to_string(channels) + " " + methods[method];
      std::printf("%-36s", name.c_str());
      const double scalar = Most(speeds[0]);
      for (std::size_t v = 0; v < variants.size(); ++v) {
        const double s = Most(speeds[v]);
        // Here more is better, so the ratio is the other way up from the kernel table: 200 against
        // a scalar 100 prints x2.00.
        std::printf(" %6.1f (x%4.2f)", s, s / scalar);
      }
      std::printf("\n");
    }
  }
  nuvrel::ForceKernelVariant(before);
  return 0;
}
