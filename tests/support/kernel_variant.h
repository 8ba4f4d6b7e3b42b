// Puts a kernel variant in use for a scope and the one in use before back at
// its end.
#pragma once

#include "mixer/mix_dispatch.h"

namespace nuvrel {

class ScopedKernelVariant {
 public:
  // Forced() is false when the processor cannot run the variant (nothing
  // changes then).
  explicit ScopedKernelVariant(KernelVariant variant)
      : before_(ActiveKernelVariant()), forced_(ForceKernelVariant(variant)) {}
  ~ScopedKernelVariant() { ForceKernelVariant(before_); }
  ScopedKernelVariant(const ScopedKernelVariant&) = delete;
  ScopedKernelVariant& operator=(const ScopedKernelVariant&) = delete;
  bool Forced() const { return forced_; }

 private:
  KernelVariant before_;
  bool forced_;
};

}  // namespace nuvrel
