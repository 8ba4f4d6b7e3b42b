/*
 * Wraps malloc, realloc and free: nonzero allocations and resizes first pass a shared failure
 * countdown, and a live count follows each block until FreeBlock.
 */
#include "base/memory.h"

#include <atomic>
#include <cstdlib>

namespace nuvrel {

namespace {
long g_failureCountdown = -1;
long g_failuresLeft = -1;  // -1: every call after the countdown fails
std::atomic<long> g_liveBlocks{0};

// With a window of 2 successes and 1 failure, calls one and two pass, the third fails, and the
// fourth passes and disarms the countdown.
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
  void* block = std::malloc(bytes);
  if (block != nullptr) ++g_liveBlocks;
  return block;
}

void* ResizeBlock(void* block, std::size_t bytes) {
  // Returning before realloc keeps the old block valid; zero-byte requests use up no countdown
  // step.
  if (bytes == 0 || !AllocationAllowed()) return nullptr;
  void* resized = std::realloc(block, bytes);
  // Resizing an existing block swaps one for one, so only a null start adds to the count.
  if (resized != nullptr && block == nullptr) ++g_liveBlocks;
  return resized;
}

void FreeBlock(void* block) {
  if (block != nullptr) --g_liveBlocks;
  std::free(block);
}

void SetAllocationFailureCountdown(long successes) {
  g_failureCountdown = successes;
  g_failuresLeft = -1;
}

void SetAllocationFailureWindow(long successes, long failures) {
  g_failureCountdown = successes;
  g_failuresLeft = failures;
}

long LiveBlockCount() { return g_liveBlocks.load(); }

}  // namespace nuvrel
