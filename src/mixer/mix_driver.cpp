#include "mixer/mix_driver.h"

#include "base/build_traits.h"
#include "base/utility.h"
#include "chains/audio_process_chain.h"
#include "mixer/mix_dispatch.h"
#include "song/channel.h"
#include "song/envelope_handler.h"
#include "song/instrument.h"
#include "song/module.h"
#include "song/sample.h"

namespace nuvrel {

void SelectMixKernel(const MixTarget& target, const Channel& channel, KernelChoice& choice) {
  choice.Method = static_cast<int32_t>(target.ResamplingMethod);
  choice.Table = nullptr;
  if (choice.Method == 2) {
    choice.Table = target.CubicSplineTable;
  } else if (choice.Method == 3 && build::kWindows) {
    choice.Table = target.WindowedFIRTable;
  }
  // A step of exactly one frame needs no interpolation, in either direction.
  if (channel.Step == build::kStepOne) choice.Method = 0;
  choice.Layout = channel.Sample->Channels == 2 ? 1 : 0;
  choice.Filter = 0;
  if (channel.FilterActive) {
    if (channel.FilterMode == 0) {
      choice.Filter = 1;
    } else if (channel.FilterMode == 1) {
      choice.Filter = 2;
    }
  }
  choice.Spare = 0;
  ChooseMixKernel(target, channel, choice);
}

void ChooseMixKernel(const MixTarget& target, const Channel& channel, KernelChoice& choice) {
  choice.Ramp = channel.RampDeltaLeft != 0 || channel.RampDeltaRight != 0 ? 1 : 0;
  choice.Kernel = nullptr;
  if (choice.Method < 0 || choice.Method >= kMixMethods) return;
  const MixKernelCells& cells = ActiveMixKernels();
  if (target.OutputChannels == 1) {
    choice.Kernel = cells.Mono[MonoKernelIndex(choice.Method, choice.Layout, choice.Ramp, choice.Filter, choice.Spare)];
  } else if (target.OutputChannels == 2) {
    const bool oneVolume = channel.RampDeltaLeft == channel.RampDeltaRight &&
                           channel.RampVolumeLeft == channel.RampVolumeRight &&
                           channel.RampTargetLeft == channel.RampTargetRight;
    choice.VolumeLayout = oneVolume ? 0 : 1;
    choice.Kernel = cells.Stereo[StereoKernelIndex(choice.Method, choice.Layout, choice.Ramp, choice.Filter,
                                                   choice.VolumeLayout, choice.Spare)];
  }
}

namespace {

// A ramp that ended at silence stops the channel for good when nothing can
// bring the sound back: the fade-out is over, it is a background channel, or
// its volume envelope stands at 0 past its sustain without a loop, on its
// last point. An envelope that touches 0 at an inner point may rise again:
// the channel stays active through the dip.
bool FallenSilent(const Channel& channel) {
  if (channel.RampVolumeLeft != 0 || channel.RampVolumeRight != 0) return false;
  if (channel.FadeOutVolume == 0 || channel.Background) return true;
  const EnvelopeHandler& handler = channel.VolumeEnvelope;
  const Envelope* envelope = handler.Envelope;
  if (envelope == nullptr || channel.EnvelopeVolume != 0 || !envelope->Enabled ||
      !(envelope->SustainPoint < handler.PointIndex || !envelope->SustainEnabled) || envelope->LoopEnabled) {
    return false;
  }
  // The cursor on the last point (or beyond) and that point at 0; an
  // envelope without points gives 0 for good.
  const int32_t last = envelope->PointCount - 1;
  if (last < 0) return true;
  return handler.PointIndex >= last && last < Envelope::kPointSlots && envelope->Points[last].Y == 0;
}

// position + step x frames, wrapping in the position's width.
build::SamplePosition SkipFrames(build::SamplePosition position, build::SignedSampleStep step, int32_t frames) {
  if constexpr (build::kWindows) {
    return static_cast<build::SamplePosition>(static_cast<uint64_t>(position) +
                                              static_cast<uint64_t>(step) * static_cast<uint64_t>(frames));
  } else {
    return position + static_cast<uint32_t>(step) * static_cast<uint32_t>(frames);
  }
}

}  // namespace

void MixChannel(const MixTarget& target, Channel& channel, int32_t offset, int32_t count) {
  if (channel.Step == 0) {
    channel.Active = false;
    return;
  }
  if (!channel.Active || channel.Sample == nullptr) return;

  KernelChoice choice;
  SelectMixKernel(target, channel, choice);
  // The sample and the step stay as they are for the whole run.
  const Channel::LoopBounds bounds = channel.BoundsForLoop();

  const int32_t outputChannels = target.OutputChannels;
  int32_t* cursor = nullptr;
  const AudioProcessChain* chain = nullptr;
  if (channel.ProcessChain != 0 && channel.Module != nullptr) {
    chain = channel.Module->ProcessChains[channel.ProcessChain].get();
    if (chain != nullptr && chain->Enabled == 0) chain = nullptr;
  }
  if (chain != nullptr) {
    cursor = chain->Buffer.get();
  } else {
    cursor = target.MixPointer + static_cast<std::ptrdiff_t>(offset) * outputChannels;
  }

  int32_t remaining = count;
  while (remaining > 0) {
    int32_t n = channel.RampFrames > 0 && channel.RampFrames < remaining ? channel.RampFrames : remaining;
    const auto allowed = static_cast<int32_t>(channel.LoopChannel(bounds, n));
    n = allowed < remaining ? allowed : remaining;
    if (n == 0) {
      // The sample has ended: its last frame's contribution becomes the
      // residue that the declick pass lets decay.
      channel.Active = false;
      channel.AddToDeclick(channel.LastLeft, channel.LastRight);
      channel.LastLeft = 0;
      channel.LastRight = 0;
      return;
    }
    channel.SignedStep = channel.Backward ? static_cast<build::SignedSampleStep>(0 - channel.Step)
                                          : static_cast<build::SignedSampleStep>(channel.Step);

    const bool silent = channel.RampVolumeLeft == 0 && channel.RampVolumeRight == 0 && channel.RampDeltaLeft == 0 &&
                        channel.RampDeltaRight == 0 && !channel.FilterActive;
    if (silent || choice.Kernel == nullptr) {
      channel.Position = SkipFrames(channel.Position, channel.SignedStep, n);
      cursor += static_cast<std::ptrdiff_t>(n) * outputChannels;
      channel.LastLeft = 0;
      channel.LastRight = 0;
    } else {
      const int32_t* last = cursor + static_cast<std::ptrdiff_t>(n - 1) * outputChannels;
      const int32_t savedLeft = last[0];
      const int32_t savedRight = outputChannels == 2 ? last[1] : 0;
      choice.Kernel(cursor, static_cast<uint32_t>(n), channel, choice.Table);
      channel.LastLeft = WrapSub(last[0], savedLeft);
      if (outputChannels == 2) channel.LastRight = WrapSub(last[1], savedRight);
    }
    remaining -= n;

    if (channel.RampFrames > 0) {
      channel.RampFrames -= n;
      if (channel.RampFrames <= 0) {
        channel.RampVolumeLeft = channel.RampTargetLeft;
        channel.RampVolumeRight = channel.RampTargetRight;
        channel.RampDeltaLeft = 0;
        channel.RampDeltaRight = 0;
        channel.RampFrames = 0;
        if (FallenSilent(channel)) {
          channel.Active = false;
          return;
        }
        ChooseMixKernel(target, channel, choice);
      }
    }
  }
}

}  // namespace nuvrel
