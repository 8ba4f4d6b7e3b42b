// Resonant-filter coefficients for every resonance x cutoff pair, x.12.
#pragma once

#include <cstdint>

namespace nuvrel {

struct FilterCoef {
  int32_t A = 0;  // input
  int32_t B = 0;  // previous output
  int32_t C = 0;  // output before that
};

inline constexpr int32_t kFilterSteps = 128;

// Indexed [resonance][cutoff].
using FilterCoefTable = FilterCoef[kFilterSteps][kFilterSteps];

// The frequency in Hz of a cutoff index (clamped to 0..127) shifted by a
// modifier (256 = none): 120..20000, and at most half the sample rate. The
// extended range has 20 cutoff steps an octave instead of 24.
int32_t CutoffToFrequency(int32_t cutoff, int32_t modifier, int32_t sampleRate, bool extendedRange);

// Fills every cell for the output rate in Hz.
void BuildFilterTable(FilterCoefTable& table, int32_t rate, bool extendedRange);

}  // namespace nuvrel
