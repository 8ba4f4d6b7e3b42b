// The reading context of one module load: the byte image, the reading
// position, the header values the later steps need, and the bounds that keep
// a hostile image from making the load hold far more memory than the file is
// worth. Every read from the image goes through the bounded readers here: a
// read never takes a byte from outside the image, and past its end the value
// readers give 0.
#pragma once

#include <array>
#include <cstdint>

namespace nuvrel {

// Cells a load may hold across all its patterns beyond one per image byte. A
// file's cells take at least one byte each, so a sound file never comes near
// the budget; packed data that overlap (a declared size smaller than what the
// cells take) could otherwise fill every pattern from the same bytes.
inline constexpr int64_t kCellBudgetSlack = 65536;

inline constexpr int32_t kImageInstrumentSlots = 256;  // index = instrument number

struct ModuleImage {
  ModuleImage(const uint8_t* data, uint32_t size);

  const uint8_t* Data = nullptr;
  uint32_t Size = 0;
  // Byte offsets; sums are formed in 64 bits (and saturate), so a jump past
  // the end stays past the end and never wraps back into the image.
  uint64_t Position = 0;
  uint64_t NextPosition = 0;
  uint16_t Version = 0;
  uint16_t PatternCount = 0;
  uint16_t InstrumentCount = 0;
  // Old layout: each instrument's declared sample count, recorded with its
  // headers and used once the patterns are read.
  std::array<uint32_t, kImageInstrumentSlots> DeferredSampleCounts = {};
  // Bytes of sample data that belong to the samples an instrument declares
  // beyond its sample slots: skipped after the kept samples' data.
  std::array<uint64_t, kImageInstrumentSlots> DroppedSampleBytes = {};

  // Load bounds (see the constant above). Sample data need none: a sample
  // keeps only the frames the image holds.
  int64_t CellBudget = 0;
  int64_t HeldCells = 0;

  // Bytes of the image from the position on, at most count.
  uint32_t Available(uint64_t count) const;
  // Position + count, saturating at the largest offset.
  static uint64_t Offset(uint64_t position, uint64_t count);
  void Skip(uint64_t count) { Position = Offset(Position, count); }

  // Copies up to count bytes to destination (zero-filling the whole
  // destination first when fewer are available); the count copied.
  uint32_t ReadBytes(void* destination, uint32_t count);
  int16_t ReadSmallInt();    // signed 16-bit little-endian
  int8_t ReadShortInt();     // signed 8-bit
  uint16_t ReadWordValue();  // unsigned 16-bit little-endian
  uint8_t ReadByteValue();   // unsigned 8-bit
};

// Little-endian fields of a structure already read into memory.
inline uint16_t GetWord(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
inline uint32_t GetLongWord(const uint8_t* p) {
  return uint32_t{p[0]} | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) | (uint32_t{p[3]} << 24);
}

}  // namespace nuvrel
