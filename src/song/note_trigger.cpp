// The note start: a cell's note and instrument columns applied to a channel,
// and the restart of the playing sample on a retrigger tick.
#include "song/channel.h"
#include "song/effect_codes.h"
#include "song/instrument.h"
#include "song/module.h"
#include "song/sample.h"

namespace nuvrel {

namespace {

bool IsPortamento(const PatternNote& cell) {
  return cell.Effect == fx::TonePortamento || cell.Effect == fx::TonePortaVolumeSlide ||
         (cell.VolumeColumn >= 0xF0 && cell.VolumeColumn <= 0xFF);
}

// A MOD instrument is one sample, which every note maps to.
const Sample* ModInstrumentSample(const Instrument& instrument) {
  return instrument.Samples[instrument.SampleMap[0]].get();
}

}  // namespace

void Channel::TriggerNote(const PatternNote& cell) {
  // Virtual and background channels only ever play copied notes.
  if (Virtual || Module == nullptr) return;
  nuvrel::Module& module = *Module;
  const bool mod = module.Format == ModuleFormat::Mod;
  const bool portamento = IsPortamento(cell);
  const bool instrumentGiven = cell.HasInstrument();
  const bool noteGiven = cell.HasNote();
  // A portamento note glides to its pitch instead of starting its sample
  // once the channel has a period; into a sample that is playing, it keeps
  // that sample.
  const bool glide = noteGiven && portamento && Period != 0;
  const bool glideIntoPlaying = portamento && Sample != nullptr;

  // Only a note that starts a sample afresh (or finds an empty sample slot)
  // ends the sounding note, which then fades out on a background channel
  // instead of being cut. A cell that starts nothing leaves the sound here:
  // a copy of it in the background would add up with it.
  const nuvrel::Instrument* instrumentAfter =
      instrumentGiven ? module.Instruments[static_cast<std::size_t>(cell.Instrument)].get() : Instrument;
  const bool handOver = instrumentAfter != nullptr && noteGiven && !glideIntoPlaying;
  if (handOver) MoveToBackground();

  if (instrumentGiven) {
    ResetEnvelopes();
    Instrument = instrumentAfter;
    if (Instrument != nullptr) {
      VolumeEnvelope.Envelope = &Instrument->VolumeEnvelope;
      VolumeEnvelope.SetPosition(0);
      VolumeEnvelope.KeyOn = true;
      PanningEnvelope.Envelope = &Instrument->PanningEnvelope;
      PanningEnvelope.SetPosition(0);
      PanningEnvelope.KeyOn = true;
      KeyOff = false;
      FadeOutVolume = 65536;
    }
    // A MOD channel keeps its finetune from note to note; an instrument
    // number sets it to the instrument's sample's (E5y to its own), except
    // on a glide, which goes on with the finetune the channel plays with.
    if (mod && Instrument != nullptr && !glide) {
      if (const nuvrel::Sample* own = ModInstrumentSample(*Instrument)) Finetune = own->Finetune;
    }
  }

  if (Instrument != nullptr && noteGiven) {
    if (!glideIntoPlaying) {
      const uint8_t slot = Instrument->SampleMap[static_cast<std::size_t>(cell.Note - 1)];
      Sample = Instrument->Samples[slot].get();
    }
    if (Sample != nullptr) {
      // In an Extended Module a note takes the finetune of the sample it
      // plays, except a glide on the sample already playing: its target is
      // reached with the finetune the channel plays with (an E5y's, say), as
      // in a MOD, whose notes always keep the channel's.
      const bool takesSampleFinetune = !mod && !(glide && glideIntoPlaying);
      BaseNote = Sample->RelativeNote + cell.Note - 1;
      if (takesSampleFinetune) Finetune = Sample->Finetune;
      TargetPeriod = module.GetPeriod(BaseNote, Finetune);
      // Gliding: position, envelopes and period stay; tone portamento moves
      // the period toward the new target. BaseNote keeps its own unit, so
      // later Amiga arpeggios are computed from the right note.
      if (!glide) {
        if (FilterResetOnNote) FilterActive = false;
        VolumeEnvelope.SetPosition(0);
        PanningEnvelope.SetPosition(0);
        Period = TargetPeriod;
        // Without a hand-over the old sound stops here: its last frame goes
        // to the declick tail. After one it goes on on the background copy.
        if (!handOver) {
          AddToDeclick(LastLeft, LastRight);
          LastLeft = 0;
          LastRight = 0;
        }
        StartFromSilence();
      }
    }
  }

  // A key-off drops the volume before the defaults: with an instrument
  // number the default volume comes back at once.
  if (cell.IsKeyOff()) {
    if (DelayTick(cell) > 0) {
      PlayDelayedKeyOff();
    } else {
      PlayKeyOff();
    }
  }

  // Default volume and panning come only with an instrument number: from the
  // channel's sample or, for an instrument given while the channel had none,
  // from the sample the next note picks. A MOD instrument without a note sets
  // its own sample's defaults at its cell, whatever the channel plays, so
  // that the row's effects act on them.
  const bool modInstrumentWithoutNote = mod && instrumentGiven && !noteGiven && Instrument != nullptr;
  if (modInstrumentWithoutNote) {
    if (const nuvrel::Sample* own = ModInstrumentSample(*Instrument)) ApplySampleDefaults(*own);
    if (Sample != nullptr) Active = true;
    DefaultsPending = false;
  } else {
    const bool applyDefaults = instrumentGiven || (DefaultsPending && noteGiven);
    if (applyDefaults && Sample != nullptr) {
      Active = true;
      ApplySampleDefaults(*Sample);
    }
    if (applyDefaults) DefaultsPending = Sample == nullptr;
  }

  // A note delay on a cell without a note plays the channel's last note
  // again on its tick, after the cell's instrument part.
  const bool restartsLastNote = !noteGiven && !cell.IsKeyOff() && DelayTick(cell) > 0;
  if (restartsLastNote) RestartNote();
}

void Channel::ApplySampleDefaults(const nuvrel::Sample& sample) {
  Volume = sample.Volume;
  if (sample.HasPanning) Panning = sample.Panning;
}

// Retriggers restart the sound the channel is playing, whatever the cell
// holds: running the cell through TriggerNote again would re-apply the
// sample's default volume and panning on every retrigger of a cell with an
// instrument, and restart nothing on a cell without a note. The sound they
// replace fades out on a background channel, as at a note start.
bool Channel::RestartSample() {
  // Virtual and background channels only ever play copied notes; a channel
  // without a sample has nothing to restart.
  if (Virtual || Sample == nullptr) return false;
  MoveToBackground();
  StartFromSilence();
  return true;
}

bool Channel::RestartNote() {
  if (!RestartSample()) return false;
  // Envelopes from their start with the key on, fade-out and auto-vibrato
  // from their start. The envelopes stay those of the channel's instrument.
  for (EnvelopeHandler* handler : {&VolumeEnvelope, &PanningEnvelope}) {
    handler->SetPosition(0);
    handler->KeyOn = true;
  }
  KeyOff = false;
  FadeOutVolume = 65536;
  AutoVibratoSweep = 0;
  AutoVibratoPosition = 0;
  return true;
}

void Channel::RetriggerNote(const PatternNote& cell) {
  // A released note without a volume envelope stays released, fading as it
  // was.
  if (ReleasedWithoutVolumeEnvelope()) {
    RestartSample();
    return;
  }
  // A key-off cell releases the restarted note again, as its trigger did.
  if (RestartNote() && cell.IsKeyOff()) ReleaseKey();
}

void Channel::StartFromSilence() {
  Position = 0;
  Backward = false;
  VolumeLeft = 0;
  VolumeRight = 0;
  RampVolumeLeft = 0;
  RampVolumeRight = 0;
  Active = true;
}

void Channel::ReleaseKey() {
  VolumeEnvelope.KeyOn = false;
  PanningEnvelope.KeyOn = false;
  KeyOff = true;
}

void Channel::PlayKeyOff() {
  // Without a volume envelope nothing else would end the note: its volume
  // goes, and the fade-out runs on a sample that keeps playing.
  if (!HasVolumeEnvelope()) Volume = 0;
  ReleaseKey();
}

void Channel::PlayDelayedKeyOff() {
  if (HasVolumeEnvelope()) {
    ReleaseKey();
  } else {
    Volume = 0;
  }
}

}  // namespace nuvrel
