// Everything that differs between the Android build and the Windows build.
//
// This is the only place that looks at NUVREL_BUILD_WINDOWS: the rest of the
// tree reads these constants and types (with `if constexpr` where a step
// differs), so one source tree compiles into either build and each build's
// test binary covers what is particular to that build.
#pragma once

#include <cstdint>
#include <type_traits>

#ifndef NUVREL_BUILD_WINDOWS
#define NUVREL_BUILD_WINDOWS 0
#endif
#ifndef NUVREL_CHECKS
#define NUVREL_CHECKS 0
#endif

namespace nuvrel::build {

inline constexpr bool kWindows = NUVREL_BUILD_WINDOWS != 0;
inline constexpr bool kAndroid = !kWindows;
inline constexpr const char* kName = kWindows ? "windows" : "android";

// The test builds check rules that faster paths rely on and that would
// otherwise break silently (a failed one calls CheckFailed, base/utility.h);
// release builds carry no checks.
inline constexpr bool kChecks = NUVREL_CHECKS != 0;

// Sample position and step: unsigned 20.12 on Android, signed 64-bit 32.32 on
// Windows. SignedStep is the step with the playing direction applied.
using SamplePosition = std::conditional_t<kWindows, int64_t, uint32_t>;
using SampleStep = std::conditional_t<kWindows, int64_t, uint32_t>;
using SignedSampleStep = std::conditional_t<kWindows, int64_t, int32_t>;
inline constexpr int kPositionFractionBits = kWindows ? 32 : 12;
inline constexpr SampleStep kStepOne = SampleStep(1) << kPositionFractionBits;

// Output-mode values of the engine.
inline constexpr uint8_t kSomNone = 0;
inline constexpr uint8_t kSomWaveOut = 1;  // Windows build only
inline constexpr uint8_t kSomRingBuffer = kWindows ? 2 : 1;

// nativeFillBuffer renders through the pull path only in the Android build;
// the Windows build plays through its wave-out path.
inline constexpr bool kPullPathRenders = kAndroid;

// The sequencer's wrap to order 0 and the song scanner set the play position
// only in the Android build.
inline constexpr bool kSongPositionSetsPlayPosition = kAndroid;

// Effects 35 and 37 (MIDI macros) are interpreted only in the Windows build.
inline constexpr bool kMidiMacros = kWindows;

// The "MIDI" extension chunk (the module's macro configuration) is read only
// in the Windows build; the Android build's chunk pass ends at it.
inline constexpr bool kMidiConfigChunk = kWindows;

// Longest sample block (in bytes) an Extended Module sample may keep.
inline constexpr uint32_t kSampleByteLimit = kWindows ? 0x40000000u : 0x80000u;

// Longest path (in bytes) the file loader accepts.
inline constexpr uint32_t kPathLimit = kWindows ? 259u : 255u;

// Precision of the tables computed with real arithmetic (spline, filter).
using TableReal = std::conditional_t<kWindows, double, float>;

// Precision in which Power evaluates exp(e * ln(b)) before rounding to float.
using PowerReal = std::conditional_t<kWindows, long double, double>;

// Count rule of ShiftArithmeticRight for counts of 32 and more: the Windows
// build takes the count modulo 32, the Android build treats it as 31.
constexpr uint32_t ShiftCount(uint8_t count) {
  if constexpr (kWindows) {
    return count & 31u;
  } else {
    return count > 31 ? 31u : count;
  }
}

}  // namespace nuvrel::build
