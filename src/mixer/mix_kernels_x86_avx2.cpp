// The AVX2 kernels; this file alone is built with -mavx2.
#include "mixer/mix_dispatch.h"
#include "mixer/mix_kernels_simd.h"
#include "mixer/simd_avx2.h"

namespace nuvrel {

void InstallAVX2MixKernels(MixKernel* stereo) { simd::InstallStereoKernels<avx2::Lanes>(stereo); }

}  // namespace nuvrel
