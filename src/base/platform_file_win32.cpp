// The file interface on Windows. Paths arrive as UTF-8 byte strings and are
// opened through the wide-character calls.
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>

#include "base/platform_file.h"

namespace nuvrel {

namespace {

// Longest path, in UTF-16 units with the terminating zero, that is converted;
// longer paths are not opened. The loaders accept far shorter ones.
constexpr int kWidePathUnits = 1024;

// Largest transfer handed to one ReadFile or WriteFile call.
constexpr std::size_t kChunk = 1u << 30;

HANDLE ToHandle(intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }

// Every file is shared for reading, writing and deleting, so other handles
// (and other programs) may use it as they could on a POSIX system.
intptr_t Open(const char* path, DWORD access, DWORD disposition) {
  wchar_t wide[kWidePathUnits];
  if (MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path, -1, wide, kWidePathUnits) == 0) return -1;
  const DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
  const HANDLE h = CreateFileW(wide, access, share, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
  return reinterpret_cast<intptr_t>(h);  // INVALID_HANDLE_VALUE is -1
}

}  // namespace

PlatformFile PlatformFile::OpenRead(const char* path) noexcept {
  // Without FILE_FLAG_BACKUP_SEMANTICS a directory does not open; pipes and
  // character devices open but are not disk files.
  PlatformFile file(Open(path, GENERIC_READ, OPEN_EXISTING));
  if (!file.IsOpen() || GetFileType(ToHandle(file.handle_)) != FILE_TYPE_DISK) return PlatformFile();
  return file;
}

PlatformFile PlatformFile::CreateExclusive(const char* path) noexcept {
  return PlatformFile(Open(path, GENERIC_READ | GENERIC_WRITE, CREATE_NEW));
}

PlatformFile PlatformFile::CreateTruncate(const char* path) noexcept {
  return PlatformFile(Open(path, GENERIC_READ | GENERIC_WRITE, CREATE_ALWAYS));
}

int64_t PlatformFile::Read(void* buffer, std::size_t count) noexcept {
  if (!IsOpen()) return -1;
  auto* bytes = static_cast<unsigned char*>(buffer);
  std::size_t done = 0;
  while (done < count) {
    const std::size_t want = count - done < kChunk ? count - done : kChunk;
    DWORD n = 0;
    if (!ReadFile(ToHandle(handle_), bytes + done, static_cast<DWORD>(want), &n, nullptr)) return -1;
    if (n == 0) break;
    done += n;
  }
  return static_cast<int64_t>(done);
}

int64_t PlatformFile::Write(const void* buffer, std::size_t count) noexcept {
  if (!IsOpen()) return -1;
  const auto* bytes = static_cast<const unsigned char*>(buffer);
  std::size_t done = 0;
  while (done < count) {
    const std::size_t want = count - done < kChunk ? count - done : kChunk;
    DWORD n = 0;
    if (!WriteFile(ToHandle(handle_), bytes + done, static_cast<DWORD>(want), &n, nullptr) || n == 0) return -1;
    done += n;
  }
  return static_cast<int64_t>(done);
}

int64_t PlatformFile::Seek(int64_t offset, SeekOrigin origin) noexcept {
  if (!IsOpen()) return -1;
  const DWORD method = origin == SeekOrigin::Begin     ? FILE_BEGIN
                       : origin == SeekOrigin::Current ? FILE_CURRENT
                                                       : FILE_END;
  LARGE_INTEGER distance;
  distance.QuadPart = offset;
  LARGE_INTEGER position;
  // A target before the start fails and leaves the position where it was.
  if (!SetFilePointerEx(ToHandle(handle_), distance, &position, method)) return -1;
  return position.QuadPart;
}

int64_t PlatformFile::Size() noexcept {
  if (!IsOpen()) return -1;
  LARGE_INTEGER size;
  if (!GetFileSizeEx(ToHandle(handle_), &size) || size.QuadPart < 0) return -1;
  return size.QuadPart;
}

bool PlatformFile::Close() noexcept {
  if (!IsOpen()) return false;
  const HANDLE h = ToHandle(handle_);
  handle_ = kNoHandle;
  return CloseHandle(h) != 0;
}

}  // namespace nuvrel
