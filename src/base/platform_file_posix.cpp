// The file interface on POSIX systems.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>

#include "base/platform_file.h"

namespace nuvrel {

namespace {

// Largest transfer handed to one read or write call.
constexpr std::size_t kChunk = 1u << 30;

// Repeats the open while a signal interrupts it. The mode 0666 counts only when flags holds
// O_CREAT, and the process umask then clears bits from it.
int OpenRetrying(const char* path, int flags) {
  int fd;
  do {
    fd = open(path, flags, 0666);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

}  // namespace

PlatformFile PlatformFile::OpenRead(const char* path) noexcept {
  // Not blocking: opening a FIFO must not wait for a writer.
  const int fd = OpenRetrying(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return PlatformFile();
  // file takes the descriptor before the checks, so a rejected one is left to that object.
  PlatformFile file(fd);
  struct stat info;
  // The check runs on the open descriptor, not on the path, so it describes the very file that
  // will be read. It is needed because a directory also opens with O_RDONLY.
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) return PlatformFile();
  return file;
}

PlatformFile PlatformFile::CreateExclusive(const char* path) noexcept {
  // O_EXCL with O_CREAT makes the existence test and the creation one step: an existing file fails
  // the call and stays untouched.
  const int fd = OpenRetrying(path, O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC);
  return fd < 0 ? PlatformFile() : PlatformFile(fd);
}

PlatformFile PlatformFile::CreateTruncate(const char* path) noexcept {
  const int fd = OpenRetrying(path, O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC);
  return fd < 0 ? PlatformFile() : PlatformFile(fd);
}

// Returns fewer than count bytes only at end of file. An error gives -1 even after part of the
// data has arrived, and the file position has then already moved.
int64_t PlatformFile::Read(void* buffer, std::size_t count) noexcept {
  if (!IsOpen()) return -1;
  auto* bytes = static_cast<unsigned char*>(buffer);
  std::size_t done = 0;
  while (done < count) {
    // A request of 2.5 GiB goes out as 1, 1 and 0.5 GiB.
    const std::size_t want = count - done < kChunk ? count - done : kChunk;
    const ssize_t n = read(static_cast<int>(handle_), bytes + done, want);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return -1;
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  return static_cast<int64_t>(done);
}

int64_t PlatformFile::Write(const void* buffer, std::size_t count) noexcept {
  if (!IsOpen()) return -1;
  const auto* bytes = static_cast<const unsigned char*>(buffer);
  std::size_t done = 0;
  while (done < count) {
    const std::size_t want = count - done < kChunk ? count - done : kChunk;
    const ssize_t n = write(static_cast<int>(handle_), bytes + done, want);
    if (n < 0 && errno == EINTR) continue;
    // A write of 0 bytes counts as failure, since repeating it might never end.
    if (n <= 0) return -1;
    done += static_cast<std::size_t>(n);
  }
  return static_cast<int64_t>(done);
}

int64_t PlatformFile::Seek(int64_t offset, SeekOrigin origin) noexcept {
  if (!IsOpen()) return -1;
  static_assert(sizeof(off_t) == 8, "the build needs 64-bit file offsets (_FILE_OFFSET_BITS=64)");
  const int whence = origin == SeekOrigin::Begin ? SEEK_SET : origin == SeekOrigin::Current ? SEEK_CUR : SEEK_END;
  const off_t position = lseek(static_cast<int>(handle_), static_cast<off_t>(offset), whence);
  return position < 0 ? -1 : static_cast<int64_t>(position);
}

int64_t PlatformFile::Size() noexcept {
  if (!IsOpen()) return -1;
  struct stat info;
  if (fstat(static_cast<int>(handle_), &info) != 0 || info.st_size < 0) return -1;
  return static_cast<int64_t>(info.st_size);
}

bool PlatformFile::Close() noexcept {
  if (!IsOpen()) return false;
  const int fd = static_cast<int>(handle_);
  // Cleared before the close, so a second Close returns false instead of closing a number the
  // system may have reused.
  handle_ = kNoHandle;
  // The descriptor is gone after close even when it reports EINTR: no retry.
  return close(fd) == 0;
}

}  // namespace nuvrel
