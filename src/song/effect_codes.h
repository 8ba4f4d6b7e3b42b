// Effect numbers of a pattern cell, named by their tracker letters.
//
// Effects 0..35 are written with the letters 0-9 and A-Z (A = 10 ... Z = 35);
// 37 is the smooth MIDI macro. The extended effect E and the extra-fine
// effect X choose a sub-command with the parameter's high nibble.
#pragma once

#include <cstdint>

namespace nuvrel::fx {

inline constexpr int32_t Arpeggio = 0;              // 0xy
inline constexpr int32_t PortamentoUp = 1;          // 1xx
inline constexpr int32_t PortamentoDown = 2;        // 2xx
inline constexpr int32_t TonePortamento = 3;        // 3xx
inline constexpr int32_t Vibrato = 4;               // 4xy
inline constexpr int32_t TonePortaVolumeSlide = 5;  // 5xy
inline constexpr int32_t VibratoVolumeSlide = 6;    // 6xy
inline constexpr int32_t Tremolo = 7;               // 7xy
inline constexpr int32_t SetPanning = 8;            // 8xx
inline constexpr int32_t SampleOffset = 9;          // 9xx
inline constexpr int32_t VolumeSlide = 10;          // Axy
inline constexpr int32_t PositionJump = 11;         // Bxx
inline constexpr int32_t SetVolume = 12;            // Cxx
inline constexpr int32_t PatternBreak = 13;         // Dxx
inline constexpr int32_t Extended = 14;             // Exy
inline constexpr int32_t SetSpeedTempo = 15;        // Fxx
inline constexpr int32_t SetGlobalVolume = 16;      // Gxx
inline constexpr int32_t GlobalVolumeSlide = 17;    // Hxy
inline constexpr int32_t KeyOff = 20;               // Kxx
inline constexpr int32_t SetEnvelopePosition = 21;  // Lxx
inline constexpr int32_t PanningSlide = 25;         // Pxy
inline constexpr int32_t SetFilterResonance = 26;   // Qxx
inline constexpr int32_t MultiRetrigger = 27;       // Rxy
inline constexpr int32_t Tremor = 29;               // Txy
inline constexpr int32_t ExtraFine = 33;            // Xxy
inline constexpr int32_t MidiMacro = 35;            // Zxx
inline constexpr int32_t MidiMacroSmooth = 37;

// Sub-commands of Exy, by x.
namespace ext {
inline constexpr int32_t FinePortamentoUp = 1;    // E1y
inline constexpr int32_t FinePortamentoDown = 2;  // E2y
inline constexpr int32_t GlissandoControl = 3;    // E3y
inline constexpr int32_t VibratoWaveform = 4;     // E4y
inline constexpr int32_t SetFinetune = 5;         // E5y
inline constexpr int32_t PatternLoop = 6;         // E6y
inline constexpr int32_t TremoloWaveform = 7;     // E7y
inline constexpr int32_t RetriggerNote = 9;       // E9y
inline constexpr int32_t FineVolumeUp = 10;       // EAy
inline constexpr int32_t FineVolumeDown = 11;     // EBy
inline constexpr int32_t NoteCut = 12;            // ECy
inline constexpr int32_t NoteDelay = 13;          // EDy
inline constexpr int32_t PatternDelay = 14;       // EEy
inline constexpr int32_t MidiMacroSelect = 15;    // EFy
}  // namespace ext

// Sub-commands of Xxy, by x.
namespace extra {
inline constexpr int32_t FinePortamentoUp = 1;    // X1y
inline constexpr int32_t FinePortamentoDown = 2;  // X2y
inline constexpr int32_t Switches = 9;            // X9y
}  // namespace extra

// The parameter split into x (an unsigned shift, so any 32-bit value gives
// a non-negative x) and y, the low nibble.
constexpr int32_t ParameterX(int32_t parameter) { return static_cast<int32_t>(static_cast<uint32_t>(parameter) >> 4); }
constexpr int32_t ParameterY(int32_t parameter) { return parameter & 15; }

}  // namespace nuvrel::fx
