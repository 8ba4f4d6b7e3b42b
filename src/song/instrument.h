// Instruments (samples, note-to-sample map, two envelopes, fade-out and
// auto-vibrato) and their envelopes.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "song/pattern.h"
#include "song/sample.h"

namespace nuvrel {

struct EnvelopePoint {
  int32_t X = 0;  // tick position
  int32_t Y = 0;  // value
};

class Envelope {
 public:
  static constexpr int32_t kPointSlots = 13;
  static constexpr int32_t kFilePoints = 12;  // the readers fill at most these

  void Clear() { *this = Envelope{}; }

  bool Enabled = false;
  bool LoopEnabled = false;
  bool SustainEnabled = false;
  EnvelopePoint Points[kPointSlots] = {};
  int32_t PointCount = 0;
  int32_t LoopStart = 0;
  int32_t LoopEnd = 0;
  int32_t SustainPoint = 0;
};

inline constexpr int32_t kInstrumentSampleSlots = 256;
// One sample slot for every note a cell can start.
inline constexpr int32_t kSampleMapNotes = kLastNote;

using SampleSlots = std::array<std::unique_ptr<Sample>, kInstrumentSampleSlots>;
using InstrumentSampleMap = std::array<uint8_t, kSampleMapNotes>;

class Instrument {
 public:
  Instrument();
  // Destroys the samples, clears the map, both envelopes, fade-out and
  // vibrato; the name stays.
  void Clear();

  std::string Name;
  SampleSlots Samples;
  InstrumentSampleMap SampleMap = {};
  Envelope VolumeEnvelope;
  Envelope PanningEnvelope;
  int32_t FadeOut = 0;
  int32_t VibratoType = 0;
  int32_t VibratoSweep = 0;
  int32_t VibratoDepth = 0;
  int32_t VibratoRate = 0;
};

}  // namespace nuvrel
