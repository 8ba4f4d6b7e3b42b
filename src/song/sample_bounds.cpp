// Sample position bounds: the correction of a channel's position at its
// sample's loop points and end before every mix run, and the length of the
// next run, so that no kernel read leaves the sample block.
#include "base/build_traits.h"
#include "base/utility.h"
#include "song/channel.h"
#include "song/sample.h"

namespace nuvrel {

namespace {

using Pos = build::SignedSampleStep;  // positions compared signed, in the build's width
constexpr Pos kOne = static_cast<Pos>(build::kStepOne);

// Frames below this can be addressed by a signed 20.12 position; longer
// samples never play in the Android build.
constexpr int32_t kAndroidFrameLimit = 1 << 19;

// frames x ONE: in the Android build the 32-bit shift of the frame count.
Pos FramesToPosition(int64_t frames) {
  if constexpr (build::kWindows) {
    return static_cast<Pos>(static_cast<uint64_t>(frames) << 32);
  } else {
    return WrapShl(static_cast<int32_t>(frames), 12);
  }
}

// a + b and a - b, wrapping in the Android build's 32 bits.
Pos Add(Pos a, Pos b) {
  if constexpr (build::kWindows) {
    return a + b;
  } else {
    return WrapAdd(a, b);
  }
}
Pos Sub(Pos a, Pos b) {
  if constexpr (build::kWindows) {
    return a - b;
  } else {
    return WrapSub(a, b);
  }
}

}  // namespace

Channel::LoopBounds Channel::BoundsForLoop() const {
  const nuvrel::Sample& sample = *Sample;
  LoopBounds bounds;
  if constexpr (build::kAndroid) bounds.Unplayable = sample.Length >= kAndroidFrameLimit;
  const Pos length = FramesToPosition(sample.Length);
  Pos loopStart = 0;
  Pos loopEnd = length;
  if (sample.Loop) {
    loopStart = FramesToPosition(sample.LoopStart);
    loopEnd = FramesToPosition(static_cast<int64_t>(sample.LoopStart) + sample.LoopLength);
  }
  bounds.Length = length;
  bounds.LastFrame = FramesToPosition(static_cast<int64_t>(sample.Length) - 1);
  bounds.LoopStart = loopStart;
  bounds.LoopEnd = loopEnd;
  // The midpoint is formed in 64 bits: the 32-bit sum of two loop points
  // near the top of the range would turn negative.
  bounds.LoopMiddle = static_cast<Pos>((static_cast<int64_t>(loopStart) + loopEnd) / 2);
  // The travel of one run stays below 16384 frames.
  const int64_t step = static_cast<int64_t>(Step);
  const int64_t one = kOne;
  bounds.Cap = 16384 / (step / one + 1);
  if (bounds.Cap < 2) bounds.Cap = 2;
  return bounds;
}

build::SignedSampleStep Channel::LoopChannel(const LoopBounds& bounds, build::SignedSampleStep count) {
  const nuvrel::Sample& sample = *Sample;
  if (bounds.Unplayable) return 0;
  const Pos length = bounds.Length;
  const Pos lastFrame = bounds.LastFrame;
  const Pos loopStart = bounds.LoopStart;
  const Pos loopEnd = bounds.LoopEnd;
  const Pos loopMiddle = bounds.LoopMiddle;

  Pos pos = static_cast<Pos>(Position);
  bool backward = Backward;
  if (pos < loopStart) {
    if (backward && sample.PingPong) {
      pos = Add(loopStart, Sub(loopStart, pos));
      backward = false;
      if (pos < loopStart || pos >= loopMiddle) pos = loopStart;
    } else if (backward && sample.Loop) {
      pos = Sub(loopEnd, Sub(loopStart, pos));
      if (pos >= loopEnd) pos = loopEnd;
    } else if (backward) {
      return 0;
    } else if (pos < 0) {
      pos = pos % kOne;
    }
  } else if (pos >= loopEnd) {
    if (sample.PingPong) {
      pos = Sub(loopEnd, Sub(pos, loopEnd));
      backward = true;
      // An exact hit at E turns back into the loop as a hit just past E
      // does: one position unit below E, not to the sample's last frame
      // past the loop's end.
      if (pos == loopEnd) pos = Sub(loopEnd, 1);
      if (pos < loopStart || pos >= loopEnd) pos = Add(lastFrame, pos % kOne);
    } else if (sample.Loop) {
      pos = Sub(pos, Sub(loopEnd, loopStart));
      if (pos < loopStart) pos = loopStart;
      backward = false;
    } else {
      return 0;
    }
  }
  Position = static_cast<build::SamplePosition>(pos);
  Backward = backward;
  if (pos < 0 || pos >= length || (pos < loopStart && backward)) return 0;

  // The run's last position is formed in 64 bits: in 32 bits a position
  // close to the top of the 20.12 range would wrap negative and the run would
  // not be cut at the sample end.
  const int64_t step = static_cast<int64_t>(Step);
  const int64_t cap = bounds.Cap;
  const int64_t wanted = count;
  const int64_t n = wanted < cap ? wanted : cap;
  const int64_t travel = (n - 1) * step;
  const int64_t at = pos;
  int64_t r = wanted;
  if (backward) {
    if (at - travel < loopStart) r = (at - loopStart - 1) / step + 1;
  } else {
    if (at + travel >= loopEnd) r = (loopEnd - at - 1) / step + 1;
  }
  if (r <= 1) return 1;
  return static_cast<Pos>(r < n ? r : n);
}

}  // namespace nuvrel
