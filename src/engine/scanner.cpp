// The song scanner: walks the song row by row without mixing to measure its
// length, to find where a frame position lies, and to find the pass state
// continuous play has at a row of the song.
//
// Everything the scan acts on (speed, tempo, pattern delay, loops, breaks
// and jumps) takes effect on a row's first tick, and every tick of a row
// lasts the same, so a row is counted as one step of ticks x tick length; a
// seek finds its tick inside the row by division. A seek also follows the
// global volume, which a row's slides move by the same step on every later
// tick. Only the cells that can change timing, position or (for a seek) the
// global volume are looked at, from a summary of each pattern built once
// per scan, so rows without such cells cost nothing beyond their
// bookkeeping, and runs of them past the counted rows are skipped whole. An
// order position that is entered again in the same state (same pattern, row,
// speed, tempo and loop state) plays the same way, so its outcome is
// remembered and reused; for a seek, only when its pattern leaves the global
// volume alone.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "base/utility.h"
#include "engine/engine.h"
#include "song/effect_codes.h"
#include "song/module.h"

namespace nuvrel {

namespace {

// Rows whose visits are counted (the row counters cover these).
constexpr int32_t kCountedRows = kPassCountedRows;
constexpr int32_t kChannels = 256;

// A cell that a row's effect needs with its channel: a pattern loop (Value:
// 0 for its start, else the repeat count) or a global-volume slide (Value:
// its parameter, 0 for the channel's last slide).
struct ChannelCell {
  uint8_t Channel = 0;
  uint8_t Value = 0;
};

// What one row's cells ask of the scan: the last position jump, pattern
// break, speed, tempo and pattern delay (-1 for none; the highest channel
// wins) and its pattern-loop cells in channel order.
struct RowEffects {
  int32_t Row = 0;
  int32_t Jump = -1;
  int32_t Break = -1;
  int32_t Speed = -1;
  int32_t Tempo = -1;
  int32_t Delay = -1;
  uint32_t FirstLoopCell = 0;
  uint32_t LoopCells = 0;
};

// What one row's cells do to the global volume: the last Gxx (-1 for none)
// and its Hxy cells in channel order.
struct VolumeEffects {
  int32_t Row = 0;
  int32_t Set = -1;
  uint32_t FirstSlideCell = 0;
  uint32_t SlideCells = 0;
};

// The first entry at or after a row of a row-ordered list.
template <class Entries>
auto FirstAtOrAfter(const Entries& entries, int32_t row) {
  return std::lower_bound(entries.begin(), entries.end(), row, [](const auto& e, int32_t r) { return e.Row < r; });
}

struct PatternSummary {
  bool Built = false;
  std::vector<RowEffects> Rows;                       // rows with such cells, in row order
  std::vector<VolumeEffects> VolumeRows;              // rows with global-volume cells, in row order
  std::vector<ChannelCell> Cells;                     // the loop and slide cells of those rows
  std::array<int32_t, kCountedRows> CountedRowIndex;  // index into Rows, -1 for none

