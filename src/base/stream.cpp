/*
 * Holds a byte sequence in one heap block and builds typed values, strings, lines and bit fields
 * on plain byte reads and writes. Content is the first Size bytes, Capacity is the block's length,
 * and Position is where the next transfer starts. Growth runs from Write or Seek through
 * TrySetSize to TrySetCapacity, and newly exposed content reads as zeros. Bit reading and bit
 * writing share BitBuffer and BitCount, so call ResetBits or FlushBits before switching between
 * them.
 */
#include "base/stream.h"

#include <algorithm>
#include <cstring>
#include <type_traits>
#include <utility>

#include "base/memory.h"
#include "base/utility.h"

namespace nuvrel {

Stream::Stream() = default;

// Pending bits in BitBuffer are not part of the content and survive this call; ResetBits drops
// them.
void Stream::Clear() {
  Data.reset();
  Position = Size = Capacity = 0;
}

bool Stream::TrySetCapacity(int32_t n) {
  if (n < 0) return false;
  // Rounds up to the next multiple of the step: 1 gives 65536, 65536 stays, 65537 gives 131072.
  // The sum is 64-bit so that an n near INT32_MAX cannot overflow before the range check.
  int64_t rounded = n > 0 ? ((static_cast<int64_t>(n) + (kCapacityStep - 1)) & ~int64_t{kCapacityStep - 1}) : 0;
  if (rounded > INT32_MAX) return false;
  const auto wanted = static_cast<int32_t>(rounded);
  // Sizes within the same step keep the block, so a run of small writes rarely reallocates.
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
  // Clears only what lies past the old capacity; stale bytes below it are left to TrySetSize.
  if (wanted > Capacity) FillBytes(Data.get() + Capacity, static_cast<uint32_t>(wanted - Capacity), 0);
  Capacity = wanted;
  return true;
}

// With Size 40 left from a shrink and Capacity 65536, growing to 70000 clears 40 to 65535 here,
// while TrySetCapacity has already cleared the rest. Size changes last, so a failed allocation
// leaves content and position as they were.
bool Stream::TrySetSize(int32_t n) {
  if (n < 0 || n > kMaxSize) return false;
  const int32_t oldSize = Size;
  const int32_t oldCapacity = Capacity;
  if (!TrySetCapacity(n)) return false;
  // Bytes past the old size that the old block already held are stale
  // content from before a shrink: the grown content must read as zeros.
  if (n > oldSize) {
    const int32_t staleEnd = std::min(n, oldCapacity);
    if (staleEnd > oldSize) FillBytes(Data.get() + oldSize, static_cast<uint32_t>(staleEnd - oldSize), 0);
  }
  Size = n;
  if (Position > n) Position = n;
  return true;
}

// Never below the content: a capacity under Size would leave the content
// running past the block.
void Stream::SetCapacity(int32_t n) { TrySetCapacity(n < Size ? Size : n); }

// The result is dropped: after a refused size the stream is unchanged, and a caller who needs to
// know must compare Size.
void Stream::SetSize(int32_t n) { TrySetSize(n); }

int32_t Stream::Read(void* buffer, int32_t count) {
  if (Position < 0 || count <= 0) return 0;
  // At or past the end this is zero or negative, which returns before Data is touched; an empty
  // stream has no block.
  int32_t n = Size - Position;
  if (n <= 0) return 0;
  n = std::min(n, count);
  std::memcpy(buffer, Data.get() + Position, static_cast<std::size_t>(n));
  Position += n;
  return n;
}

// Seek turns a negative position into 0, so the comparison fails and nothing is read, though the
// position has moved.
int32_t Stream::ReadAt(int32_t position, void* buffer, int32_t count) {
  if (SetPosition(position) != position) return 0;
  return Read(buffer, count);
}

// All or nothing: either count bytes are stored or 0 is returned. With Position 10, Size 12 and
// count 5 the end is 15, so Size grows to 15 before the copy. The resize has to come first because
// it can replace the block that Data points to.
int32_t Stream::Write(const void* buffer, int32_t count) {
  if (Position < 0 || count <= 0) return 0;
  const int64_t end = static_cast<int64_t>(Position) + count;
  if (end > kMaxSize) return 0;
  const auto e = static_cast<int32_t>(end);
  if (e > Size && !TrySetSize(e)) return 0;
  std::memcpy(Data.get() + Position, buffer, static_cast<std::size_t>(count));
  Position = e;
  return count;
}

// A target past the end grows the content with zeros up to it. If that growth fails the old
// position is returned, so callers detect failure by comparing the result with what they asked
// for.
int32_t Stream::Seek(int32_t position) {
  const int32_t target = position < 0 ? 0 : position;
  if (target > Size && !TrySetSize(target)) return Position;
  Position = target;
  return Position;
}

int32_t Stream::GetPosition() { return Position; }

int32_t Stream::GetSize() { return Size; }

// Copies from the source's position to this stream's position. A count of 10000 takes two rounds
// of 4096 and a rest of 1808. The result adds up what the source delivered; once it runs dry,
// reads give 0 and Write ignores a zero count.
int32_t Stream::CopyLoop(Stream& source, int32_t count) {
  StreamBuffer buffer;
  int32_t total = 0;
  int32_t left = count;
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

// The old content is dropped before the positions are checked, so it is gone even when 0 is
// returned.
int32_t Stream::Assign(Stream& source) {
  Clear();
  const int32_t count = source.GetSize();
  if (SetPosition(0) != 0 || source.SetPosition(0) != 0) return 0;
  return CopyLoop(source, count);
}

// Only the source is rewound. The bytes land at this stream's own position, so a caller who wants
// them behind the content must seek there first.
int32_t Stream::AppendFrom(Stream& source) {
  const int32_t count = source.GetSize();
  if (source.SetPosition(0) != 0) return 0;
  return CopyLoop(source, count);
}

int32_t Stream::CopyFrom(Stream& source, int32_t count) { return CopyLoop(source, count); }

// --- positioning and size ----------------------------------------------------

int32_t Stream::SeekFrom(int32_t offset, int32_t origin) {
  switch (origin) {
    case 1:
      return Seek(WrapAdd(GetPosition(), offset));
    case 2:
      // The offset is subtracted: with a size of 100, offset 10 leads to 90 and offset -10 to 110.
      return Seek(WrapSub(GetSize(), offset));
    default:
      return Seek(offset);
  }
}

// The exact block lasts until the next size change through TrySetSize: after SetSizeExact(100), a
// write ending at 101 moves Capacity to 65536. A failed allocation returns before Size or Position
// change.
void Stream::SetSizeExact(int32_t n) {
  if (n < 0) return;
  if (n != Capacity) {
    if (n == 0) {
      Data.reset();
    } else if (!Data) {
      Block<uint8_t> block = AllocateBlockOf<uint8_t>(static_cast<std::size_t>(n));
      if (!block) return;
      Data = std::move(block);
    } else if (!ResizeBlockOf(Data, static_cast<std::size_t>(n))) {
      return;
    }
    Capacity = n;
  }
  // Everything past the old content reads as zeros.
  if (n > Size) FillBytes(Data.get() + Size, static_cast<uint32_t>(n - Size), 0);
  Size = n;
  if (Position > n) Position = n;
}

uint8_t Stream::PeekByte(int32_t position) {
  const int32_t saved = GetPosition();
  SetPosition(position);
  const uint8_t value = ReadByte();
  SetPosition(saved);
  return value;
}

// Poking past the end extends the content: with Size 4 and position 6, Seek grows it to 6 and the
// write makes it 7.
void Stream::PokeByte(int32_t position, uint8_t value) {
  const int32_t saved = GetPosition();
  SetPosition(position);
  WriteByte(value);
  SetPosition(saved);
}

// --- values ------------------------------------------------------------------

uint8_t Stream::ReadByte() {
  uint8_t value = 0;
  return Read(&value, 1) == 1 ? value : 0;
}

uint16_t Stream::ReadWord() {
  // Two statements fix the order of the reads; inside one expression the compiler could call them
  // in either order. Bytes 34 12 (hex) give 0x1234.
  const uint16_t low = ReadByte();
  const uint16_t high = ReadByte();
  return static_cast<uint16_t>(low | (high << 8));
}

uint32_t Stream::ReadDWord() {
  const uint32_t low = ReadWord();
  const uint32_t high = ReadWord();
  return low | (high << 16);
}

namespace {

// The value's bytes, least significant first.
template <class T>
void WriteLittleEndian(Stream& stream, T value) {
  using Bits = std::make_unsigned_t<T>;
  // Going through the unsigned type keeps the two's complement pattern: -2 as a 16-bit value
  // becomes 0xFFFE and is stored as FE FF.
  auto bits = static_cast<Bits>(value);
  uint8_t bytes[sizeof(T)];
  for (std::size_t i = 0; i < sizeof(T); ++i) {
    bytes[i] = static_cast<uint8_t>(bits & 0xFF);
    if constexpr (sizeof(T) > 1) bits = static_cast<Bits>(bits >> 8);
  }
  // One Write for the whole value, so a refused write does not leave half of it in a memory
  // stream.
  stream.Write(bytes, static_cast<int32_t>(sizeof(T)));
}

// Shifts that give 0 once every bit is shifted out.
constexpr uint32_t ShiftLeft(uint32_t value, uint32_t count) { return count >= 32 ? 0 : value << count; }
constexpr uint32_t ShiftRight(uint32_t value, uint32_t count) { return count >= 32 ? 0 : value >> count; }

}  // namespace

void Stream::WriteByte(uint8_t value) { WriteLittleEndian(*this, value); }

int32_t Stream::WriteByteRepeated(uint8_t value, int32_t count) {
  int32_t total = 0;
  for (int32_t i = 0; i < count; ++i) total += Write(&value, 1);
  return total;
}

void Stream::WriteWord(uint16_t value) { WriteLittleEndian(*this, value); }
void Stream::WriteDWord(uint32_t value) { WriteLittleEndian(*this, value); }
void Stream::WriteShortInt(int8_t value) { WriteLittleEndian(*this, value); }
void Stream::WriteSmallInt(int16_t value) { WriteLittleEndian(*this, value); }
void Stream::WriteLongInt(int32_t value) { WriteLittleEndian(*this, value); }
void Stream::WriteInt64(int64_t value) { WriteLittleEndian(*this, value); }
void Stream::WriteBoolean(bool value) { WriteByte(value ? 1 : 0); }

// --- strings and lines -------------------------------------------------------

namespace {

constexpr uint8_t kCR = 13;
constexpr uint8_t kLF = 10;
constexpr bool IsLineEnd(uint8_t c) { return c == kCR || c == kLF; }

// Bytes the stream still holds after its position.
int64_t Remaining(Stream& stream) {
  const int64_t left = int64_t{stream.GetSize()} - stream.GetPosition();
  return left > 0 ? left : 0;
}

}  // namespace

// "a", CR LF CR LF, "b" reads as "a" and then "b": blank lines between are swallowed, but a line
// end at the very start gives one empty line. The size test before each peek keeps PeekByte inside
// the content.
void Stream::ReadLine(std::string& line) {
  line.clear();
  while (GetPosition() < GetSize()) {
    const uint8_t c = ReadByte();
    if (IsLineEnd(c)) {
      while (GetPosition() < GetSize() && IsLineEnd(PeekByte(GetPosition()))) ReadByte();
      return;
    }
    line.push_back(static_cast<char>(c));
  }
}

void Stream::ReadString(std::string& text) {
  text.clear();
  const uint32_t n = ReadDWord();
  // A length of 2^31 or more is a negative count: nothing is read.
  if (n == 0 || n > static_cast<uint32_t>(INT32_MAX)) return;
  // The stored length is capped by what is left before memory is reserved: a length of 1000 with
  // 10 bytes remaining reserves and reads 10.
  const auto take = static_cast<int32_t>(std::min<int64_t>(n, Remaining(*this)));
  if (take == 0) return;
  text.resize(static_cast<std::size_t>(take));
  const int32_t got = Read(text.data(), take);
  text.resize(static_cast<std::size_t>(got > 0 ? got : 0));
}

void Stream::ReadWideString(std::u16string& text) {
  text.clear();
  const uint32_t n = ReadDWord();
  if (n == 0 || n > static_cast<uint32_t>(INT32_MAX / 2)) return;
  // The length counts two-byte units. With 5 bytes left, 2 units are taken and the odd byte stays
  // unread. The INT32_MAX / 2 limit above keeps take * 2 in range.
  const auto take = static_cast<int32_t>(std::min<int64_t>(n, Remaining(*this) / 2));
  if (take == 0) return;
  std::string bytes(static_cast<std::size_t>(take) * 2, '\0');
  const int32_t got = Read(bytes.data(), take * 2);
  const int32_t characters = got > 0 ? got / 2 : 0;
  text.resize(static_cast<std::size_t>(characters));
  for (int32_t i = 0; i < characters; ++i) {
    const auto low = static_cast<uint8_t>(bytes[2 * i]);
    const auto high = static_cast<uint8_t>(bytes[2 * i + 1]);
    text[i] = static_cast<char16_t>(low | (high << 8));
  }
}

void Stream::WriteLine(const std::string& text) {
  WriteText(text);
  const uint8_t lineEnd[2] = {kCR, kLF};
  Write(lineEnd, 2);
}

void Stream::WriteText(const std::string& text) {
  if (!text.empty()) Write(text.data(), static_cast<int32_t>(text.size()));
}

void Stream::WriteString(const std::string& text) {
  WriteDWord(static_cast<uint32_t>(text.size()));
  WriteText(text);
}

// The prefix counts UTF-16 units, not bytes: u"hi" is stored as 02 00 00 00 68 00 69 00.
void Stream::WriteWideString(const std::u16string& text) {
  WriteDWord(static_cast<uint32_t>(text.size()));
  if (text.empty()) return;
  std::string bytes(text.size() * 2, '\0');
  for (std::size_t i = 0; i < text.size(); ++i) {
    bytes[2 * i] = static_cast<char>(text[i] & 0xFF);
    bytes[2 * i + 1] = static_cast<char>(text[i] >> 8);
  }
  Write(bytes.data(), static_cast<int32_t>(bytes.size()));
}

void Stream::ReadAll(std::string& text) {
  text.clear();
  SetPosition(0);
  const int32_t size = GetSize();
  if (size <= 0) return;
  text.resize(static_cast<std::size_t>(size));
  const int32_t got = Read(text.data(), size);
  text.resize(static_cast<std::size_t>(got > 0 ? got : 0));
}

// The position ends behind the last byte written, so seek to 0 before reading the text back.
void Stream::LoadFromString(const std::string& text) {
  Clear();
  WriteText(text);
}

// --- bit fields --------------------------------------------------------------

void Stream::ResetBits() {
  BitBuffer = 0;
  BitCount = 0;
}

// The low BitCount bits of BitBuffer are those fetched but not yet returned, oldest highest. From
// byte 0xB4 (10110100), ReadBits(3) shifts right by 5 and returns 5, leaving 5 bits; ReadBits(5)
// then returns 20. Bits already returned stay above the count, and the mask removes them.
uint32_t Stream::ReadBits(uint8_t n) {
  // More than 32 bits cannot be returned, and the byte-wide count would wrap.
  if (n > 32) n = 32;
  while (BitCount < n) {
    BitBuffer = ShiftLeft(BitBuffer, 8) | ReadByte();
    BitCount = static_cast<uint8_t>(BitCount + 8);
  }
  // Shifting a 32-bit one by 32 is undefined, so the full width has its own mask.
  const uint32_t mask = n >= 32 ? 0xFFFFFFFFu : (1u << n) - 1;
  const uint32_t result = ShiftRight(BitBuffer, BitCount - n) & mask;
  BitCount = static_cast<uint8_t>(BitCount - n);
  return result;
}

bool Stream::ReadBit() { return ReadBits(1) != 0; }

// With n = 5 the bits 1 0011 give -3. A width below 2 has no room for a magnitude and consumes
// nothing.
int32_t Stream::ReadSignedBits(uint8_t n) {
  if (n < 2) return 0;
  const uint32_t sign = ReadBits(1);
  const uint32_t magnitude = ReadBits(static_cast<uint8_t>(n - 1));
  return static_cast<int32_t>(sign != 0 ? 0u - magnitude : magnitude);
}

// Appends below the pending bits and writes out each full byte, leaving at most 7 pending. 5 in 3
// bits, then 20 in 5 bits, makes 10110100 and writes 0xB4.
void Stream::WriteBits(uint32_t value, uint8_t n) {
  BitBuffer = ShiftLeft(BitBuffer, n) | value;
  BitCount = static_cast<uint8_t>(BitCount + n);
  while (BitCount >= 8) {
    WriteByte(static_cast<uint8_t>(ShiftRight(BitBuffer, BitCount - 8u) & 0xFF));
    BitCount = static_cast<uint8_t>(BitCount - 8);
  }
}

void Stream::WriteBit(bool value) { WriteBits(value ? 1 : 0, 1); }

// The magnitude must fit in n - 1 bits, so n = 5 holds -15 to 15; larger ones spill into the sign
// bit. Negating as unsigned keeps INT32_MIN defined.
void Stream::WriteSignedBits(int32_t value, uint8_t n) {
  if (n < 2) return;
  const auto bits = static_cast<uint8_t>(n - 1);
  if (value < 0) {
    WriteBits(1, 1);
    WriteBits(0u - static_cast<uint32_t>(value), bits);
  } else {
    WriteBits(0, 1);
    WriteBits(static_cast<uint32_t>(value), bits);
  }
}

// Call this after the last bit field, or up to 7 bits never reach the stream. Pending bits 101 are
// written as 0xA0, and the next field starts on a byte boundary.
void Stream::FlushBits() {
  if (BitCount > 0) WriteByte(static_cast<uint8_t>(ShiftLeft(BitBuffer, 8u - BitCount) & 0xFF));
  ResetBits();
}

}  // namespace nuvrel
