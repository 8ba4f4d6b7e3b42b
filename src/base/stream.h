// A growable in-memory byte stream. Every routine that moves data does so
// through the virtual operations, so a file stream that overrides them gets
// the copy routines for free.
#pragma once

#include <cstdint>
#include <string>

#include "base/memory.h"

namespace nuvrel {

using StreamData = uint8_t;

// Copy buffer of Assign, AppendFrom and CopyFrom.
inline constexpr int32_t kStreamBufferBytes = 4096;
using StreamBuffer = uint8_t[kStreamBufferBytes];

class Stream {
 public:
  Stream(const Stream&) = delete;
  Stream& operator=(const Stream&) = delete;
  Stream();
  virtual ~Stream() = default;

  // Storage grows and shrinks in steps of this many bytes.
  static constexpr int32_t kCapacityStep = 65536;
  // Largest content a memory stream accepts: the largest size whose capacity
  // step still fits a signed 32-bit value.
  static constexpr int32_t kMaxSize = INT32_MAX - (kCapacityStep - 1);

  virtual void Clear();
  virtual int32_t Read(void* buffer, int32_t count);
  virtual int32_t ReadAt(int32_t position, void* buffer, int32_t count);
  virtual int32_t Write(const void* buffer, int32_t count);
  virtual int32_t Seek(int32_t position);
  virtual int32_t GetPosition();
  virtual int32_t GetSize();

  void SetCapacity(int32_t n);
  void SetSize(int32_t n);
  int32_t SetPosition(int32_t position) { return Seek(position); }

  int32_t Assign(Stream& source);
  int32_t AppendFrom(Stream& source);
  int32_t CopyFrom(Stream& source, int32_t count);

  // --- positioning and size ------------------------------------------------
  // Origin 0: from the start, 1: from the position, 2: back from the end;
  // any other origin counts from the start.
  int32_t SeekFrom(int32_t offset, int32_t origin);
  // Size and block of exactly n bytes (no 64 KiB step); added bytes are 0.
  void SetSizeExact(int32_t n);
  // One byte at a position; the stream position is left where it was. A byte
  // that cannot be read gives 0.
  uint8_t PeekByte(int32_t position);
  void PokeByte(int32_t position, uint8_t value);

  // --- values (little-endian; a byte that cannot be read counts as 0) ------
  uint8_t ReadByte();
  uint16_t ReadWord();
  uint32_t ReadDWord();
  void WriteByte(uint8_t value);
  // count one-byte writes; the sum of their results.
  int32_t WriteByteRepeated(uint8_t value, int32_t count);
  void WriteWord(uint16_t value);
  void WriteDWord(uint32_t value);
  void WriteShortInt(int8_t value);
  void WriteSmallInt(int16_t value);
  void WriteLongInt(int32_t value);
  void WriteInt64(int64_t value);
  void WriteBoolean(bool value);

  // --- strings and lines ---------------------------------------------------
  // Any run of CR and LF bytes ends one line; the last line may end without.
  void ReadLine(std::string& line);
  // A 32-bit length, then the bytes (characters of two bytes for the wide
  // form). The string holds at most what the stream still has to give.
  void ReadString(std::string& text);
  void ReadWideString(std::u16string& text);
  void WriteLine(const std::string& text);  // the bytes, then CR LF
  void WriteText(const std::string& text);  // the bytes alone
  void WriteString(const std::string& text);
  void WriteWideString(const std::u16string& text);
  // The whole content from the start; the position ends at the end.
  void ReadAll(std::string& text);
  // Replaces the content by the string's bytes.
  void LoadFromString(const std::string& text);

  // --- bit fields: most significant bit of each byte first -----------------
  void ResetBits();
  // n bits (counts above 32 are taken as 32).
  uint32_t ReadBits(uint8_t n);
  bool ReadBit();
  // Sign and magnitude: a sign bit (1 negative), then n - 1 bits.
  int32_t ReadSignedBits(uint8_t n);
  // The value is not masked: bits above n join the pending bits.
  void WriteBits(uint32_t value, uint8_t n);
  void WriteBit(bool value);
  void WriteSignedBits(int32_t value, uint8_t n);
  // Writes the pending bits left-aligned in one byte.
  void FlushBits();

  int32_t Position = 0;
  int32_t Size = 0;
  int32_t Capacity = 0;
  Block<uint8_t> Data;
  uint32_t BitBuffer = 0;
  uint8_t BitCount = 0;

 protected:
  // Capacity rule; false (and nothing changed) when the block cannot be
  // allocated or the size is out of range.
  bool TrySetCapacity(int32_t n);
  bool TrySetSize(int32_t n);

 private:
  int32_t CopyLoop(Stream& source, int32_t count);
};

}  // namespace nuvrel