  void Build(const Pattern& pattern) {
    Built = true;
    CountedRowIndex.fill(-1);
    const int32_t channels = pattern.Channels;
    if (channels == 0 || pattern.Rows <= 0) return;
    // Cells after the last one held are empty.
    const int64_t heldRows = (pattern.Notes.HeldCells() + channels - 1) / channels;
    const auto rows = static_cast<int32_t>(std::min<int64_t>(heldRows, pattern.Rows));
    ChannelCell slides[kChannels];
    for (int32_t row = 0; row < rows; ++row) {
      RowEffects e;
      e.Row = row;
      e.FirstLoopCell = static_cast<uint32_t>(Cells.size());
      VolumeEffects v;
      v.Row = row;
      uint32_t slideCount = 0;
      bool any = false;
      bool anyVolume = false;
      for (int32_t ch = 0; ch < channels; ++ch) {
        const PatternNote cell = pattern.GetNote(row, ch);
        const int32_t p = cell.EffectParameter & 255;
        switch (cell.Effect) {
          case fx::PositionJump:
            e.Jump = p;
            any = true;
            break;
          case fx::PatternBreak:
            e.Break = p;
            any = true;
            break;
          case fx::SetSpeedTempo:
            if (p < 32) {
              e.Speed = p;
            } else {
              e.Tempo = p;
            }
            any = true;
            break;
          case fx::Extended:
            if ((p >> 4) == fx::ext::PatternLoop) {
              Cells.push_back(ChannelCell{static_cast<uint8_t>(ch), static_cast<uint8_t>(p & 15)});
              any = true;
            } else if ((p >> 4) == fx::ext::PatternDelay) {
              e.Delay = p & 15;
              any = true;
            }
            break;
          case fx::SetGlobalVolume:
            v.Set = p;
            anyVolume = true;
            break;
          case fx::GlobalVolumeSlide:
            slides[slideCount++] = ChannelCell{static_cast<uint8_t>(ch), static_cast<uint8_t>(p)};
            anyVolume = true;
            break;
          default:
            break;
        }
      }
      // The row's loop cells, then its slide cells.
      e.LoopCells = static_cast<uint32_t>(Cells.size()) - e.FirstLoopCell;
      if (anyVolume) {
        v.FirstSlideCell = static_cast<uint32_t>(Cells.size());
        v.SlideCells = slideCount;
        Cells.insert(Cells.end(), slides, slides + slideCount);
        VolumeRows.push_back(v);
      }
      if (!any) continue;
      if (row < kCountedRows) CountedRowIndex[static_cast<std::size_t>(row)] = static_cast<int32_t>(Rows.size());
      Rows.push_back(e);
    }
  }

  const RowEffects* Find(int32_t row) const {
    if (row < kCountedRows) {
      const int32_t index = CountedRowIndex[static_cast<std::size_t>(row)];
      return index < 0 ? nullptr : &Rows[static_cast<std::size_t>(index)];
    }
    const auto it = FirstAtOrAfter(Rows, row);
    return it != Rows.end() && it->Row == row ? &*it : nullptr;
  }

  // The first row at or after row with such cells, or rows when none.
  int32_t NextRow(int32_t row, int32_t rows) const {
    const auto it = FirstAtOrAfter(Rows, row);
    return it != Rows.end() && it->Row < rows ? it->Row : rows;
  }

  const VolumeEffects* FindVolume(int32_t row) const {
    const auto it = FirstAtOrAfter(VolumeRows, row);
    return it != VolumeRows.end() && it->Row == row ? &*it : nullptr;
  }

  int32_t NextVolumeRow(int32_t row, int32_t rows) const {
    const auto it = FirstAtOrAfter(VolumeRows, row);
    return it != VolumeRows.end() && it->Row < rows ? it->Row : rows;
  }
};

// The state an order position is entered with, and what playing it to its
// end (to the next order position) does.
struct LoopState {
  uint8_t LoopRow[kChannels] = {};
  uint8_t LoopCounter[kChannels] = {};
  bool operator==(const LoopState& other) const { return std::memcmp(this, &other, sizeof *this) == 0; }
};

struct OrderOutcome {
  int32_t Pattern = 0;
  int32_t Row = 0;
  int32_t Speed = 0;
  int32_t Tempo = 0;
  int32_t RawSpeed = 0;
  int32_t RawTempo = 0;
  LoopState Entry;
  int64_t Frames = 0;  // 32.32
  int32_t ExitSpeed = 0;
  int32_t ExitTempo = 0;
  int32_t ExitRawSpeed = 0;
  int32_t ExitRawTempo = 0;
  int32_t ExitJumpRow = 0;
  LoopState Exit;
};

// What a scan is for: the song's length, the state at a frame, or the pass
// at a row (the first time continuous play starts it).
enum class ScanGoal : uint8_t { Duration, Seek, PassAtRow };

struct ScanState {
  Module& module;
  int32_t Speed = 0;
  int32_t Tempo = 0;
  // What play holds where Speed and Tempo count 0 as 1.
  int32_t RawSpeed = 0;
  int32_t RawTempo = 0;
  int32_t PatternDelay = 0;
  int32_t Tick = 0;
  int32_t Pattern = 0;
  int32_t Row = 0;
  int32_t JumpRow = 0;
  int32_t OrderIndex = 0;
  int32_t JumpOrder = 0;
  int64_t Sum = 0;
  int32_t OrderVisits[kModuleOrders] = {};
  int32_t RowVisits[kCountedRows] = {};
  int32_t RowVisitsOrder = 0;
  LoopState Loops;
  // Followed on the seek path only.
  int32_t GlobalVolume = 64;
  int32_t SlideMemory[kChannels];  // cleared when followed
  bool Ended = false;
  bool Found = false;
  // The row being played jumps into its own order position once too often:
  // the song ends at the next row start.
  bool EndPending = false;
  // The row being played jumped into its own order position (counted in
  // OrderVisits).
  bool RowJumpedWithin = false;

