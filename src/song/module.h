// One song in memory with everything needed to play it: the song data the
// readers fill, three pools of 256 playback channels, the sequencer state and
// the values the mixer reads.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "song/channel.h"
#include "song/instrument.h"
#include "song/midi_config.h"
#include "song/pattern.h"

namespace nuvrel {

class EngineLink;
class Stream;
class AudioProcessChain;

inline constexpr int32_t kModuleInstrumentSlots = 256;  // slots 1..255 are used
inline constexpr int32_t kModuleChannels = 256;
inline constexpr int32_t kModulePatterns = 256;
inline constexpr int32_t kModuleOrders = 256;
inline constexpr int32_t kModuleFXStreams = 100;
inline constexpr int32_t kModuleProcessChains = 256;
// Rows of an order position whose visits a pass counts (rows beyond are not
// counted).
inline constexpr int32_t kPassCountedRows = 256;

// The kind of file a module was read from: a few effects mean different
// things in the two (E5x, note-less E9x, an instrument number without a note).
enum class ModuleFormat : uint8_t { ExtendedModule, Mod };

using InstrumentSlots = std::array<std::unique_ptr<Instrument>, kModuleInstrumentSlots>;
using ChannelPool = std::array<std::unique_ptr<Channel>, kModuleChannels>;
using PatternSlots = std::array<std::unique_ptr<Pattern>, kModulePatterns>;
using PatternOrder = std::array<uint8_t, kModuleOrders>;
using AudioProcessChains = std::array<std::unique_ptr<AudioProcessChain>, kModuleProcessChains>;

// One pass through the song, counted as the song scanner counts it: how
// often each order position was entered or jumped into, and how often each
// row of the order position being played was. Continuous play keeps it, so
// that it ends (looping off) or comes round (looping on) where the scan's
// one pass ends: at an order position entered again, a jump into the
// position being played once it has been jumped into as often as its
// pattern has rows, a row passed more often than its pattern has rows.
struct SongPass {
  std::array<int32_t, kModuleOrders> OrderVisits = {};
  std::array<int32_t, kPassCountedRows> RowVisits = {};
  int32_t Order = 0;  // the order position RowVisits counts
  int32_t Row = 0;    // the row of the last row start
  // The row being played jumps into its own order position once too often:
  // the pass ends at the next row start.
  bool EndsAtNextRow = false;
  // The pass ended at the last row start while looping: the engine sets the
  // pass (and the play position) to what they are at that point of the song.
  bool ReseatRequested = false;

  // A pass that starts at an order position, before its first row start.
  void StartAt(int32_t order);
};

class Module {
 public:
  Module(const Module&) = delete;
  Module& operator=(const Module&) = delete;
  explicit Module(EngineLink* engine);
  ~Module();  // out of line: the streams and chains are incomplete here

  // Empties the song and returns the playback state to the start; allocates
  // nothing.
  void Clear() noexcept;
  // The song starts over as its load left it: order 0, row 0, initial speed
  // and tempo, global volume 64, no declick residues, every channel as new
  // but for what the file gave it (Channel::Renew).
  void Restart();
  // One sequencer tick.
  void Tick();
  // The order position the song wraps to at its end: RestartPosition, or 0
  // when that lies outside the order list (0 .. SongLength - 1), for the
  // sequencer as for the song scanner.
  int32_t RestartOrder() const { return RestartPosition >= 0 && RestartPosition < SongLength ? RestartPosition : 0; }

  // Pitch in the module's scale (linear or Amiga): the period of a 0-based
  // note (relative note included) with a finetune; the first note 1..119
  // whose period is at or below a given one (120 when none is); the
  // frequency in Hz of a period.
  int32_t GetPeriod(int32_t note, int32_t finetune) const;
  int32_t PeriodToNote(int32_t period, int32_t finetune) const;
  int32_t GetFrequency(int32_t period) const;

  // Does nothing and returns false; nothing calls it.
  bool EmptyOperation(int32_t, int32_t, int32_t) { return false; }

