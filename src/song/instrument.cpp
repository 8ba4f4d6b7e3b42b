#include "song/instrument.h"

namespace nuvrel {

TNuvrelEnvelope::TNuvrelEnvelope() { Clear(); }

TNuvrelEnvelope::~TNuvrelEnvelope() { Clear(); }

void TNuvrelEnvelope::Clear() {
  for (auto& point : Points) point = TNuvrelEnvelopePoint{};
  Enabled = 0;
  LoopEnabled = 0;
  SustainEnabled = 0;
  PointCount = 0;
  LoopStart = 0;
  LoopEnd = 0;
  SustainPoint = 0;
}

TNuvrelInstrument::TNuvrelInstrument()
    : VolumeEnvelope(std::make_unique<TNuvrelEnvelope>()), PanningEnvelope(std::make_unique<TNuvrelEnvelope>()) {
  Clear();
}

TNuvrelInstrument::~TNuvrelInstrument() {
  Clear();
  VolumeEnvelope.reset();
  PanningEnvelope.reset();
}

void TNuvrelInstrument::Clear() {
  for (auto& sample : Samples) sample.reset();
  SampleMap.fill(0);
  VolumeEnvelope->Clear();
  PanningEnvelope->Clear();
  FadeOut = 0;
  VibratoType = 0;
  VibratoSweep = 0;
  VibratoDepth = 0;
  VibratoRate = 0;
}

}  // namespace nuvrel
