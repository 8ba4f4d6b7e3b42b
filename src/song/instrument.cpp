/*
 * Construction runs the same reset as later reuse, so a fresh instrument and a cleared one differ
 * only in Name.
 */
#include "song/instrument.h"

namespace nuvrel {

Instrument::Instrument() { Clear(); }

void Instrument::Clear() {
  for (auto& sample : Samples) sample.reset();
  SampleMap.fill(0);
  VolumeEnvelope.Clear();
  PanningEnvelope.Clear();
  FadeOut = 0;
  VibratoType = 0;
  VibratoSweep = 0;
  VibratoDepth = 0;
  VibratoRate = 0;
}

}  // namespace nuvrel
