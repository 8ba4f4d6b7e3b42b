// The MOD reader's channel count from a file's signature bytes and its
// conversion of a MOD period to a note.
#pragma once

#include <cstdint>

namespace nuvrel {

// The channel count the four signature bytes give: 0 for a file without a
// known signature (an old 15-sample file); digits are taken as plain byte
// arithmetic, so other bytes give counts outside 1..255.
int32_t ModChannelCount(const uint8_t* signature);
// A 12-bit MOD period as a note: 0 for none, else 25..84.
int32_t ModPeriodToNote(uint32_t period);

}  // namespace nuvrel
