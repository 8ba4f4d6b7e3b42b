// One playing voice: the cell of its row, effect state and memories, pitch and
// volume of the tick, two envelope cursors, and the fields the mixer reads and
// writes every frame.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "base/build_traits.h"
#include "song/envelope_handler.h"
#include "song/midi_config.h"
#include "song/pattern.h"

namespace nuvrel {

class Module;
class Sample;
class Instrument;

// Aligned to a cache line, so that the fields at the front share one.
class alignas(64) Channel {
 public:
  // Channel names come from 20-byte fields; every channel's name keeps room
  // for this many bytes.
  static constexpr std::size_t kChannelNameCapacity = 32;

  Channel(nuvrel::Module* module, int32_t index, bool isVirtual, bool background);

  // What a renewal keeps besides the channel's place (module, index, pool):
  // nothing, or what a module file gives a channel (its name, its default
  // panning and its CHFX value).
  enum class Renewal : uint8_t { Blank, KeepFileSettings };
  // Back to what a new channel is, in place, with the panning from the
  // default panning. Allocates nothing: the name keeps its storage.
  void Renew(Renewal renewal) noexcept;

  // Copies the playing state of another channel; Virtual and Background keep
  // this channel's values and the envelope cursors are copied by state.
  void Assign(const Channel& source);
  // Back to idle: envelopes detached, no instrument or sample, panning from
  // DefaultPanning, volumes and ramps zeroed, filter reset.
  void Reset();
  // Note-start reset of the envelope cursors and the per-note counters.
  void ResetEnvelopes();
  // Hands a sounding note to a background channel; true when one took it.
  bool MoveToBackground();
  // Adds a last-frame contribution to the residues this channel feeds (the
  // module's, or an enabled process chain's when the channel is routed).
  void AddToDeclick(int32_t left, int32_t right);
  // What LoopChannel derives from the sample and the step: the sample's end
  // and loop points in position units and the longest run the step allows.
  // Neither changes during a mix run, which derives them once.
  struct LoopBounds {
    bool Unplayable = false;  // too long for the build's positions
    build::SignedSampleStep Length = 0;
    build::SignedSampleStep LastFrame = 0;
    build::SignedSampleStep LoopStart = 0;
    build::SignedSampleStep LoopEnd = 0;
    build::SignedSampleStep LoopMiddle = 0;
    int64_t Cap = 0;
  };
  LoopBounds BoundsForLoop() const;
  // Keeps the sample position inside the sample before a mix run (wraps or
  // reflects it at the loop, turns the direction) and returns how many of
  // count frames the run may mix: 0 when the sample has ended. Frame counts
  // are in the position's width (sample_bounds.cpp).
  build::SignedSampleStep LoopChannel(build::SignedSampleStep count) { return LoopChannel(BoundsForLoop(), count); }
  build::SignedSampleStep LoopChannel(const LoopBounds& bounds, build::SignedSampleStep count);

  // Row and tick processing, called by the sequencer.
  void ProcessRow(const PatternNote& note);
  void ProcessTick(const PatternNote& note);
  void Update();
  // Whether ProcessTick on the channel's own cell (a virtual or background
  // channel's, which never starts a delayed note) or Update would change no
  // field of the channel or of anything else; false whenever unsure. The
  // sequencer leaves such channels alone.
  bool LaterTickChangesNothing() const;
  bool UpdateChangesNothing() const;
  // The commonest such state, tested inline: a virtual or background channel
  // as a reset leaves it (no instrument, silent, no deltas, an empty cell).
  bool AtRest() const {
    return Virtual && !Active && Instrument == nullptr && PeriodDelta == 0 && VolumeDelta == 0 && Note == PatternNote{};
  }

  // Field by field, the references by address.
  bool operator==(const Channel&) const = default;

  // The tick on which a cell's note, volume column and effect act: y of a
  // note delay EDy, otherwise 0.
  static int32_t DelayTick(const PatternNote& cell);

