// What each platform file provides underneath the shared part of the seam
// (platform.cpp adds the test seams on top of these).
#pragma once

#include "windows/platform.h"

namespace nuvrel::platform::native {

ThreadHandle CreateThread(ThreadProc proc, void* argument, uint32_t* id) noexcept;
EventHandle CreateAutoResetEvent() noexcept;

uint32_t WaveOutOpen(WaveOutHandle* handle, uint32_t device, const WaveFormat* format) noexcept;
uint32_t WaveOutGetDevCaps(uint32_t device, uint32_t* support) noexcept;
uint32_t WaveOutPrepareHeader(WaveOutHandle handle, WaveHeader* header, uint32_t size) noexcept;
uint32_t WaveOutWrite(WaveOutHandle handle, WaveHeader* header, uint32_t size) noexcept;
uint32_t WaveOutUnprepareHeader(WaveOutHandle handle, WaveHeader* header, uint32_t size) noexcept;
uint32_t WaveOutReset(WaveOutHandle handle) noexcept;
uint32_t WaveOutClose(WaveOutHandle handle) noexcept;

}  // namespace nuvrel::platform::native
