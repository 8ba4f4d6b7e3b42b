// The MIDI macro configuration a module carries in the Windows build: short
// text macros that effects 35 and 37 run on a channel (the filter macros
// among them steer its resonant filter).
#pragma once

#include <cstdint>

namespace nuvrel {

class Module;
struct ModuleImage;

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

// The body of a "MIDI" chunk of the given length, read from the image's
// position into the module's configuration. Only a body of exactly 4896 bytes
// is read; any other length reads nothing. False when the image ends inside
// the body (the configuration then holds the bytes there were, then zeros).
bool ReadMIDIChunk(Module& module, ModuleImage& image, uint32_t length);

}  // namespace nuvrel
