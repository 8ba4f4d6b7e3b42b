// The Linux stand-in of the platform seam: standard threads, a recursive
// mutex for the lock, events from a mutex and a condition variable, and no
// sound card (a test installs a device of its own).
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <new>
#include <thread>

#include "windows/platform.h"
#include "windows/platform_native.h"

namespace nuvrel::platform {

namespace {

using Lock = std::recursive_mutex;
static_assert(sizeof(Lock) <= CriticalSection::kStorageBytes && alignof(Lock) <= 8);

struct Thread {
  std::thread Runner;
  std::mutex Guard;
  std::condition_variable Ended;
  bool Done = false;
};

struct Event {
  std::mutex Guard;
  std::condition_variable Signalled;
  bool Set = false;
};

}  // namespace

CriticalSection::CriticalSection() noexcept { new (storage_) Lock(); }
CriticalSection::~CriticalSection() { std::launder(reinterpret_cast<Lock*>(storage_))->~Lock(); }
void CriticalSection::Enter() noexcept { std::launder(reinterpret_cast<Lock*>(storage_))->lock(); }
bool CriticalSection::TryEnter() noexcept { return std::launder(reinterpret_cast<Lock*>(storage_))->try_lock(); }
void CriticalSection::Leave() noexcept { std::launder(reinterpret_cast<Lock*>(storage_))->unlock(); }

ThreadHandle native::CreateThread(ThreadProc proc, void* argument, uint32_t* id) noexcept {
  static std::atomic<uint32_t> nextId{1};
  auto* thread = new (std::nothrow) Thread();
  if (thread == nullptr) return nullptr;
  try {
    thread->Runner = std::thread([thread, proc, argument] {
      proc(argument);
      std::lock_guard<std::mutex> hold(thread->Guard);
      thread->Done = true;
      thread->Ended.notify_all();
    });
  } catch (...) {
    delete thread;
    return nullptr;
  }
  if (id != nullptr) *id = nextId.fetch_add(1);
  return thread;
}

void SetTimeCriticalPriority(ThreadHandle) noexcept {}

bool WaitThread(ThreadHandle handle, uint32_t milliseconds) noexcept {
  auto* thread = static_cast<Thread*>(handle);
  std::unique_lock<std::mutex> hold(thread->Guard);
  if (milliseconds == kInfinite) {
    thread->Ended.wait(hold, [thread] { return thread->Done; });
  } else {
    thread->Ended.wait_for(hold, std::chrono::milliseconds(milliseconds), [thread] { return thread->Done; });
  }
  return thread->Done;
}

void CloseThread(ThreadHandle handle) noexcept {
  auto* thread = static_cast<Thread*>(handle);
  // Closing a handle does not end the thread: a thread still running is
  // waited for here, as the engine never closes one it has not seen end.
  if (thread->Runner.joinable()) thread->Runner.join();
  delete thread;
}

EventHandle native::CreateAutoResetEvent() noexcept { return new (std::nothrow) Event(); }

void SetEvent(EventHandle handle) noexcept {
  auto* event = static_cast<Event*>(handle);
  std::lock_guard<std::mutex> hold(event->Guard);
  event->Set = true;
  event->Signalled.notify_one();
}

void WaitEvent(EventHandle handle) noexcept {
  auto* event = static_cast<Event*>(handle);
  std::unique_lock<std::mutex> hold(event->Guard);
  event->Signalled.wait(hold, [event] { return event->Set; });
  event->Set = false;
}

void CloseEvent(EventHandle handle) noexcept { delete static_cast<Event*>(handle); }

void Sleep(uint32_t milliseconds) noexcept {
  if (milliseconds == 0) {
    std::this_thread::yield();
  } else {
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
  }
}

uint32_t TimeGetTime() noexcept {
  const auto now = std::chrono::steady_clock::now().time_since_epoch();
  return static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
}

// No sound card on the stand-in: the open finds no driver, and nothing else
// is called without an open device.
uint32_t native::WaveOutOpen(WaveOutHandle* handle, uint32_t, const WaveFormat*) noexcept {
  if (handle != nullptr) *handle = nullptr;
  return kMMSysErrNoDriver;
}
uint32_t native::WaveOutGetDevCaps(uint32_t, uint32_t*) noexcept { return kMMSysErrNoDriver; }
uint32_t native::WaveOutPrepareHeader(WaveOutHandle, WaveHeader*, uint32_t) noexcept { return kMMSysErrNoDriver; }
uint32_t native::WaveOutWrite(WaveOutHandle, WaveHeader*, uint32_t) noexcept { return kMMSysErrNoDriver; }
uint32_t native::WaveOutUnprepareHeader(WaveOutHandle, WaveHeader*, uint32_t) noexcept { return kMMSysErrNoDriver; }
uint32_t native::WaveOutReset(WaveOutHandle) noexcept { return kMMSysErrNoDriver; }
uint32_t native::WaveOutClose(WaveOutHandle) noexcept { return kMMSysErrNoDriver; }

}  // namespace nuvrel::platform
