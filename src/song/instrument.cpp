#include "song/instrument.h"

namespace nuvrel {

Envelope::Envelope() { Clear(); }

Envelope::~Envelope() { Clear(); }

void Envelope::Clear() {
  for (auto& point : Points) point = EnvelopePoint{};
  Enabled = 0;
  LoopEnabled = 0;
  SustainEnabled = 0;
  PointCount = 0;
  LoopStart = 0;
  LoopEnd = 0;
  SustainPoint = 0;
}

Instrument::Instrument()
    : VolumeEnvelope(std::make_unique<Envelope>()), PanningEnvelope(std::make_unique<Envelope>()) {
  Clear();
}

Instrument::~Instrument() {
  Clear();
  VolumeEnvelope.reset();
  PanningEnvelope.reset();
}

void Instrument::Clear() {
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
