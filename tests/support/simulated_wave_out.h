// A wave-out device for tests, on Linux and under Wine alike: it owns the
// buffers queued to it and "plays" them on a thread of its own, one after
// another, setting the done flag on each as it finishes; it can refuse a
// buffer, fail to open, or hold every buffer until told to let go, and it
// records every call with its arguments.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "windows/platform.h"

namespace nuvrel {

class SimulatedWaveOut final : public platform::WaveOutDevice {
 public:
  enum class Op { Open, GetDevCaps, Prepare, Write, Unprepare, Reset, Close };
  struct Call {
    Op What;
    platform::WaveOutHandle Handle = nullptr;
    platform::WaveHeader* Header = nullptr;
    uint32_t Size = 0;
    uint32_t Device = 0;
    platform::WaveFormat Format = {};
    uint32_t Result = 0;
  };

  // Flags the device keeps in a header besides done.
  static constexpr uint32_t kPrepared = 0x02;
  static constexpr uint32_t kInQueue = 0x10;

  // Installs itself as the process's wave-out device; the destructor
  // uninstalls it.
  SimulatedWaveOut();
  ~SimulatedWaveOut() override;

  // Settings (before or while the engine runs).
  void SetFailOpen(bool fail);
  // Each buffer takes this long to play; a negative value holds every buffer
  // until Release.
  void SetPlayTime(std::chrono::milliseconds perBuffer);
  // The n-th write from now (1 = the next) is refused: not queued, no done flag.
  void RefuseWrite(int n);
  void SetSupport(uint32_t support) { support_ = support; }
  // The next n unprepares answer still-playing whatever the header's state
  // (a device slow to give buffers back after a reset).
  void SetStillPlayingUnprepares(int n);
  // Lets up to count held buffers finish.
  void Release(int count);

  std::vector<Call> Calls() const;
  int Count(Op op) const;
  // Waits until at least n writes were accepted; false on time-out.
  bool WaitForWrites(int n, std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;
  int Queued() const;

  uint32_t Open(platform::WaveOutHandle* handle, uint32_t device, const platform::WaveFormat* format) override;
  uint32_t GetDevCaps(uint32_t device, uint32_t* support) override;
  uint32_t PrepareHeader(platform::WaveOutHandle handle, platform::WaveHeader* header, uint32_t size) override;
  uint32_t Write(platform::WaveOutHandle handle, platform::WaveHeader* header, uint32_t size) override;
  uint32_t UnprepareHeader(platform::WaveOutHandle handle, platform::WaveHeader* header, uint32_t size) override;
  uint32_t Reset(platform::WaveOutHandle handle) override;
  uint32_t Close(platform::WaveOutHandle handle) override;

 private:
  void Record(const Call& call);  // under mutex_
  void Finish(platform::WaveHeader* header);
  void Play();

  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::vector<Call> calls_;
  std::deque<platform::WaveHeader*> queue_;
  bool open_ = false;
  bool failOpen_ = false;
  bool stop_ = false;
  std::chrono::milliseconds playTime_{1};
  int refuseCountdown_ = 0;
  int released_ = 0;
  int accepted_ = 0;
  int stillPlaying_ = 0;
  uint32_t support_ = platform::kWaveCapsSampleAccurate;
  int handleCell_ = 0;  // its address is the device handle
  std::thread player_;
};

}  // namespace nuvrel
