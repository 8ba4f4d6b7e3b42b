/*
 * Checks the processor before installing the requested kernels, so a false result leaves the cells
 * untouched. Mono cells are never changed.
 */
#include "base/cpu_features.h"
#include "mixer/mix_dispatch.h"

namespace nuvrel {

bool InstallKernelVariant(KernelVariant variant, MixKernelCells& cells) {
  switch (variant) {
    case KernelVariant::SSE41:
      if (!cpu::Has(cpu::Feature::SSE41)) return false;
      InstallSSE41MixKernels(cells.Stereo.data());
      return true;
    case KernelVariant::AVX2:
      if (!cpu::Has(cpu::Feature::AVX2)) return false;
      InstallAVX2MixKernels(cells.Stereo.data());
      return true;
    // Scalar has nothing to install, so it too returns false.
    case KernelVariant::Scalar:
    case KernelVariant::NEON:
      break;
  }
  return false;
}

}  // namespace nuvrel
