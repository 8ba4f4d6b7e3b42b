// Side-by-side cost of this library and two other open-source module players
// rendering the same generated songs at 44100 Hz, 16-bit stereo, in times real
// time, with each player's nearest, linear and cubic interpolation: the busy
// song with 8 and 32 channels, and with 8 channels the drum song (declick
// tails nearly all the time) and the chip song (short forward loops). Built
// only when both other libraries are installed; nothing of the library links
// them.
//
// This library renders with each kernel variant the processor runs (argument
// "kernels": 0 scalar, 1 SSE4.1, 2 AVX2, 3 NEON).
//
// For figures that can be compared, run every benchmark in one process on one
// pinned core with interleaved repetitions (scripts/bench-compare does that).
#include <benchmark/benchmark.h>
#include <libopenmpt/libopenmpt.h>
#include <xmp.h>

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <vector>

#include "busy_song.h"
#include "engine/engine.h"
#include "formats/module_io.h"
#include "mixer/mix_dispatch.h"
#include "mixer/resampling_method.h"
#include "song/module.h"

namespace {

constexpr int kFrames = 4096;

// 0 nearest, 1 linear, 2 cubic: the same three for every player.
constexpr int kInterpolations[] = {0, 1, 2};

// The fastest repetition besides mean and median: on a shared machine the
// least disturbed one (its time only; counters take their own least value).
double Least(const std::vector<double>& values) { return *std::min_element(values.begin(), values.end()); }

void Report(benchmark::State& state, const int16_t* last, std::size_t values) {
  // The last buffer's loudest value: a silent render would measure nothing.
  int peak = 0;
  for (std::size_t i = 0; i < values; ++i) peak = std::max(peak, last[i] < 0 ? -int{last[i]} : int{last[i]});
  state.counters["peak"] = peak;
  state.counters["x realtime"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * kFrames / 44100.0, benchmark::Counter::kIsRate);
}

using SongMaker = xmbuild::Module (*)(int channels);

std::vector<uint8_t> Song(const benchmark::State& state, SongMaker make) {
  return xmbuild::Build(make(static_cast<int>(state.range(0))));
}

void BM_Nuvrel(benchmark::State& state, SongMaker make) {
  const std::vector<uint8_t> song = Song(state, make);
  std::unique_ptr<nuvrel::Engine> engine = nuvrel::Engine::Create(nuvrel::EngineSettings{});
  if (!engine || !LoadFromMemory(*engine->Module, song.data(), static_cast<int32_t>(song.size()))) {
    state.SkipWithError("the song does not load");
    return;
  }
  engine->ResamplingMethod = static_cast<nuvrel::ResamplingMethod>(state.range(1));
  const nuvrel::KernelVariant before = nuvrel::ActiveKernelVariant();
  if (!nuvrel::ForceKernelVariant(nuvrel::kKernelVariants[state.range(2)])) {
    state.SkipWithError("the processor lacks this kernel variant");
    return;
  }
  engine->Play();
  std::vector<int16_t> out(kFrames * 2);
  for (auto _ : state) {
    engine->FillBuffer(out.data(), static_cast<uint32_t>(out.size() * sizeof(int16_t)));
    benchmark::DoNotOptimize(out.data());
  }
  nuvrel::ForceKernelVariant(before);
  Report(state, out.data(), out.size());
}

void BM_OtherPlayerA(benchmark::State& state, SongMaker make) {
  const std::vector<uint8_t> song = Song(state, make);
  xmp_context ctx = xmp_create_context();
  if (xmp_load_module_from_memory(ctx, song.data(), static_cast<long>(song.size())) != 0 ||
      xmp_start_player(ctx, 44100, 0) != 0) {
    state.SkipWithError("the song does not load");
    xmp_free_context(ctx);
    return;
  }
  const int interpolation[] = {XMP_INTERP_NEAREST, XMP_INTERP_LINEAR, XMP_INTERP_SPLINE};
  xmp_set_player(ctx, XMP_PLAYER_INTERP, interpolation[state.range(1)]);
  std::vector<int16_t> out(kFrames * 2);
  for (auto _ : state) {
    xmp_play_buffer(ctx, out.data(), static_cast<int>(out.size() * sizeof(int16_t)), 0);
    benchmark::DoNotOptimize(out.data());
  }
  xmp_end_player(ctx);
  xmp_release_module(ctx);
  xmp_free_context(ctx);
  Report(state, out.data(), out.size());
}

void BM_OtherPlayerB(benchmark::State& state, SongMaker make) {
  const std::vector<uint8_t> song = Song(state, make);
  openmpt_module* mod = openmpt_module_create_from_memory2(song.data(), song.size(), nullptr, nullptr, nullptr, nullptr,
                                                           nullptr, nullptr, nullptr);
  if (mod == nullptr) {
    state.SkipWithError("the song does not load");
    return;
  }
  openmpt_module_set_repeat_count(mod, -1);
  const int32_t taps[] = {1, 2, 4};
  openmpt_module_set_render_param(mod, OPENMPT_MODULE_RENDER_INTERPOLATIONFILTER_LENGTH, taps[state.range(1)]);
  std::vector<int16_t> out(kFrames * 2);
  for (auto _ : state) {
    openmpt_module_read_interleaved_stereo(mod, 44100, kFrames, out.data());
    benchmark::DoNotOptimize(out.data());
  }
  openmpt_module_destroy(mod);
  Report(state, out.data(), out.size());
}

// The songs' channel counts with every interpolation; for this library also
// with every kernel variant the processor runs.
void Register(benchmark::internal::Benchmark* b, std::initializer_list<int> channelCounts, bool variants) {
  if (variants) {
    b->ArgNames({"channels", "interp", "kernels"});
  } else {
    b->ArgNames({"channels", "interp"});
  }
  for (int channels : channelCounts) {
    for (int interpolation : kInterpolations) {
      if (!variants) {
        b->Args({channels, interpolation});
        continue;
      }
      for (int v = 0; v < static_cast<int>(std::size(nuvrel::kKernelVariants)); ++v) {
        if (nuvrel::KernelCellsFor(nuvrel::kKernelVariants[v]) != nullptr) b->Args({channels, interpolation, v});
      }
    }
  }
  b->Unit(benchmark::kMicrosecond);
  b->ComputeStatistics("min", Least);
}
void Busy(benchmark::internal::Benchmark* b) { Register(b, {8, 32}, false); }
void Eight(benchmark::internal::Benchmark* b) { Register(b, {8}, false); }
void BusyVariants(benchmark::internal::Benchmark* b) { Register(b, {8, 32}, true); }
void EightVariants(benchmark::internal::Benchmark* b) { Register(b, {8}, true); }

using nuvrel::bench::BusySong;
using nuvrel::bench::ChipSong;
using nuvrel::bench::DrumSong;

BENCHMARK_CAPTURE(BM_Nuvrel, busy, &BusySong)->Apply(BusyVariants);
BENCHMARK_CAPTURE(BM_OtherPlayerA, busy, &BusySong)->Apply(Busy);
BENCHMARK_CAPTURE(BM_OtherPlayerB, busy, &BusySong)->Apply(Busy);
BENCHMARK_CAPTURE(BM_Nuvrel, drums, &DrumSong)->Apply(EightVariants);
BENCHMARK_CAPTURE(BM_OtherPlayerA, drums, &DrumSong)->Apply(Eight);
BENCHMARK_CAPTURE(BM_OtherPlayerB, drums, &DrumSong)->Apply(Eight);
BENCHMARK_CAPTURE(BM_Nuvrel, chip, &ChipSong)->Apply(EightVariants);
BENCHMARK_CAPTURE(BM_OtherPlayerA, chip, &ChipSong)->Apply(Eight);
BENCHMARK_CAPTURE(BM_OtherPlayerB, chip, &ChipSong)->Apply(Eight);

}  // namespace
