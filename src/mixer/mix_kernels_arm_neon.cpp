// The NEON kernels; this file alone is built with -mfpu=neon.
#include "mixer/mix_dispatch.h"
#include "mixer/mix_kernels_simd.h"
#include "mixer/simd_neon.h"

namespace nuvrel {

void InstallNEONMixKernels(MixKernel* stereo) { simd::InstallStereoKernels<neon::Lanes>(stereo); }

}  // namespace nuvrel
