/*
 * Builds the playback engine and turns its rendered blocks into the byte counts a host asks for.
 * Construct sizes and allocates everything, Load and Play rewind through StartOver, and FillBuffer
 * renders whole blocks into OutputBuffer and hands them out piecemeal. OutputReadOffset and
 * OutputValidBytes tie these together: when they are equal nothing rendered is left, so
 * FlushOutput forces a fresh render simply by making them equal. On Windows an output thread
 * shares this state, so Play works under the lock and Stop pauses the thread first.
 */
#include "engine/engine.h"

#include <chrono>
#include <cstring>
#include <new>
#include <thread>

#include "base/memory.h"
#include "formats/module_io.h"
#include "mixer/cubic_spline.h"
#include "song/module.h"
#include "windows/windowed_fir.h"

namespace nuvrel {

std::unique_ptr<Engine> Engine::Create(const EngineSettings& settings) {
  // The nothrow form covers the engine object alone; its parts allocate in Construct, whose
  // bad_alloc is caught below. On either failure the unique_ptr destroys the partly built engine.
  std::unique_ptr<Engine> engine(new (std::nothrow) Engine());
  if (engine == nullptr) return nullptr;
  bool built = false;
  try {
    built = engine->Construct(settings);
  } catch (const std::bad_alloc&) {
    built = false;
  }
  if (!built) return nullptr;
  return engine;
}

bool Engine::Construct(const EngineSettings& settings) {
  SoundOutputMode = SoundOutputMode::None;
  SleepTime = settings.SleepTime;
  const int32_t rate = settings.SampleRate == 0 ? 44100 : settings.SampleRate;
  MixBufferFrames = settings.BufferFrames;
  BufferCount = settings.BufferCount;
  PrefillCount = settings.PrefillCount;
  PlayPosition = 0;

  Module = std::make_unique<nuvrel::Module>(this);
  Module->SampleRate = rate;
  // The ramp scales with the rate, rounded down: 128 frames at 44100, 64 at 22050 and 139 at
  // 48000.
  Module->RampLength = WrapMul(Module->SampleRate, 128) / 44100;
  Module->BackgroundRampLength = Module->RampLength;
  Module->BufferFrames = settings.BufferFrames;

  ResamplingMethod = ResamplingMethod::WindowedFIR;
  Saturate = true;
  Playing = false;
  Looping = true;

  CubicSpline = std::make_unique<CubicSplineTable>();
  if constexpr (build::kWindows) WindowedFIR = std::make_unique<nuvrel::WindowedFIR>();
  ClearModule();

  PlayStarted = false;
  SampleRate = rate;
  // The filter table reads its range from the module, so the module must exist by now.
  CalcFilterCoefs(SampleRate);

  Bits = (settings.Bits == 8 || settings.Bits == 16) ? settings.Bits : 16;
  OutputChannels = settings.Stereo ? 2 : 1;
  BytesPerFrame = (Bits * OutputChannels) / 8;
  BufferFrames = MixBufferFrames;

  // A buffer without frames would never be used up, a rate whose tick can come
  // out as 0 frames (at the fastest tempo, in the unsigned 32-bit tick-length
  // product) would make the render loop tick forever, and sizes must fit the
  // 32-bit fields: refuse such an engine rather than hang or wrap later.
  const int64_t mixBytes = int64_t{MixBufferFrames} * 4 * OutputChannels;
  const int64_t outputBytes = (int64_t{MixBufferFrames} * Bits * OutputChannels) / 8;
  // The mix uses 32 bits a value and the output at most 16, so a mix size that fits proves the
  // output size fits too. For 4096 stereo frames at 16 bits they are 32768 and 16384 bytes.
  if (MixBufferFrames <= 0 || mixBytes > INT32_MAX) return false;
  // At low rates the limit falls between 101, whose product 64640 is below 65280, and 102, which
  // just reaches it.
  if (static_cast<uint32_t>(SampleRate) * 640u < 255u * 256u) return false;
  MixBufferBytes = static_cast<int32_t>(mixBytes);
  OutputBufferBytes = static_cast<int32_t>(outputBytes);
  RingBufferBytes = static_cast<int32_t>(WrapMul(OutputBufferBytes, BufferCount));

  MixBuffer = AllocateBlockOf<int32_t>(static_cast<std::size_t>(MixBufferBytes) / 4);
  if (!MixBuffer) return false;

  PrefilledBuffers = 0;
  OutputBuffer.reset();
  OutputValidBytes = static_cast<uint32_t>(OutputBufferBytes);
  // Equal offsets mean an empty buffer, so the first FillBuffer renders before it copies.
  OutputReadOffset = OutputValidBytes;

  // A failure here does not fail construction: the mode stays None, OutputBuffer stays null and
  // FillBuffer delivers silence.
  if (InitOutputBuffers()) SoundOutputMode = SoundOutputMode::RingBuffer;
  if constexpr (build::kWindows) StartWaveOut();
  return true;
}

Engine::~Engine() {
  // The output thread ends before anything it touches goes; the members then
  // go in reverse order (module, windowed-FIR table, spline table, blocks).
  if constexpr (build::kWindows) {
    EndOutputThread();
    // Construct may have failed before the module was made, and the destructor still runs then.
    if (Module) ClearModule();
    CloseWaveOut();
  }
}

void Engine::CalcFilterCoefs(int32_t rate) { BuildFilterTable(FilterCoefs, rate, Module->ExtendedFilterRange); }

bool Engine::InitOutputBuffers() {
  const int64_t ringBytes = int64_t{OutputBufferBytes} * BufferCount;
  if (ringBytes > INT32_MAX) return false;
  CreateRingBuffer(RingBuffer, static_cast<int32_t>(ringBytes));
  if (ringBytes > 0 && !RingBuffer.Data) return false;
  OutputBuffer = AllocateBlockOf<uint8_t>(static_cast<std::size_t>(OutputBufferBytes));
  if (!OutputBuffer) return false;
  FillBytes(OutputBuffer.get(), static_cast<uint32_t>(OutputBufferBytes), 0);
  return true;
}

void Engine::Lock() { CriticalSection.Enter(); }

void Engine::Unlock() { CriticalSection.Leave(); }

void Engine::ClearModule() { Module->Clear(); }

void Engine::ClearModuleLocked() {
  Lock();
  ClearModule();
  Unlock();
}

void Engine::FlushOutput() {
  if constexpr (build::kWindows) {
    if (SoundOutputMode == SoundOutputMode::WaveOut) {
      StartTime = -1;
      platform::WaveOutReset(WaveOutHandle);
    }
  }
  // The rendered bytes stay in place but count as used up. The play position is not touched, so
  // Stop keeps it.
  OutputReadOffset = OutputValidBytes;
}

void Engine::StartOver() {
  Module->Restart();
  FlushOutput();
  UpdateTickLength();
  // No frames left in the tick makes the next render begin with a new tick.
  SamplesLeftInTick = 0;
  CurrentWaveHeader = 0;
  std::atomic_ref<int64_t>(PlayPosition).store(0);
}

bool Engine::Load(std::string_view path) {
  const uint32_t clears = Module->Clears;
  const bool loaded = nuvrel::LoadFromFile(*Module, path);
  // The clear count decides, not the result: a refused file may already have emptied the module,
  // and then old rendered audio must go as well.
  if (Module->Clears != clears) StartOver();
  return loaded;
}

bool Engine::Play() {
  // The restart and resets may meet a running output thread (Play while
  // playing): they run under the lock, and the hand-over to the thread after it.
  if constexpr (build::kWindows) Lock();
  StartOver();
  PlayStarted = true;
  Playing = true;
  // Taken while the lock is held, since it is used after the release. Playing is set even without
  // a loaded module; only the result tells the caller.
  const bool loaded = Module->Loaded;
  if constexpr (build::kWindows) {
    Unlock();
    if (loaded && Threaded) ResumeOutputThread();
  }
  return loaded;
}

void Engine::Stop() {
  if constexpr (build::kWindows) {
    // The thread is paused before the flush, which changes the read offset and the wave-out state
    // it works with.
    if (Threaded) PauseOutputThread();
  }
  Playing = false;
  FlushOutput();
}

void Engine::FillBuffer(void* destination, uint32_t count) {
  // Stopped, or playing without a rendered-bytes buffer: the host hears
  // silence either way.
  if (!Playing || !OutputBuffer) {
    // Unsigned 8-bit PCM has its midpoint at 0x80, while 16-bit samples are signed and rest at 0.
    if (destination != nullptr) FillBytes(destination, count, Bits == 8 ? 0x80 : 0);
    return;
  }
  auto* out = static_cast<uint8_t*>(destination);
  uint32_t written = 0;
  uint32_t left = count;
  while (left > 0) {
    // With 16384-byte blocks a request for 20000 renders twice, copies 16384 and then 3616, and
    // leaves the offset at 3616 for the next call. The loop ends because Construct refuses blocks
    // without frames.
    if (OutputReadOffset >= OutputValidBytes) {
      OutputReadOffset = 0;
      RenderBuffer(OutputBuffer.get());
      AdvancePosition();
      continue;
    }
    uint32_t n = OutputValidBytes - OutputReadOffset;
    if (n > left) n = left;
    // A null destination still consumes the bytes and advances the song; only the copy is skipped.
    if (out != nullptr) std::memcpy(out + written, OutputBuffer.get() + OutputReadOffset, n);
    OutputReadOffset += n;
    written += n;
    left -= n;
  }
}

void Engine::FillFrames(void* destination, int32_t frames) {
  FillBuffer(destination, static_cast<uint32_t>(WrapMul(frames, BytesPerFrame)));
}

// The position grows by a whole block at each render, so it can run ahead of the bytes delivered
// so far.
void Engine::AdvancePosition() { std::atomic_ref<int64_t>(PlayPosition).fetch_add(int64_t{BufferFrames}); }

void Engine::PumpOutput() {
  if constexpr (build::kAndroid) {
    if (SoundOutputMode == SoundOutputMode::RingBuffer) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  } else {
    if (SoundOutputMode == SoundOutputMode::WaveOut) {
      PumpWaveOut();
    } else if (SoundOutputMode == SoundOutputMode::RingBuffer) {
      platform::Sleep(50);
    }
  }
}

int64_t Engine::GetPositionMS() const {
  if (SoundOutputMode == SoundOutputMode::None) return 0;
  // Half the rate is added to round to the nearest millisecond: 4096 frames at 44100 are 92.88 ms
  // and give 93, where plain division would give 92.
  return (PlayPosition * 1000 + (SampleRate >> 1)) / SampleRate;
}

}  // namespace nuvrel
