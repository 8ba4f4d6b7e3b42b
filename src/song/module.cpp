#include "song/module.h"

#include "base/stream.h"
#include "chains/audio_process_chain.h"

namespace nuvrel {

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
  Clear();
}

Module::~Module() = default;

void Module::Clear() {
  GlobalVolume = 64;
  DeclickLeft = 0;
  DeclickRight = 0;
  Title.clear();
  Message.clear();
  for (int32_t i = 1; i < kModuleInstrumentSlots; ++i) Instruments[i].reset();
  // Nothing of an earlier song outlives a clear, so that a song plays, scans
  // and saves the same whatever was loaded before it: every pattern is as
  // new (no rows, no channels), and so is every channel, with its effect
  // memories, default panning and name.
  for (auto& pattern : Patterns) {
    pattern->Clear();
    pattern->Resize(0, 0);
  }
  for (int32_t i = 0; i < kModuleChannels; ++i) {
    *Channels[i] = Channel(this, i, false, false);
    *VirtualChannels[i] = Channel(this, i, true, false);
    *BackgroundChannels[i] = Channel(this, i, true, true);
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
  for (auto& chain : ProcessChains) {
    if (chain) chain->Reset();
  }
  for (int32_t i = 0; i < kModuleChannels; ++i) {
    Channels[i]->Reset();
    VirtualChannels[i]->Reset();
    BackgroundChannels[i]->Reset();
  }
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