  int64_t K = 0;
  int64_t Limit = 0;
  bool Seeking = false;
  bool FollowsVolume = false;
  bool Remembers = true;
  int32_t StopOrder = -1;  // the row whose pass is asked for
  int32_t StopRow = -1;
  int64_t SumAtStop = 0;
  PatternSummary* summaries = nullptr;  // one per pattern; none without memory
  bool SummariesUsable = true;
  bool FirstRow = true;

  // The order position being played as it would be remembered.
  bool Recording = false;
  OrderOutcome Record;
  std::vector<OrderOutcome>& outcomes;

  ScanState(Module& m, PatternSummary* s, std::vector<OrderOutcome>& o, ScanGoal goal, int64_t rate)
      : module(m), summaries(s), SummariesUsable(s != nullptr), outcomes(o) {
    Seeking = goal == ScanGoal::Seek;
    FollowsVolume = Seeking;
    if (FollowsVolume) std::fill(std::begin(SlideMemory), std::end(SlideMemory), 0);
    // The pass is asked for while playing: no summaries, nothing remembered,
    // nothing allocated.
    Remembers = goal != ScanGoal::PassAtRow;
    Speed = RawSpeed = m.InitialSpeed;
    Tempo = RawTempo = m.InitialTempo;
    Tick = Speed;
    OrderVisits[0] = 1;
    // (60 << 32) x rate, wrapping rather than overflowing for absurd rates.
    K = static_cast<int64_t>((uint64_t{60} << 32) * static_cast<uint64_t>(rate));
    ClearRowVisits();
  }

  const nuvrel::Pattern& CurrentPattern() const { return *module.Patterns[static_cast<uint8_t>(Pattern)]; }

  void ClearRowVisits() {
    RowVisitsOrder = OrderIndex;
    for (int32_t& visits : RowVisits) visits = 0;
  }

  void CountRowVisit() {
    if (RowVisitsOrder != OrderIndex) ClearRowVisits();
    if (Row >= 0 && Row < kCountedRows) {
      ++RowVisits[Row];
      if (RowVisits[Row] > CurrentPattern().Rows) Ended = true;
    }
  }

  // JumpRow and JumpOrder for a row that plays on to the next one.
  void SetNextRow(int32_t rows) {
    JumpRow = Row + 1;
    if (JumpRow >= rows) {
      JumpOrder = OrderIndex + 1;
      JumpRow = 0;
    }
  }

