#include "song/envelope_handler.h"

#include "base/utility.h"
#include "song/instrument.h"

namespace nuvrel {

namespace {

// Points are only ever read through these, so no PointCount or loop index
// can take the cursor outside the envelope's point slots.
int32_t PointCountOf(const Envelope& envelope) {
  const int32_t n = envelope.PointCount;
  if (n < 0) return 0;
  return n > Envelope::kPointSlots ? Envelope::kPointSlots : n;
}

EnvelopePoint PointAt(const Envelope& envelope, int32_t k) {
  if (k < 0 || k >= Envelope::kPointSlots) return EnvelopePoint{};
  return envelope.Points[k];
}

int32_t Fixed(int32_t y) { return WrapShl(y, 16); }

// Value change per tick from point p to point p + 1, truncated toward zero.
// Both differences are 32-bit; the division runs in 64 bits so that the one
// quotient that does not fit (-2^31 / -1) wraps instead of trapping.
int32_t SlopeBetween(const EnvelopePoint& a, const EnvelopePoint& b) {
  const int64_t dx = WrapSub(b.X, a.X);
  if (dx == 0) return 0;
  const int64_t dy = WrapSub(Fixed(b.Y), Fixed(a.Y));
  return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(dy / dx)));
}

}  // namespace

void EnvelopeHandler::Assign(const EnvelopeHandler& other) { *this = other; }

void EnvelopeHandler::SetPosition(int32_t position) {
  TickPosition = position;
  PointIndex = 0;
  Value = 0;
  if (Envelope != nullptr) {
    const nuvrel::Envelope& env = *Envelope;
    const int32_t n = PointCountOf(env);
    for (int32_t k = 0; k < n; ++k) {
      if (PointAt(env, k).X > TickPosition) break;
      PointIndex = k;
    }
    if (env.LoopEnabled != 0 && env.LoopEnd == PointIndex) {
      PointIndex = env.LoopStart;
      TickPosition = PointAt(env, env.LoopStart).X;
    }
    if (n >= 1 && PointIndex >= n - 1) {
      Value = Fixed(PointAt(env, n - 1).Y);
    } else if (n >= 1) {
      const EnvelopePoint a = PointAt(env, PointIndex);
      const EnvelopePoint b = PointAt(env, PointIndex + 1);
      if (b.X != a.X) {
        Slope = SlopeBetween(a, b);
        Value = WrapAdd(Fixed(a.Y), WrapMul(WrapSub(TickPosition, a.X), Slope));
      } else {
        Slope = 0;
        Value = Fixed(a.Y);
      }
    }
  }
  NextPointIndex = WrapAdd(PointIndex, 1);
}

int32_t EnvelopeHandler::NextValue() {
  if (Envelope == nullptr) return 0;
  const nuvrel::Envelope& env = *Envelope;
  const int32_t n = PointCountOf(env);
  if (n == 0 || env.Enabled == 0) return 0;

  if (NextPointIndex < n && PointAt(env, NextPointIndex).X == TickPosition) {
    PointIndex = NextPointIndex;
    if (env.LoopEnabled != 0 && env.LoopEnd == PointIndex) {
      PointIndex = env.LoopStart;
      TickPosition = PointAt(env, env.LoopStart).X;
    }
    const int32_t p = PointIndex;
    const int32_t next = WrapAdd(p, 1);
    if (next < n) {
      Slope = SlopeBetween(PointAt(env, p), PointAt(env, next));
      Value = Fixed(PointAt(env, p).Y);
    } else {
      Slope = 0;
      Value = Fixed(PointAt(env, n - 1).Y);
    }
    NextPointIndex = WrapAdd(PointIndex, 1);
  }

  const int32_t result = Value >> 16;

  if (NextPointIndex < n) {
    const bool sustained = PointAt(env, PointIndex).X == TickPosition && env.SustainEnabled != 0 &&
                           env.SustainPoint == PointIndex && KeyOn != 0;
    if (!sustained) {
      Value = WrapAdd(Value, Slope);
      TickPosition = WrapAdd(TickPosition, 1);
    }
  }
  return result;
}

bool EnvelopeHandler::Holds(int32_t& value) const {
  value = 0;
  if (Envelope == nullptr) return true;
  const nuvrel::Envelope& env = *Envelope;
  const int32_t n = PointCountOf(env);
  if (n == 0 || env.Enabled == 0) return true;
  // The same tests as NextValue: a point reached moves the cursor, and below
  // the last point only the sustain holds it.
  if (NextPointIndex < n && PointAt(env, NextPointIndex).X == TickPosition) return false;
  value = Value >> 16;
  if (NextPointIndex >= n) return true;
  return PointAt(env, PointIndex).X == TickPosition && env.SustainEnabled != 0 && env.SustainPoint == PointIndex &&
         KeyOn != 0;
}

}  // namespace nuvrel
