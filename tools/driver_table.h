// The weight table the mix driver hands the kernels of a resampling method,
// asked of the driver itself (the cubic-spline table for cubic, the
// windowed-FIR table for windowed FIR, none for nearest and linear), for the
// programs that call the kernels directly: the kernel tests and timings.
#pragma once

#include <cstdint>

#include "base/build_traits.h"
#include "mixer/mix_driver.h"
#include "mixer/resampling_method.h"
#include "song/channel.h"
#include "song/sample.h"

namespace nuvrel::bench {

// The driver's choice for a mono sample at a step just off one frame (a
// step of exactly one frame takes nearest); its Method is the method the
// driver settled on, its Table the one it hands the kernel.
inline KernelChoice DriverKernelChoice(int method, const int32_t* spline, const int32_t* fir) {
  Sample sample;
  sample.Channels = 1;
  Channel channel(nullptr, 0, false, false);
  channel.Sample = &sample;
  channel.Step = build::kStepOne + 1;
  MixTarget target;
  target.ResamplingMethod = static_cast<ResamplingMethod>(method);
  target.CubicSplineTable = spline;
  target.WindowedFIRTable = fir;
  KernelChoice choice;
  SelectMixKernel(target, channel, choice);
  return choice;
}

}  // namespace nuvrel::bench
