/*
 * Swaps bytes in place, formats and trims text, computes real powers and logarithms, runs a byte
 * ring between two threads and reports failed checks. In the ring the writer advances only
 * WritePosition and the reader only ReadPosition, each after its copy is done. Equal positions
 * mean empty, so one byte stays unused. Creating, destroying or resetting a ring touches both
 * positions and must not overlap a transfer.
 */
#include "base/utility.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/memory.h"

namespace nuvrel {

// Works byte by byte, so the field needs no alignment; a second call restores the old order.
void FixWordBigEndian(void* field) {
  auto* b = static_cast<uint8_t*>(field);
  uint8_t t = b[0];
  b[0] = b[1];
  b[1] = t;
}

void FixLongWordBigEndian(void* field) {
  auto* b = static_cast<uint8_t*>(field);
  uint8_t t0 = b[0], t1 = b[1];
  b[0] = b[3];
  b[1] = b[2];
  b[2] = t1;
  b[3] = t0;
}

// Rounds toward negative infinity: an effective shift of 1 turns -5 into -3, where division by 2
// gives -2.
int32_t ShiftArithmeticRight(int32_t value, uint8_t count) { return value >> build::ShiftCount(count); }

void FillBytes(void* destination, uint32_t count, uint8_t value) {
  // With a zero count the destination may be null, which memset does not allow.
  if (count == 0) return;
  std::memset(destination, value, count);
}

// The braces make a string of these two characters; parentheses would select the
// count-and-character constructor.
std::string ByteToHex(uint8_t value) { return std::string{HexDigits[value >> 4], HexDigits[value & 15]}; }

std::string TrimString(std::string_view text) {
  // i is the end of the kept text and j its start. The unsigned cast keeps bytes from 0x80 up from
  // looking negative and being trimmed. Text of blanks alone brings i to 0 and gives an empty
  // string.
  std::size_t i = text.size();
  while (i > 0 && static_cast<uint8_t>(text[i - 1]) < 33) --i;
  std::size_t j = 0;
  while (j < i && static_cast<uint8_t>(text[j]) < 33) ++j;
  return std::string(text.substr(j, i - j));
}

// Shorter text is padded with zeros, but 32 bytes or more fill the field with no terminator, so
// readers must stop at 32.
void StoreFixedString(uint8_t (&field)[32], std::string_view text) {
  if (text.size() > 32) {
    std::memcpy(field, text.data(), 32);
    return;
  }
  std::memset(field, 0, 32);
  if (!text.empty()) std::memcpy(field, text.data(), text.size());
}

// Computed as exp(exponent * ln(base)), so the base should be above 0: a negative one gives NaN
// even for whole exponents.
float Power(float base, float exponent) {
  using R = build::PowerReal;
  return static_cast<float>(std::exp(static_cast<R>(exponent) * std::log(static_cast<R>(base))));
}

float Log2(float x) {
  // Zero gives 0 instead of minus infinity, the same result as for 1.
  if (x == 0.0f) return 0.0f;
  return static_cast<float>(std::log(static_cast<double>(x)) / 0.6931471805599453);
}

// --- ring buffer -----------------------------------------------------------

void CreateRingBuffer(RingBuffer& ring, int32_t size) {
  ring.Data.reset();
  ring.ReadPosition.store(0);
  ring.WritePosition.store(0);
  ring.Size = 0;
  if (size <= 0) return;
  ring.Size = static_cast<uint32_t>(size);
  ring.Data = AllocateBlockOf<uint8_t>(ring.Size);
  if (!ring.Data) {
    // Size 0 makes the other ring routines treat the ring as empty and without room, so they do
    // not touch the missing block.
    ring.Size = 0;
    return;
  }
  FillBytes(ring.Data.get(), ring.Size, 0);
}

void DestroyRingBuffer(RingBuffer& ring) {
  ring.Data.reset();
  ring.ReadPosition.store(0);
  ring.WritePosition.store(0);
  ring.Size = 0;
}

void ResetRingBuffer(RingBuffer& ring) {
  ring.ReadPosition.store(0, std::memory_order_relaxed);
  ring.WritePosition.store(0, std::memory_order_relaxed);
}

namespace {

uint32_t UsedBetween(uint32_t w, uint32_t r, uint32_t size) {
  // An empty ring (size 0) holds nothing; the reduction below would not end.
  if (size == 0) return 0;
  // With size 8, write position 2 and read position 6, 2 + (8 - 6) = 4 bytes are in use.
  uint32_t used = w >= r ? w - r : w + (size - r);
  while (used >= size) used -= size;
  return used;
}

// Copies `count` bytes between the ring's storage (from `start`, wrapping at
// Size) and a flat buffer; returns the position after the copy.
template <bool ToRing>
uint32_t CopyWrapped(RingBuffer& ring, uint32_t start, uint8_t* flat, uint32_t count) {
  uint32_t p = start;
  uint32_t k = count;
  while (k > 0) {
    // With Size 8, start 6 and count 4, two bytes go at 6 and 7, two at 0 and 1, and 2 is
    // returned. The 64-bit sum cannot wrap.
    if (static_cast<uint64_t>(p) + k > ring.Size) {
      uint32_t first = ring.Size - p;
      if (ToRing) {
        std::memcpy(ring.Data.get() + p, flat, first);
      } else {
        std::memcpy(flat, ring.Data.get() + p, first);
      }
      flat += first;
      k -= first;
      p = 0;
    } else {
      if (ToRing) {
        std::memcpy(ring.Data.get() + p, flat, k);
      } else {
        std::memcpy(flat, ring.Data.get() + p, k);
      }
      // p may land exactly on Size; the reduction after the loop turns that into 0, keeping stored
      // positions below Size.
      p += k;
      k = 0;
    }
  }
  while (ring.Size != 0 && p >= ring.Size) p -= ring.Size;
  return p;
}

}  // namespace

uint32_t GetRingBufferUsed(const RingBuffer& ring) {
  uint32_t w = ring.WritePosition.load(std::memory_order_acquire);
  uint32_t r = ring.ReadPosition.load(std::memory_order_acquire);
  return UsedBetween(w, r, ring.Size);
}

// One byte is held back, so an empty ring of 8 offers 7. Filling it completely would make the
// positions equal, which reads as empty.
uint32_t GetRingBufferFree(const RingBuffer& ring) {
  uint32_t f = ring.Size - GetRingBufferUsed(ring);
  if (f > 0) --f;
  return f;
}

uint32_t ReadRingBuffer(RingBuffer& ring, void* destination, uint32_t count) {
  uint32_t used = GetRingBufferUsed(ring);
  uint32_t n = count < used ? count : used;
  uint32_t p = ring.ReadPosition.load(std::memory_order_relaxed);
  p = CopyWrapped<false>(ring, p, static_cast<uint8_t*>(destination), n);
  // Published after the copy, so the writer cannot reuse these bytes while they are still being
  // read.
  ring.ReadPosition.exchange(p, std::memory_order_acq_rel);
  return n;
}

// Unlike reading, which returns what there is, a write that does not fit stores nothing and
// returns 0.
uint32_t WriteRingBuffer(RingBuffer& ring, const void* source, uint32_t count) {
  if (GetRingBufferFree(ring) < count) return 0;
  uint32_t p = ring.WritePosition.load(std::memory_order_relaxed);
  p = CopyWrapped<true>(ring, p, const_cast<uint8_t*>(static_cast<const uint8_t*>(source)), count);
  // The release half makes the copied bytes visible to a reader that sees the new position.
  ring.WritePosition.exchange(p, std::memory_order_acq_rel);
  return count;
}

namespace {

void StopAtFailedCheck(const char* rule) {
  std::fprintf(stderr, "nuvrel: check failed: %s\n", rule);
  std::abort();
}

std::atomic<CheckFailureHandler> checkFailureHandler{StopAtFailedCheck};

}  // namespace

CheckFailureHandler SetCheckFailureHandler(CheckFailureHandler handler) {
  return checkFailureHandler.exchange(handler != nullptr ? handler : StopAtFailedCheck);
}

// A handler that returns lets the code after the failed check go on; the default one aborts.
void CheckFailed(const char* rule) { checkFailureHandler.load()(rule); }

}  // namespace nuvrel