  // A row start; false when the scan stops there (nothing of the row counts).
  // Inline in each walk: it runs once per row.
  [[gnu::always_inline]] inline bool StartRow() {
    if (EndPending) {
      Ended = true;
      return false;
    }
    PatternDelay = 0;
    Tick = 0;
    Row = JumpRow;
    RowJumpedWithin = false;
    if (OrderIndex == JumpOrder && !FirstRow) {
      // The same order position: its pattern is the one just played.
      if (Row >= currentRows) Row = 0;
      SetNextRow(currentRows);
      if (Row < kCountedRows && ++RowVisits[Row] > currentRows) {
        Ended = true;
        return false;
      }
      return true;
    }
    bool entered = FirstRow;
    FirstRow = false;
    if (OrderIndex != JumpOrder) {
      FinishRecord();
      OrderIndex = JumpOrder;
      entered = true;
      if (OrderIndex >= 0 && OrderIndex <= 255) {
        if (OrderVisits[OrderIndex] > 0) Ended = true;
        ++OrderVisits[OrderIndex];
      }
    }
    if (OrderIndex >= 0 && OrderIndex <= 255 && OrderIndex < module.SongLength) {
      Pattern = module.Orders[static_cast<std::size_t>(OrderIndex)];
      if (!module.Patterns[static_cast<std::size_t>(Pattern)]->HasNoteData()) Pattern = -2;
    } else {
      Pattern = -1;
    }
    JumpOrder = OrderIndex;
    if (Pattern < 0) return false;
    const int32_t rows = CurrentPattern().Rows;
    currentRows = rows;
    if (Row >= rows) Row = 0;
    SetNextRow(rows);
    CountRowVisit();
    if (Ended) return false;
    if (entered) BeginOrder();
    return true;
  }

  // Length of one tick at the current tempo (the division only when the
  // tempo changed).
  int64_t TickLength() {
    if (Tempo != lengthTempo) {
      lengthTempo = Tempo;
      tickLength = K / (int64_t{Tempo} * 24);
    }
    return tickLength;
  }

  // Sum + ticks x length, saturating for a positive length.
  int64_t SumAfter(int64_t ticks, int64_t length) const {
    if (length > 0) {
      int64_t frames;
      int64_t sum;
      if (__builtin_mul_overflow(ticks, length, &frames) || __builtin_add_overflow(Sum, frames, &sum)) return INT64_MAX;
      return sum;
    }
    return static_cast<int64_t>(static_cast<uint64_t>(Sum) +
                                static_cast<uint64_t>(ticks) * static_cast<uint64_t>(length));
  }

  // Counts ticks of the current rows; on the seek path, stops at the tick
  // that reaches the target and returns its index within them (else -1).
  int64_t CountTicks(int64_t ticks, int64_t length) {
    const int64_t end = SumAfter(ticks, length);
    if (Seeking) {
      int64_t hit = -1;
      if (length > 0) {
        if (end >= Limit) {
          const int64_t need = Limit - Sum;           // > 0 except at a seek to 0
          hit = need <= 0 ? 0 : (need - 1) / length;  // the tick that reaches it
        }
      } else if (SumAfter(1, length) >= Limit) {
        hit = 0;
      }
      if (hit >= 0) {
        Sum = SumAfter(hit + 1, length);
        return hit;
      }
    }
    Sum = end;
    return -1;
  }

  int32_t currentRows = 0;  // rows of the pattern being played
  int32_t lengthTempo = -1;
  int64_t tickLength = 0;

  // The position found, with what play holds there after the target's tick.
  // Out of line: it runs once per seek, and inline it crowds the walk.
  [[gnu::noinline]] void HandOver() {
    module.CurrentTick = Tick;
    module.CurrentPattern = static_cast<uint8_t>(Pattern);
    module.Row = Row;
    module.JumpRow = JumpRow;
    module.OrderIndex = OrderIndex;
    module.JumpOrder = JumpOrder;
    module.Speed = static_cast<uint8_t>(RawSpeed);
    module.Tempo = static_cast<uint8_t>(RawTempo);
    module.PatternDelay = PatternDelay;
    module.GlobalVolume = GlobalVolume;
    // The sequencer's next row start plays this row again and counts it
    // then: the pass as it stands before this row's start.
    SongPass& pass = module.Pass;
    std::copy(std::begin(OrderVisits), std::end(OrderVisits), pass.OrderVisits.begin());
    std::copy(std::begin(RowVisits), std::end(RowVisits), pass.RowVisits.begin());
    if (Row < kCountedRows) --pass.RowVisits[static_cast<std::size_t>(Row)];
    if (RowJumpedWithin) --pass.OrderVisits[static_cast<std::size_t>(OrderIndex)];
    pass.Order = OrderIndex;
    pass.Row = Row;
    pass.EndsAtNextRow = false;
    pass.ReseatRequested = false;
    Found = true;
  }

