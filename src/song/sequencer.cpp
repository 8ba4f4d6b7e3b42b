// The row and tick sequencer: one call of Tick per tick of the render loop.
#include "base/utility.h"
#include "song/engine_link.h"
#include "song/module.h"

namespace nuvrel {

void Module::Tick() {
  CurrentTick = WrapAdd(CurrentTick, 1);
  const bool rowStart = CurrentTick >= WrapMul(WrapAdd(PatternDelay, 1), Speed);
  int32_t busy = 0;
  if (!rowStart) {
    for (int32_t i = 0; i < ChannelCount; ++i) {
      Channel& channel = *Channels[i];
      channel.Tick = CurrentTick;
      channel.ProcessTick(channel.Note);
    }
    for (ChannelPool* pool : {&VirtualChannels, &BackgroundChannels}) {
      for (auto& channel : *pool) {
        channel->Tick = CurrentTick;
        if (SkipIdleChannels && channel->LaterTickChangesNothing() && channel->UpdateChangesNothing()) continue;
        channel->ProcessTick(channel->Note);
        BusyPoolChannels[busy++] = channel.get();
      }
    }
  } else {
    StartRow();
  }
  for (int32_t i = 0; i < ChannelCount; ++i) Channels[i]->Update();
  if (rowStart) {
    // The pattern channels' hand-overs of this row are done.
    for (ChannelPool* pool : {&VirtualChannels, &BackgroundChannels}) {
      for (auto& channel : *pool) {
        if (SkipIdleChannels && channel->UpdateChangesNothing()) continue;
        BusyPoolChannels[busy++] = channel.get();
      }
    }
  }
  BusyPoolChannelCount = busy;
  for (int32_t i = 0; i < busy; ++i) BusyPoolChannels[i]->Update();
}

bool Module::FindPlayableOrder() {
  bool wrapped = false;
  for (;;) {
    if (OrderIndex >= SongLength) {
      if (Engine->IsLooping()) {
        // A second song end within one row start: nothing from the restart
        // position on can be played.
        if (wrapped) {
          TrackEnded = true;
          return false;
        }
        wrapped = true;
        TrackEnded = false;
        OrderIndex = RestartPosition;
        Row = 0;
        if (OrderIndex == 0) {
          GlobalVolume = 64;
          Speed = InitialSpeed;
          Tempo = InitialTempo;
          for (int32_t i = 0; i < ChannelCount; ++i) Channels[i]->Reset();
          if constexpr (build::kSongPositionSetsPlayPosition) Engine->SetPlayPosition(0);
        }
      } else {
        TrackEnded = true;
      }
    }
    // Never read the order list outside its 256 entries.
    if (OrderIndex < 0 || OrderIndex >= kModuleOrders) {
      TrackEnded = true;
      return false;
    }
    CurrentPattern = Orders[static_cast<std::size_t>(OrderIndex)];
    if (Row < Patterns[CurrentPattern]->Rows) return true;
    ++OrderIndex;
    Row = 0;
  }
}

void Module::StartRow() {
  CurrentTick = 0;
  PatternDelay = 0;
  JumpOrder = 0;
  JumpRow = 0;
  JumpPending = false;
  FindPlayableOrder();
  const Pattern& pattern = *Patterns[CurrentPattern];
  for (int32_t i = 0; i < ChannelCount; ++i) {
    Channel& channel = *Channels[i];
    channel.Tick = CurrentTick;
    channel.Note = TrackEnded ? PatternNote{} : pattern.GetNote(Row, i);
    channel.ProcessRow(channel.Note);
  }
  if (JumpPending) {
    OrderIndex = JumpOrder;
    Row = JumpRow;
  } else {
    Row = WrapAdd(Row, 1);
  }
}

}  // namespace nuvrel
