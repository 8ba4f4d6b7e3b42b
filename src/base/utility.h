// Small shared routines: byte order, arithmetic shifts, byte fill, hex digits,
// trimming, real power and logarithm, the single-producer/single-consumer
// byte ring, and what a failed check of a test build calls.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/build_traits.h"
#include "base/memory.h"

namespace nuvrel {

// --- byte order (the host is little-endian) -------------------------------
constexpr uint16_t SwapWordLittleEndian(uint16_t v) { return v; }
constexpr uint32_t SwapLongWordLittleEndian(uint32_t v) { return v; }
constexpr uint16_t SwapWordBigEndian(uint16_t v) { return static_cast<uint16_t>((v >> 8) | (v << 8)); }
constexpr uint32_t SwapLongWordBigEndian(uint32_t v) {
  return (v >> 24) | ((v >> 8) & 0xFF00u) | ((v << 8) & 0xFF0000u) | (v << 24);
}
inline void FixWordLittleEndian(void*) {}
inline void FixLongWordLittleEndian(void*) {}
void FixWordBigEndian(void* field);
void FixLongWordBigEndian(void* field);

// --- arithmetic shifts (sign-copying; >> on a signed value is floor) ------
int32_t ShiftArithmeticRight(int32_t value, uint8_t count);
constexpr int32_t ShiftRight12(int32_t v) { return v >> 12; }
constexpr int32_t ShiftRight12Second(int32_t v) { return v >> 12; }
constexpr int32_t ShiftRight12Third(int32_t v) { return v >> 12; }
constexpr int32_t ShiftRight12Output(int32_t v) { return v >> 12; }
constexpr int32_t ShiftRight16(int32_t v) { return v >> 16; }
constexpr int32_t ShiftRight14(int32_t v) { return v >> 14; }
constexpr int32_t ShiftRight15(int32_t v) { return v >> 15; }
constexpr int32_t ShiftRight1(int32_t v) { return v >> 1; }

// --- wrapping 32-bit arithmetic without signed overflow -------------------
constexpr int32_t WrapAdd(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}
constexpr int32_t WrapSub(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}
constexpr int32_t WrapMul(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) * static_cast<uint32_t>(b));
}
// value x 2^count in wrapping 32-bit arithmetic: done on the unsigned bits, so
// negative values shift like positive ones, and counts of 32 or more give 0
// (every bit is shifted out) instead of an undefined shift.
constexpr int32_t WrapShl(int32_t value, unsigned count) {
  return count >= 32 ? 0 : static_cast<int32_t>(static_cast<uint32_t>(value) << count);
}

// --- bytes and text --------------------------------------------------------
void FillBytes(void* destination, uint32_t count, uint8_t value);
inline constexpr std::string_view HexDigits = "0123456789ABCDEF";
std::string ByteToHex(uint8_t value);
// Drops leading and trailing bytes below 33 (blanks and control bytes).
std::string TrimString(std::string_view text);
void StoreFixedString(uint8_t (&field)[32], std::string_view text);

float Power(float base, float exponent);
float Log2(float x);

// --- ring buffer -----------------------------------------------------------
struct RingBuffer {
  Block<uint8_t> Data;
  std::atomic<uint32_t> ReadPosition{0};
  std::atomic<uint32_t> WritePosition{0};
  uint32_t Size = 0;
};

// Leaves Data nullptr when the block cannot be allocated; the caller checks.
void CreateRingBuffer(RingBuffer& ring, int32_t size);
void DestroyRingBuffer(RingBuffer& ring);
void ResetRingBuffer(RingBuffer& ring);
uint32_t GetRingBufferUsed(const RingBuffer& ring);
uint32_t GetRingBufferFree(const RingBuffer& ring);
uint32_t ReadRingBuffer(RingBuffer& ring, void* destination, uint32_t count);
uint32_t WriteRingBuffer(RingBuffer& ring, const void* source, uint32_t count);

// --- checks of the test builds (build::kChecks) ----------------------------
// A failed check hands the broken rule to the handler: by default it is
// written to stderr and the program aborts; a test puts its own handler in to
// see a check fire. Setting nullptr puts the default back; the previous
// handler is returned.
using CheckFailureHandler = void (*)(const char* rule);
CheckFailureHandler SetCheckFailureHandler(CheckFailureHandler handler);
void CheckFailed(const char* rule);

}  // namespace nuvrel
