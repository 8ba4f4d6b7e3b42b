// Rendering cost of the pull path and of the song scanner on a built song.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "engine/engine.h"
#include "song/module.h"

namespace nuvrel {
namespace {

// A song of `orders` 64-row patterns on 8 channels, speed 6, tempo 125.
std::unique_ptr<Engine> MakeEngine(int32_t orders) {
  std::unique_ptr<Engine> engine(Engine::Create({}));
  engine->ResamplingMethod = ResamplingMethod::CubicSpline;
  Module& module = *engine->Module;
  module.ChannelCount = 8;
  module.SongLength = orders;
  for (int32_t i = 0; i < orders; ++i) {
    module.Orders[static_cast<std::size_t>(i)] = static_cast<uint8_t>(i % 4);
  }
  for (int32_t p = 0; p < 4; ++p) module.Patterns[p]->Resize(64, 8);
  module.Loaded = 1;
  return engine;
}

void BM_FillBuffer(benchmark::State& state) {
  auto engine = MakeEngine(16);
  engine->Play();
  std::vector<uint8_t> out(16384);
  for (auto _ : state) {
    engine->FillBuffer(out.data(), static_cast<uint32_t>(out.size()));
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 16384);
}
BENCHMARK(BM_FillBuffer);

void BM_ScanDuration(benchmark::State& state) {
  auto engine = MakeEngine(static_cast<int32_t>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(engine->ScanSong(44100, -1));
}
BENCHMARK(BM_ScanDuration)->Arg(16)->Arg(128);

}  // namespace
}  // namespace nuvrel
