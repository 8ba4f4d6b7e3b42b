// Raw blocks of the player (sample data, stream storage, mix and output
// buffers). Every block goes through these calls so a failed allocation is
// reported as nullptr instead of an exception, and so tests can make an
// allocation fail on purpose and count the blocks still held.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>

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
// Blocks allocated and not yet freed.
long LiveBlockCount();

struct BlockDeleter {
  void operator()(void* block) const noexcept { FreeBlock(block); }
};

// An owned block of T values (trivial types only: the values are not
// constructed or destroyed).
template <class T>
using Block = std::unique_ptr<T[], BlockDeleter>;

// A block of `count` values, or an empty Block when it cannot be had (or
// count is 0, or the byte size would not fit).
template <class T>
Block<T> AllocateBlockOf(std::size_t count) {
  if (count > SIZE_MAX / sizeof(T)) return Block<T>();
  return Block<T>(static_cast<T*>(AllocateBlock(count * sizeof(T))));
}

// Resizes the block to `count` values, keeping its content up to the smaller
// size; false (the block unchanged) when it cannot be had.
template <class T>
bool ResizeBlockOf(Block<T>& block, std::size_t count) {
  if (count > SIZE_MAX / sizeof(T)) return false;
  void* resized = ResizeBlock(block.get(), count * sizeof(T));
  if (resized == nullptr) return false;
  (void)block.release();
  block.reset(static_cast<T*>(resized));
  return true;
}

// A standard-library allocator over the block calls, so containers fail like
// every other block (and tests can make them fail): allocate throws
// std::bad_alloc when the block cannot be had.
template <class T>
struct BlockAllocator {
  using value_type = T;
  BlockAllocator() = default;
  template <class U>
  BlockAllocator(const BlockAllocator<U>&) {}
  T* allocate(std::size_t count) {
    void* block = count <= SIZE_MAX / sizeof(T) ? AllocateBlock(count * sizeof(T)) : nullptr;
    if (block == nullptr) throw std::bad_alloc();
    return static_cast<T*>(block);
  }
  void deallocate(T* block, std::size_t) { FreeBlock(block); }
  template <class U>
  bool operator==(const BlockAllocator<U>&) const {
    return true;
  }
};

}  // namespace nuvrel
