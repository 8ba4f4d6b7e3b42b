// What the processor offers beyond the instruction set the library is built
// for. The x86 and ARM answers live in cpu_features_x86.cpp and
// cpu_features_arm.cpp; the build compiles the one of its target processor.
#pragma once

namespace nuvrel::cpu {

enum class Feature { SSE41, AVX2, NEON };

// True when code built for the feature's instruction set runs here (always
// false for another architecture's feature).
bool Has(Feature feature);

}  // namespace nuvrel::cpu
