// A small in-memory song for the effect tests: one engine, patterns of a few
// channels, and instrument 1 with one silent sample of volume 40, so cells
// can name a note and an instrument that really start.
#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "song/channel.h"
#include "song/effect_codes.h"
#include "song/instrument.h"
#include "song/module.h"
#include "support/engine_fixtures.h"

namespace nuvrel {

// A cell: note, instrument, volume column, effect, parameter.
inline PatternNote Cell(int32_t effect, int32_t parameter, int32_t volumeColumn = 0, int32_t note = 0,
                        int32_t instrument = 0) {
  return PatternNote{note, instrument, volumeColumn, effect, parameter};
}
// A cell with only a volume-column entry.
inline PatternNote VolumeCell(int32_t volumeColumn) { return PatternNote{0, 0, volumeColumn, 0, 0}; }

// Test names from a table row's name field, with its index to keep them apart.
template <class Case>
std::string CaseName(const testing::TestParamInfo<Case>& param) {
  std::string name;
  for (const char* p = param.param.name; *p != 0; ++p) name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
  return name + "_" + std::to_string(param.index);
}

class EffectSong {
 public:
  static constexpr int32_t kSampleVolume = 40;

  EffectSong() : engine(HostEngine()), m(engine->Module.get()) {
    auto instrument = std::make_unique<Instrument>();
    auto sample = std::make_unique<Sample>();
    sample->AllocateData(1024);
    sample->Length = 1024;
    sample->Volume = kSampleVolume;
    sample->Panning = 128;
    instrument->Samples[0] = std::move(sample);
    m->Instruments[1] = std::move(instrument);
  }

  // A song of the given patterns, each `rows` rows of `channels` channels,
  // played in the given order at the given initial speed. Cells are set
  // afterwards with Put.
  void Song(std::initializer_list<uint8_t> orders, int32_t rows, int32_t channels, uint8_t speed) {
    m->ChannelCount = channels;
    int32_t i = 0;
    for (uint8_t pattern : orders) {
      m->Patterns[pattern]->Resize(rows, channels);
      m->Orders[i++] = pattern;
    }
    m->SongLength = i;
    m->InitialSpeed = speed;
  }
  void Put(uint8_t pattern, int32_t row, int32_t channel, const PatternNote& cell) {
    m->Patterns[pattern]->SetNote(row, channel, cell);
  }
  // Back to order 0; the next Tick starts row 0.
  void Restart() { m->Restart(); }

  Channel& Ch(int32_t i) { return *m->Channels[i]; }

  EnginePtr engine;
  Module* m;
};

}  // namespace nuvrel
