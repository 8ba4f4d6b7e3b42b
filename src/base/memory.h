// Raw blocks of the player (sample data, stream storage, mix and output
// buffers). Every block goes through these three calls so a failed
// allocation is reported as nullptr instead of an exception, and so tests can
// make an allocation fail on purpose.
#pragma once

#include <cstddef>

namespace nuvrel {

// A new block of `bytes` bytes, or nullptr. A request of 0 bytes gives nullptr.
void* AllocateBlock(std::size_t bytes);
// The block resized to `bytes`, keeping its content up to the smaller size;
// nullptr (with the old block still valid) when it cannot grow.
void* ResizeBlock(void* block, std::size_t bytes);
void FreeBlock(void* block);

// Test seam: after `successes` more successful AllocateBlock/ResizeBlock
// calls, every further call fails until the countdown is reset with -1.
void SetAllocationFailureCountdown(long successes);
// Test seam: after `successes` more successful calls, only the next
// `failures` calls fail; later calls succeed again.
void SetAllocationFailureWindow(long successes, long failures);

}  // namespace nuvrel
