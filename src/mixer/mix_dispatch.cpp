/*
 * Holds one set of kernel cells per variant and an atomic pointer to the set in use. The first
 * access to that pointer probes the variants and stores the widest available one; later reads just
 * load it. Forcing a variant swaps the pointer and leaves the sets alone, so references handed out
 * earlier stay valid.
 */
#include "mixer/mix_dispatch.h"

#include <atomic>

namespace nuvrel {

namespace {

struct VariantCells {
  KernelVariant Variant;
  bool Available;
  MixKernelCells Cells;
};

VariantCells Build(KernelVariant variant) {
  VariantCells built{variant, true, {MonoMixKernels, StereoMixKernels}};
  // The cells start as copies of the scalar tables, so those an installer leaves alone still work.
  // Scalar skips the installer, whose false would mark the fallback unavailable.
  if (variant != KernelVariant::Scalar) built.Available = InstallKernelVariant(variant, built.Cells);
  return built;
}

// Each variant's cells, built on first use (thread-safe, no allocation).
const VariantCells& CellsOf(KernelVariant variant) {
  switch (variant) {
    case KernelVariant::SSE41: {
      static const VariantCells cells = Build(KernelVariant::SSE41);
      return cells;
    }
    case KernelVariant::AVX2: {
      static const VariantCells cells = Build(KernelVariant::AVX2);
      return cells;
    }
    case KernelVariant::NEON: {
      static const VariantCells cells = Build(KernelVariant::NEON);
      return cells;
    }
    case KernelVariant::Scalar:
      break;
  }
  // Also reached by values outside the enum.
  static const VariantCells cells = Build(KernelVariant::Scalar);
  return cells;
}

// Falls back to scalar, which is always available.
const VariantCells* Widest() {
  for (KernelVariant variant : {KernelVariant::AVX2, KernelVariant::SSE41, KernelVariant::NEON}) {
    if (CellsOf(variant).Available) return &CellsOf(variant);
  }
  return &CellsOf(KernelVariant::Scalar);
}

std::atomic<const VariantCells*>& Active() {
  static std::atomic<const VariantCells*> active{Widest()};
  return active;
}

}  // namespace

const MixKernelCells& ActiveMixKernels() { return Active().load(std::memory_order_acquire)->Cells; }

KernelVariant ActiveKernelVariant() { return Active().load(std::memory_order_acquire)->Variant; }

const MixKernelCells* KernelCellsFor(KernelVariant variant) {
  const VariantCells& cells = CellsOf(variant);
  return cells.Available ? &cells.Cells : nullptr;
}

bool ForceKernelVariant(KernelVariant variant) {
  const VariantCells& cells = CellsOf(variant);
  if (!cells.Available) return false;
  // Pairs with the acquire loads in the readers. The pointer's first use runs Widest even here,
  // before this store replaces its result.
  Active().store(&cells, std::memory_order_release);
  return true;
}

const char* KernelVariantName(KernelVariant variant) {
  switch (variant) {
    case KernelVariant::Scalar:
      return "scalar";
    case KernelVariant::SSE41:
      return "sse4.1";
    case KernelVariant::AVX2:
      return "avx2";
    case KernelVariant::NEON:
      return "neon";
  }
  return "?";
}

}  // namespace nuvrel
