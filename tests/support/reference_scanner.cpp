// The song scanner as a plain tick-by-tick walk: every tick reads the row's
// cells again. Slow, but simple enough to trust; the engine's scanner must
// give the same results.
#include "support/reference_scanner.h"

#include <cstdint>
#include <string>
#include <tuple>

#include "base/utility.h"
#include "engine/engine.h"
#include "song/module.h"

namespace nuvrel {

namespace {

// The scan's own copy of the play position and counters. The walk changes only this copy;
// ReferenceScanSong writes it to the module once the target is reached.
struct ScanState {
  Engine& engine;
  Module& module;
  int32_t Speed = 0;
  int32_t Tempo = 0;
  int32_t RawSpeed = 0;  // as play holds it: F00 stays 0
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
  int32_t RowVisits[256] = {};
  int32_t RowVisitsOrder = 0;
  uint8_t LoopRow[256] = {};
  uint8_t LoopCounter[256] = {};
  int32_t GlobalVolume = 64;
  int32_t SlideMemory[256] = {};
  bool Ended = false;
  bool EndAtNextRow = false;
  bool Found = false;
  // The current order position's visits right after this row's start.
  int32_t VisitsAtRowStart = 0;

  ScanState(Engine& e, Module& m) : engine(e), module(m) {}

  // Pattern may be -1 or -2, and the cast would turn that into a wrong index, so call this only
  // while Pattern is not negative. AdvanceScanTick returns before it does otherwise.
  const nuvrel::Pattern& CurrentPattern() const { return *module.Patterns[static_cast<uint8_t>(Pattern)]; }

  void ClearRowVisits() {
    RowVisitsOrder = OrderIndex;
    for (int32_t& visits : RowVisits) visits = 0;
  }

  void CountRowVisit() {
    // Row counts belong to one order position; entering another one starts them again from zero.
    if (RowVisitsOrder != OrderIndex) ClearRowVisits();
    if (Row >= 0 && Row <= 255) {
      ++RowVisits[Row];
      // A row seen more often than its pattern has rows ends the song, which stops endless loops
      // inside a pattern. With 64 rows, the 65th visit to a row does it.
      if (RowVisits[Row] > CurrentPattern().Rows) Ended = true;
    }
  }

  // Moves on one tick and, when the row is over, to the next row. It returns false when there is
  // no pattern to play; an end found by counting returns true with Ended set, so the loops test
  // both.
  bool AdvanceScanTick() {
    Tick = WrapAdd(Tick, 1);
    // A row lasts (PatternDelay + 1) x Speed ticks: speed 6 with delay 2 gives 18.
    if (Tick >= WrapMul(WrapAdd(PatternDelay, 1), Speed)) {
      if (EndAtNextRow) {
        Ended = true;
        return true;
      }
      PatternDelay = 0;
      Tick = 0;
      Row = JumpRow;
      // Only a change of order position is counted here. A jump back into the same position is
      // counted in ScanRowEffects.
      if (OrderIndex != JumpOrder) {
        OrderIndex = JumpOrder;
        if (OrderIndex >= 0 && OrderIndex <= 255) {
          // Arriving at a position that has been counted before means the song has come round, so
          // the scan ends.
          if (OrderVisits[OrderIndex] > 0) Ended = true;
          ++OrderVisits[OrderIndex];
        }
      }
      // Both negative values stop the scan: -1 for a position outside the song, -2 for a pattern
      // without note data.
      if (OrderIndex >= 0 && OrderIndex <= 255 && OrderIndex < module.SongLength) {
        Pattern = module.Orders[static_cast<std::size_t>(OrderIndex)];
        if (!module.Patterns[static_cast<std::size_t>(Pattern)]->HasNoteData()) Pattern = -2;
      } else {
        Pattern = -1;
      }
      JumpOrder = OrderIndex;
      if (Pattern < 0) return false;
      const int32_t rows = CurrentPattern().Rows;
      // A break may name a row the next pattern does not have; it then starts at row 0.
      if (Row >= rows) Row = 0;
      // The normal successor is set first, and the row's effects may overwrite it. After the last
      // row that is row 0 of the next order position.
      JumpRow = Row + 1;
      if (JumpRow >= rows) {
        JumpOrder = OrderIndex + 1;
        JumpRow = 0;
      }
      CountRowVisit();
      // Saved before ScanRowEffects can add a jump into the same position, so PassBeforeRow can
      // undo that count.
      VisitsAtRowStart = OrderVisits[OrderIndex];
    }
    // Speed 0 is walked as one tick per row, so time still passes; RawSpeed keeps the 0.
    if (Speed == 0) Speed = 1;
    return true;
  }

