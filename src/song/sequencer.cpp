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

void SongPass::StartAt(int32_t order) {
  OrderVisits.fill(0);
  RowVisits.fill(0);
  if (order >= 0 && order < kModuleOrders) OrderVisits[static_cast<std::size_t>(order)] = 1;
  Order = order;
  Row = 0;
  EndsAtNextRow = false;
  ReseatRequested = false;
}

Module::OrderSearch Module::FindPlayableOrder() {
  OrderSearch search;
  bool wrapped = false;
  for (;;) {
    if (OrderIndex >= SongLength) {
      if (Engine->IsLooping()) {
        // A second song end within one row start: nothing from the restart
        // position on can be played.
        if (wrapped) {
          TrackEnded = true;
          return search;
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
          Pass.StartAt(0);
        } else {
          search.WrappedElsewhere = true;
        }
      } else {
        TrackEnded = true;
      }
    }
    // Never read the order list outside its 256 entries.
    if (OrderIndex < 0 || OrderIndex >= kModuleOrders) {
      TrackEnded = true;
      return search;
    }
    CurrentPattern = Orders[static_cast<std::size_t>(OrderIndex)];
    // The song scanner ends the song at such a position.
    if (!Patterns[CurrentPattern]->HasNoteData()) search.PassedEmptyPattern = true;
    if (Row < Patterns[CurrentPattern]->Rows) {
      search.Found = true;
      return search;
    }
    ++OrderIndex;
    Row = 0;
  }
}

bool Module::CountPassRowStart() {
  bool ends = Pass.EndsAtNextRow;
  Pass.EndsAtNextRow = false;
  if (OrderIndex != Pass.Order) {
    int32_t& visits = Pass.OrderVisits[static_cast<std::size_t>(OrderIndex)];
    if (visits > 0) ends = true;
    ++visits;
    Pass.Order = OrderIndex;
    Pass.RowVisits.fill(0);
  }
  Pass.Row = Row;
  if (Row >= 0 && Row < kPassCountedRows) {
    int32_t& visits = Pass.RowVisits[static_cast<std::size_t>(Row)];
    ++visits;
    if (visits > Patterns[CurrentPattern]->Rows) ends = true;
  }
  return ends;
}

void Module::CountPassJump() {
  if (!PositionJumpPending || JumpOrder != OrderIndex || JumpRow == Row) return;
  if (OrderIndex < 0 || OrderIndex >= kModuleOrders) return;
  int32_t& visits = Pass.OrderVisits[static_cast<std::size_t>(OrderIndex)];
  if (visits >= Patterns[CurrentPattern]->Rows) Pass.EndsAtNextRow = true;
  ++visits;
}

void Module::StartRow() {
  CurrentTick = 0;
  PatternDelay = 0;
  JumpOrder = 0;
  JumpRow = 0;
  JumpPending = false;
  PositionJumpPending = false;
  const OrderSearch search = FindPlayableOrder();
  if (search.Found && !TrackEnded) {
    const bool passEnds = CountPassRowStart() || search.PassedEmptyPattern || search.WrappedElsewhere;
    if (passEnds) {
      if (Engine->IsLooping()) {
        // A new pass from here, which the engine replaces by the one a pass
        // from the start holds here, when one reaches this row.
        Pass.StartAt(OrderIndex);
        CountPassRowStart();
        Pass.ReseatRequested = true;
      } else {
        // The track ends here, before this row plays: as at the song end.
        OrderIndex = SongLength;
        Row = 0;
        FindPlayableOrder();
      }
    }
  }
  const Pattern& pattern = *Patterns[CurrentPattern];
  for (int32_t i = 0; i < ChannelCount; ++i) {
    Channel& channel = *Channels[i];
    channel.Tick = CurrentTick;
    channel.Note = TrackEnded ? PatternNote{} : pattern.GetNote(Row, i);
    channel.ProcessRow(channel.Note);
  }
  if (JumpPending) {
    CountPassJump();
    OrderIndex = JumpOrder;
    Row = JumpRow;
  } else {
    Row = WrapAdd(Row, 1);
  }
}

}  // namespace nuvrel
