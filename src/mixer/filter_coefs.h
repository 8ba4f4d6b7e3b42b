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

}  // namespace nuvrel
