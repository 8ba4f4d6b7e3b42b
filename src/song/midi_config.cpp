/*
 * Zeroes a macro configuration and writes the default texts: run by ExecuteMIDIMacro, SFx[0] sets
 * the cutoff from the effect parameter, and parameters 128..143 set the resonance.
 */
#include "song/midi_config.h"

#include <cstring>
#include <string>

#include "base/utility.h"
#include "song/module.h"

namespace nuvrel {

void SetDefaultMIDIConfig(MIDIConfig& config) {
  // Slots without a default stay all zero, which ExecuteMIDIMacro ignores.
  std::memset(&config, 0, sizeof config);
  StoreFixedString(config.Global[0], "FF");
  StoreFixedString(config.Global[1], "FC");
  StoreFixedString(config.Global[3], "9c n v");
  StoreFixedString(config.Global[4], "9c n 0");
  StoreFixedString(config.Global[8], "Cc p");
  StoreFixedString(config.SFx[0], "F0F000z");
  // Zxx[0..15]: filter resonance 0, 8, .. 120.
  for (int i = 0; i < 16; ++i) StoreFixedString(config.Zxx[i], "F0F001" + ByteToHex(static_cast<uint8_t>(8 * i)));
}

void Module::ResetMIDIConfig() {
  SetDefaultMIDIConfig(MIDIConfig);
  MIDIConfigLoaded = false;
}

}  // namespace nuvrel
