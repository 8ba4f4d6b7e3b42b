#include "base/memory.h"

#include <cstdlib>

namespace nuvrel {

namespace {
long g_failureCountdown = -1;

bool AllocationAllowed() {
  if (g_failureCountdown < 0) return true;
  if (g_failureCountdown == 0) return false;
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

void SetAllocationFailureCountdown(long successes) { g_failureCountdown = successes; }

}  // namespace nuvrel
