// The song scanner as a plain tick-by-tick walk: every tick reads the row's
// cells again. Slow, but simple enough to trust; the engine's scanner must
// give the same results.
#include "support/reference_scanner.h"

#include <cstdint>

#include "base/utility.h"
#include "engine/engine.h"
#include "song/module.h"

namespace nuvrel {

namespace {

// Position, timing and visit counts of one walk, kept apart from the module's own play state. Each
// tick takes AdvanceScanTick and then ScanRowEffects. Jumps found by the second wait in JumpRow
// and JumpOrder until the first reaches the end of the row.
struct ScanState {
  Engine& engine;
  Module& module;
  int32_t Speed = 0;
  int32_t Tempo = 0;
  int32_t PatternDelay = 0;
  int32_t Tick = 0;
  int32_t Pattern = 0;
  int32_t Row = 0;
  int32_t JumpRow = 0;
  int32_t OrderIndex = 0;
  int32_t JumpOrder = 0;
  // Frames so far in 32.32 fixed point: whole frames in the upper half, the fraction in the lower.
  int64_t Sum = 0;
  int32_t OrderVisits[kModuleOrders] = {};
  int32_t RowVisits[256] = {};
  int32_t RowVisitsOrder = 0;
  uint8_t LoopRow[256] = {};
  uint8_t LoopCounter[256] = {};
  bool Ended = false;
  bool Wrapped = false;
  bool Found = false;

  ScanState(Engine& e, Module& m) : engine(e), module(m) {}

  // The cast would turn -1 into 255, so callers make sure first that Pattern is not negative.
  const nuvrel::Pattern& CurrentPattern() const { return *module.Patterns[static_cast<uint8_t>(Pattern)]; }

  void ClearRowVisits() {
    RowVisitsOrder = OrderIndex;
    for (int32_t& visits : RowVisits) visits = 0;
  }

  // Row counts belong to one order and start again when the order changes. A row visited more
  // often than the pattern has rows ends the song: with 64 rows, the 65th visit does. This stops
  // loops that would never finish.
  void CountRowVisit() {
    if (RowVisitsOrder != OrderIndex) ClearRowVisits();
    if (Row >= 0 && Row <= 255) {
      ++RowVisits[Row];
      if (RowVisits[Row] > CurrentPattern().Rows) Ended = true;
    }
  }

  bool AdvanceScanTick() {
    Tick = WrapAdd(Tick, 1);
    // A row lasts (PatternDelay + 1) x Speed ticks, so speed 6 with delay 2 gives 18.
    if (Tick >= WrapMul(WrapAdd(PatternDelay, 1), Speed)) {
      PatternDelay = 0;
      Tick = 0;
      Row = JumpRow;
      if (OrderIndex != JumpOrder) {
        OrderIndex = JumpOrder;
        if (OrderIndex >= 0 && OrderIndex <= 255) {
          // Coming back to an order already played counts as the end of the song, and when looping
          // also as a wrap.
          if (OrderVisits[OrderIndex] > 0) {
            Ended = true;
            if (engine.Looping) Wrapped = true;
          }
          ++OrderVisits[OrderIndex];
        }
      }
      if (OrderIndex >= 0 && OrderIndex <= 255 && OrderIndex < module.SongLength) {
        Pattern = module.Orders[static_cast<std::size_t>(OrderIndex)];
        // Negative values stop the walk: -2 for a pattern without note data, -1 for an order
        // outside the song.
        if (!module.Patterns[static_cast<std::size_t>(Pattern)]->HasNoteData()) Pattern = -2;
      } else {
        Pattern = -1;
      }
      JumpOrder = OrderIndex;
      if (Pattern < 0) return false;
      const int32_t rows = CurrentPattern().Rows;
      // A break may name a row this pattern does not have; it then starts at row 0.
      if (Row >= rows) Row = 0;
      JumpRow = Row + 1;
      // The default successor, which row effects may still replace. Row 63 of 64 leads to row 0 of
      // the next order.
      if (JumpRow >= rows) {
        JumpOrder = OrderIndex + 1;
        JumpRow = 0;
      }
      CountRowVisit();
    }
    // A zero speed has already ended the row in the comparison above; from here on a row lasts at
    // least one tick.
    if (Speed == 0) Speed = 1;
    return true;
  }