  // Periodic effects, shared by the row's first tick and its later ticks:
  // each call adds this tick's offset to PeriodDelta or VolumeDelta, or moves
  // the period, volume or phase one step.
  void Arpeggio();
  void Vibrato();
  void Tremolo();
  void Tremor();
  void TonePortamento();
  void VolumeSlide();
  // MIDI macro effects (Zxx and the smooth form); only the Windows build
  // calls this.
  void ProcessMIDIMacro(int32_t effect, int32_t parameter);
  // Interprets one macro on the channel (windows/midi_macro.cpp).
  void ExecuteMIDIMacro(const MIDIString& macro, int32_t value, bool smooth);

  // Applies a cell's note and instrument columns: instrument and sample
  // through the note map, period, hand-over of the sounding note, envelopes,
  // default volume and panning, key-off; a note delay without a note plays
  // the last note again.
  void TriggerNote(const PatternNote& cell);
  // A retrigger of Rxy (and the first part of E9y's): the sample the channel
  // plays starts again from its first frame with the channel's period,
  // volume and panning, and the sound it replaces goes to a background
  // channel; key state, envelopes, fade-out and auto-vibrato run on. False
  // when there is nothing to restart (no sample, or a virtual channel).
  bool RestartSample();
  // RestartSample, and the envelopes, the fade-out and the auto-vibrato
  // from their start with the key on: the channel's last note played again
  // (E9y's retrigger, a note delay on a cell without a note). False when
  // there is nothing to restart.
  bool RestartNote();
  // One tick of Rxy on its cell (firstTick: the cell's first tick, not a
  // pattern delay's repeat): the retrigger count, the sample's restart and
  // the mode's volume change.
  void MultiRetriggerTick(const PatternNote& cell, bool firstTick);
  // A retrigger tick of E9y: RestartNote, unless the note is released
  // without a volume envelope: that only restarts its sample and stays
  // released. Nothing of the cell's instrument or sample defaults is applied
  // again.
  void RetriggerNote(const PatternNote& cell);
  // The sample's default volume, and its panning when it has one.
  void ApplySampleDefaults(const nuvrel::Sample& sample);
  // The sample from its first frame, forward, ramping up from silence at the
  // next update (a note start and a retrigger).
  void StartFromSilence();
  // The key released: both envelopes leave their sustain and the fade-out
  // starts; the sample plays on.
  void ReleaseKey();
  // A key-off as a key-off note or Kxx plays it on its tick: the key
  // released and, on an instrument without an enabled volume envelope, the
  // volume set to 0 (a later volume is heard again, fading).
  void PlayKeyOff();
  // A key-off note delayed by EDy: with an enabled volume envelope as
  // PlayKeyOff; without one only the volume goes to 0 and the key stays on.
  void PlayDelayedKeyOff();
  // The channel's instrument has a volume envelope and it is enabled.
  bool HasVolumeEnvelope() const;
  // A released note whose instrument has no enabled volume envelope: nothing
  // shapes its release but the fade-out.
  bool ReleasedWithoutVolumeEnvelope() const;
  // Envelope values and fade-out of the tick (part of Update).
  void UpdateEnvelopes();
  // The instrument's auto-vibrato: adds this tick's offset to PeriodDelta.
  void AutoVibrato();
  // Loads the filter coefficients for the channel's cutoff, resonance and
  // mode from the engine's table and switches the filter on.
  void UpdateFilter(bool resetHistory);

