// Cost of one sequencer tick on a song whose channels all run effects.
#include <benchmark/benchmark.h>

#include <memory>

#include "engine/engine.h"
#include "song/effect_codes.h"
#include "song/instrument.h"
#include "song/module.h"

namespace nuvrel {
namespace {

// Eight channels, each with its own running effect on every row, and one
// instrument so the notes sound; glissando on for the tone portamento.
std::unique_ptr<Engine> MakeEffectEngine() {
  std::unique_ptr<Engine> engine(Engine::Create({}));
  Module& module = *engine->Module;
  auto instrument = std::make_unique<Instrument>();
  auto sample = std::make_unique<Sample>();
  sample->AllocateData(4096);
  sample->Length = 4096;
  instrument->Samples[0] = std::move(sample);
  module.Instruments[1] = std::move(instrument);
  module.ChannelCount = 8;
  module.SongLength = 1;
  module.Patterns[0]->Resize(64, 8);
  const PatternNote effects[8] = {
      {0, 0, 0, fx::Vibrato, 0x4F},
      {0, 0, 0, fx::Arpeggio, 0x37},
      {0, 0, 0, fx::Tremolo, 0x4F},
      {0, 0, 0xF8, fx::TonePortamento, 0x10},
      {0, 0, 0x61, fx::Tremor, 0x21},
      {0, 0, 0, fx::MultiRetrigger, 0x93},
      {0, 0, 0xB8, fx::VibratoVolumeSlide, 0x01},
      {0, 0, 0, fx::PanningSlide, 0x10},
  };
  for (int32_t row = 0; row < 64; ++row) {
    for (int32_t c = 0; c < 8; ++c) {
      PatternNote cell = effects[c];
      if (row % 16 == 0) {
        cell.Note = 49 + (row / 16) * 3;
        cell.Instrument = 1;
      }
      module.Patterns[0]->SetNote(row, c, cell);
    }
  }
  module.Loaded = 1;
  module.Restart();
  for (auto& channel : module.Channels) channel->Glissando = true;
  return engine;
}

void BM_EffectTick(benchmark::State& state) {
  auto engine = MakeEffectEngine();
  Module& module = *engine->Module;
  for (auto _ : state) {
    module.Tick();
    benchmark::DoNotOptimize(module.Channels[0]->PeriodDelta);
  }
}
BENCHMARK(BM_EffectTick);

}  // namespace
}  // namespace nuvrel