  void ScanRowEffects() {
    if (Pattern >= 0 && Pattern <= 255) {
      const nuvrel::Pattern& pattern = CurrentPattern();
      int32_t breakRow = -1;
      int32_t jump = -1;
      int32_t loopTarget = -1;
      // Collects the requests of all channels before acting on them, so for jumps, breaks and
      // loops the highest channel wins.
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
              // The parameter range picks the meaning: 31 is still a speed, 32 already a tempo.
              if (p < 32) {
                Speed = p;
              } else {
                Tempo = p;
              }
            }
            break;
          case 14:
            if (Tick == 0 && (p >> 4) != 13) {
              // The upper four bits select the command and the lower four are its value: 99 is
              // command 6 with value 3.
              const int32_t x = p & 15;
              if ((p >> 4) == 6) {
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
          default:
            break;
        }
      }
      if (Tick == 0) {
        // A loop takes precedence over a break or jump on the same row.
        if (loopTarget >= 0) {
          JumpOrder = OrderIndex;
          // The delay was cleared when the row began, so a nonzero value was set by this row. A
          // loop to row 8 then continues at row 9.
          JumpRow = loopTarget + (PatternDelay != 0 ? 1 : 0);
        } else if (breakRow >= 0 || jump >= 0) {
          // A break alone goes to the next order, a jump alone to row 0 of its target.
          if (jump == -1) jump = OrderIndex + 1;
          if (breakRow == -1) breakRow = 0;
          // Without looping, breaks and jumps are ignored and the walk runs straight through the
          // orders. A jump onto its own row is ignored as well.
          if (engine.Looping && jump <= 255 && (jump != OrderIndex || breakRow != Row)) {
            JumpOrder = jump;
            JumpRow = breakRow;
            // AdvanceScanTick counts visits only when the order changes, so a jump within the same
            // order has to be counted here, or it could repeat forever.
            if (JumpOrder == OrderIndex) {
              if (OrderVisits[OrderIndex] >= pattern.Rows) Ended = true;
              ++OrderVisits[OrderIndex];
            }
            if (JumpOrder >= module.SongLength) {
              JumpOrder = module.RestartOrder();
              Ended = true;
              Wrapped = true;
            }
          }
        }
      }
    }
    // countTick divides by the tempo. This stands outside the pattern check so that it holds on
    // every tick.
    if (Tempo == 0) Tempo = 1;
  }
};

// Frames at 44100 Hz of a 32.32 sum counted at `rate`.
int64_t FramesAt44100(int64_t sum, int64_t rate) {
  // Whole frames and fraction are scaled separately, as the full 32.32 sum times 44100 could
  // exceed 64 bits. At rate 22050, 100.5 frames become (4410000 + 22050) / 22050 = 201.
  if (rate == 44100) return sum >> 32;
  if (rate <= 0) return 0;
  const int64_t frames = sum >> 32;
  const auto fraction = static_cast<uint64_t>(sum) & 0xFFFFFFFFu;
  return (frames * 44100 + static_cast<int64_t>((fraction * 44100u) >> 32)) / rate;
}

}  // namespace

