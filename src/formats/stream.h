// A growable in-memory byte stream. Every routine that moves data does so
// through the virtual operations, so a file stream that overrides them gets
// the copy routines for free.
#pragma once

#include <cstdint>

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
