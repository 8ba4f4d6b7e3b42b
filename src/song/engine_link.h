// What a module and its channels need from the engine that plays them, so
// the song model does not depend on the engine's whole definition.
#pragma once

#include <cstdint>

namespace nuvrel {

struct FilterCoef;

class EngineLink {
 public:
  // Whether the song wraps to its restart position at its end.
  virtual bool IsLooping() const = 0;
  // Sets the count of rendered frames (the sequencer's wrap to order 0 does,
  // in the Android build).
  virtual void SetPlayPosition(int64_t frames) = 0;
  // 1 for mono output, 2 for stereo.
  virtual int32_t OutputChannelCount() const = 0;
  // The resonant-filter coefficients for a resonance and cutoff of 0..127.
  virtual const FilterCoef& FilterCoefAt(int32_t resonance, int32_t cutoff) const = 0;

 protected:
  ~EngineLink() = default;
};

}  // namespace nuvrel
