// The platform seam on Windows: the Win32 calls themselves.
#include <windows.h>
// After windows.h, whose types it uses.
#include <mmsystem.h>

#include <cstddef>
#include <new>

#include "windows/platform.h"
#include "windows/platform_native.h"

namespace nuvrel::platform {

// Carries the seam's locks, threads, events, clock and wave output straight through to Win32.
// Handles are the system's own HANDLE and HWAVEOUT values, cast on the way in and out, so no
// wrapper object has to be kept or freed. A new thread starts in Trampoline, which takes over a
// heap block with the caller's procedure and argument. Wave headers and formats are reinterpreted
// rather than copied, so the size and offset assertions here must hold before any such call makes
// sense.
static_assert(sizeof(CRITICAL_SECTION) <= CriticalSection::kStorageBytes && alignof(CRITICAL_SECTION) <= 8);
static_assert(sizeof(WaveHeader) == sizeof(WAVEHDR));
static_assert(offsetof(WaveHeader, dwFlags) == offsetof(WAVEHDR, dwFlags));
static_assert(offsetof(WaveHeader, lpNext) == offsetof(WAVEHDR, lpNext));
static_assert(sizeof(WaveFormat) == sizeof(WAVEFORMATEX));

namespace {

// The lock lives inside the raw storage bytes; launder yields a usable pointer to the object
// placement new put there.
CRITICAL_SECTION* Section(unsigned char* storage) { return std::launder(reinterpret_cast<CRITICAL_SECTION*>(storage)); }

struct Start {
  ThreadProc Proc;
  void* Argument;
};

DWORD WINAPI Trampoline(LPVOID parameter) {
  // The block is copied and freed before the procedure runs, so nothing leaks however long the
  // thread lives or however it ends.
  const Start start = *static_cast<Start*>(parameter);
  delete static_cast<Start*>(parameter);
  return start.Proc(start.Argument);
}

HWAVEOUT Device(WaveOutHandle handle) { return static_cast<HWAVEOUT>(handle); }
LPWAVEHDR Header(WaveHeader* header) { return reinterpret_cast<LPWAVEHDR>(header); }

}  // namespace

CriticalSection::CriticalSection() noexcept { InitializeCriticalSection(new (storage_) CRITICAL_SECTION); }
CriticalSection::~CriticalSection() { DeleteCriticalSection(Section(storage_)); }
void CriticalSection::Enter() noexcept { EnterCriticalSection(Section(storage_)); }
bool CriticalSection::TryEnter() noexcept { return TryEnterCriticalSection(Section(storage_)) != 0; }
void CriticalSection::Leave() noexcept { LeaveCriticalSection(Section(storage_)); }

ThreadHandle native::CreateThread(ThreadProc proc, void* argument, uint32_t* id) noexcept {
  auto* start = new (std::nothrow) Start{proc, argument};
  if (start == nullptr) return nullptr;
  DWORD threadId = 0;
  HANDLE thread = ::CreateThread(nullptr, 0, Trampoline, start, 0, &threadId);
  // No thread means Trampoline will not run, so the block is still owned here and must be freed.
  if (thread == nullptr) {
    delete start;
    return nullptr;
  }
  // The new thread may already be running, or even finished, before the id is stored.
  if (id != nullptr) *id = threadId;
  return thread;
}

void SetTimeCriticalPriority(ThreadHandle thread) noexcept {
  ::SetThreadPriority(static_cast<HANDLE>(thread), THREAD_PRIORITY_TIME_CRITICAL);
}

bool WaitThread(ThreadHandle thread, uint32_t milliseconds) noexcept {
  // True only when the thread has ended; a timeout and a failed wait both give false.
  return ::WaitForSingleObject(static_cast<HANDLE>(thread), milliseconds == kInfinite ? INFINITE : milliseconds) ==
         WAIT_OBJECT_0;
}

// Gives up the handle only; a thread still running carries on.
void CloseThread(ThreadHandle thread) noexcept { ::CloseHandle(static_cast<HANDLE>(thread)); }

// The first FALSE makes the event reset itself as it releases one waiter, the second makes it
// start unsignalled.
EventHandle native::CreateAutoResetEvent() noexcept { return ::CreateEventA(nullptr, FALSE, FALSE, nullptr); }
void SetEvent(EventHandle event) noexcept { ::SetEvent(static_cast<HANDLE>(event)); }
void WaitEvent(EventHandle event) noexcept { ::WaitForSingleObject(static_cast<HANDLE>(event), INFINITE); }
void CloseEvent(EventHandle event) noexcept { ::CloseHandle(static_cast<HANDLE>(event)); }

void Sleep(uint32_t milliseconds) noexcept { ::Sleep(milliseconds); }
uint32_t TimeGetTime() noexcept { return ::timeGetTime(); }

uint32_t native::WaveOutOpen(WaveOutHandle* handle, uint32_t device, const WaveFormat* format) noexcept {
  // Starts as null so that a failed open does not hand back an indeterminate handle. CALLBACK_NULL
  // means finished buffers are not announced.
  HWAVEOUT opened = nullptr;
  const MMRESULT result =
      ::waveOutOpen(&opened, device, reinterpret_cast<const WAVEFORMATEX*>(format), 0, 0, CALLBACK_NULL);
  if (handle != nullptr) *handle = opened;
  return result;
}

uint32_t native::WaveOutGetDevCaps(uint32_t device, uint32_t* support) noexcept {
  WAVEOUTCAPSW caps = {};
  const MMRESULT result = ::waveOutGetDevCapsW(device, &caps, sizeof caps);
  // On failure the caller's value stays as it was, so the result has to be looked at first.
  if (result == MMSYSERR_NOERROR && support != nullptr) *support = caps.dwSupport;
  return result;
}

uint32_t native::WaveOutPrepareHeader(WaveOutHandle handle, WaveHeader* header, uint32_t size) noexcept {
  return ::waveOutPrepareHeader(Device(handle), Header(header), size);
}
uint32_t native::WaveOutWrite(WaveOutHandle handle, WaveHeader* header, uint32_t size) noexcept {
  return ::waveOutWrite(Device(handle), Header(header), size);
}
uint32_t native::WaveOutUnprepareHeader(WaveOutHandle handle, WaveHeader* header, uint32_t size) noexcept {
  return ::waveOutUnprepareHeader(Device(handle), Header(header), size);
}
uint32_t native::WaveOutReset(WaveOutHandle handle) noexcept { return ::waveOutReset(Device(handle)); }
uint32_t native::WaveOutClose(WaveOutHandle handle) noexcept { return ::waveOutClose(Device(handle)); }

}  // namespace nuvrel::platform
