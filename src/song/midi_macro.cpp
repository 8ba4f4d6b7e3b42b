// The MIDI macro effects of the Windows build: effect 35 runs a macro of the
// module's configuration on the channel, effect 37 is its smooth form that
// moves the value over the ticks of the row. Only filter macros act (cutoff,
// resonance, mode); nothing is ever sent anywhere.
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "song/channel.h"
#include "song/effect_codes.h"
#include "song/engine_link.h"
#include "song/module.h"

namespace nuvrel {

namespace {

// "0".."9" and the upper-case "A".."F"; -1 for anything else.
int32_t HexDigit(uint8_t c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

enum SubCommand : int32_t { kCutoff = 0, kResonance = 1, kFilterMode = 2 };

}  // namespace

void Channel::ProcessMIDIMacro(int32_t effect, int32_t parameter) {
  if (Module == nullptr) return;
  const bool smooth = effect == fx::MidiMacroSmooth;
  if (parameter < 128) {
    ExecuteMIDIMacro(Module->MIDIConfig.SFx[MIDIMacroIndex], parameter, smooth);
  } else {
    ExecuteMIDIMacro(Module->MIDIConfig.Zxx[parameter & 127], 0, smooth);
  }
}

void Channel::ExecuteMIDIMacro(const MIDIString& macro, int32_t value, bool smooth) {
  uint8_t m[8];  // only the first eight characters mean anything
  std::memcpy(m, macro, sizeof m);

  // "F0F0", with "F" in either case and bit 7 of each character ignored.
  const uint32_t header = uint32_t{m[0]} | (uint32_t{m[1]} << 8) | (uint32_t{m[2]} << 16) | (uint32_t{m[3]} << 24);
  if ((header & 0x7F5F7F5Fu) != 0x30463046u) return;

  int32_t sub = -1;
  if (const int32_t d = HexDigit(m[4]); d >= 0) sub = d * 16;
  if (const int32_t d = HexDigit(m[5]); d >= 0) sub += d;
  if (sub == -1) return;

  int32_t val = 0;
  if (m[6] == 'Z' || m[6] == 'z') {
    val = value;
  } else {
    if (const int32_t d = HexDigit(m[6]); d >= 0) val = d * 16;
    if (const int32_t d = HexDigit(m[7]); d >= 0) val += d;
  }

  // From where a value stood towards the macro's value: the start and step
  // are taken on the row's first tick, and each tick lands one step further.
  auto smoothed = [this](int32_t current, int32_t target) {
    if (Tick == 0) {
      MIDISmoothStart = static_cast<float>(current);
      const int32_t speed = Module->Speed != 0 ? Module->Speed : 1;
      MIDISmoothStep = static_cast<float>((static_cast<double>(target) - MIDISmoothStart) / speed);
    }
    const double v = (static_cast<double>(Tick) + 1.0) * MIDISmoothStep + MIDISmoothStart;
    return static_cast<int32_t>(std::nearbyint(v));
  };

  switch (sub) {
    case kCutoff: {
      const int32_t old = FilterCutoff;
      if (val < 128) FilterCutoff = smooth ? smoothed(old, val) : val;
      const int64_t change = std::llabs(int64_t{old} - FilterCutoff);
      // A large jump on a silent channel whose ramp still runs keeps the old
      // coefficients until the next filter update.
      const bool stereo = Module->Engine != nullptr && Module->Engine->OutputChannelCount() == 2;
      if (Volume > 0 || change < 16 || !FilterActive || RampVolumeLeft == 0 || (RampVolumeRight == 0 && stereo)) {
        UpdateFilter(!FilterActive);
      }
      break;
    }
    case kResonance:
      if (val < 128) FilterResonance = smooth ? smoothed(FilterResonance, val) : val;
      UpdateFilter(!FilterActive);
      break;
    case kFilterMode:
      if (val < 32) {
        FilterMode = val / 16;
        UpdateFilter(!FilterActive);
      }
      break;
    default:
      break;
  }
}

}  // namespace nuvrel
