/*
 * Keeps the content in one heap block whose capacity moves in fixed steps, with one position
 * shared by reads, writes and seeks. A write or seek past the end grows the content through
 * TrySetSize, which has TrySetCapacity fit the block first. The copy routines run through the
 * virtual operations and move the positions of both streams.
 */
#include "formats/stream.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "base/memory.h"
#include "base/utility.h"

namespace nuvrel {

Stream::Stream() = default;

void Stream::Clear() {
  Data.reset();
  Position = Size = Capacity = 0;
}

bool Stream::TrySetCapacity(int32_t n) {
  if (n < 0) return false;
  // Rounds up to a whole step, in 64 bits so the addition cannot overflow: 1 gives 65536, 65536
  // stays, 65537 gives 131072.
  int64_t rounded = n > 0 ? ((static_cast<int64_t>(n) + (kCapacityStep - 1)) & ~int64_t{kCapacityStep - 1}) : 0;
  if (rounded > INT32_MAX) return false;
  const auto wanted = static_cast<int32_t>(rounded);
  if (wanted == Capacity) return true;
  if (wanted == 0) {
    Data.reset();
    Capacity = 0;
    return true;
  }
  if (!Data) {
    Block<uint8_t> block = AllocateBlockOf<uint8_t>(static_cast<std::size_t>(wanted));
    if (!block) return false;
    Data = std::move(block);
  } else if (!ResizeBlockOf(Data, static_cast<std::size_t>(wanted))) {
    return false;
  }
  // Must run while Capacity still holds the old value, which marks where the new bytes begin.
  if (wanted > Capacity) FillBytes(Data.get() + Capacity, static_cast<uint32_t>(wanted - Capacity), 0);
  Capacity = wanted;
  return true;
}

bool Stream::TrySetSize(int32_t n) {
  if (n < 0 || n > kMaxSize) return false;
  const int32_t oldSize = Size;
  const int32_t oldCapacity = Capacity;
  if (!TrySetCapacity(n)) return false;
  // Bytes past the old size that the old block already held are stale
  // content from before a shrink: the grown content must read as zeros.
  if (n > oldSize) {
    // Shrunk to 100 bytes in a 65536-byte block and then grown to 70000, the stream clears 100 to
    // 65535 here; TrySetCapacity has already zeroed the rest.
    const int32_t staleEnd = std::min(n, oldCapacity);
    if (staleEnd > oldSize) FillBytes(Data.get() + oldSize, static_cast<uint32_t>(staleEnd - oldSize), 0);
  }
  Size = n;
  if (Position > n) Position = n;
  return true;
}

void Stream::SetCapacity(int32_t n) { TrySetCapacity(n); }

void Stream::SetSize(int32_t n) { TrySetSize(n); }

int32_t Stream::Read(void* buffer, int32_t count) {
  if (Position < 0 || count <= 0) return 0;
  int32_t n = Size - Position;
  if (n <= 0) return 0;
  n = std::min(n, count);
  std::memcpy(buffer, Data.get() + Position, static_cast<std::size_t>(n));
  Position += n;
  return n;
}

int32_t Stream::ReadAt(int32_t position, void* buffer, int32_t count) {
  if (SetPosition(position) != position) return 0;
  return Read(buffer, count);
}

int32_t Stream::Write(const void* buffer, int32_t count) {
  if (Position < 0 || count <= 0) return 0;
  const int64_t end = static_cast<int64_t>(Position) + count;
  if (end > kMaxSize) return 0;
  const auto e = static_cast<int32_t>(end);
  // Growing comes before the copy because it may move the block; a write that ends inside the
  // content leaves the size alone.
  if (e > Size && !TrySetSize(e)) return 0;
  std::memcpy(Data.get() + Position, buffer, static_cast<std::size_t>(count));
  Position = e;
  return count;
}

int32_t Stream::Seek(int32_t position) {
  const int32_t target = position < 0 ? 0 : position;
  // When growth fails the old position is returned, which is how ReadAt and Assign notice a failed
  // seek.
  if (target > Size && !TrySetSize(target)) return Position;
  Position = target;
  return Position;
}

int32_t Stream::GetPosition() { return Position; }

int32_t Stream::GetSize() { return Size; }

int32_t Stream::CopyLoop(Stream& source, int32_t count) {
  StreamBuffer buffer;
  int32_t total = 0;
  int32_t left = count;
  // The remainder drops by a full buffer even after a short read, so the loop ends when the source
  // runs dry. A count of 10000 takes two reads of 4096 and a last one of 1808.
  while (left >= kStreamBufferBytes) {
    int32_t n = source.Read(buffer, kStreamBufferBytes);
    Write(buffer, n);
    total += n;
    left -= kStreamBufferBytes;
  }
  int32_t n = left > 0 ? source.Read(buffer, left) : 0;
  Write(buffer, n);
  total += n;
  return total;
}

int32_t Stream::Assign(Stream& source) {
  Clear();
  const int32_t count = source.GetSize();
  if (SetPosition(0) != 0 || source.SetPosition(0) != 0) return 0;
  return CopyLoop(source, count);
}

int32_t Stream::AppendFrom(Stream& source) {
  // Only the source is rewound: its content lands at this stream's current position.
  const int32_t count = source.GetSize();
  if (source.SetPosition(0) != 0) return 0;
  return CopyLoop(source, count);
}

// Neither stream is rewound, so copying starts at the source's current position.
int32_t Stream::CopyFrom(Stream& source, int32_t count) { return CopyLoop(source, count); }

}  // namespace nuvrel
