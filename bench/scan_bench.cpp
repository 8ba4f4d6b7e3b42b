// The song scanner on the costliest songs small files can describe: rows by
// the million, nested pattern loops at the slowest speed, many patterns.
// Each benchmark reports the file size and the duration it scans.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/engine.h"
#include "formats/module_io.h"
#include "mod_builder.h"
#include "song/module.h"
#include "xm_builder.h"

namespace nuvrel {
namespace {

// 256 orders of one pattern of 65535 empty rows on 255 channels, speed 255:
// a file of a few hundred bytes.
std::vector<uint8_t> EmptyRowsFile() {
  xmbuild::Module m;
  m.Channels = 255;
  m.Speed = 255;
  m.Tempo = 32;
  m.Orders.assign(256, 0);
  xmbuild::Pattern p(65535);
  p.RawData = std::vector<uint8_t>{};
  m.Patterns = {p};
  return xmbuild::Build(m);
}

// A 256-row pattern whose rows 0..254 play 256 times through two nested
// loops (no row more often than the pattern has rows, so the song goes on),
// with a pattern delay on every loop row, at speed 255.
xmbuild::Pattern NestedLoops(int channels) {
  xmbuild::Pattern p(256);
  p.Set(0, 0, channels, xmbuild::Cell{0, 0, 0, 0x0E, 0x60});
  p.Set(0, 1, channels, xmbuild::Cell{0, 0, 0, 0x0E, 0x60});
  p.Set(254, 0, channels, xmbuild::Cell{0, 0, 0, 0x0E, 0x6F});
  p.Set(255, 1, channels, xmbuild::Cell{0, 0, 0, 0x0E, 0x6F});
  p.Set(128, 2, channels, xmbuild::Cell{0, 0, 0, 0x0E, 0xEF});
  return p;
}

// 256 orders of the same nested-loop pattern.
std::vector<uint8_t> NestedLoopsOnePatternFile() {
  xmbuild::Module m;
  m.Channels = 3;
  m.Speed = 255;
  m.Orders.assign(256, 0);
  m.Patterns = {NestedLoops(3)};
  return xmbuild::Build(m);
}

// As many distinct nested-loop patterns as fit in 64 KiB, one order each.
// At speed 1 and tempo 255 (the shortest rows) the song stays below the
// longest duration the scan can count, so every row visit is made.
std::vector<uint8_t> NestedLoopsManyPatternsFile(uint16_t speed, uint16_t tempo, bool delay, bool everyRow = false) {
  xmbuild::Module m;
  m.Channels = 3;
  m.Speed = speed;
  m.Tempo = tempo;
  std::vector<uint8_t> bytes;
  for (int n = 1; n <= 256; ++n) {
    m.Orders.push_back(static_cast<uint8_t>(n - 1));
    xmbuild::Pattern p = NestedLoops(3);
    if (!delay) p.Set(128, 2, 3, xmbuild::Cell{});
    // A speed cell on every row: no row can be skipped.
    for (int row = 2; row < 256 && everyRow; ++row) p.Set(row, 2, 3, xmbuild::Cell{0, 0, 0, 0x0F, 0x01});
    p.Set(1, 2, 3, xmbuild::Cell{0, 0, 0, 0x0F, static_cast<uint8_t>(255 - n % 8)});  // a tempo of its own
    m.Patterns.push_back(p);
    std::vector<uint8_t> next = xmbuild::Build(m);
    if (next.size() > 65536) break;
    bytes = std::move(next);
  }
  return bytes;
}

// A MOD file of 128 patterns on 32 channels, each row with a loop cell on
// every channel, nested so that every row plays 64 times.
std::vector<uint8_t> ModLoopsFile() {
  modbuild::Module m;
  m.Signature = "32CH";
  m.Channels = 32;
  for (int p = 0; p < 128; ++p) {
    m.Orders.push_back(static_cast<uint8_t>(p));
    modbuild::Pattern pattern;
    for (int ch = 0; ch < 32; ch += 2) {
      pattern.Set(0, ch, 32, modbuild::Cell{0, 0, 0xE, 0x60});
      pattern.Set(0, ch + 1, 32, modbuild::Cell{0, 0, 0xE, 0x60});
      pattern.Set(62, ch, 32, modbuild::Cell{0, 0, 0xE, 0x67});
      pattern.Set(63, ch + 1, 32, modbuild::Cell{0, 0, 0xE, 0x67});
    }
    m.Patterns.push_back(pattern);
  }
  m.Orders.resize(128);
  return modbuild::Build(m);
}

void Scan(benchmark::State& state, const std::vector<uint8_t>& bytes, bool looping, bool seek) {
  std::unique_ptr<Engine> engine(Engine::Create({}));
  if (!LoadFromMemory(*engine->Module, bytes.data(), static_cast<int32_t>(bytes.size()))) {
    state.SkipWithError("file not loaded");
    return;
  }
  engine->Looping = looping;
  const int64_t duration = engine->ScanSong(44100, -1);
  for (auto _ : state) benchmark::DoNotOptimize(engine->ScanSong(44100, seek ? duration - 1 : -1));
  state.counters["file_bytes"] = static_cast<double>(bytes.size());
  state.counters["duration_hours"] = static_cast<double>(duration) / 44100 / 3600;
}

void BM_ScanEmptyRows(benchmark::State& state) { Scan(state, EmptyRowsFile(), true, false); }
void BM_SeekEmptyRows(benchmark::State& state) { Scan(state, EmptyRowsFile(), true, true); }
void BM_ScanNestedLoopsOnePattern(benchmark::State& state) { Scan(state, NestedLoopsOnePatternFile(), true, false); }
void BM_SeekNestedLoopsOnePattern(benchmark::State& state) { Scan(state, NestedLoopsOnePatternFile(), true, true); }
void BM_ScanNestedLoopsManyPatterns(benchmark::State& state) {
  Scan(state, NestedLoopsManyPatternsFile(255, 125, true), true, false);
}
void BM_ScanNestedLoopsManyPatternsFast(benchmark::State& state) {
  Scan(state, NestedLoopsManyPatternsFile(1, 255, false), true, false);
}
void BM_ScanNestedLoopsEffectOnEveryRow(benchmark::State& state) {
  Scan(state, NestedLoopsManyPatternsFile(1, 255, false, true), true, false);
}
void BM_SeekNestedLoopsManyPatternsFast(benchmark::State& state) {
  Scan(state, NestedLoopsManyPatternsFile(1, 255, false), true, true);
}
void BM_ScanModLoops(benchmark::State& state) { Scan(state, ModLoopsFile(), false, false); }

BENCHMARK(BM_ScanEmptyRows)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SeekEmptyRows)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScanNestedLoopsOnePattern)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SeekNestedLoopsOnePattern)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScanNestedLoopsManyPatterns)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScanNestedLoopsManyPatternsFast)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SeekNestedLoopsManyPatternsFast)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScanNestedLoopsEffectOnEveryRow)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScanModLoops)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace nuvrel
