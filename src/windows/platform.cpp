// The part of the platform seam both platforms share: the header flags, the
// routing of the wave-out calls to a test device, and the creation faults.
#include "windows/platform.h"

#include <atomic>

#include "windows/platform_native.h"

namespace nuvrel::platform {

namespace {
// Null routes the wave-out calls to the native functions. The pointer is not owned here: nothing
// in this file deletes the device.
std::atomic<WaveOutDevice*> g_device{nullptr};
// Negative means no limit; otherwise the number of event creations still let through, staying at 0
// until it is set again.
std::atomic<int> g_eventSuccesses{-1};
std::atomic<bool> g_failThread{false};
}  // namespace

uint32_t LoadWaveFlags(const WaveHeader& header) noexcept {
  // atomic_ref needs a non-const object, hence the cast, though the flags are only loaded. The
  // default sequentially consistent order makes writes done before a flag store visible to the
  // thread that loads that value.
  return std::atomic_ref<uint32_t>(const_cast<uint32_t&>(header.dwFlags)).load();
}

void StoreWaveFlags(WaveHeader& header, uint32_t flags) noexcept {
  std::atomic_ref<uint32_t>(header.dwFlags).store(flags);
}

void SetWaveOutDevice(WaveOutDevice* device) noexcept { g_device.store(device); }

void SetCreationFailures(int eventSuccesses, bool failThread) noexcept {
  g_eventSuccesses.store(eventSuccesses);
  g_failThread.store(failThread);
}

ThreadHandle CreateThread(ThreadProc proc, void* argument, uint32_t* id) noexcept {
  // Reading and clearing in one step lets one armed failure hit a single creation, even with
  // concurrent callers; *id is then left unwritten.
  if (g_failThread.exchange(false)) return nullptr;
  return native::CreateThread(proc, argument, id);
}

EventHandle CreateAutoResetEvent() noexcept {
  int left = g_eventSuccesses.load();
  while (left >= 0) {
    if (left == 0) return nullptr;
    // A failed exchange reloads left, so the zero test runs again before another try. Starting
    // from 2, two calls pass (2 to 1, 1 to 0) and the third returns nullptr.
    if (g_eventSuccesses.compare_exchange_weak(left, left - 1)) break;
  }
  return native::CreateAutoResetEvent();
}

uint32_t WaveOutOpen(WaveOutHandle* handle, uint32_t device, const WaveFormat* format) noexcept {
  // One load serves both the test and the call, so a concurrent switch cannot turn d null in
  // between.
  if (WaveOutDevice* d = g_device.load()) return d->Open(handle, device, format);
  return native::WaveOutOpen(handle, device, format);
}

uint32_t WaveOutGetDevCaps(uint32_t device, uint32_t* support) noexcept {
  if (WaveOutDevice* d = g_device.load()) return d->GetDevCaps(device, support);
  return native::WaveOutGetDevCaps(device, support);
}

uint32_t WaveOutPrepareHeader(WaveOutHandle handle, WaveHeader* header, uint32_t size) noexcept {
  if (WaveOutDevice* d = g_device.load()) return d->PrepareHeader(handle, header, size);
  return native::WaveOutPrepareHeader(handle, header, size);
}

uint32_t WaveOutWrite(WaveOutHandle handle, WaveHeader* header, uint32_t size) noexcept {
  if (WaveOutDevice* d = g_device.load()) return d->Write(handle, header, size);
  return native::WaveOutWrite(handle, header, size);
}

uint32_t WaveOutUnprepareHeader(WaveOutHandle handle, WaveHeader* header, uint32_t size) noexcept {
  if (WaveOutDevice* d = g_device.load()) return d->UnprepareHeader(handle, header, size);
  return native::WaveOutUnprepareHeader(handle, header, size);
}

uint32_t WaveOutReset(WaveOutHandle handle) noexcept {
  if (WaveOutDevice* d = g_device.load()) return d->Reset(handle);
  return native::WaveOutReset(handle);
}

uint32_t WaveOutClose(WaveOutHandle handle) noexcept {
  // The handle goes to the device installed now, whichever one opened it, so a switch belongs
  // outside an open-to-close span.
  if (WaveOutDevice* d = g_device.load()) return d->Close(handle);
  return native::WaveOutClose(handle);
}

}  // namespace nuvrel::platform
