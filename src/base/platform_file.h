// The platform's file interface: one open file, or none. The POSIX and Win32
// implementations live in platform_file_posix.cpp and platform_file_win32.cpp;
// the build compiles the one that fits its target system.
//
// Paths are byte strings (UTF-8 on Windows). Sizes and positions are 64-bit so
// a caller that works in 32 bits can see a file of 2^31 bytes or more and
// refuse it instead of reading a truncated size.
#pragma once

#include <cstddef>
#include <cstdint>

namespace nuvrel {

enum class SeekOrigin { Begin, Current, End };

class PlatformFile {
 public:
  // An existing regular file, opened for reading only. Directories, FIFOs and
  // devices are refused, and opening never waits (a FIFO with no writer).
  static PlatformFile OpenRead(const char* path) noexcept;
  // A new empty file opened for reading and writing; fails when the path
  // already names anything, so an existing file is never touched.
  static PlatformFile CreateExclusive(const char* path) noexcept;
  // A file opened for reading and writing, created when missing and emptied
  // when it exists.
  static PlatformFile CreateTruncate(const char* path) noexcept;

  PlatformFile() noexcept = default;
  ~PlatformFile() { Close(); }
  PlatformFile(PlatformFile&& other) noexcept : handle_(other.handle_) { other.handle_ = kNoHandle; }
  PlatformFile& operator=(PlatformFile&& other) noexcept {
    if (this != &other) {
      Close();
      handle_ = other.handle_;
      other.handle_ = kNoHandle;
    }
    return *this;
  }
  PlatformFile(const PlatformFile&) = delete;
  PlatformFile& operator=(const PlatformFile&) = delete;

  bool IsOpen() const noexcept { return handle_ != kNoHandle; }

  // Reads up to count bytes at the file position: the number read (fewer than
  // count only at the end of the file, 0 there), or -1 on an error.
  int64_t Read(void* buffer, std::size_t count) noexcept;
  // Writes all count bytes at the file position: count, or -1 on an error
  // (which includes a file opened for reading only).
  int64_t Write(const void* buffer, std::size_t count) noexcept;
  // Moves the file position; the new position, or -1 on an error (a target
  // before the start of the file, for one), with the position unchanged.
  int64_t Seek(int64_t offset, SeekOrigin origin) noexcept;
  int64_t Position() noexcept { return Seek(0, SeekOrigin::Current); }
  // The file's size in bytes, or -1 on an error.
  int64_t Size() noexcept;
  // Closes the file; false when nothing was open or the close reported an
  // error. The file is closed either way.
  bool Close() noexcept;

 private:
  // A file descriptor or a Win32 HANDLE; -1 is "none" for both
  // (INVALID_HANDLE_VALUE is the handle -1).
  using Handle = intptr_t;
  static constexpr Handle kNoHandle = -1;

  explicit PlatformFile(Handle handle) noexcept : handle_(handle) {}

  Handle handle_ = kNoHandle;
};

}  // namespace nuvrel
