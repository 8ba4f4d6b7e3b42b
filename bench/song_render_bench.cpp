// Whole-song rendering of generated busy songs through the pull path, in
// times real time, for each interpolation method.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "busy_song.h"
#include "engine/engine.h"
#include "formats/module_io.h"
#include "mixer/resampling_method.h"
#include "song/module.h"

namespace nuvrel {
namespace {

constexpr uint32_t kBufferBytes = 16384;  // 4096 frames of 16-bit stereo

void BM_RenderBusySong(benchmark::State& state) {
  const auto channels = static_cast<int>(state.range(0));
  const auto method = static_cast<ResamplingMethod>(state.range(1));
  const std::vector<uint8_t> song = xmbuild::Build(bench::BusySong(channels));
  std::unique_ptr<Engine> engine = Engine::Create(EngineSettings{});
  if (!engine || !LoadFromMemory(*engine->Module, song.data(), static_cast<int32_t>(song.size()))) {
    state.SkipWithError("the song does not load");
    return;
  }
  engine->ResamplingMethod = method;
  engine->Play();
  std::vector<uint8_t> out(kBufferBytes);
  for (auto _ : state) {
    engine->FillBuffer(out.data(), kBufferBytes);
    benchmark::DoNotOptimize(out.data());
  }
  // The last buffer's loudest value: a silent render would measure nothing.
  int32_t peak = 0;
  for (std::size_t i = 0; i + 1 < out.size(); i += 2) {
    const int32_t v = static_cast<int16_t>(out[i] | (out[i + 1] << 8));
    peak = std::max(peak, v < 0 ? -v : v);
  }
  state.counters["peak"] = peak;
  state.counters["x realtime"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * 4096.0 / 44100.0, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_RenderBusySong)
    ->ArgNames({"channels", "method"})
    ->ArgsProduct({{8, 32}, {0, 1, 2}})
    ->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace nuvrel
