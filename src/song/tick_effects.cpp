// The ticks of a row after its first: a delayed cell's start, the volume
// column's slides and the continuation of the effect command, with the
// periodic routines the first tick shares.
#include <algorithm>
#include <cstdint>

#include "base/build_traits.h"
#include "base/utility.h"
#include "song/channel.h"
#include "song/effect_codes.h"
#include "song/module.h"
#include "song/periods.h"

namespace nuvrel {

namespace {

// The volume column on a later tick: slides act from the delay tick on, the
// vibrato and tone portamento on every later tick.
void TickVolumeColumn(Channel& channel, int32_t v, bool fromDelayTick) {
  const int32_t n = v & 15;
  if (v >= 0x60 && v <= 0x6F) {
    if (fromDelayTick) channel.Volume = WrapSub(channel.Volume, n);
  } else if (v >= 0x70 && v <= 0x7F) {
    if (fromDelayTick) channel.Volume = WrapAdd(channel.Volume, n);
  } else if (v >= 0xB0 && v <= 0xBF) {
    channel.Vibrato();
  } else if (v >= 0xD0 && v <= 0xDF) {
    if (fromDelayTick) channel.Panning = WrapSub(channel.Panning, n);
  } else if (v >= 0xE0 && v <= 0xEF) {
    if (fromDelayTick) channel.Panning = WrapAdd(channel.Panning, n);
  } else if (v >= 0xF0 && v <= 0xFF) {
    channel.TonePortamento();
  }
}

// The volume change of an Rxy retrigger, by mode x.
int32_t RetriggeredVolume(int32_t volume, int32_t mode) {
  switch (mode) {
    case 1:
    case 2:
    case 3:
    case 4:
    case 5:
      return WrapSub(volume, 1 << (mode - 1));
    case 6:
      return WrapMul(volume, 2) / 3;
    case 7:
      return static_cast<int32_t>(static_cast<uint32_t>(volume) >> 1);
    case 9:
    case 10:
    case 11:
    case 12:
    case 13:
      return WrapAdd(volume, 1 << (mode - 9));
    case 14:
      return static_cast<int32_t>(static_cast<uint32_t>(WrapMul(volume, 3)) >> 1);
    case 15:
      return WrapMul(volume, 2);
    default:  // 0, 8 and anything else
      return volume;
  }
}

// Signed value of a stepped waveform at a phase (0 for the settings 4..7,
// which keep their phase but give no offset).
int32_t WaveformValue(int32_t waveform, int32_t phase) {
  if (waveform < 0 || waveform > 3) return 0;
  return 2 * VibratoWaveforms[static_cast<std::size_t>(waveform * 64 + (phase & 63))];
}

}  // namespace

void Channel::ProcessTick(const PatternNote& cell) {
  const int32_t d = DelayTick(cell);
  // A delayed cell starts on its delay tick, on pattern channels only.
  if (d > 0 && Tick == d && !Virtual && !Background) ProcessRow(cell);
  PeriodDelta = 0;
  VolumeDelta = 0;
  TickVolumeColumn(*this, cell.VolumeColumn, Tick >= d);
  if (Tick == d || cell.Effect < 0 || Module == nullptr) return;

  nuvrel::Module& module = *Module;
  const int32_t p = cell.EffectParameter;
  switch (cell.Effect) {
    case fx::Arpeggio:
      if (p != 0) Arpeggio();
      break;
    case fx::PortamentoUp:
      Period = WrapSub(Period, WrapMul(4, PortamentoUpMemory));
      TargetPeriod = Period;
      break;
    case fx::PortamentoDown:
      Period = WrapAdd(Period, WrapMul(4, PortamentoDownMemory));
      TargetPeriod = Period;
      break;
    case fx::TonePortamento:
      TonePortamento();
      break;
    case fx::Vibrato:
      Vibrato();
      break;
    case fx::TonePortaVolumeSlide:
      TonePortamento();
      VolumeSlide();
      break;
    case fx::VibratoVolumeSlide:
      Vibrato();
      VolumeSlide();
      break;
    case fx::Tremolo:
      Tremolo();
      break;
    case fx::VolumeSlide:
      VolumeSlide();
      break;
    case fx::Extended: {
      const int32_t x = fx::ParameterX(p);
      const int32_t y = fx::ParameterY(p);
      if (x == fx::ext::RetriggerNote) {
        if (y != 0 && module.CurrentTick % y == 0) RetriggerNote(cell);
      } else if (x == fx::ext::NoteCut) {
        if (module.CurrentTick == y) Volume = 0;  // the channel runs on silently
      }
      break;
    }
    case fx::GlobalVolumeSlide:
      // Only the song's own channels slide the song's volume: a background
      // copy keeps its cell long after its note is gone.
      if (!Virtual && !Background) {
        module.GlobalVolume = WrapAdd(module.GlobalVolume, GlobalVolumeSlideMemory);
      }
      break;
    case fx::PanningSlide:
      Panning = WrapAdd(Panning, PanningSlideMemory);
      break;
    case fx::MultiRetrigger:
      MultiRetriggerTick(cell, false);
      break;
    case fx::KeyOff:
      // A key-off on a later tick of the row, as a key-off note delayed to
      // it would act: on pattern channels only.
      if (!Virtual && Tick == p) PlayKeyOff();
      break;
    case fx::Tremor:
      Tremor();
      break;
    case fx::MidiMacro:
    case fx::MidiMacroSmooth:
      if constexpr (build::kMidiMacros) ProcessMIDIMacro(cell.Effect, p);
      break;
    default:
      break;
  }
}

bool Channel::LaterTickChangesNothing() const {
  // ProcessTick clears the deltas, then runs the volume column and the
  // effect; a virtual channel never starts a delayed note.
  if (!Virtual || PeriodDelta != 0 || VolumeDelta != 0) return false;
  const int32_t v = Note.VolumeColumn;
  if ((v >= 0x60 && v <= 0x7F) || (v >= 0xD0 && v <= 0xEF)) {
    if ((v & 15) != 0) return false;  // a slide by n
  } else if (v >= 0xB0 && v <= 0xBF) {
    return false;  // vibrato
  } else if (v >= 0xF0 && v <= 0xFF) {
    if (Period != TargetPeriod) return false;  // tone portamento with a way to go
  }
  if (Note.Effect < 0 || Module == nullptr) return true;
  switch (Note.Effect) {
    case fx::Arpeggio:
      return Note.EffectParameter == 0;
    case fx::TonePortamento:
      return Period == TargetPeriod;
    case fx::Extended: {
      // Retrigger and note cut act on later ticks; the others only on the
      // first.
      const int32_t x = fx::ParameterX(Note.EffectParameter);
      return x != fx::ext::RetriggerNote && x != fx::ext::NoteCut;
    }
    // The song's volume slides only on the song's own channels, and only
    // they key off on a later tick.
    case fx::GlobalVolumeSlide:
    case fx::KeyOff:
    // Effects of the first tick only.
    case fx::SetPanning:
    case fx::SampleOffset:
    case fx::PositionJump:
    case fx::SetVolume:
    case fx::PatternBreak:
    case fx::SetSpeedTempo:
    case fx::SetGlobalVolume:
    case fx::SetEnvelopePosition:
    case fx::SetFilterResonance:
    case fx::ExtraFine:
      return true;
    default:
      return false;
  }
}

void Channel::Arpeggio() {
  // The module's tick, which runs past the speed during a pattern delay.
  const auto tick = static_cast<uint32_t>(Module->CurrentTick);
  PeriodDelta = WrapAdd(PeriodDelta, ArpeggioPeriodDelta[tick % 3]);
}

void Channel::Vibrato() {
  const int32_t s = WaveformValue(VibratoWaveform, VibratoPosition);
  PeriodDelta = WrapAdd(PeriodDelta, WrapMul(WrapMul(s, VibratoDepth) >> 7, 4));
  VibratoPosition = WrapAdd(VibratoPosition, VibratoSpeed) & 63;
}

void Channel::Tremolo() {
  const int32_t s = WaveformValue(TremoloWaveform, TremoloPosition);
  VolumeDelta = WrapAdd(VolumeDelta, WrapMul(s, TremoloDepth) >> 6);
  TremoloPosition = WrapAdd(TremoloPosition, TremoloSpeed) & 63;
}

void Channel::Tremor() {
  const int32_t cycle = WrapAdd(TremorOnTicks, TremorOffTicks);
  if (cycle == 0) return;
  // Muted this tick: the offset cancels the volume Update will use, the
  // clamped one, so that a volume slid below 0 on the same tick still ends
  // at 0.
  if (TremorCounter >= TremorOnTicks) VolumeDelta = WrapSub(VolumeDelta, std::clamp(Volume, 0, 64));
  TremorCounter = WrapAdd(TremorCounter, 1) % cycle;
}

void Channel::TonePortamento() {
  if (Period == TargetPeriod) return;
  const int64_t step = int64_t{4} * TonePortamentoSpeed;
  const bool up = Period < TargetPeriod;  // toward a longer period, a lower pitch
  // The plain slide, stopped at the target.
  int64_t next = up ? int64_t{Period} + step : int64_t{Period} - step;
  if (up ? next > TargetPeriod : next < TargetPeriod) next = TargetPeriod;
  if (Glissando && next != TargetPeriod && Module != nullptr) {
    // Semitone steps: stop on the last semitone period the plain slide
    // reached. When the step falls short of the next semitone, the plain
    // slide stands, so the period still arrives on the target.
    const auto reached = static_cast<int32_t>(next);
    const int32_t note = Module->PeriodToNote(reached, Finetune);  // at or just above the reached pitch
    int32_t semitone = Module->GetPeriod(note, Finetune);          // at or below the reached period
    if (!up && semitone != reached) semitone = Module->GetPeriod(note - 1, Finetune);
    const bool between = up ? semitone > Period && semitone <= reached : semitone < Period && semitone >= reached;
    if (between) next = semitone;
  }
  Period = static_cast<int32_t>(next);
}

void Channel::VolumeSlide() { Volume = WrapAdd(Volume, VolumeSlideMemory); }

void Channel::MultiRetriggerTick(const PatternNote& cell, bool firstTick) {
  // Without an interval (none given yet) nothing counts or restarts.
  if (RetrigInterval == 0) return;
  const int32_t v = cell.VolumeColumn;
  const bool setsVolume = v >= 0x10 && v <= 0x50;
  if (firstTick) {
    // An instrument number starts the count again, at 1; a volume column
    // that sets a volume above 0 holds the count for this tick.
    if (cell.HasInstrument() && !cell.IsKeyOff()) RetrigCounter = 1;
    if (setsVolume && v != 0x10) return;
  }
  // Reached, or passed when a later row asks for a shorter interval; a note
  // has just started the sample on its own first tick.
  if (RetrigCounter >= RetrigInterval && !(firstTick && cell.HasNote())) {
    RestartSample();
    if (!setsVolume) Volume = RetriggeredVolume(Volume, RetrigVolumeMode);
    RetrigCounter = 0;
  }
  RetrigCounter = WrapAdd(RetrigCounter, 1);
}

}  // namespace nuvrel
