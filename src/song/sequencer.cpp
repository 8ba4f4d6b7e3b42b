// The row and tick sequencer: one call of Tick per tick of the render loop.
#include "base/utility.h"
#include "song/engine_link.h"
#include "song/module.h"

namespace nuvrel {

namespace {

// After a tick's mixing the pool channels are seldom in the nearest caches:
// the walk asks for the first line of a channel some way ahead of the one it
// reads.
inline void PrefetchAhead(const ChannelPool& pool, int32_t i) {
  constexpr int32_t kAhead = 8;
  if (i + kAhead < kModuleChannels) __builtin_prefetch(pool[static_cast<std::size_t>(i + kAhead)].get());
}

}  // namespace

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
    // A local: the stores into the channels could otherwise be the module's.
    const int32_t tick = CurrentTick;
    for (ChannelPool* pool : {&VirtualChannels, &BackgroundChannels}) {
      for (int32_t i = 0; i < kModuleChannels; ++i) {
        Channel* channel = (*pool)[i].get();
        PrefetchAhead(*pool, i);
        channel->Tick = tick;
        if (SkipIdleChannels &&
            (channel->AtRest() || (channel->LaterTickChangesNothing() && channel->UpdateChangesNothing()))) {
          continue;
        }
        channel->ProcessTick(channel->Note);
        BusyPoolChannels[busy++] = channel;
      }
    }
  } else {
    StartRow();
  }
  for (int32_t i = 0; i < ChannelCount; ++i) Channels[i]->Update();
  if (rowStart) {
    // The pattern channels' hand-overs of this row are done.
    for (ChannelPool* pool : {&VirtualChannels, &BackgroundChannels}) {
      for (int32_t i = 0; i < kModuleChannels; ++i) {
        Channel* channel = (*pool)[i].get();
        PrefetchAhead(*pool, i);
        if (SkipIdleChannels && (channel->AtRest() || channel->UpdateChangesNothing())) continue;
        BusyPoolChannels[busy++] = channel;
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
        // A restart position outside the order list restarts at order 0.
        OrderIndex = RestartOrder();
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
