// The per-channel mix driver: adds one channel's sound for a run of output
// frames into a mix buffer, chunk by chunk between loop points, sample end and
// the end of the volume ramp, with the kernel chosen from the kernel tables.
#pragma once

#include <cstdint>

#include "mixer/mix_kernels.h"
#include "mixer/resampling_method.h"

namespace nuvrel {

class Channel;

// What the driver needs of its engine.
struct MixTarget {
  int32_t* MixPointer = nullptr;  // first frame of the rendered buffer
  int32_t OutputChannels = 2;
  nuvrel::ResamplingMethod ResamplingMethod = ResamplingMethod::CubicSpline;
  const int32_t* CubicSplineTable = nullptr;  // first row of the spline weights
  const int32_t* WindowedFIRTable = nullptr;  // first row of the windowed-FIR weights (Windows build)
};

// The kernel of one channel and the switches it was picked by.
struct KernelChoice {
  int32_t Method = 0;
  const int32_t* Table = nullptr;
  int32_t Layout = 0;
  int32_t Ramp = 0;
  int32_t Filter = 0;
  int32_t VolumeLayout = 0;
  int32_t Spare = 0;
  MixKernel Kernel = nullptr;
};

// Sets the method, weight table, sample layout, filter and spare switches
// from the engine and the channel, then picks the kernel (ChooseMixKernel).
void SelectMixKernel(const MixTarget& target, const Channel& channel, KernelChoice& choice);
// Sets the ramp and volume-layout switches and picks the kernel from the
// table of the output layout (none for other channel counts or methods).
void ChooseMixKernel(const MixTarget& target, const Channel& channel, KernelChoice& choice);

// Mixes count frames of the channel into the mix buffer from frame offset on
// (or into its enabled process chain's buffer from that buffer's start).
void MixChannel(const MixTarget& target, Channel& channel, int32_t offset, int32_t count);

}  // namespace nuvrel
