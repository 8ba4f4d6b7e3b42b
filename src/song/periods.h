// Pitch tables shared by the channel effects, the note trigger and the MOD
// reader. The module's two period scales and its conversions between notes,
// periods and frequencies are Module::GetPeriod, PeriodToNote and
// GetFrequency.
//
// Linear periods have 64 units per semitone and 768 per octave (C-4 = 4608);
// Amiga periods follow the classic table (C-4 = 1712); both play C-4 at
// 8363 Hz.
#pragma once

#include <array>
#include <cstdint>

namespace nuvrel {

// Vibrato and tremolo waveforms, 4 rows of 64 phases: sine, ramp down,
// square, fixed pseudo-random values. Read as waveform * 64 + (phase & 63).
extern const std::array<int8_t, 256> VibratoWaveforms;

// Instrument auto-vibrato sine, -64 * sin(2 pi i / 256) rounded: it starts by
// lowering the period, that is by raising the pitch.
extern const std::array<int8_t, 256> AutoVibratoSine;

// Amiga periods in eighths of a semitone (16 finetune units each); index 8 is
// C at finetune 0 (856), indexes 0..7 lie below it.
extern const std::array<uint16_t, 104> AmigaPeriodTable;

// One octave of linear periods as frequencies x 64: entry i is the floor of
// 535232 * 2^(-i / 768), where 535232 = 8363 * 64.
extern const std::array<uint32_t, 768> LinearFrequencyTable;

// The MOD periods of notes 1..60 (index 0 is note 1), five octaves of twelve
// semitones from 1712.
extern const std::array<uint16_t, 60> ModPeriodTable;

// The finetune a nibble sets, in 1/128 semitone. In a MOD file the nibble is
// signed (8 -> -128, 15 -> -16, 7 -> 112): its sample headers and its E5x
// effect alike; a byte above 15 counts as 15. In an Extended Module the E5x
// nibble is unsigned around 8: (x - 8) * 16, so E58 is the plain note.
int32_t ModFinetuneFromNibble(uint8_t b);
int32_t ExtendedModuleFinetuneFromNibble(uint8_t b);

// Notes GetPeriod accepts; anything outside is raised or lowered to them.
inline constexpr int32_t kLowestPeriodNote = 1;
inline constexpr int32_t kHighestPeriodNote = 132;

}  // namespace nuvrel