  // The fields every tick reads, also on an idle channel, first: the
  // sequencer's check of a virtual or background channel then touches one
  // cache line.
  bool Virtual = false;
  bool Background = false;
  bool Active = false;
  bool Backward = false;
  int32_t Tick = 0;
  PatternNote Note;
  int32_t PeriodDelta = 0;
  int32_t VolumeDelta = 0;
  const nuvrel::Instrument* Instrument = nullptr;
  nuvrel::Module* Module = nullptr;
  const nuvrel::Sample* Sample = nullptr;
  // What the mix driver and the kernels read and write on every run.
  build::SampleStep Step = 0;
  build::SignedSampleStep SignedStep = 0;
  build::SamplePosition Position = 0;
  int32_t VolumeLeft = 0;
  int32_t VolumeRight = 0;
  int32_t RampVolumeLeft = 0;
  int32_t RampVolumeRight = 0;
  int32_t RampTargetLeft = 0;
  int32_t RampTargetRight = 0;
  int32_t RampDeltaLeft = 0;
  int32_t RampDeltaRight = 0;
  int32_t RampFrames = 0;
  int32_t LastLeft = 0;
  int32_t LastRight = 0;
  int32_t FilterA = 0;
  int32_t FilterB = 0;
  int32_t FilterC = 0;
  int32_t FilterHistoryLeft[2] = {0, 0};
  int32_t FilterHistoryRight[2] = {0, 0};
  bool FilterActive = false;
  int32_t FilterMode = 0;
  uint8_t ProcessChain = 0;
  // What the update of a sounding channel works with.
  int32_t Period = 0;
  int32_t TargetPeriod = 0;
  int32_t Volume = 0;
  int32_t Panning = 128;
  int32_t FadeOutVolume = 65536;
  bool KeyOff = false;
  bool Surround = false;
  int32_t AutoVibratoSweep = 0;
  int32_t AutoVibratoPosition = 0;
  int32_t FinalVolume = 0;
  int32_t FinalPanning = 0;
  int32_t Frequency = 0;
  int32_t EnvelopeVolume = 0;
  int32_t EnvelopePanning = 0;
  // Cursors over the instrument's envelopes; a copy of the channel copies
  // their state, never shares them.
  EnvelopeHandler VolumeEnvelope;
  EnvelopeHandler PanningEnvelope;
  // The rest of the effect state and memories.
  int32_t VibratoWaveform = 0;
  int32_t VibratoSpeed = 0;
  int32_t VibratoDepth = 0;
  int32_t VibratoPosition = 0;
  int32_t TremoloSpeed = 0;
  int32_t TremoloDepth = 0;
  int32_t TremoloPosition = 0;
  int32_t TremorCounter = 0;
  int32_t TremorOnTicks = 0;
  int32_t TremorOffTicks = 0;
  int32_t RetrigVolumeMode = 0;
  int32_t RetrigInterval = 0;
  // Rxy's count of ticks toward its interval: counted on the ticks of rows
  // with Rxy, across rows; notes leave it alone.
  int32_t RetrigCounter = 0;
  int32_t ArpeggioPeriodDelta[3] = {0, 0, 0};
  int32_t DefaultPanning = 128;
  int32_t VolumeSlideMemory = 0;
  int32_t GlobalVolumeSlideMemory = 0;
  int32_t TonePortamentoSpeed = 0;
  int32_t PortamentoUpMemory = 0;
  int32_t PortamentoDownMemory = 0;
  int32_t FinePortamentoUpMemory = 0;
  int32_t FinePortamentoDownMemory = 0;
  int32_t ExtraFinePortamentoUpMemory = 0;
  int32_t ExtraFinePortamentoDownMemory = 0;
  int32_t FineVolumeUpMemory = 0;
  int32_t FineVolumeDownMemory = 0;
  int32_t PanningSlideMemory = 0;
  bool Glissando = false;
  int32_t TremoloWaveform = 0;
  int32_t Finetune = 0;
  int32_t PatternLoopRow = 0;
  int32_t PatternLoopCounter = 0;
  bool PatternLoopActive = false;
  int32_t BaseNote = 0;
  int32_t FilterCutoff = 127;
  int32_t FilterResonance = 0;
  int32_t MIDIMacroIndex = 0;
  float MIDISmoothStart = 0.0f;
  float MIDISmoothStep = 0.0f;
  bool FilterResetOnNote = false;
  // An instrument was given while the channel had no sample: the next note
  // without an instrument of its own that picks a sample applies that
  // sample's default volume and panning, as if the instrument stood on its
  // cell. Cleared by Reset and once the defaults are applied.
  bool DefaultsPending = false;
  std::string Name;
  int32_t Index = 0;
  int32_t CHFXValue = 0;

 private:
  // A new channel whose name has no storage of its own yet.
  struct WithoutNameStorage {};
  Channel(nuvrel::Module* module, int32_t index, bool isVirtual, bool background, WithoutNameStorage) noexcept;
};

}  // namespace nuvrel