  const PatternSummary* Summary() {
    if (!SummariesUsable) return nullptr;
    PatternSummary& summary = summaries[static_cast<std::size_t>(Pattern)];
    if (!summary.Built) {
      try {
        summary.Build(CurrentPattern());
      } catch (const std::bad_alloc&) {
        SummariesUsable = false;
        return nullptr;
      }
    }
    return &summary;
  }

  static int64_t HeldRows(const nuvrel::Pattern& pattern) {
    return pattern.Channels == 0 ? 0 : (pattern.Notes.HeldCells() + pattern.Channels - 1) / pattern.Channels;
  }

  // The row's effects without a summary (memory for one could not be had, or
  // none is wanted).
  static RowEffects GatherRow(const nuvrel::Pattern& pattern, int32_t row, ChannelCell* loops, VolumeEffects& volume,
                              ChannelCell* slides) {
    RowEffects e;
    e.Row = row;
    volume = VolumeEffects{};
    volume.Row = row;
    for (int32_t ch = 0; ch < pattern.Channels; ++ch) {
      const PatternNote cell = pattern.GetNote(row, ch);
      const int32_t p = cell.EffectParameter & 255;
      if (cell.Effect == fx::PositionJump) e.Jump = p;
      if (cell.Effect == fx::PatternBreak) e.Break = p;
      if (cell.Effect == fx::SetSpeedTempo) (p < 32 ? e.Speed : e.Tempo) = p;
      if (cell.Effect == fx::Extended && (p >> 4) == fx::ext::PatternLoop)
        loops[e.LoopCells++] = ChannelCell{static_cast<uint8_t>(ch), static_cast<uint8_t>(p & 15)};
      if (cell.Effect == fx::Extended && (p >> 4) == fx::ext::PatternDelay) e.Delay = p & 15;
      if (cell.Effect == fx::SetGlobalVolume) volume.Set = p;
      if (cell.Effect == fx::GlobalVolumeSlide)
        slides[volume.SlideCells++] = ChannelCell{static_cast<uint8_t>(ch), static_cast<uint8_t>(p)};
    }
    return e;
  }

  // What a row's cells do on its first tick.
  void ApplyRowEffects(const RowEffects& e, const ChannelCell* loops) {
    if (e.Speed >= 0) Speed = RawSpeed = e.Speed;
    if (e.Tempo >= 0) Tempo = RawTempo = e.Tempo;
    if (e.Delay >= 0) PatternDelay = e.Delay;
    int32_t loopTarget = -1;
    for (uint32_t k = 0; k < e.LoopCells; ++k) {
      const ChannelCell cell = loops[k];
      uint8_t& counter = Loops.LoopCounter[cell.Channel];
      if (cell.Value == 0) {
        Loops.LoopRow[cell.Channel] = static_cast<uint8_t>(Row);
      } else if (counter > 0) {
        --counter;
        if (counter > 0) loopTarget = Loops.LoopRow[cell.Channel];
      } else {
        counter = cell.Value;
        loopTarget = Loops.LoopRow[cell.Channel];
      }
    }
    int32_t breakRow = e.Break;
    int32_t jump = e.Jump;
    if (loopTarget >= 0) {
      JumpOrder = OrderIndex;
      JumpRow = loopTarget + (PatternDelay != 0 ? 1 : 0);
    } else if (breakRow >= 0 || jump >= 0) {
      // A jump depends on where it is made from: not remembered.
      if (jump >= 0) Recording = false;
      if (jump == -1) jump = OrderIndex + 1;
      if (breakRow == -1) breakRow = 0;
      if (jump <= 255 && (jump != OrderIndex || breakRow != Row)) {
        // A jump at or past the song length meets the song end at the next
        // row start, once this row has played.
        JumpOrder = jump;
        JumpRow = breakRow;
        if (JumpOrder == OrderIndex) {
          if (OrderVisits[OrderIndex] >= CurrentPattern().Rows) EndPending = true;
          ++OrderVisits[OrderIndex];
          RowJumpedWithin = true;
        }
      }
    }
  }

