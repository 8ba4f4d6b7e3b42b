// The SSE4.1 kernels; this file alone is built with -msse4.1.
#include "mixer/mix_dispatch.h"
#include "mixer/mix_kernels_simd.h"
#include "mixer/simd_sse41.h"

namespace nuvrel {

void InstallSSE41MixKernels(MixKernel* stereo) { simd::InstallStereoKernels<sse41::Lanes>(stereo); }

}  // namespace nuvrel
