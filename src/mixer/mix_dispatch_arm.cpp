/*
 * Puts NEON kernels into the stereo cells if the processor has them; mono cells stay unchanged.
 */
#include "base/cpu_features.h"
#include "mixer/mix_dispatch.h"

namespace nuvrel {

bool InstallKernelVariant(KernelVariant variant, MixKernelCells& cells) {
  if (variant != KernelVariant::NEON || !cpu::Has(cpu::Feature::NEON)) return false;
  InstallNEONMixKernels(cells.Stereo.data());
  return true;
}

}  // namespace nuvrel