  // The global volume on a row's first tick: Gxx, the clamp, and the step
  // the row's slides then take on each later tick (each channel's own
  // memory, kept when the parameter is 0).
  int64_t ApplyVolumeEffects(const VolumeEffects& v, const ChannelCell* slides) {
    if (v.Set >= 0) GlobalVolume = std::clamp(v.Set, 0, 64);
    int64_t step = 0;
    for (uint32_t k = 0; k < v.SlideCells; ++k) {
      const ChannelCell cell = slides[k];
      int32_t& memory = SlideMemory[cell.Channel];
      if (cell.Value != 0) memory = (cell.Value >> 4) - (cell.Value & 15);
      step += memory;
    }
    return step;
  }

  // The global volume after `ticks` later ticks of a row whose first tick
  // left it at `start`: clamped after every tick, which for a constant step
  // is one clamp of the sum.
  static int32_t SlidVolume(int32_t start, int64_t step, int64_t ticks) {
    return static_cast<int32_t>(std::clamp<int64_t>(start + step * ticks, 0, 64));
  }

  // --- remembered order positions ---------------------------------------

  // Whether this order position's outcome does not depend on where it lies:
  // it must not be the last one (a break there ends the song). A seek
  // follows the global volume, which the memory does not hold: not for
  // positions whose pattern changes it.
  bool Rememberable() {
    if (!Remembers || OrderIndex + 1 >= module.SongLength || K <= 0) return false;
    if (FollowsVolume) {
      const PatternSummary* summary = Summary();
      if (summary == nullptr || !summary->VolumeRows.empty()) return false;
    }
    return true;
  }

  void BeginOrder() {
    Recording = false;
    if (!Rememberable()) return;
    for (const OrderOutcome& o : outcomes) {
      if (o.Pattern == Pattern && o.Row == Row && o.Speed == Speed && o.Tempo == Tempo && o.RawSpeed == RawSpeed &&
          o.RawTempo == RawTempo && o.Entry == Loops) {
        // The target lies inside: play it out to find the tick.
        if (Seeking && (Sum >= Limit - o.Frames)) break;
        Sum = o.Frames > INT64_MAX - Sum ? INT64_MAX : Sum + o.Frames;
        Speed = o.ExitSpeed;
        Tempo = o.ExitTempo;
        RawSpeed = o.ExitRawSpeed;
        RawTempo = o.ExitRawTempo;
        Loops = o.Exit;
        replayed = true;
        replayJumpRow = o.ExitJumpRow;
        return;
      }
    }
    Recording = true;
    Record.Pattern = Pattern;
    Record.Row = Row;
    Record.Speed = Speed;
    Record.Tempo = Tempo;
    Record.RawSpeed = RawSpeed;
    Record.RawTempo = RawTempo;
    Record.Entry = Loops;
    Record.Frames = Sum;
  }

  void FinishRecord() {
    if (!Recording) return;
    Recording = false;
    if (JumpOrder != OrderIndex + 1 || Sum == INT64_MAX) return;
    Record.Frames = Sum - Record.Frames;
    Record.ExitSpeed = Speed;
    Record.ExitTempo = Tempo;
    Record.ExitRawSpeed = RawSpeed;
    Record.ExitRawTempo = RawTempo;
    Record.ExitJumpRow = JumpRow;
    Record.Exit = Loops;
    try {
      outcomes.push_back(Record);
    } catch (const std::bad_alloc&) {
    }
  }

  bool replayed = false;
  int32_t replayJumpRow = 0;

  // --- the walk ----------------------------------------------------------

