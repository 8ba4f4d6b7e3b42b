// The Windows build's own output path: when the pull buffers cannot be had,
// the engine opens the default wave-out device and feeds it from an output
// thread that renders and queues buffers under the engine lock.
//
// Hand-over between the host and the thread goes through three flags and
// three auto-reset events. A left-over event signal can end a wait early, so
// every wait re-reads its flag after each wake-up: Stop returns only once the
// thread has parked between passes, and a park ends only when Play or the
// destructor asked for it. The destructor never kills the thread; it raises
// TerminateRequested without the lock, always wakes the thread, and waits
// for it to end before anything it touches is freed.
#include <atomic>
#include <cstring>

#include "base/memory.h"
#include "engine/engine.h"

namespace nuvrel {

namespace {

constexpr uint32_t kPollMilliseconds = 10;
constexpr uint32_t kUnprepareRetryMilliseconds = 25;

}  // namespace

bool EventBox::Create() {
  Free();
  auto* cell = static_cast<platform::EventHandle*>(AllocateBlock(sizeof(platform::EventHandle)));
  if (cell == nullptr) return false;
  *cell = platform::CreateAutoResetEvent();
  if (*cell == nullptr) {
    FreeBlock(cell);
    return false;
  }
  cell_ = cell;
  return true;
}

void EventBox::Wait() { platform::WaitEvent(*cell_); }

void EventBox::Signal() { platform::SetEvent(*cell_); }

void EventBox::Free() {
  if (cell_ == nullptr) return;
  platform::CloseEvent(*cell_);
  FreeBlock(cell_);
  cell_ = nullptr;
}

bool Engine::OpenWaveOut() {
  // A header that cannot be had leaves the device closed, like a failed open.
  auto freeHeaders = [this] {
    for (platform::WaveHeader*& header : WaveHeaders) {
      if (header != nullptr) {
        FreeBlock(header->lpData);
        FreeBlock(header);
        header = nullptr;
      }
    }
    WaveHeaders.clear();
  };
  if (BufferCount < 1 || OutputBufferBytes < 1) return false;
  try {
    WaveHeaders.assign(static_cast<std::size_t>(BufferCount), nullptr);
  } catch (...) {
    return false;
  }
  for (platform::WaveHeader*& header : WaveHeaders) {
    header = static_cast<platform::WaveHeader*>(AllocateBlock(sizeof(platform::WaveHeader)));
    if (header == nullptr) {
      freeHeaders();
      return false;
    }
    std::memset(header, 0, sizeof *header);
    header->dwFlags = platform::kWhdrDone;
    header->lpData = static_cast<char*>(AllocateBlock(static_cast<std::size_t>(OutputBufferBytes)));
    if (header->lpData == nullptr) {
      freeHeaders();
      return false;
    }
    std::memset(header->lpData, 0, static_cast<std::size_t>(OutputBufferBytes));
    header->dwBufferLength = static_cast<uint32_t>(OutputBufferBytes);
  }

  const bool opened = platform::WaveOutOpen(&WaveOutHandle, platform::kWaveMapper, &WaveFormat) == 0;
  SampleAccurate = false;
  StartTime = -1;
  uint32_t support = 0;
  if (opened && platform::WaveOutGetDevCaps(0, &support) == 0) {
    SampleAccurate = (support & platform::kWaveCapsSampleAccurate) != 0;
  }
  if (!opened) {
    freeHeaders();
    WaveOutHandle = nullptr;
  }
  return opened;
}

void Engine::StartWaveOut() {
  WaveFormat.wFormatTag = platform::kWaveFormatPCM;
  WaveFormat.nChannels = static_cast<uint16_t>(OutputChannels);
  WaveFormat.nSamplesPerSec = static_cast<uint32_t>(SampleRate);
  WaveFormat.wBitsPerSample = static_cast<uint16_t>(Bits);
  WaveFormat.nBlockAlign = static_cast<uint16_t>((WaveFormat.nChannels * WaveFormat.wBitsPerSample) >> 3);
  WaveFormat.nAvgBytesPerSec = WaveFormat.nSamplesPerSec * WaveFormat.nBlockAlign;
  WaveFormat.cbSize = 0;

  Threaded = false;
  ThreadID = 0;
  ThreadHandle = nullptr;
  if (SoundOutputMode == SoundOutputMode::RingBuffer || !OpenWaveOut()) return;
  SoundOutputMode = SoundOutputMode::WaveOut;

  TerminateRequested = false;
  PauseRequested = true;  // the new thread parks at once
  Paused = false;
  if (ResumeEvent.Create() && PausedEvent.Create() && ResumedEvent.Create()) {
    ThreadHandle = platform::CreateThread(&Engine::OutputThreadProc, this, &ThreadID);
  }
  if (ThreadHandle == nullptr) {
    // Without its events or its thread the path could never be woken: give
    // the device back and play nothing.
    ResumeEvent.Free();
    PausedEvent.Free();
    ResumedEvent.Free();
    ThreadID = 0;
    CloseWaveOut();
    SoundOutputMode = SoundOutputMode::None;
    return;
  }
  platform::SetTimeCriticalPriority(ThreadHandle);
  Threaded = true;
}

uint32_t Engine::OutputThreadProc(void* argument) {
  Engine& engine = *static_cast<Engine*>(argument);
  while (!engine.TerminateRequested) {
    if (engine.PauseRequested != engine.Paused) {
      if (engine.PauseRequested) {
        engine.Paused = true;
        engine.PausedEvent.Signal();
        do {
          engine.ResumeEvent.Wait();
        } while (engine.PauseRequested && !engine.TerminateRequested);
      }
      engine.Paused = false;
      engine.ResumedEvent.Signal();
      if (engine.TerminateRequested) break;
    }
    engine.Lock();
    engine.PumpOutput();
    engine.Unlock();
    platform::Sleep(static_cast<uint32_t>(engine.SleepTime));
  }
  return 0;
}

void Engine::FillWaveHeader() {
  if (StartTime < 0) StartTime = int64_t{platform::TimeGetTime()};
  platform::WaveHeader* header = WaveHeaders[static_cast<std::size_t>(CurrentWaveHeader)];
  platform::StoreWaveFlags(*header, platform::LoadWaveFlags(*header) & ~platform::kWhdrDone);
  RenderBuffer(header->lpData);
  platform::WaveOutPrepareHeader(WaveOutHandle, header, sizeof(platform::WaveHeader));
  platform::WaveOutWrite(WaveOutHandle, header, sizeof(platform::WaveHeader));
  ++CurrentWaveHeader;
  if (CurrentWaveHeader >= BufferCount) CurrentWaveHeader = 0;
  AdvancePosition();
}

void Engine::PumpWaveOut() {
  // The current header is looked up afresh and its flags re-read at every
  // test: the device sets the done flag on its own.
  auto headerFree = [this] {
    platform::WaveHeader* header = WaveHeaders[static_cast<std::size_t>(CurrentWaveHeader)];
    return (platform::LoadWaveFlags(*header) & platform::kWhdrDone) != 0 &&
           platform::WaveOutUnprepareHeader(WaveOutHandle, header, sizeof(platform::WaveHeader)) !=
               platform::kWaveErrStillPlaying;
  };
  while (PrefilledBuffers < PrefillCount && !TerminateRequested) {
    if (headerFree()) {
      FillWaveHeader();
      ++PrefilledBuffers;
    }
  }
  if (headerFree()) FillWaveHeader();
}

void Engine::ResumeOutputThread() {
  if (Paused && PauseRequested) {
    PauseRequested = false;
    ResumeEvent.Signal();
    do {
      ResumedEvent.Wait();
    } while (Paused);
  } else {
    PauseRequested = false;
    ResumeEvent.Signal();
    while (Paused) platform::Sleep(kPollMilliseconds);
  }
}

void Engine::PauseOutputThread() {
  if (!Paused && !PauseRequested) {
    PauseRequested = true;
    do {
      PausedEvent.Wait();
    } while (!Paused);
  } else {
    PauseRequested = true;
    while (!Paused) platform::Sleep(kPollMilliseconds);
  }
}

void Engine::EndOutputThread() {
  if (!Threaded) return;
  // Raised before anything else and without the lock: a pass stuck waiting
  // for the device (a prefill the device never answers) sees it too.
  TerminateRequested = true;
  PauseRequested = false;
  // A thread parked, or about to park, wakes and leaves at once.
  ResumeEvent.Signal();
  platform::WaitThread(ThreadHandle, platform::kInfinite);
  platform::CloseThread(ThreadHandle);
  ThreadHandle = nullptr;
  Threaded = false;
  ResumeEvent.Free();
  PausedEvent.Free();
  ResumedEvent.Free();
}

void Engine::CloseWaveOut() {
  if (WaveHeaders.empty()) return;
  platform::WaveOutReset(WaveOutHandle);
  for (platform::WaveHeader* header : WaveHeaders) {
    while (platform::WaveOutUnprepareHeader(WaveOutHandle, header, sizeof(platform::WaveHeader)) ==
           platform::kWaveErrStillPlaying) {
      platform::Sleep(kUnprepareRetryMilliseconds);
    }
  }
  platform::WaveOutReset(WaveOutHandle);
  platform::WaveOutClose(WaveOutHandle);
  for (platform::WaveHeader*& header : WaveHeaders) {
    FreeBlock(header->lpData);
    FreeBlock(header);
    header = nullptr;
  }
  WaveHeaders.clear();
  WaveOutHandle = nullptr;
}

}  // namespace nuvrel
