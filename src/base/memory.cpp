#include "base/memory.h"

#include <cstdlib>

namespace nuvrel {

namespace {
long g_failureCountdown = -1;
long g_failuresLeft = -1;  // -1: every call after the countdown fails

bool AllocationAllowed() {
  if (g_failureCountdown < 0) return true;
  if (g_failureCountdown == 0) {
    if (g_failuresLeft < 0) return false;
    if (g_failuresLeft == 0) {
      g_failureCountdown = -1;
      return true;
    }
    --g_failuresLeft;
    return false;
  }
  --g_failureCountdown;
  return true;
}
}  // namespace

void* AllocateBlock(std::size_t bytes) {
  if (bytes == 0 || !AllocationAllowed()) return nullptr;
  return std::malloc(bytes);
}

void* ResizeBlock(void* block, std::size_t bytes) {
  if (bytes == 0 || !AllocationAllowed()) return nullptr;
  return std::realloc(block, bytes);
}

void FreeBlock(void* block) { std::free(block); }

void SetAllocationFailureCountdown(long successes) {
  g_failureCountdown = successes;
  g_failuresLeft = -1;
}

void SetAllocationFailureWindow(long successes, long failures) {
  g_failureCountdown = successes;
  g_failuresLeft = failures;
}

}  // namespace nuvrel
