// The first tick of a cell: the note starts, the volume column acts and the
// effect command sets its memories and does its first-tick part, including
// the requests that steer the song (jumps, breaks, loops, delays, speed,
// tempo, global volume).
#include "base/build_traits.h"
#include "base/utility.h"
#include "song/channel.h"
#include "song/effect_codes.h"
#include "song/module.h"
#include "song/periods.h"

namespace nuvrel {

namespace {

// Stores a memory parameter; 0 keeps the last one. Gives the value in force.
int32_t Remember(int32_t& memory, int32_t parameter) {
  if (parameter != 0) memory = parameter;
  return memory;
}

// Signed step of the slide effects (5, 6, A, H, P): up by x, down by y.
void RememberSlide(int32_t& memory, int32_t parameter) {
  if (parameter != 0) memory = fx::ParameterX(parameter) - fx::ParameterY(parameter);
}

// The volume column on the cell's tick: direct settings act on the delay
// tick only; the vibrato and tone-portamento settings on every call.
void RowVolumeColumn(Channel& channel, int32_t v, bool onDelayTick) {
  const int32_t n = v & 15;
  if (v >= 0x10 && v <= 0x50) {
    if (onDelayTick) channel.Volume = v - 16;
  } else if (v >= 0x80 && v <= 0x8F) {
    if (onDelayTick) channel.Volume = WrapSub(channel.Volume, n);
  } else if (v >= 0x90 && v <= 0x9F) {
    if (onDelayTick) channel.Volume = WrapAdd(channel.Volume, n);
  } else if (v >= 0xA0 && v <= 0xAF) {
    channel.VibratoSpeed = n;
  } else if (v >= 0xB0 && v <= 0xBF) {
    channel.VibratoDepth = n;
  } else if (v >= 0xC0 && v <= 0xCF) {
    if (onDelayTick) channel.Panning = n << 4;
  } else if (v >= 0xF0 && v <= 0xFF) {
    channel.TonePortamentoSpeed = n;  // the nibble itself
  }
}

// Moves the period by a (signed) number of units and the tone-portamento
// goal with it, so a later tone portamento has nothing left to undo.
void SlidePeriodAndTarget(Channel& channel, int32_t units) {
  channel.Period = WrapAdd(channel.Period, units);
  channel.TargetPeriod = channel.Period;
}

void PatternLoop(Channel& channel, Module& module, int32_t y) {
  bool jump = false;
  if (y == 0) {
    // A loop start inside a running loop does not move it.
    if (!channel.PatternLoopActive) channel.PatternLoopRow = module.Row;
  } else if (!channel.PatternLoopActive) {
    channel.PatternLoopCounter = y;
    channel.PatternLoopActive = true;
    jump = true;
  } else {
    channel.PatternLoopCounter = WrapSub(channel.PatternLoopCounter, 1);
    if (channel.PatternLoopCounter > 0) {
      jump = true;
    } else {
      channel.PatternLoopActive = false;
    }
  }
  if (jump) {
    module.JumpOrder = module.OrderIndex;
    module.JumpRow = channel.PatternLoopRow;
    module.JumpPending = true;
    module.PositionJumpPending = false;
  }
}

void RowExtended(Channel& channel, Module& module, const PatternNote& cell, int32_t x, int32_t y) {
  switch (x) {
    case fx::ext::FinePortamentoUp:
      SlidePeriodAndTarget(channel, WrapMul(-4, Remember(channel.FinePortamentoUpMemory, y)));
      break;
    case fx::ext::FinePortamentoDown:
      SlidePeriodAndTarget(channel, WrapMul(4, Remember(channel.FinePortamentoDownMemory, y)));
      break;
    case fx::ext::GlissandoControl:
      channel.Glissando = y != 0;
      break;
    case fx::ext::VibratoWaveform:
      channel.VibratoWaveform = y & 7;
      break;
    case fx::ext::SetFinetune: {
      // The finetune in 1/128 semitone: a MOD reads the nibble as its sample
      // headers do, an Extended Module around 8 (E58 is the plain note).
      const bool mod = module.Format == ModuleFormat::Mod;
      const auto nibble = static_cast<uint8_t>(y);
      const int32_t finetune = mod ? ModFinetuneFromNibble(nibble) : ExtendedModuleFinetuneFromNibble(nibble);
      // With a note, that note plays with the new finetune, and a glide's
      // goal is tuned alike, so a later tone portamento holds the pitch.
      // Without one the sounding pitch stays: a MOD channel keeps the
      // finetune for its next note, an Extended Module ignores the effect.
      const bool tunesItsNote = cell.HasNote();
      const bool tunesTheNextNote = mod && !cell.HasNote();
      if (tunesItsNote) {
        const auto retuned = [&](int32_t period) {
          return module.GetPeriod(module.PeriodToNote(period, channel.Finetune), finetune);
        };
        channel.Period = retuned(channel.Period);
        channel.TargetPeriod = retuned(channel.TargetPeriod);
        channel.Finetune = finetune;
      } else if (tunesTheNextNote) {
        channel.Finetune = finetune;
      }
      break;
    }
    case fx::ext::PatternLoop:
      PatternLoop(channel, module, y);
      break;
    case fx::ext::TremoloWaveform:
      channel.TremoloWaveform = y & 7;
      break;
    case fx::ext::FineVolumeUp:
      channel.Volume = WrapAdd(channel.Volume, Remember(channel.FineVolumeUpMemory, y));
      break;
    case fx::ext::FineVolumeDown:
      channel.Volume = WrapSub(channel.Volume, Remember(channel.FineVolumeDownMemory, y));
      break;
    case fx::ext::PatternDelay:
      module.PatternDelay = y;
      break;
    case fx::ext::MidiMacroSelect:
      channel.MIDIMacroIndex = y;
      break;
    case fx::ext::RetriggerNote: {
      // A cell without a note of its own (none, a key-off, or a value that
      // starts nothing) restarts the sound on its first tick too: in a MOD
      // when it retriggers at all (E9y with y > 0, which then goes on every y
      // ticks), in an Extended Module only as E90, which retriggers that
      // once. A note has started anyway.
      const bool retriggersAtAll = y != 0;
      const bool retriggersOnTheFirstTick =
          !cell.HasNote() && (module.Format == ModuleFormat::Mod ? retriggersAtAll : !retriggersAtAll);
      if (retriggersOnTheFirstTick) channel.RetriggerNote(cell);
      break;
    }
    case fx::ext::NoteCut:
      if (y == 0) channel.Volume = 0;  // EC0 cuts at once; ECy on tick y
      break;
    default:  // the delay chose the tick
      break;
  }
}

void RowExtraFine(Channel& channel, int32_t x, int32_t y) {
  if (x == fx::extra::FinePortamentoUp) {
    SlidePeriodAndTarget(channel, -Remember(channel.ExtraFinePortamentoUpMemory, y));
  } else if (x == fx::extra::FinePortamentoDown) {
    SlidePeriodAndTarget(channel, Remember(channel.ExtraFinePortamentoDownMemory, y));
  } else if (x == fx::extra::Switches) {
    switch (y) {
      case 0:
        channel.Surround = true;
        break;
      case 1:
        channel.Surround = false;
        break;
      case 12:
        channel.FilterResetOnNote = false;
        break;
      case 13:
        channel.FilterResetOnNote = true;
        break;
      case 14:
        channel.Backward = false;
        break;
      case 15:
        channel.Backward = true;
        break;
      default:
        break;
    }
  }
}

// Arpeggio offsets for module ticks mod 3 = 0, 1, 2: the plain note, then x
// and y semitones up.
void SetUpArpeggio(Channel& channel, const Module& module, int32_t x, int32_t y) {
  channel.ArpeggioPeriodDelta[0] = 0;
  const int32_t semitones[2] = {x, y};
  for (int i = 0; i < 2; ++i) {
    const int32_t k = semitones[i];
    channel.ArpeggioPeriodDelta[i + 1] = module.LinearFrequencies
                                             ? WrapMul(-64, k)
                                             : WrapSub(module.GetPeriod(WrapAdd(channel.BaseNote, k), channel.Finetune),
                                                       module.GetPeriod(channel.BaseNote, channel.Finetune));
  }
}

}  // namespace

int32_t Channel::DelayTick(const PatternNote& cell) {
  return cell.Effect == fx::Extended && fx::ParameterX(cell.EffectParameter) == fx::ext::NoteDelay
             ? fx::ParameterY(cell.EffectParameter)
             : 0;
}

void Channel::ProcessRow(const PatternNote& cell) {
  const int32_t d = DelayTick(cell);
  PeriodDelta = 0;
  VolumeDelta = 0;
  const bool onDelayTick = Tick == d;
  if (onDelayTick) TriggerNote(cell);
  RowVolumeColumn(*this, cell.VolumeColumn, onDelayTick);
  if (!onDelayTick || cell.Effect < 0 || Module == nullptr) return;

  nuvrel::Module& module = *Module;
  const int32_t p = cell.EffectParameter;
  const int32_t x = fx::ParameterX(p);
  const int32_t y = fx::ParameterY(p);
  switch (cell.Effect) {
    case fx::Arpeggio:
      if (p != 0) SetUpArpeggio(*this, module, x, y);  // 000 keeps the old offsets
      break;
    case fx::PortamentoUp:
      Remember(PortamentoUpMemory, p);
      break;
    case fx::PortamentoDown:
      Remember(PortamentoDownMemory, p);
      break;
    case fx::TonePortamento:
      Remember(TonePortamentoSpeed, p);
      break;
    case fx::Vibrato:
      if (p != 0) {
        VibratoSpeed = x;
        VibratoDepth = y;
      }
      Vibrato();
      break;
    case fx::TonePortaVolumeSlide:
    case fx::VolumeSlide:
      RememberSlide(VolumeSlideMemory, p);
      break;
    case fx::VibratoVolumeSlide:
      RememberSlide(VolumeSlideMemory, p);
      Vibrato();
      break;
    case fx::Tremolo:
      if (p != 0) {
        TremoloSpeed = x;
        TremoloDepth = y;
      }
      break;
    case fx::SetPanning:
      Panning = p;
      break;
    case fx::SampleOffset: {
      // xx * 256 frames, fraction 0; no memory, direction unchanged.
      const uint64_t frames = static_cast<uint32_t>(static_cast<uint32_t>(p) << 8);
      Position = static_cast<build::SamplePosition>(frames << build::kPositionFractionBits);
      break;
    }
    case fx::PositionJump:
      module.JumpOrder = p;
      if (!module.JumpPending) module.JumpRow = 0;  // keeps a break's row
      module.JumpPending = true;
      module.PositionJumpPending = true;
      break;
    case fx::SetVolume:
      Volume = p;
      break;
    case fx::PatternBreak:
      if (!module.JumpPending) module.JumpOrder = WrapAdd(module.OrderIndex, 1);  // keeps a jump's order
      module.JumpRow = p;  // the raw byte, not read as decimal digits
      module.JumpPending = true;
      module.PositionJumpPending = true;
      break;
    case fx::Extended:
      RowExtended(*this, module, cell, x, y);
      break;
    case fx::SetSpeedTempo:
      if (p < 32) {
        module.Speed = static_cast<uint8_t>(p);  // F00 stores speed 0
      } else {
        module.Tempo = static_cast<uint8_t>(p);
      }
      break;
    case fx::SetGlobalVolume:
      module.GlobalVolume = p;
      break;
    case fx::GlobalVolumeSlide:
      RememberSlide(GlobalVolumeSlideMemory, p);
      break;
    case fx::KeyOff:
      if (p == 0) PlayKeyOff();  // Kxx on tick xx
      break;
    case fx::SetEnvelopePosition:
      VolumeEnvelope.SetPosition(p);
      PanningEnvelope.SetPosition(p);
      break;
    case fx::PanningSlide:
      RememberSlide(PanningSlideMemory, p);
      break;
    case fx::SetFilterResonance: {
      FilterResonance = p;
      UpdateFilter(!FilterActive);  // a filter just switched on starts from silence
      break;
    }
    case fx::MultiRetrigger:
      // Each half of the parameter is remembered on its own.
      if (x != 0) RetrigVolumeMode = x;
      if (y != 0) RetrigInterval = y;
      MultiRetriggerTick(cell, true);
      break;
    case fx::Tremor:
      if (p != 0) {
        TremorOnTicks = x;
        TremorOffTicks = y;
      }
      Tremor();
      break;
    case fx::ExtraFine:
      RowExtraFine(*this, x, y);
      break;
    case fx::MidiMacro:
    case fx::MidiMacroSmooth:
      if constexpr (build::kMidiMacros) ProcessMIDIMacro(cell.Effect, p);
      break;
    default:
      break;
  }
}

}  // namespace nuvrel
