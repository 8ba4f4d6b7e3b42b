// The per-tick update of a channel: envelopes, fade-out and auto-vibrato,
// then what the mixer consumes for the frames of the tick (volumes per side
// with a ramp toward them, the fixed-point step), and the filter
// coefficients.
#include <algorithm>
#include <cstddef>
#include <cstdlib>

#include "base/build_traits.h"
#include "base/utility.h"
#include "song/channel.h"
#include "song/engine_link.h"
#include "song/filter_coefs.h"
#include "song/instrument.h"
#include "song/module.h"
#include "song/periods.h"

namespace nuvrel {

namespace {

constexpr int32_t kLowestPeriod = 27;
constexpr int32_t kHighestPeriod = 54784;

// Mono output keeps one side: the right-side fields are left alone.
bool MonoOutput(const Module& module) { return module.Engine != nullptr && module.Engine->OutputChannelCount() == 1; }

// The 32-bit difference, divided (truncating) over the ramp's frames; the
// division runs in 64 bits so no quotient can trap.
int32_t RampDelta(int32_t target, int32_t current, int32_t frames) {
  const int64_t delta = WrapSub(target, current);
  return static_cast<int32_t>(static_cast<uint32_t>(frames != 0 ? delta / frames : delta));
}

// Frequency * one frame / rate, in 64 bits (frequencies of 2^19 Hz and more
// would overflow a 32-bit product).
build::SampleStep StepFor(int32_t frequency, int32_t rate) {
  if (rate == 0) return 0;
  const int64_t product = int64_t{frequency} * int64_t{build::kStepOne};
  return static_cast<build::SampleStep>(product / int64_t{rate});
}

// The fade-out level one tick later: down by twice the instrument's fade-out,
// not below 0.
int32_t FadedVolume(int32_t volume, const Instrument& instrument) {
  const int64_t faded = int64_t{volume} - 2 * int64_t{instrument.FadeOut};
  return faded < 0 ? 0 : static_cast<int32_t>(std::min<int64_t>(faded, INT32_MAX));
}

// One tick of the instrument's auto-vibrato: the period offset of the tick
// and the sweep counter and phase after it.
struct AutoVibratoStep {
  int32_t Offset;
  int32_t Sweep;
  int32_t Position;
};

AutoVibratoStep NextAutoVibrato(const Instrument& instrument, int32_t sweep, int32_t position, bool keyOff) {
  const int32_t p = position;
  int32_t v;
  switch (instrument.VibratoType) {
    case 0:  // sine
      v = AutoVibratoSine[static_cast<std::size_t>(p & 255)];
      break;
    case 1:  // square
      v = p < 128 ? 64 : -64;
      break;
    case 2:  // ramp down from 0, up at the half
      v = (128 - ((p + 128) & 255)) >> 1;
      break;
    case 3:  // the same ramp the other way
      v = (128 - ((256 - p + 128) & 255)) >> 1;
      break;
    default:
      v = 0;
      break;
  }
  v = WrapMul(v, instrument.VibratoDepth);
  if (instrument.VibratoSweep != 0) {
    // The depth grows from 0 to full over the sweep's ticks and stops
    // growing once the key is released.
    v = static_cast<int32_t>(int64_t{v} * sweep / instrument.VibratoSweep);
    if (!keyOff) sweep = WrapAdd(sweep, 1);
    if (sweep > instrument.VibratoSweep) sweep = instrument.VibratoSweep;
  }
  return {v >> 6, sweep, WrapAdd(position, instrument.VibratoRate) & 255};
}

}  // namespace

void Channel::UpdateEnvelopes() {
  EnvelopeVolume = 64;
  EnvelopePanning = 32;
  if (VolumeEnvelope.Envelope != nullptr) {
    if (VolumeEnvelope.Envelope->Enabled) EnvelopeVolume = VolumeEnvelope.NextValue();
    if (Instrument != nullptr && !VolumeEnvelope.KeyOn) FadeOutVolume = FadedVolume(FadeOutVolume, *Instrument);
  }
  if (PanningEnvelope.Envelope != nullptr && PanningEnvelope.Envelope->Enabled) {
    EnvelopePanning = PanningEnvelope.NextValue();
  }
}

void Channel::AutoVibrato() {
  if (Instrument == nullptr) return;
  const AutoVibratoStep next = NextAutoVibrato(*Instrument, AutoVibratoSweep, AutoVibratoPosition, KeyOff);
  PeriodDelta = WrapAdd(PeriodDelta, next.Offset);
  AutoVibratoSweep = next.Sweep;
  AutoVibratoPosition = next.Position;
}

void Channel::Update() {
  if (Instrument == nullptr) {
    Active = false;
    return;
  }
  // Envelopes and the auto-vibrato phase move on whether or not the channel
  // is sounding.
  UpdateEnvelopes();
  AutoVibrato();
  if (!Active || Module == nullptr) return;
  nuvrel::Module& module = *Module;

  Volume = std::clamp(Volume, 0, 64);
  module.GlobalVolume = std::clamp(module.GlobalVolume, 0, 64);
  module.MasterVolume = std::clamp(module.MasterVolume, 0, 256);
  Panning = std::clamp(Panning, 0, 255);
  EnvelopeVolume = std::clamp(EnvelopeVolume, 0, 64);
  Period = std::clamp(Period, kLowestPeriod, kHighestPeriod);
  // Tremolo and tremor act through the effective volume only.
  const auto v = static_cast<int32_t>(std::clamp<int64_t>(int64_t{Volume} + VolumeDelta, 0, 64));

  FinalVolume = WrapMul(FadeOutVolume, 4096) >> 16;
  FinalVolume = (FinalVolume * EnvelopeVolume) >> 6;
  FinalVolume = (FinalVolume * module.GlobalVolume) >> 6;
  FinalVolume = (FinalVolume * v) >> 6;
  FinalVolume = WrapMul(FinalVolume, module.MasterVolume) >> 8;

  // The envelope swings the panning by at most the distance to the nearer
  // edge; the result is not clamped (a centred channel reaches 256).
  FinalPanning = WrapAdd(Panning, WrapMul(WrapSub(EnvelopePanning, 32), 128 - std::abs(Panning - 128)) >> 5);

  const bool mono = MonoOutput(module);
  if (mono) {
    VolumeLeft = FinalVolume;
  } else if (Surround) {
    VolumeLeft = FinalVolume;
    VolumeRight = -FinalVolume;
  } else {
    VolumeLeft = WrapMul(FinalVolume, WrapSub(255, FinalPanning)) >> 8;
    VolumeRight = WrapMul(FinalVolume, FinalPanning) >> 8;
  }

  // A new ramp every tick, never longer than the tick.
  RampFrames = Background ? module.BackgroundRampLength : module.RampLength;
  if (module.SamplesPerTick < RampFrames) RampFrames = module.SamplesPerTick;
  RampTargetLeft = WrapMul(VolumeLeft, 4096);
  RampDeltaLeft = RampDelta(RampTargetLeft, RampVolumeLeft, RampFrames);
  if (!mono) {
    RampTargetRight = WrapMul(VolumeRight, 4096);
    RampDeltaRight = RampDelta(RampTargetRight, RampVolumeRight, RampFrames);
  }

  Frequency = module.GetFrequency(WrapAdd(Period, PeriodDelta));
  Step = StepFor(Frequency, module.SampleRate);
}

bool Channel::UpdateChangesNothing() const {
  if (Active) return false;
  // Without an instrument the update only makes the channel idle.
  if (Instrument == nullptr) return true;
  // Otherwise it moves the envelopes, the fade-out and the auto-vibrato on:
  // each must stand still and the envelope values must already be stored.
  int32_t volume = 64;
  if (VolumeEnvelope.Envelope != nullptr) {
    if (VolumeEnvelope.Envelope->Enabled && !VolumeEnvelope.Holds(volume)) return false;
    if (!VolumeEnvelope.KeyOn && FadedVolume(FadeOutVolume, *Instrument) != FadeOutVolume) return false;
  }
  if (EnvelopeVolume != volume) return false;
  int32_t panning = 32;
  if (PanningEnvelope.Envelope != nullptr && PanningEnvelope.Envelope->Enabled && !PanningEnvelope.Holds(panning)) {
    return false;
  }
  if (EnvelopePanning != panning) return false;
  const AutoVibratoStep next = NextAutoVibrato(*Instrument, AutoVibratoSweep, AutoVibratoPosition, KeyOff);
  return next.Offset == 0 && next.Sweep == AutoVibratoSweep && next.Position == AutoVibratoPosition;
}

void Channel::UpdateFilter(bool resetHistory) {
  FilterCutoff = std::clamp(FilterCutoff, 0, kFilterSteps - 1);
  FilterResonance = std::clamp(FilterResonance, 0, kFilterSteps - 1);
  if (Module != nullptr && Module->Engine != nullptr) {
    const FilterCoef& entry = Module->Engine->FilterCoefAt(FilterResonance, FilterCutoff);
    if (FilterMode == 0) {  // low-pass
      FilterA = entry.A;
      FilterB = entry.B;
      FilterC = entry.C;
    } else if (FilterMode == 1) {  // high-pass
      FilterA = 4096 - entry.A;
      FilterB = entry.B;
      FilterC = entry.C;
    }
  }
  if (resetHistory) {
    FilterHistoryLeft[0] = FilterHistoryLeft[1] = 0;
    FilterHistoryRight[0] = FilterHistoryRight[1] = 0;
  }
  FilterActive = true;
}

}  // namespace nuvrel
