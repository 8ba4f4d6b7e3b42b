#include "song/module.h"

#include "base/stream.h"
#include "chains/audio_process_chain.h"

namespace nuvrel {

namespace {

void RenewChannels(Module& module, Channel::Renewal renewal) noexcept {
  for (int32_t i = 0; i < kModuleChannels; ++i) {
    module.Channels[i]->Renew(renewal);
    module.VirtualChannels[i]->Renew(renewal);
    module.BackgroundChannels[i]->Renew(renewal);
  }
}

}  // namespace

Module::Module(EngineLink* engine) : Engine(engine) {
  MasterVolume = 128;
  RampLength = 128;
  BackgroundRampLength = 128;
  for (int32_t i = 0; i < kModuleChannels; ++i) {
    Channels[i] = std::make_unique<Channel>(this, i, false, false);
    VirtualChannels[i] = std::make_unique<Channel>(this, i, true, false);
    BackgroundChannels[i] = std::make_unique<Channel>(this, i, true, true);
  }
  for (auto& pattern : Patterns) pattern = std::make_unique<Pattern>();
  EQFXData = std::make_unique<Stream>();
  MODUData = std::make_unique<Stream>();
  for (auto& stream : FXData) stream = std::make_unique<Stream>();
  // Must come last: Clear dereferences every channel, pattern and stream allocated above.
  Clear();
}

Module::~Module() = default;

void Module::Clear() noexcept {
  ++Clears;
  // The channels first, so that none refers to an instrument once it is
  // freed. Nothing of an earlier song outlives a clear, so that a song plays,
  // scans and saves the same whatever was loaded before it: every channel is
  // as new, with its effect memories, default panning and name, and so is
  // every pattern (no rows, no channels).
  RenewChannels(*this, Channel::Renewal::Blank);
  Title.clear();
  Message.clear();
  for (int32_t i = 1; i < kModuleInstrumentSlots; ++i) Instruments[i].reset();
  for (auto& pattern : Patterns) {
    pattern->Clear();
    pattern->Resize(0, 0);
  }
  EQFXData->Clear();
  MODUData->Clear();
  for (auto& stream : FXData) stream->Clear();
  for (auto& chain : ProcessChains) chain.reset();
  Orders.fill(0);
  InitialSpeed = 6;
  InitialTempo = 125;
  SongLength = 0;
  RestartPosition = 0;
  LinearFrequencies = true;
  Format = ModuleFormat::ExtendedModule;
  ExtendedFilterRange = false;
  Restart();
  Loaded = false;
  if constexpr (build::kMidiMacros) ResetMIDIConfig();
}

void Module::Restart() {
  // The song starts over as its load left it, so that every play is the
  // first: the chains and every channel of the three pools as new, but for
  // what the file gave the channels ...
  for (auto& chain : ProcessChains) {
    if (chain) chain->Reset();
  }
  RenewChannels(*this, Channel::Renewal::KeepFileSettings);
  // ... and the play state as a load leaves it, the residues of sounds that
  // stopped included.
  GlobalVolume = 64;
  DeclickLeft = 0;
  DeclickRight = 0;
  Speed = InitialSpeed;
  Tempo = InitialTempo;
  CurrentTick = Speed;
  PatternDelay = 0;
  TrackEnded = false;
  OrderIndex = 0;
  Row = 0;
  JumpOrder = 0;
  JumpRow = 1;
  // A new pass, from order 0.
  Pass.StartAt(0);
}

}  // namespace nuvrel
