#include <asm/hwcap.h>
#include <sys/auxv.h>

#include "base/cpu_features.h"

namespace nuvrel::cpu {

// ARM processors do not let user code read their feature registers: the
// kernel reports them in the auxiliary vector.
bool Has(Feature feature) {
  switch (feature) {
    case Feature::NEON:
      return (getauxval(AT_HWCAP) & HWCAP_NEON) != 0;
    case Feature::SSE41:
    case Feature::AVX2:
      return false;
  }
  return false;
}

}  // namespace nuvrel::cpu
