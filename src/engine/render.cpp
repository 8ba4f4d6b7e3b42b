// The render loop: sequencer ticks alternating with mix runs until a buffer is
// full, the declick tail of stopped channels, and the conversion to PCM.
#include <cstdlib>
#include <cstring>

#include "base/build_traits.h"
#include "base/utility.h"
#include "chains/audio_process_chain.h"
#include "engine/engine.h"
#include "mixer/cubic_spline.h"
#include "mixer/mix_driver.h"
#include "song/channel.h"
#include "song/module.h"
#include "windows/windowed_fir.h"

namespace nuvrel {

void Engine::UpdateTickLength() {
  if (Module->Tempo == 0) Module->Tempo = 125;
  const uint32_t numerator = static_cast<uint32_t>(SampleRate) * 640u;
  const uint32_t denominator = static_cast<uint32_t>(Module->Tempo) * 256u;
  SamplesPerTick = static_cast<int32_t>(numerator / denominator);
  SamplesLeftInTick = SamplesPerTick;
  Module->SamplesPerTick = SamplesPerTick;
}

void Engine::NextTick() {
  Module->Tick();
  // The song came round while looping: the pass follows it there.
  if (Module->Pass.ReseatRequested) ReseatPass();
  UpdateTickLength();
}

void Engine::RenderBuffer(void* destination) {
  MixPointer = MixBuffer.get();
  std::memset(MixBuffer.get(), 0,
              static_cast<std::size_t>(MixBufferFrames) * static_cast<std::size_t>(OutputChannels) * 4);
  if (Playing) {
    int32_t done = 0;
    while (done < MixBufferFrames) {
      if (SamplesLeftInTick == 0) NextTick();
      done += MixBlock(done, SamplesLeftInTick);
    }
  }
  ConvertMix(destination);
}

namespace {

// v clamped to the 16-bit range by the branch-free formula of the output
// stage: ((|v + 32768| - 1) - |v - 32767|) >> 1, in 64 bits so the sums of
// extreme mix values cannot overflow.
inline int32_t Saturate16(int32_t v) {
  const int64_t w = v;
  return static_cast<int32_t>(((std::llabs(w + 32768) - 1) - std::llabs(w - 32767)) >> 1);
}

template <bool kSaturate, bool kEightBit>
void ConvertValues(const int32_t* mix, int32_t n, void* destination) {
  auto convert = [](int32_t m) -> int32_t {
    const int32_t v = m >> 12;
    return kSaturate ? Saturate16(v) : static_cast<int16_t>(static_cast<uint16_t>(v));
  };
  auto store = [destination](int32_t index, int32_t result) {
    if constexpr (kEightBit) {
      static_cast<uint8_t*>(destination)[index] = static_cast<uint8_t>(((result + 32768) >> 8) & 255);
    } else {
      const auto bits = static_cast<uint16_t>(result);
      auto* out = static_cast<uint8_t*>(destination) + 2 * index;
      out[0] = static_cast<uint8_t>(bits & 0xFF);
      out[1] = static_cast<uint8_t>(bits >> 8);
    }
  };
  int32_t i = 0;
  for (int32_t group = n >> 2; group > 0; --group, i += 4) {
    store(i, convert(mix[i]));
    store(i + 1, convert(mix[i + 1]));
    store(i + 2, convert(mix[i + 2]));
    store(i + 3, convert(mix[i + 3]));
  }
  for (; i < n; ++i) store(i, convert(mix[i]));
}

// A declick residue as magnitude and sign: each frame the magnitude loses
// ceil(m / 256), so both signs decay alike and reach 0 exactly. The
// magnitude of -2^31 still fits, and m + 255 cannot wrap.
struct Residue {
  uint32_t Magnitude;
  uint32_t Sign;  // all ones for a negative residue, else 0