  // Scans rows until the song ends, the target or the row asked for is
  // found, or the sum saturates. One instance per kind of caller, each
  // called once, so that it stays inline there.
  template <ScanGoal kGoal>
  void Run() {
    constexpr bool kPassAtRow = kGoal == ScanGoal::PassAtRow;
    constexpr bool kFollowsVolume = kGoal == ScanGoal::Seek;
    ChannelCell gathered[kChannels];
    ChannelCell gatheredSlides[kChannels];
    RowEffects direct;
    VolumeEffects directVolume;
    int32_t patternOfSummary = -1;
    const PatternSummary* currentSummary = nullptr;
    while (true) {
      if (!StartRow()) return;
      if (replayed) {
        // The order position played as remembered, to its last row.
        replayed = false;
        JumpOrder = OrderIndex + 1;
        JumpRow = replayJumpRow;
        continue;
      }
      if (Speed == 0) Speed = 1;
      if (patternOfSummary != Pattern) {
        patternOfSummary = Pattern;
        currentSummary = Summary();
      }
      const nuvrel::Pattern& pattern = CurrentPattern();
      const PatternSummary* summary = currentSummary;
      const RowEffects* effects = nullptr;
      const ChannelCell* loops = nullptr;
      const VolumeEffects* volume = nullptr;
      const ChannelCell* slides = nullptr;
      if (summary != nullptr) {
        effects = summary->Find(Row);
        if (effects != nullptr) loops = summary->Cells.data() + effects->FirstLoopCell;
        if constexpr (kFollowsVolume) {
          volume = summary->FindVolume(Row);
          if (volume != nullptr) slides = summary->Cells.data() + volume->FirstSlideCell;
        }
      } else if (Row < HeldRows(pattern)) {
        direct = GatherRow(pattern, Row, gathered, directVolume, gatheredSlides);
        effects = &direct;
        loops = gathered;
        if constexpr (kFollowsVolume) {
          volume = &directVolume;
          slides = gatheredSlides;
        }
      }

      if (kPassAtRow && OrderIndex == StopOrder && Row == StopRow) {
        // The row asked for, at its first start: the pass after its first
        // tick.
        SumAtStop = Sum;
        if (effects != nullptr) ApplyRowEffects(*effects, loops);
        Found = true;
        return;
      }

      if (effects == nullptr && volume == nullptr) {
        // A run of rows without such cells: all alike, counted as one step.
        // Their visits are still counted, and a row visited once too often
        // ends the scan before it plays.
        const int32_t rows = pattern.Rows;
        int32_t next = rows;
        if (summary != nullptr) {
          next = summary->NextRow(Row, rows);
          if constexpr (kFollowsVolume) next = std::min(next, summary->NextVolumeRow(Row, rows));
        } else {
          next = Row >= HeldRows(pattern) ? rows : Row + 1;
        }
        // The row whose pass is asked for starts on its own.
        if (kPassAtRow && OrderIndex == StopOrder && StopRow > Row && StopRow < next) next = StopRow;
        int32_t last = next - 1;
        bool endsAfter = false;
        for (int32_t r = Row + 1; r <= last && r < kCountedRows; ++r) {
          if (RowVisits[r] >= rows) {
            last = r - 1;
            endsAfter = true;
            break;
          }
          ++RowVisits[r];
        }
        const int64_t runRows = last - Row + 1;
        if (Tempo == 0) Tempo = 1;
        const int64_t length = TickLength();
        const int64_t hit = CountTicks(runRows * Speed, length);
        if (hit >= 0) {
          Row += static_cast<int32_t>(hit / Speed);
          Tick = static_cast<int32_t>(hit % Speed);
          JumpOrder = OrderIndex;
          SetNextRow(rows);
          // Rows of the run after the found one were counted ahead.
          for (int32_t r = Row + 1; r <= last && r < kCountedRows; ++r) --RowVisits[r];
          HandOver();
          return;
        }
        Row = last;
        JumpOrder = OrderIndex;
        SetNextRow(rows);
        if (endsAfter) {
          Ended = true;
          return;
        }
      } else {
        if (effects != nullptr) ApplyRowEffects(*effects, loops);
        if (Tempo == 0) Tempo = 1;
        const int64_t ticks = std::max<int64_t>(1, int64_t{PatternDelay + 1} * Speed);
        if (volume == nullptr) {
          const int64_t hit = CountTicks(ticks, TickLength());
          if (hit >= 0) {
            Tick = static_cast<int32_t>(hit);
            HandOver();
            return;
          }
        } else {
          const int64_t slide = ApplyVolumeEffects(*volume, slides);
          const int32_t volumeAfterFirstTick = GlobalVolume;
          const int64_t hit = CountTicks(ticks, TickLength());
          GlobalVolume = SlidVolume(volumeAfterFirstTick, slide, hit >= 0 ? hit : ticks - 1);
          if (hit >= 0) {
            Tick = static_cast<int32_t>(hit);
            HandOver();
            return;
          }
        }
      }
      if (!Seeking && Sum == INT64_MAX) return;
    }
  }
};

// Frames at 44100 Hz of a 32.32 sum counted at `rate`.
int64_t FramesAt44100(int64_t sum, int64_t rate) {
  if (rate == 44100) return sum >> 32;
  if (rate <= 0) return 0;
  const int64_t frames = sum >> 32;
  const auto fraction = static_cast<uint64_t>(sum) & 0xFFFFFFFFu;
  return (frames * 44100 + static_cast<int64_t>((fraction * 44100u) >> 32)) / rate;
}

}  // namespace

int64_t Engine::ScanSong(int64_t rate, int64_t target) {
  nuvrel::Module& module = *Module;
  // The summaries and remembered outcomes live for this call only.
  const std::unique_ptr<PatternSummary[]> summaries(new (std::nothrow) PatternSummary[kModulePatterns]);
  std::vector<OrderOutcome> outcomes;
  ScanState s(module, summaries.get(), outcomes, target >= 0 ? ScanGoal::Seek : ScanGoal::Duration, rate);
  s.Limit = target > (INT64_MAX >> 32) ? INT64_MAX : (target << 32);
  if (s.Seeking) {
    s.Run<ScanGoal::Seek>();
  } else {
    s.Run<ScanGoal::Duration>();
  }

  if (s.Seeking) {
    module.TrackEnded = s.Ended && !Looping;
    if (!s.Found && Looping && module.RestartOrder() == 0) {
      s.Sum = 0;
      module.CurrentPattern = 0;
      module.Row = 0;
      module.JumpRow = 1;
      module.OrderIndex = 0;
      module.JumpOrder = 0;
      module.Restart();
      // As at the song's wrap to its start.
      module.GlobalVolume = 64;
    }
  }
  if constexpr (build::kSongPositionSetsPlayPosition) PlayPosition = FramesAt44100(s.Sum, rate);
  return s.Sum >> 32;
}

void Engine::ReseatPass() {
  nuvrel::Module& module = *Module;
  SongPass& pass = module.Pass;
  pass.ReseatRequested = false;
  std::vector<OrderOutcome> none;  // never filled: nothing is allocated
  ScanState s(module, nullptr, none, ScanGoal::PassAtRow, SampleRate);
  s.StopOrder = pass.Order;
  s.StopRow = pass.Row;
  s.Run<ScanGoal::PassAtRow>();
  // A row that no pass from the start reaches keeps the pass the sequencer
  // began there, and the play position runs on.
  if (!s.Found) return;
  std::copy(std::begin(s.OrderVisits), std::end(s.OrderVisits), pass.OrderVisits.begin());
  std::copy(std::begin(s.RowVisits), std::end(s.RowVisits), pass.RowVisits.begin());
  pass.EndsAtNextRow = s.EndPending;
  if constexpr (build::kSongPositionSetsPlayPosition) PlayPosition = FramesAt44100(s.SumAtStop, SampleRate);
}

}  // namespace nuvrel
