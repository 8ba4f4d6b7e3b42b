// The operating-system calls the Windows build's output path needs: the
// engine lock, the output thread, auto-reset events, sleeping, the
// millisecond clock and the wave-out device. platform_win32.cpp maps them onto
// the Win32 calls of the same names; platform_posix.cpp is a stand-in that
// lets the same engine code run (and be tested) on Linux.
#pragma once

#include <cstddef>
#include <cstdint>

namespace nuvrel::platform {

// --- engine lock (recursive, like a Win32 critical section) ---------------
class CriticalSection {
 public:
  CriticalSection() noexcept;
  ~CriticalSection();
  CriticalSection(const CriticalSection&) = delete;
  CriticalSection& operator=(const CriticalSection&) = delete;
  void Enter() noexcept;
  // Takes the lock only when it is free (or held by this thread already).
  bool TryEnter() noexcept;
  void Leave() noexcept;

  // Room for the platform's own lock object.
  static constexpr std::size_t kStorageBytes = 64;

 private:
  alignas(8) unsigned char storage_[kStorageBytes];
};

// --- threads ---------------------------------------------------------------
using ThreadHandle = void*;
using ThreadProc = uint32_t (*)(void* argument);
inline constexpr uint32_t kInfinite = 0xFFFFFFFFu;

// Starts a thread running proc(argument) at once; nullptr when it cannot be
// created. Its identifier goes to *id.
ThreadHandle CreateThread(ThreadProc proc, void* argument, uint32_t* id) noexcept;
void SetTimeCriticalPriority(ThreadHandle thread) noexcept;
// True once the thread has ended, waiting at most `milliseconds` (kInfinite:
// without time-out).
bool WaitThread(ThreadHandle thread, uint32_t milliseconds) noexcept;
void CloseThread(ThreadHandle thread) noexcept;

// --- auto-reset events (unnamed, created non-signalled) --------------------
using EventHandle = void*;
EventHandle CreateAutoResetEvent() noexcept;  // nullptr on failure
void SetEvent(EventHandle event) noexcept;
void WaitEvent(EventHandle event) noexcept;  // without time-out
void CloseEvent(EventHandle event) noexcept;

// --- time ------------------------------------------------------------------
void Sleep(uint32_t milliseconds) noexcept;
uint32_t TimeGetTime() noexcept;  // milliseconds, wrapping

// --- wave-out device -------------------------------------------------------
inline constexpr uint32_t kWaveMapper = 0xFFFFFFFFu;
inline constexpr uint16_t kWaveFormatPCM = 1;
inline constexpr uint32_t kWhdrDone = 0x00000001u;
inline constexpr uint32_t kWaveCapsSampleAccurate = 0x00000020u;
inline constexpr uint32_t kMMSysErrNoError = 0;
inline constexpr uint32_t kMMSysErrNoDriver = 6;
inline constexpr uint32_t kWaveErrStillPlaying = 33;

using WaveOutHandle = void*;

// The PCM format record handed to the device, packed as the device expects.
#pragma pack(push, 1)
struct WaveFormat {
  uint16_t wFormatTag;
  uint16_t nChannels;
  uint32_t nSamplesPerSec;
  uint32_t nAvgBytesPerSec;
  uint16_t nBlockAlign;
  uint16_t wBitsPerSample;
  uint16_t cbSize;
};
#pragma pack(pop)
static_assert(sizeof(WaveFormat) == 18);

// One queued buffer, in the device's record layout (32 bytes on a 32-bit
// target). The device sets kWhdrDone in dwFlags on its own thread, so the
// flags are read and written through LoadWaveFlags and StoreWaveFlags.
struct WaveHeader {
  char* lpData;
  uint32_t dwBufferLength;
  uint32_t dwBytesRecorded;
  uintptr_t dwUser;
  uint32_t dwFlags;
  uint32_t dwLoops;
  WaveHeader* lpNext;
  uintptr_t reserved;
};

uint32_t LoadWaveFlags(const WaveHeader& header) noexcept;
void StoreWaveFlags(WaveHeader& header, uint32_t flags) noexcept;

// The calls, with the multimedia interface's arguments and result codes.
// The open always asks for no callback.
uint32_t WaveOutOpen(WaveOutHandle* handle, uint32_t device, const WaveFormat* format) noexcept;
// Fills *support with the device's dwSupport bits.
uint32_t WaveOutGetDevCaps(uint32_t device, uint32_t* support) noexcept;
uint32_t WaveOutPrepareHeader(WaveOutHandle handle, WaveHeader* header, uint32_t size) noexcept;
uint32_t WaveOutWrite(WaveOutHandle handle, WaveHeader* header, uint32_t size) noexcept;
uint32_t WaveOutUnprepareHeader(WaveOutHandle handle, WaveHeader* header, uint32_t size) noexcept;
uint32_t WaveOutReset(WaveOutHandle handle) noexcept;
uint32_t WaveOutClose(WaveOutHandle handle) noexcept;

// --- test seams --------------------------------------------------------------
// A device that takes the wave-out calls instead of the platform's own (the
// sound card on Windows; on the Linux stand-in, no device at all: the open
// answers kMMSysErrNoDriver).
class WaveOutDevice {
 public:
  virtual ~WaveOutDevice() = default;
  virtual uint32_t Open(WaveOutHandle* handle, uint32_t device, const WaveFormat* format) = 0;
  virtual uint32_t GetDevCaps(uint32_t device, uint32_t* support) = 0;
  virtual uint32_t PrepareHeader(WaveOutHandle handle, WaveHeader* header, uint32_t size) = 0;
  virtual uint32_t Write(WaveOutHandle handle, WaveHeader* header, uint32_t size) = 0;
  virtual uint32_t UnprepareHeader(WaveOutHandle handle, WaveHeader* header, uint32_t size) = 0;
  virtual uint32_t Reset(WaveOutHandle handle) = 0;
  virtual uint32_t Close(WaveOutHandle handle) = 0;
};
// nullptr goes back to the platform's own device.
void SetWaveOutDevice(WaveOutDevice* device) noexcept;

// Makes creations fail on purpose: after `eventSuccesses` more successful
// event creations every further one fails (-1: none fails); the next thread
// creation fails when failThread is set.
void SetCreationFailures(int eventSuccesses, bool failThread) noexcept;

}  // namespace nuvrel::platform