  // Back to the default MIDI macros (Windows build; the last step of Clear).
  void ResetMIDIConfig();

  // The song the readers fill, the sequencer state and what the mixer reads.
  EngineLink* Engine = nullptr;  // the engine that plays the module (not owned)
  std::string Title;
  std::string Message;
  InstrumentSlots Instruments;
  ChannelPool Channels;
  ChannelPool VirtualChannels;
  ChannelPool BackgroundChannels;
  PatternSlots Patterns;
  PatternOrder Orders = {};
  int32_t GlobalVolume = 0;
  int32_t MasterVolume = 0;
  int32_t CurrentTick = 0;
  int32_t PatternDelay = 0;
  uint8_t Speed = 0;
  uint8_t Tempo = 0;
  uint8_t InitialSpeed = 0;
  uint8_t InitialTempo = 0;
  int32_t JumpOrder = 0;
  int32_t JumpRow = 0;
  // Read by the host while the Windows build's output thread plays.
  std::atomic<bool> TrackEnded{false};
  bool JumpPending = false;
  // The pending jump comes from a position jump or a pattern break, not
  // from a pattern loop.
  bool PositionJumpPending = false;
  int32_t SampleRate = 0;
  int32_t OrderIndex = 0;
  int32_t Row = 0;
  uint8_t CurrentPattern = 0;
  int32_t SongLength = 0;
  int32_t RestartPosition = 0;
  bool LinearFrequencies = false;
  ModuleFormat Format = ModuleFormat::ExtendedModule;
  bool ExtendedFilterRange = false;
  int32_t ChannelCount = 0;
  bool Loaded = false;
  int32_t DeclickLeft = 0;
  int32_t DeclickRight = 0;
  int32_t SamplesPerTick = 0;
  // Used by the Windows build only: the MIDI macros and whether they came
  // whole from the file's "MIDI" chunk.
  nuvrel::MIDIConfig MIDIConfig = {};
  bool MIDIConfigLoaded = false;
  int32_t RampLength = 0;
  int32_t BackgroundRampLength = 0;
  int32_t BufferFrames = 0;
  // Counts the clears: a load that changes it has replaced the song, read or
  // refused.
  uint32_t Clears = 0;
  std::unique_ptr<Stream> EQFXData;
  std::unique_ptr<Stream> MODUData;
  std::array<std::unique_ptr<Stream>, kModuleFXStreams> FXData;
  AudioProcessChains ProcessChains;

  // Virtual and background channels whose tick and update would change
  // nothing are left alone by the sequencer and the mixer (the default).
  // Turned off, every one of them is ticked, updated and looked at by the
  // mixer, as a reference for that shortcut.
  bool SkipIdleChannels = true;
  // The virtual and background channels the last tick worked on, in pool
  // order. Only a hand-over, inside a tick and before this list is made,
  // makes such a channel sound, so the list holds every one that can be
  // mixed until the next tick.
  std::array<Channel*, 2 * kModuleChannels> BusyPoolChannels = {};
  int32_t BusyPoolChannelCount = 0;

  // The pass continuous play is making (sequencer.cpp); Restart starts it at
  // order 0, a seek hands over the one the scan made on its way.
  SongPass Pass;

 private:
  // One row start of the sequencer: order search, cells to the channels,
  // then the move to the next row or the jump target.
  void StartRow();
  // How the order search of a row start went.
  struct OrderSearch {
    bool Found = false;               // it ended on a row
    bool WrappedElsewhere = false;    // the song end wrapped to an order other than 0
    bool PassedEmptyPattern = false;  // it met a position whose pattern has no cells
  };
  // The order search of a row start.
  OrderSearch FindPlayableOrder();
  // The row start just found, counted into the pass; true when the pass ends
  // there.
  bool CountPassRowStart();
  // After the row's cells: a position jump or break into the order position
  // being played counts as jumping into it.
  void CountPassJump();
};

}  // namespace nuvrel
