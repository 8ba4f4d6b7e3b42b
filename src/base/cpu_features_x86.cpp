#include "base/cpu_features.h"

namespace nuvrel::cpu {

// The compiler's CPUID reading also checks that the system saves the wide
// registers (AVX state) before it reports AVX2.
bool Has(Feature feature) {
  __builtin_cpu_init();
  switch (feature) {
    case Feature::SSE41:
      return __builtin_cpu_supports("sse4.1") != 0;
    case Feature::AVX2:
      return __builtin_cpu_supports("avx2") != 0;
    case Feature::NEON:
      return false;
  }
  return false;
}

}  // namespace nuvrel::cpu
