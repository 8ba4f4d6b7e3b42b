// Side-by-side cost of two other open-source module players rendering the same
// generated busy songs at 44100 Hz, 16-bit stereo, in times real time: with
// their default interpolation and with cubic interpolation. Built only when
// both libraries are installed; nothing of the library links them.
#include <benchmark/benchmark.h>
#include <libopenmpt/libopenmpt.h>
#include <xmp.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "busy_song.h"

namespace {

constexpr int kFrames = 4096;

void Report(benchmark::State& state, const std::vector<int16_t>& last) {
  // The last buffer's loudest value: a silent render would measure nothing.
  int peak = 0;
  for (int16_t v : last) peak = std::max(peak, v < 0 ? -static_cast<int>(v) : static_cast<int>(v));
  state.counters["peak"] = peak;
  state.counters["x realtime"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * kFrames / 44100.0, benchmark::Counter::kIsRate);
}

// interpolation: -1 the player's default, else its own nearest/linear/spline.
void BM_OtherPlayerA(benchmark::State& state) {
  const std::vector<uint8_t> song = xmbuild::Build(nuvrel::bench::BusySong(static_cast<int>(state.range(0))));
  xmp_context ctx = xmp_create_context();
  if (xmp_load_module_from_memory(ctx, song.data(), static_cast<long>(song.size())) != 0 ||
      xmp_start_player(ctx, 44100, 0) != 0) {
    state.SkipWithError("the song does not load");
    xmp_free_context(ctx);
    return;
  }
  if (state.range(1) >= 0) xmp_set_player(ctx, XMP_PLAYER_INTERP, static_cast<int>(state.range(1)));
  std::vector<int16_t> out(kFrames * 2);
  for (auto _ : state) {
    xmp_play_buffer(ctx, out.data(), static_cast<int>(out.size() * sizeof(int16_t)), 0);
    benchmark::DoNotOptimize(out.data());
  }
  xmp_end_player(ctx);
  xmp_release_module(ctx);
  xmp_free_context(ctx);
  Report(state, out);
}
BENCHMARK(BM_OtherPlayerA)
    ->ArgNames({"channels", "interp"})
    ->ArgsProduct({{8, 32}, {-1, XMP_INTERP_SPLINE}})
    ->Unit(benchmark::kMicrosecond);

// filter taps: 0 the player's default, else 1 nearest, 2 linear, 4 cubic.
void BM_OtherPlayerB(benchmark::State& state) {
  const std::vector<uint8_t> song = xmbuild::Build(nuvrel::bench::BusySong(static_cast<int>(state.range(0))));
  openmpt_module* mod = openmpt_module_create_from_memory2(song.data(), song.size(), nullptr, nullptr, nullptr, nullptr,
                                                           nullptr, nullptr, nullptr);
  if (mod == nullptr) {
    state.SkipWithError("the song does not load");
    return;
  }
  openmpt_module_set_repeat_count(mod, -1);
  if (state.range(1) > 0) {
    openmpt_module_set_render_param(mod, OPENMPT_MODULE_RENDER_INTERPOLATIONFILTER_LENGTH,
                                    static_cast<int32_t>(state.range(1)));
  }
  std::vector<int16_t> out(kFrames * 2);
  for (auto _ : state) {
    openmpt_module_read_interleaved_stereo(mod, 44100, kFrames, out.data());
    benchmark::DoNotOptimize(out.data());
  }
  openmpt_module_destroy(mod);
  Report(state, out);
}
BENCHMARK(BM_OtherPlayerB)
    ->ArgNames({"channels", "taps"})
    ->ArgsProduct({{8, 32}, {0, 4}})
    ->Unit(benchmark::kMicrosecond);

}  // namespace
