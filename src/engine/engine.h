// The engine object: it owns the song, the spline and filter tables, the mix
// buffer, the rendered-bytes buffer and the ring buffer, and holds the output
// format, the play state and the 64-bit play position.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "base/build_traits.h"
#include "base/memory.h"
#include "base/utility.h"
#include "mixer/resampling_method.h"
#include "song/engine_link.h"
#include "song/filter_coefs.h"
#include "windows/platform.h"

namespace nuvrel {

class Module;
class Channel;
class CubicSplineTable;
class WindowedFIR;

// The output path chosen at construction; the values differ between the
// builds (the Android build has no wave-out path and numbers the ring buffer
// 1).
enum class SoundOutputMode : uint8_t {
  None = build::kSomNone,
  WaveOut = build::kSomWaveOut,
  RingBuffer = build::kSomRingBuffer,
};

// The cell holding one auto-reset event of the output path.
class EventBox {
 public:
  EventBox() = default;
  EventBox(const EventBox&) = delete;
  EventBox& operator=(const EventBox&) = delete;
  ~EventBox() { Free(); }
  // False when the cell or the event cannot be had.
  bool Create();
  void Wait();
  void Signal();
  void Free();
  explicit operator bool() const { return cell_ != nullptr; }

 private:
  platform::EventHandle* cell_ = nullptr;
};

// What an engine is created with; the defaults are the host's settings.
struct EngineSettings {
  int32_t SampleRate = 44100;  // 0 means 44100
  int32_t BufferFrames = 4096;
  int32_t BufferCount = 2;
  bool Stereo = true;
  int32_t SleepTime = 0;
  int32_t Bits = 16;  // 8 or 16; anything else means 16
  int32_t PrefillCount = 0;
};

class Engine final : public EngineLink {
 public:
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;
  // The engine, or nullptr when memory for it runs out (whatever was built is
  // freed again) or the settings cannot work.
  static std::unique_ptr<Engine> Create(const EngineSettings& settings);
  ~Engine();  // out of line: the module and the spline table are incomplete here

  bool InitOutputBuffers();
  void Lock();
  void Unlock();
  void ClearModule();
  void ClearModuleLocked();
  void FlushOutput();
  // Loads a module file (the path as UTF-8 bytes) into the module. A load
  // that reaches the module, read or refused, starts the engine over as Play
  // does, without changing whether it plays: nothing rendered of the earlier
  // song is delivered, the play position is 0, and the next buffer begins
  // with the new song's first tick. A file that cannot be opened or read
  // leaves the module and the engine as they were. While the Windows build's
  // output thread runs, the caller holds the lock.
  bool Load(std::string_view path);
  bool Play();
  void Stop();
  void FillBuffer(void* destination, uint32_t count);
  void FillFrames(void* destination, int32_t frames);
  void AdvancePosition();
  void PumpOutput();

  // Wave-out output path (Windows build; wave_out.cpp).
  bool OpenWaveOut();
  static uint32_t OutputThreadProc(void* engine);
  int64_t GetPositionMS() const;

  // Render loop.
  void UpdateTickLength();
  void NextTick();
  void RenderBuffer(void* destination);
  int32_t MixBlock(int32_t offset, int32_t request);
  void ApplyDeclick(int32_t offset, int32_t count);
  // Output conversion of the whole mix buffer into 16-bit or 8-bit PCM at the
  // destination (the last step of RenderBuffer).
  void ConvertMix(void* destination) const;

  // Song scanner (duration and seeking).
  int64_t ScanSong(int64_t rate, int64_t target);
  int64_t Seek(int64_t rate, int64_t target) { return ScanSong(rate, target); }
  // Sets the module's pass to what continuous play from the start holds
  // after the first tick of the row the pass has reached (Pass.Order,
  // Pass.Row), and in the Android build the play position to the time that
  // row starts; a row no pass reaches changes nothing. Allocates nothing.
  void ReseatPass();

  // Fills FilterCoefs for the output rate (the module's filter range).
  void CalcFilterCoefs(int32_t rate);

  // What the module and its channels read and write of the engine.
  bool IsLooping() const override { return Looping; }
  void SetPlayPosition(int64_t frames) override { PlayPosition = frames; }
  int32_t OutputChannelCount() const override { return OutputChannels; }
  const FilterCoef& FilterCoefAt(int32_t resonance, int32_t cutoff) const override {
    return FilterCoefs[resonance][cutoff];
  }

  // Output format and buffer sizes, play state, the render loop's tick
  // counters, the tables, the module and the 64-bit play position.
  int32_t SampleRate = 0;
  int32_t OutputChannels = 0;
  int32_t Bits = 0;
  int32_t BytesPerFrame = 0;
  int32_t BufferFrames = 0;
  int32_t MixBufferBytes = 0;
  int32_t OutputBufferBytes = 0;
  int32_t RingBufferBytes = 0;
  int32_t BufferCount = 0;
  int32_t PrefillCount = 0;
  std::atomic<bool> Playing{false};
  platform::WaveFormat WaveFormat = {};
  platform::WaveOutHandle WaveOutHandle = nullptr;
  std::vector<platform::WaveHeader*> WaveHeaders;
  bool SampleAccurate = false;
  int64_t StartTime = -1;
  Block<uint8_t> OutputBuffer;
  uint32_t OutputReadOffset = 0;
  uint32_t OutputValidBytes = 0;
  int32_t PrefilledBuffers = 0;
  int32_t SleepTime = 0;
  int32_t CurrentWaveHeader = 0;
  platform::CriticalSection CriticalSection;
  bool Threaded = false;
  platform::ThreadHandle ThreadHandle = nullptr;
  uint32_t ThreadID = 0;
  std::atomic<bool> TerminateRequested{false};
  std::atomic<bool> PauseRequested{false};
  std::atomic<bool> Paused{false};
  EventBox ResumeEvent;
  EventBox PausedEvent;
  EventBox ResumedEvent;
  std::atomic<bool> PlayStarted{false};
  int32_t SamplesPerTick = 0;
  int32_t SamplesLeftInTick = 0;
  Block<int32_t> MixBuffer;
  int32_t* MixPointer = nullptr;
  std::unique_ptr<CubicSplineTable> CubicSpline;
  std::unique_ptr<nuvrel::WindowedFIR> WindowedFIR;  // Windows build only
  FilterCoefTable FilterCoefs = {};
  nuvrel::SoundOutputMode SoundOutputMode = SoundOutputMode::None;
  int32_t MixBufferFrames = 0;
  std::unique_ptr<nuvrel::Module> Module;
  nuvrel::ResamplingMethod ResamplingMethod = ResamplingMethod::None;
  bool Saturate = false;
  std::atomic<bool> Looping{false};
  nuvrel::RingBuffer RingBuffer;
  // Read by the host while the output thread adds to it: accessed as one
  // atomic 64-bit value where the two can meet.
  alignas(8) int64_t PlayPosition = 0;

 private:
  Engine() = default;
  // Wave-out output path (wave_out.cpp): the constructor's and destructor's
  // steps, the hand-over to and from the output thread, and one pump pass.
  void StartWaveOut();
  void EndOutputThread();
  void CloseWaveOut();
  void ResumeOutputThread();
  void PauseOutputThread();
  void PumpWaveOut();
  void FillWaveHeader();

  // Construction steps that can fail on memory; false when one did.
  bool Construct(const EngineSettings& settings);
  // The song from its start, and the output and the tick clock with it: what
  // was rendered and not delivered is dropped, the next render ticks first,
  // the play position is 0.
  void StartOver();
};

}  // namespace nuvrel