  // Applies the cells of the current row for one tick. It must run after AdvanceScanTick, which
  // sets the default jump, and before CountTick, which divides by the Tempo it keeps above 0.
  void ScanRowEffects() {
    if (Pattern >= 0 && Pattern <= 255) {
      const nuvrel::Pattern& pattern = CurrentPattern();
      int32_t breakRow = -1;
      int32_t jump = -1;
      int32_t loopTarget = -1;
      // Channels are read in order, so when several name a jump, a break or a loop, the last one
      // wins.
      for (int32_t ch = 0; ch < pattern.Channels; ++ch) {
        const PatternNote cell = pattern.GetNote(Row, ch);
        const int32_t p = cell.EffectParameter & 255;
        switch (cell.Effect) {
          case 11:
            jump = p;
            break;
          case 13:
            breakRow = p;
            break;
          case 15:
            if (Tick == 0) {
              // Parameters below 32 set the speed and the others the tempo: 31 is a speed, 32 a
              // tempo.
              if (p < 32) {
                Speed = RawSpeed = p;
              } else {
                Tempo = RawTempo = p;
              }
            }
            break;
          case 14:
            if (Tick == 0 && (p >> 4) != 13) {
              const int32_t x = p & 15;
              if ((p >> 4) == 6) {
                // Parameter 0 marks the loop start for this channel. With 2, the first pass sets
                // the counter to 2 and jumps, the second lowers it to 1 and jumps, and the third
                // lowers it to 0 and goes on, so the section plays three times.
                if (x == 0) {
                  LoopRow[ch] = static_cast<uint8_t>(Row);
                } else if (LoopCounter[ch] > 0) {
                  --LoopCounter[ch];
                  if (LoopCounter[ch] > 0) loopTarget = LoopRow[ch];
                } else {
                  LoopCounter[ch] = static_cast<uint8_t>(x);
                  loopTarget = LoopRow[ch];
                }
              } else if ((p >> 4) == 14) {
                PatternDelay = x;
              }
            }
            break;
          case 16:  // Gxx on the first tick
            if (Tick == 0) GlobalVolume = p;
            break;
          case 17:  // Hxy: the memory on the first tick, a step on every later one
            if (Tick == 0) {
              // The upper digit raises the volume and the lower one reduces it; 0 keeps the
              // earlier step. With 0x20 at speed 6, the five later ticks add 10.
              if (p != 0) SlideMemory[ch] = (p >> 4) - (p & 15);
            } else {
              GlobalVolume += SlideMemory[ch];
            }
            break;
          default:
            break;
        }
      }
      // Jumps are settled on the first tick only, and a loop takes precedence over a jump or a
      // break.
      if (Tick == 0) {
        if (loopTarget >= 0) {
          JumpOrder = OrderIndex;
          // With a pattern delay set, the loop goes back to the row after its marked start.
          JumpRow = loopTarget + (PatternDelay != 0 ? 1 : 0);
        } else if (breakRow >= 0 || jump >= 0) {
          // A break alone goes to the next order position, and a jump alone to row 0.
          if (jump == -1) jump = OrderIndex + 1;
          if (breakRow == -1) breakRow = 0;
          // A jump to the very row it stands on is ignored, as is a target above 255; the normal
          // successor then stays.
          if (jump <= 255 && (jump != OrderIndex || breakRow != Row)) {
            JumpOrder = jump;
            JumpRow = breakRow;
            if (JumpOrder == OrderIndex) {
              // Jumps back into the same position are limited by the pattern's row count. Past
              // that the song ends, but only after this row has played out.
              if (OrderVisits[OrderIndex] >= pattern.Rows) EndAtNextRow = true;
              ++OrderVisits[OrderIndex];
            }
          }
        }
      }
    }
    // Keeps the division in CountTick away from zero; RawTempo still holds the 0.
    if (Tempo == 0) Tempo = 1;
    // As the channels' update clamps it after every tick.
    if (GlobalVolume < 0) GlobalVolume = 0;
    if (GlobalVolume > 64) GlobalVolume = 64;
  }

