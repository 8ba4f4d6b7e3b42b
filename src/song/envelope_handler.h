// A playback cursor over one envelope: value and slope in 16.16, the integer
// value once per tick, with sustain and loop.
#pragma once

#include <cstdint>

namespace nuvrel {

class Envelope;

class EnvelopeHandler {
 public:
  // Copies the cursor's state (the envelope reference, not the envelope).
  void Assign(const EnvelopeHandler& other);
  void SetPosition(int32_t position);
  // The integer value at the cursor, then the cursor moves one tick on.
  int32_t NextValue();
  // True when NextValue would change nothing (no envelope, or the cursor
  // stands past the last point or held at the sustain point); value is then
  // what it would return.
  bool Holds(int32_t& value) const;

  bool operator==(const EnvelopeHandler&) const = default;

  const nuvrel::Envelope* Envelope = nullptr;
  bool KeyOn = false;
  int32_t TickPosition = 0;
  int32_t PointIndex = 0;
  int32_t NextPointIndex = 0;
  int32_t Value = 0;  // 16.16
  int32_t Slope = 0;  // 16.16
};

}  // namespace nuvrel
