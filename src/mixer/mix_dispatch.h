// The kernel cells the mix driver picks from: the constant scalar tables
// (MonoMixKernels, StereoMixKernels) with, in the cells that have them, the
// vectorised kernels of one instruction set (a kernel variant). The variant
// is chosen once, on first use, as the widest one the processor runs; the
// cells of every variant are built once and never change.
#pragma once

#include <array>
#include <cstdint>

#include "mixer/mix_kernels.h"

namespace nuvrel {

enum class KernelVariant : uint8_t { Scalar, SSE41, AVX2, NEON };

inline constexpr KernelVariant kKernelVariants[] = {KernelVariant::Scalar, KernelVariant::SSE41, KernelVariant::AVX2,
                                                    KernelVariant::NEON};

struct MixKernelCells {
  std::array<MixKernel, kMonoMixCells> Mono;
  std::array<MixKernel, kStereoMixCells> Stereo;
};

// The cells in use.
const MixKernelCells& ActiveMixKernels();
KernelVariant ActiveKernelVariant();

// The cells of a variant, or nullptr when this processor cannot run it.
const MixKernelCells* KernelCellsFor(KernelVariant variant);

// Puts a variant's cells in use (for tests and measurements); false, with
// nothing changed, when this processor cannot run it. Mixing that runs at
// the same time keeps the cells it has picked.
bool ForceKernelVariant(KernelVariant variant);

const char* KernelVariantName(KernelVariant variant);

// Of the target processor (mix_dispatch_x86.cpp, mix_dispatch_arm.cpp): puts
// the variant's vectorised kernels into the cells; false when the variant is
// of another architecture or the processor lacks its instructions.
bool InstallKernelVariant(KernelVariant variant, MixKernelCells& cells);

// Of each instruction set's own translation unit: its kernels into their
// stereo cells.
void InstallSSE41MixKernels(MixKernel* stereo);
void InstallAVX2MixKernels(MixKernel* stereo);
void InstallNEONMixKernels(MixKernel* stereo);

}  // namespace nuvrel