// A negative target measures the song and leaves the module's position alone. Otherwise the walk
// stops at the first tick whose end reaches the target and stores that position in the module. The
// result is in whole frames at the given rate.
int64_t ReferenceScanSong(Engine& engine, int64_t rate, int64_t target) {
  nuvrel::Module& module = *engine.Module;
  ScanState s(engine, module);
  s.Speed = module.InitialSpeed;
  s.Tempo = module.InitialTempo;
  // Starting with a full row's ticks makes the first AdvanceScanTick enter row 0 at once.
  s.Tick = s.Speed;
  // The walk begins in order 0 without changing to it, so its first visit is counted by hand.
  s.OrderVisits[0] = 1;
  // (60 << 32) x rate, wrapping rather than overflowing for absurd rates.
  const auto k = static_cast<int64_t>((uint64_t{60} << 32) * static_cast<uint64_t>(rate));
  s.ClearRowVisits();

  // Adds one tick's length; the sum saturates instead of overflowing on
  // songs of absurd length.
  auto countTick = [&s, k]() {
    // A tick lasts 60 x rate / (tempo x 24) frames: 882 at rate 44100 and tempo 125.
    const int64_t length = k / (int64_t{s.Tempo} * 24);
    s.Sum = (length > 0 && s.Sum > INT64_MAX - length) ? INT64_MAX : s.Sum + length;
  };

  if (target < 0) {
    while (s.AdvanceScanTick() && !s.Ended) {
      s.ScanRowEffects();
      countTick();
    }
  } else {
    // A target too large for the 32-bit shift becomes the highest limit instead of overflowing.
    const int64_t limit = target > (INT64_MAX >> 32) ? INT64_MAX : (target << 32);
    while (s.AdvanceScanTick() && !s.Ended) {
      s.ScanRowEffects();
      countTick();
      if (s.Sum >= limit) {
        module.CurrentTick = s.Tick;
        module.CurrentPattern = static_cast<uint8_t>(s.Pattern);
        module.Row = s.Row;
        module.JumpRow = s.JumpRow;
        module.OrderIndex = s.OrderIndex;
        module.JumpOrder = s.JumpOrder;
        s.Found = true;
        break;
      }
    }
    module.TrackEnded = s.Ended && !engine.Looping;
    // When the song wrapped or ran out before the target, a looping song that restarts at order 0
    // goes back to its beginning, and the reported time becomes 0.
    if ((s.Wrapped || !s.Found) && engine.Looping && module.RestartOrder() == 0) {
      s.Sum = 0;
      module.CurrentPattern = 0;
      module.Row = 0;
      module.JumpRow = 1;
      module.OrderIndex = 0;
      module.JumpOrder = 0;
      module.Restart();
    }
  }
  // The play position is always in 44100 Hz frames, while the return value stays in frames at the
  // caller's rate.
  if constexpr (build::kSongPositionSetsPlayPosition) engine.PlayPosition = FramesAt44100(s.Sum, rate);
  return s.Sum >> 32;
}

}  // namespace nuvrel

namespace nuvrel {

namespace {

// The defaulted comparison covers every field, so a field added here is compared as well.
struct ScanOutcome {
  int64_t Result;
  int32_t CurrentTick, CurrentPattern, Row, JumpRow, OrderIndex, JumpOrder, Speed, Tempo, PatternDelay, GlobalVolume;
  bool TrackEnded;
  int64_t PlayPosition;
  bool operator==(const ScanOutcome&) const = default;
};

ScanOutcome OutcomeOf(const Engine& engine, int64_t result) {
  const Module& m = *engine.Module;
  // Values are matched to fields by order alone, so this list has to follow the declaration
  // exactly.
  return {result,  m.CurrentTick, m.CurrentPattern, m.Row,          m.JumpRow,    m.OrderIndex,       m.JumpOrder,
          m.Speed, m.Tempo,       m.PatternDelay,   m.GlobalVolume, m.TrackEnded, engine.PlayPosition};
}

std::string Describe(const ScanOutcome& o) {
  return "result " + std::to_string(o.Result) + " tick " + std::to_string(o.CurrentTick) + " pattern " +
         std::to_string(o.CurrentPattern) + " row " + std::to_string(o.Row) + " jumpRow " + std::to_string(o.JumpRow) +
         " order " + std::to_string(o.OrderIndex) + " jumpOrder " + std::to_string(o.JumpOrder) + " speed " +
         std::to_string(o.Speed) + " tempo " + std::to_string(o.Tempo) + " ended " + std::to_string(o.TrackEnded) +
         " play " + std::to_string(o.PlayPosition);
}

}  // namespace

// A position no scan would leave by chance.
void PrimeForScan(Engine& engine) {
  Module& m = *engine.Module;
  // Comes before the assignments so that they are what the scan finds.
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
  engine.PlayPosition = 12345;
}

// Returns an empty string when both scans agree. They share one engine, so it is primed again in
// between, and it is left where the reference scan put it.
std::string CompareWithReference(Engine& engine, int64_t target) {
  PrimeForScan(engine);
  // The engine is passed by reference, so its fields are read after the scan in the second
  // argument has run.
  const ScanOutcome fast = OutcomeOf(engine, engine.ScanSong(44100, target));
  PrimeForScan(engine);
  const ScanOutcome reference = OutcomeOf(engine, ReferenceScanSong(engine, 44100, target));
  if (fast == reference) return {};
  return "target " + std::to_string(target) + ": " + Describe(fast) + "\n  reference " + Describe(reference);
}

}  // namespace nuvrel
