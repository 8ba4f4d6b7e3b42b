#include "formats/file_stream.h"

#include <string>

namespace nuvrel {

namespace {

// The path as a terminated string, or nothing when it cannot name a file the
// stream opens (too long, or with a zero byte inside).
bool UsablePath(std::string_view path, std::string& terminated) {
  if (path.empty() || path.size() > FileStream::kPathLimit || path.find('\0') != std::string_view::npos) {
    return false;
  }
  terminated.assign(path);
  return true;
}

// Files are addressed with signed 32-bit sizes and positions: anything from
// 2^31 on counts as an error, never as a wrapped value.
constexpr bool InRange(int64_t value) { return value >= 0 && value <= INT32_MAX; }

}  // namespace

std::unique_ptr<FileStream> FileStream::Create(std::string_view path) {
  std::unique_ptr<FileStream> stream(new FileStream());
  std::string name;
  if (!UsablePath(path, name)) return stream;
  stream->FileHandle = PlatformFile::OpenRead(name.c_str());
  if (stream->IsOpen()) return stream;
  // Created only where nothing exists, so a file that appears meanwhile (or
  // one that exists but cannot be read) is never emptied; a file that
  // appeared is then opened for reading as any existing one.
  stream->FileHandle = PlatformFile::CreateExclusive(name.c_str());
  if (stream->IsOpen()) return stream;
  stream->FileHandle = PlatformFile::OpenRead(name.c_str());
  return stream;
}

std::unique_ptr<FileStream> FileStream::CreateNew(std::string_view path) {
  std::unique_ptr<FileStream> stream(new FileStream());
  std::string name;
  if (UsablePath(path, name)) stream->FileHandle = PlatformFile::CreateTruncate(name.c_str());
  return stream;
}

int64_t FileStream::FilePosition() {
  const int64_t position = FileHandle.Position();
  return InRange(position) ? position : -1;
}

int32_t FileStream::Read(void* buffer, int32_t count) {
  if (count <= 0 || !IsOpen()) return 0;
  const int64_t n = FileHandle.Read(buffer, static_cast<std::size_t>(count));
  if (n < 0) return 0;
  const int64_t position = FilePosition();
  if (position < 0) return 0;
  Position = static_cast<int32_t>(position);
  return static_cast<int32_t>(n);
}

int32_t FileStream::Write(const void* buffer, int32_t count) {
  if (count <= 0 || !IsOpen()) return 0;
  // A write that would carry the file to 2^31 bytes or more is refused.
  const int64_t start = FilePosition();
  if (start < 0 || !InRange(start + count)) return 0;
  const int64_t n = FileHandle.Write(buffer, static_cast<std::size_t>(count));
  if (n < 0) return 0;
  const int64_t position = FilePosition();
  if (position < 0) return 0;
  Position = static_cast<int32_t>(position);
  return static_cast<int32_t>(n);
}

int32_t FileStream::Seek(int32_t position) {
  if (!IsOpen()) return 0;
  if (position <= GetSize()) {
    if (FileHandle.Seek(position, SeekOrigin::Begin) < 0) return 0;
  }
  return GetPosition();
}

int32_t FileStream::GetPosition() {
  const int64_t position = FilePosition();
  return position < 0 ? 0 : static_cast<int32_t>(position);
}

int32_t FileStream::GetSize() {
  if (!IsOpen()) return 0;
  const int64_t size = FileHandle.Size();
  return InRange(size) ? static_cast<int32_t>(size) : 0;
}

}  // namespace nuvrel
