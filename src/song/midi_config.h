// The MIDI macro configuration a module carries in the Windows build: short
// text macros that effects 35 and 37 run on a channel (the filter macros
// among them steer its resonant filter).
#pragma once

#include <cstdint>

namespace nuvrel {

// One macro: 32 bytes of 8-bit characters, zero-padded; a 32-character
// macro has no terminator.
using MIDIString = uint8_t[32];

// The three macro arrays without gaps, exactly as the "MIDI" chunk stores them.
struct MIDIConfig {
  MIDIString Global[9];  // stored and loaded, never executed
  MIDIString SFx[16];    // parametric macros, chosen by a channel's MIDIMacroIndex
  MIDIString Zxx[128];   // fixed macros of effect parameters 128..255
};

inline constexpr uint32_t kMIDIConfigBytes = 4896;
static_assert(sizeof(MIDIConfig) == kMIDIConfigBytes);

// Fills a configuration with the default macros.
void SetDefaultMIDIConfig(MIDIConfig& config);

// The "MIDI" extension chunk's body is read by ReadMIDIConfigChunk
// (formats/xm_reader.h, defined in formats/extension_chunks.cpp).

}  // namespace nuvrel