  // The pass before the current row's start: its visit and its jump back
  // into its own order position not yet counted.
  void PassBeforeRow(SongPass& pass) const {
    for (int32_t i = 0; i < kModuleOrders; ++i) pass.OrderVisits[static_cast<std::size_t>(i)] = OrderVisits[i];
    for (int32_t r = 0; r < 256; ++r) pass.RowVisits[static_cast<std::size_t>(r)] = RowVisits[r];
    pass.OrderVisits[static_cast<std::size_t>(OrderIndex)] = VisitsAtRowStart;
    // CountRowVisit has already counted this row, so one visit is taken off again. Rows above 255
    // were not counted.
    if (Row <= 255) --pass.RowVisits[static_cast<std::size_t>(Row)];
    pass.Order = OrderIndex;
    pass.Row = Row;
    pass.EndsAtNextRow = false;
    pass.ReseatRequested = false;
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

void StartScan(ScanState& s, int64_t rate, int64_t& k) {
  s.Speed = s.RawSpeed = s.module.InitialSpeed;
  s.Tempo = s.RawTempo = s.module.InitialTempo;
  // A full tick count makes the first AdvanceScanTick start row 0 at once. The order position does
  // not change on that step, so its first visit is counted here by hand.
  s.Tick = s.Speed;
  s.OrderVisits[0] = 1;
  // (60 << 32) x rate, wrapping rather than overflowing for absurd rates.
  k = static_cast<int64_t>((uint64_t{60} << 32) * static_cast<uint64_t>(rate));
  s.ClearRowVisits();
}

// Adds one tick's length; the sum saturates instead of overflowing on songs
// of absurd length.
void CountTick(ScanState& s, int64_t k) {
  // The length is a 32.32 number of frames, 60 x rate / (tempo x 24): at 44100 Hz and tempo 125
  // that is 2646000 / 3000 = 882.
  const int64_t length = k / (int64_t{s.Tempo} * 24);
  s.Sum = (length > 0 && s.Sum > INT64_MAX - length) ? INT64_MAX : s.Sum + length;
}

}  // namespace

// A negative target walks to the end of the song and leaves the module's position alone. Otherwise
// the walk stops at the first tick whose end reaches the target frame and stores the position
// there. The result is the number of whole frames walked.
int64_t ReferenceScanSong(Engine& engine, int64_t rate, int64_t target) {
  nuvrel::Module& module = *engine.Module;
  ScanState s(engine, module);
  int64_t k = 0;
  StartScan(s, rate, k);

  if (target < 0) {
    while (s.AdvanceScanTick() && !s.Ended) {
      s.ScanRowEffects();
      CountTick(s, k);
    }
  } else {
    // Targets too large for the 32.32 form are saturated, since the shift would overflow.
    const int64_t limit = target > (INT64_MAX >> 32) ? INT64_MAX : (target << 32);
    while (s.AdvanceScanTick() && !s.Ended) {
      s.ScanRowEffects();
      CountTick(s, k);
      if (s.Sum >= limit) {
        module.CurrentTick = s.Tick;
        module.CurrentPattern = static_cast<uint8_t>(s.Pattern);
        module.Row = s.Row;
        module.JumpRow = s.JumpRow;
        module.OrderIndex = s.OrderIndex;
        module.JumpOrder = s.JumpOrder;
        // The raw values are stored, so a speed or tempo of 0 is not replaced by the 1 the scan
        // used for timing.
        module.Speed = static_cast<uint8_t>(s.RawSpeed);
        module.Tempo = static_cast<uint8_t>(s.RawTempo);
        module.PatternDelay = s.PatternDelay;
        module.GlobalVolume = s.GlobalVolume;
        s.PassBeforeRow(module.Pass);
        s.Found = true;
        break;
      }
    }
    module.TrackEnded = s.Ended && !engine.Looping;
    // The target lies beyond the song. When looping and the song restarts at order 0, the position
    // goes back to the start and the sum to 0.
    if (!s.Found && engine.Looping && module.RestartOrder() == 0) {
      s.Sum = 0;
      module.CurrentPattern = 0;
      module.Row = 0;
      module.JumpRow = 1;
      module.OrderIndex = 0;
      module.JumpOrder = 0;
      module.Restart();
      module.GlobalVolume = 64;
    }
  }
  if constexpr (build::kSongPositionSetsPlayPosition) engine.PlayPosition = FramesAt44100(s.Sum, rate);
  return s.Sum >> 32;
}

// Walks to the first start of the given row and returns false if the song ends before it. Unlike
// PassBeforeRow, the counts include the row's own visit and its jump back into the same position.
bool ReferencePassAtRow(Engine& engine, int32_t order, int32_t row, SongPass& pass, int64_t& frame) {
  ScanState s(engine, *engine.Module);
  int64_t k = 0;
  StartScan(s, 44100, k);
  while (s.AdvanceScanTick() && !s.Ended) {
    // Taken before the row's first tick is counted, so frame is where the row begins.
    const int64_t rowStart = s.Sum;
    s.ScanRowEffects();
    if (s.Tick == 0 && s.OrderIndex == order && s.Row == row) {
      for (int32_t i = 0; i < kModuleOrders; ++i) pass.OrderVisits[static_cast<std::size_t>(i)] = s.OrderVisits[i];
      for (int32_t r = 0; r < 256; ++r) pass.RowVisits[static_cast<std::size_t>(r)] = s.RowVisits[r];
      pass.Order = order;
      pass.Row = row;
      pass.EndsAtNextRow = s.EndAtNextRow;
      frame = rowStart >> 32;
      return true;
    }
    CountTick(s, k);
  }
  return false;
}

}  // namespace nuvrel

namespace nuvrel {

namespace {

// What a scan leaves behind: its result, the module's position fields and the engine's play
// position, gathered so two scans can be compared as a whole. A field added here must also go into
// operator== and Describe.
struct ScanOutcome {
  int64_t Result;
  int32_t CurrentTick, CurrentPattern, Row, JumpRow, OrderIndex, JumpOrder, Speed, Tempo, PatternDelay, GlobalVolume;
  bool TrackEnded;
  int64_t PlayPosition;
  SongPass Pass;
  bool operator==(const ScanOutcome& o) const {
    return std::tie(Result, CurrentTick, CurrentPattern, Row, JumpRow, OrderIndex, JumpOrder, Speed, Tempo,
                    PatternDelay, GlobalVolume, TrackEnded, PlayPosition) ==
               std::tie(o.Result, o.CurrentTick, o.CurrentPattern, o.Row, o.JumpRow, o.OrderIndex, o.JumpOrder, o.Speed,
                        o.Tempo, o.PatternDelay, o.GlobalVolume, o.TrackEnded, o.PlayPosition) &&
           SamePass(Pass, o.Pass);
  }
};

ScanOutcome OutcomeOf(const Engine& engine, int64_t result) {
  const Module& m = *engine.Module;
  return {result,  m.CurrentTick, m.CurrentPattern, m.Row,          m.JumpRow,    m.OrderIndex,        m.JumpOrder,
          m.Speed, m.Tempo,       m.PatternDelay,   m.GlobalVolume, m.TrackEnded, engine.PlayPosition, m.Pass};
}

std::string Describe(const ScanOutcome& o) {
  return "result " + std::to_string(o.Result) + " tick " + std::to_string(o.CurrentTick) + " pattern " +
         std::to_string(o.CurrentPattern) + " row " + std::to_string(o.Row) + " jumpRow " + std::to_string(o.JumpRow) +
         " order " + std::to_string(o.OrderIndex) + " jumpOrder " + std::to_string(o.JumpOrder) + " speed " +
         std::to_string(o.Speed) + " tempo " + std::to_string(o.Tempo) + " delay " + std::to_string(o.PatternDelay) +
         " volume " + std::to_string(o.GlobalVolume) + " ended " + std::to_string(o.TrackEnded) + " play " +
         std::to_string(o.PlayPosition) + " pass " + DescribePass(o.Pass);
}

}  // namespace

// A position no scan would leave by chance.
void PrimeForScan(Engine& engine) {
  Module& m = *engine.Module;
  // Restart comes first, so the values set below are not overwritten by it.
  m.Restart();
  m.CurrentTick = 3;
  m.CurrentPattern = 77;
  m.Row = 5;
  m.JumpRow = 9;
  m.OrderIndex = 2;
  m.JumpOrder = 4;
  m.Speed = 3;
  m.Tempo = 99;
  m.PatternDelay = 2;
  m.GlobalVolume = 17;
  m.TrackEnded = true;
  m.Pass.StartAt(7);
  m.Pass.OrderVisits[3] = 5;
  m.Pass.RowVisits[2] = 9;
  m.Pass.Row = 11;
  m.Pass.EndsAtNextRow = true;
  engine.PlayPosition = 12345;
}

bool SamePass(const SongPass& a, const SongPass& b) {
  return a.OrderVisits == b.OrderVisits && a.RowVisits == b.RowVisits && a.Order == b.Order && a.Row == b.Row &&
         a.EndsAtNextRow == b.EndsAtNextRow && a.ReseatRequested == b.ReseatRequested;
}

std::string DescribePass(const SongPass& pass) {
  std::string text = "order " + std::to_string(pass.Order) + " row " + std::to_string(pass.Row) +
                     (pass.EndsAtNextRow ? " ends" : "") + (pass.ReseatRequested ? " reseat" : "") + " orders";
  // Only counts other than zero are listed, as index:count; five visits to order 3 print as 3:5.
  for (int32_t i = 0; i < kModuleOrders; ++i) {
    if (pass.OrderVisits[static_cast<std::size_t>(i)] != 0)
      text += " " + std::to_string(i) + ":" + std::to_string(pass.OrderVisits[static_cast<std::size_t>(i)]);
  }
  text += " rows";
  for (int32_t r = 0; r < kPassCountedRows; ++r) {
    if (pass.RowVisits[static_cast<std::size_t>(r)] != 0)
      text += " " + std::to_string(r) + ":" + std::to_string(pass.RowVisits[static_cast<std::size_t>(r)]);
  }
  return text;
}

// Runs both scanners from the same primed state and returns an empty string when they agree,
// otherwise both outcomes as text. Priming again before the second run removes what the first
// left, so a field that only one scanner writes shows as a difference.
std::string CompareWithReference(Engine& engine, int64_t target) {
  PrimeForScan(engine);
  // The scan is an argument of OutcomeOf, so it has finished before the engine's fields are read.
  const ScanOutcome fast = OutcomeOf(engine, engine.ScanSong(44100, target));
  PrimeForScan(engine);
  const ScanOutcome reference = OutcomeOf(engine, ReferenceScanSong(engine, 44100, target));
  if (fast == reference) return {};
  return "target " + std::to_string(target) + ": " + Describe(fast) + "\n  reference " + Describe(reference);
}

}  // namespace nuvrel