  explicit Residue(int32_t r)
      : Magnitude(r < 0 ? 0u - static_cast<uint32_t>(r) : static_cast<uint32_t>(r)), Sign(r < 0 ? ~0u : 0u) {}
  void Decay() { Magnitude -= (Magnitude + 255) >> 8; }
  // The signed value, as the 32-bit pattern to add.
  uint32_t Bits() const { return (Magnitude ^ Sign) - Sign; }
  int32_t Value() const { return static_cast<int32_t>(Bits()); }
};

inline void AddBits(int32_t& value, uint32_t bits) {
  value = static_cast<int32_t>(static_cast<uint32_t>(value) + bits);
}

// The idle-channel mixing relies on the busy list (in pool order) naming
// every sounding virtual and background channel, and naming nothing else: a
// channel listed twice would be mixed twice, a pointer from outside the
// pools is no channel the sequencer worked on.
void CheckBusyPoolChannels(const nuvrel::Module& module) {
  int32_t next = 0;
  for (const ChannelPool* pool : {&module.VirtualChannels, &module.BackgroundChannels}) {
    for (const auto& channel : *pool) {
      if (next < module.BusyPoolChannelCount && module.BusyPoolChannels[next] == channel.get()) {
        ++next;
      } else if (channel->Active) {
        CheckFailed("every active virtual or background channel is in BusyPoolChannels, in pool order");
        return;
      }
    }
  }
  // Entries the walk did not reach: repeated, out of pool order (left from an
  // earlier tick) or not a pool channel at all.
  if (next != module.BusyPoolChannelCount) {
    CheckFailed("BusyPoolChannels holds only virtual and background channels, each once, in pool order");
  }
}

}  // namespace

void Engine::ConvertMix(void* destination) const {
  if (destination == nullptr) return;
  const int32_t n = MixBufferFrames * OutputChannels;
  if (Bits == 8) {
    if (Saturate) {
      ConvertValues<true, true>(MixBuffer.get(), n, destination);
    } else {
      ConvertValues<false, true>(MixBuffer.get(), n, destination);
    }
  } else if (Saturate) {
    ConvertValues<true, false>(MixBuffer.get(), n, destination);
  } else {
    ConvertValues<false, false>(MixBuffer.get(), n, destination);
  }
}

int32_t Engine::MixBlock(int32_t offset, int32_t request) {
  int32_t n;
  if (static_cast<int64_t>(offset) + request <= MixBufferFrames) {
    n = request;
  } else {
    n = MixBufferFrames >= offset ? MixBufferFrames - offset : 0;
  }
  if (n == 0) return 0;
  SamplesLeftInTick -= n;

  nuvrel::Module& module = *Module;
  MixTarget target;
  target.MixPointer = MixPointer;
  target.OutputChannels = OutputChannels;
  target.ResamplingMethod = ResamplingMethod;
  target.CubicSplineTable = CubicSpline ? &CubicSpline->Table[0][0] : nullptr;
  target.WindowedFIRTable = WindowedFIR ? &WindowedFIR->Table[0][0] : nullptr;
  for (auto& chain : module.ProcessChains) {
    if (chain) chain->ClearBuffer(n);
  }
  for (int32_t i = 0; i < module.ChannelCount; ++i) MixChannel(target, *module.Channels[i], offset, n);
  if (module.SkipIdleChannels) {
    // Every virtual or background channel that sounds was busy at the last
    // tick.
    if constexpr (build::kChecks) CheckBusyPoolChannels(module);
    for (int32_t i = 0; i < module.BusyPoolChannelCount; ++i) {
      Channel& channel = *module.BusyPoolChannels[i];
      if (channel.Active) MixChannel(target, channel, offset, n);
    }
  } else {
    for (ChannelPool* pool : {&module.VirtualChannels, &module.BackgroundChannels}) {
      for (auto& channel : *pool) {
        if (channel->Active) MixChannel(target, *channel, offset, n);
      }
    }
  }
  for (auto& chain : module.ProcessChains) {
    if (chain) chain->MixInto(MixPointer, OutputChannels, offset, n);
  }
  ApplyDeclick(offset, n);
  return n;
}

void Engine::ApplyDeclick(int32_t offset, int32_t count) {
  nuvrel::Module& module = *Module;
  // Once both residues are 0 the rest of the run would only add zeros.
  if (OutputChannels == 2) {
    Residue left(module.DeclickLeft);
    Residue right(module.DeclickRight);
    int32_t* frame = MixPointer + offset * 2;
    for (int32_t i = 0; i < count && (left.Magnitude | right.Magnitude) != 0; ++i, frame += 2) {
      left.Decay();
      right.Decay();
      AddBits(frame[0], left.Bits());
      AddBits(frame[1], right.Bits());
    }
    module.DeclickLeft = left.Value();
    module.DeclickRight = right.Value();
  } else {
    Residue left(module.DeclickLeft);
    int32_t* value = MixPointer + offset * OutputChannels;
    for (int32_t i = 0; i < count && left.Magnitude != 0; ++i) {
      left.Decay();
      AddBits(value[i], left.Bits());
    }
    module.DeclickLeft = left.Value();
  }
}

}  // namespace nuvrel
