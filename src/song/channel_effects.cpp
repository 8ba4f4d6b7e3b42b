// Row and tick processing of a channel. This covers the cell commands that
// steer the song (jumps, breaks, loops, delays, speed, tempo, global volume);
// notes, the other effects and the per-tick update are still to come.
#include "song/channel.h"
#include "song/effect_codes.h"
#include "song/module.h"

namespace nuvrel {

namespace {

// The tick on which a cell takes effect: y of EDy, otherwise 0.
int32_t DelayTick(const PatternNote& cell) {
  const int32_t p = cell.EffectParameter;
  return (cell.Effect == fx::Extended && (fx::ParameterX(p) & 15) == fx::ext::NoteDelay) ? fx::ParameterY(p) : 0;
}

}  // namespace

void Channel::ProcessRow(const PatternNote& cell) {
  const int32_t d = DelayTick(cell);
  PeriodDelta = 0;
  VolumeDelta = 0;
  if (Tick != d || cell.Effect < 0 || Module == nullptr) return;
  nuvrel::Module& module = *Module;
  const auto parameter = static_cast<uint32_t>(cell.EffectParameter);
  const auto x = static_cast<int32_t>(parameter >> 4);
  const auto y = static_cast<int32_t>(parameter & 15);
  switch (cell.Effect) {
    case fx::PositionJump:
      module.JumpOrder = cell.EffectParameter;
      if (module.JumpPending == 0) module.JumpRow = 0;
      module.JumpPending = 1;
      break;
    case fx::PatternBreak:
      if (module.JumpPending == 0) module.JumpOrder = module.OrderIndex + 1;
      module.JumpRow = cell.EffectParameter;
      module.JumpPending = 1;
      break;
    case fx::Extended:
      if (x == fx::ext::PatternLoop) {
        bool jump = false;
        if (y == 0) {
          if (PatternLoopActive == 0) PatternLoopRow = module.Row;
        } else if (PatternLoopActive == 0) {
          PatternLoopCounter = y;
          PatternLoopActive = 1;
          jump = true;
        } else {
          --PatternLoopCounter;
          if (PatternLoopCounter > 0) {
            jump = true;
          } else {
            PatternLoopActive = 0;
          }
        }
        if (jump) {
          module.JumpOrder = module.OrderIndex;
          module.JumpRow = PatternLoopRow;
          module.JumpPending = 1;
        }
      } else if (x == fx::ext::PatternDelay) {
        module.PatternDelay = y;
      }
      break;
    case fx::SetSpeedTempo:
      if ((parameter & 255) < 32) {
        module.Speed = static_cast<uint8_t>(parameter);
      } else {
        module.Tempo = static_cast<uint8_t>(parameter);
      }
      break;
    case fx::SetGlobalVolume:
      module.GlobalVolume = cell.EffectParameter;
      break;
    default:
      break;
  }
}

void Channel::ProcessTick(const PatternNote& cell) {
  // A delayed cell's commands act on its delay tick (pattern channels only).
  if (Virtual == 0 && Background == 0 && Tick == DelayTick(cell) && Tick != 0) ProcessRow(cell);
}

void Channel::Update() {}

}  // namespace nuvrel
