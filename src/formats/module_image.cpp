/*
 * Reads over a byte block are bounded: values are built from bytes that exist, missing ones count
 * as 0, and Position advances only over what was taken.
 */
#include "formats/module_image.h"

#include <cstring>
#include <limits>

namespace nuvrel {

// CellBudget reads the member Size, which is declared before it and so is already 0 for null data.
ModuleImage::ModuleImage(const uint8_t* data, uint32_t size)
    : Data(data), Size(data != nullptr ? size : 0), CellBudget(int64_t{Size} + kCellBudgetSlack) {}

uint64_t ModuleImage::Offset(uint64_t position, uint64_t count) {
  // Testing against the room left keeps the check itself from overflowing.
  const uint64_t room = std::numeric_limits<uint64_t>::max() - position;
  return count > room ? std::numeric_limits<uint64_t>::max() : position + count;
}

uint32_t ModuleImage::Available(uint64_t count) const {
  if (Position >= Size) return 0;
  const uint64_t left = Size - Position;
  return static_cast<uint32_t>(count < left ? count : left);
}

uint32_t ModuleImage::ReadBytes(void* destination, uint32_t count) {
  const uint32_t available = Available(count);
  if (available != count) std::memset(destination, 0, count);
  if (available > 0) std::memcpy(destination, Data + Position, available);
  Position += available;
  return available;
}

uint8_t ModuleImage::ReadByteValue() {
  if (Position < Size) return Data[Position++];
  return 0;
}

int8_t ModuleImage::ReadShortInt() { return static_cast<int8_t>(ReadByteValue()); }

uint16_t ModuleImage::ReadWordValue() {
  uint8_t bytes[2];
  // With only 0x34 left, both bytes are zeroed first and the word is 0x0034.
  ReadBytes(bytes, 2);
  return GetWord(bytes);
}

int16_t ModuleImage::ReadSmallInt() { return static_cast<int16_t>(ReadWordValue()); }

}  // namespace nuvrel
