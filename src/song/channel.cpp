/*
 * Sets up a voice, returns it to idle and hands its sounding note to a background voice.
 * Construction fills in the channel's place and default panning before Reset, which copies that
 * panning. Reset leaves the period, the sample position and the effect memories alone; Renew
 * replaces those too, by building a fresh channel and moving it in. A hand-over settles the
 * replaced voice's last output in the declick residues, copies this channel over it and then
 * silences this one.
 */
#include "song/channel.h"

#include <utility>

#include "base/utility.h"
#include "chains/audio_process_chain.h"
#include "song/instrument.h"
#include "song/module.h"

namespace nuvrel {

Channel::Channel(nuvrel::Module* module, int32_t index, bool isVirtual, bool background)
    : Channel(module, index, isVirtual, background, WithoutNameStorage{}) {
  // Room for a full channel name, so that handing a note over (a copy of
  // the name) never allocates while playing.
  Name.reserve(kChannelNameCapacity);
}

Channel::Channel(nuvrel::Module* module, int32_t index, bool isVirtual, bool background, WithoutNameStorage) noexcept {
  Virtual = isVirtual;
  Background = background;
  Index = index;
  CHFXValue = 0;
  ProcessChain = 0;
  Module = module;
  DefaultPanning = 128;
  Reset();
}

void Channel::Renew(Renewal renewal) noexcept {
  // Every field from a new channel, so a field added to the class needs
  // nothing here; the new channel takes over this one's name storage.
  Channel renewed(Module, Index, Virtual, Background, WithoutNameStorage{});
  // The swap carries the reserved storage through the move below; clearing the name later keeps
  // its capacity.
  renewed.Name.swap(Name);
  if (renewal == Renewal::KeepFileSettings) {
    renewed.CHFXValue = CHFXValue;
    renewed.DefaultPanning = DefaultPanning;
    // The constructor set the panning from its own default of 128, so the kept default has to be
    // applied again.
    renewed.Panning = DefaultPanning;
  } else {
    renewed.Name.clear();
  }
  *this = std::move(renewed);
}

void Channel::Assign(const Channel& source) {
  if (&source == this) return;
  // The assignment below overwrites every field, Index and Name included, so both pool flags are
  // saved first.
  const bool keepVirtual = Virtual;
  const bool keepBackground = Background;
  *this = source;
  Virtual = keepVirtual;
  Background = keepBackground;
}

void Channel::ResetEnvelopes() {
  Active = 0;
  for (EnvelopeHandler* handler : {&VolumeEnvelope, &PanningEnvelope}) {
    handler->Envelope = nullptr;
    handler->SetPosition(0);
    handler->KeyOn = true;
  }
  KeyOff = false;
  AutoVibratoSweep = 0;
  AutoVibratoPosition = 0;
  // Waveforms 0 to 3 restart their phase with the note; from 4 up the phase runs on.
  if (VibratoWaveform < 4) VibratoPosition = 0;
  if (TremoloWaveform < 4) TremoloPosition = 0;
  TremorCounter = 0;
  FadeOutVolume = 65536;
}

bool Channel::HasVolumeEnvelope() const {
  return VolumeEnvelope.Envelope != nullptr && VolumeEnvelope.Envelope->Enabled;
}

bool Channel::ReleasedWithoutVolumeEnvelope() const { return !VolumeEnvelope.KeyOn && !HasVolumeEnvelope(); }

void Channel::Reset() {
  ResetEnvelopes();
  Instrument = nullptr;
  DefaultsPending = false;
  Sample = nullptr;
  Panning = DefaultPanning;
  LastLeft = 0;
  LastRight = 0;
  VolumeLeft = 0;
  VolumeRight = 0;
  RampVolumeLeft = 0;
  RampVolumeRight = 0;
  RampTargetLeft = 0;
  RampTargetRight = 0;
  RampDeltaLeft = 0;
  RampDeltaRight = 0;
  BaseNote = 0;
  RetrigCounter = 0;
  Note = PatternNote{};
  FilterCutoff = 127;
  FilterResonance = 0;
  MIDIMacroIndex = 0;
  FilterActive = 0;
  FilterMode = 0;
  Surround = 0;
  FilterResetOnNote = 0;
}

void Channel::AddToDeclick(int32_t left, int32_t right) {
  if (Module == nullptr) return;
  // Chain 0 means unrouted, so slot 0 is never looked up.
  AudioProcessChain* chain = ProcessChain != 0 ? Module->ProcessChains[ProcessChain].get() : nullptr;
  if (chain != nullptr && chain->Enabled != 0) {
    chain->DeclickLeft = WrapAdd(chain->DeclickLeft, left);
    chain->DeclickRight = WrapAdd(chain->DeclickRight, right);
  } else {
    Module->DeclickLeft = WrapAdd(Module->DeclickLeft, left);
    Module->DeclickRight = WrapAdd(Module->DeclickRight, right);
  }
}

bool Channel::MoveToBackground() {
  if (!Active || Module == nullptr) return false;
  Channel* target = nullptr;
  for (auto& candidate : Module->BackgroundChannels) {
    if (candidate->Active == 0) {
      target = candidate.get();
      break;
    }
  }
  if (target == nullptr) {
    // Every background channel sounds: steal the quietest, lowest index first.
    for (auto& candidate : Module->BackgroundChannels) {
      if (target == nullptr || candidate->FinalVolume < target->FinalVolume) target = candidate.get();
    }
  }
  // This must precede Assign, which overwrites the replaced sound's last output and its chain
  // routing.
  if (target->Active != 0) {
    target->AddToDeclick(target->LastLeft, target->LastRight);
    target->LastLeft = 0;
    target->LastRight = 0;
  }
  target->Assign(*this);
  target->FadeOutVolume = 0;
  Active = false;
  return true;
}

}  // namespace nuvrel
