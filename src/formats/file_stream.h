// A stream whose data operations work on a file. Every value, text, bit and
// copy routine of Stream runs unchanged on it, since they all go through the
// virtual operations overridden here.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "base/platform_file.h"
#include "base/stream.h"

namespace nuvrel {

class FileStream : public Stream {
 public:
  // Longest path opened or created.
  static constexpr std::size_t kPathLimit = 255;

  // Opens an existing file for reading only; where the path names nothing,
  // creates an empty file for reading and writing. The stream always exists:
  // one whose file could not be opened answers every operation with 0.
  static std::unique_ptr<FileStream> Create(std::string_view path);
  // Creates the file, or empties an existing one, for reading and writing.
  static std::unique_ptr<FileStream> CreateNew(std::string_view path);

  ~FileStream() override = default;

  int32_t Read(void* buffer, int32_t count) override;
  int32_t Write(const void* buffer, int32_t count) override;
  // Moves within the file only: a target past the end moves nothing.
  int32_t Seek(int32_t position) override;
  int32_t GetPosition() override;
  int32_t GetSize() override;

  bool IsOpen() const { return FileHandle.IsOpen(); }

  PlatformFile FileHandle;

 private:
  FileStream() = default;
  // The file position, or -1 on an error or where it lies beyond the 32-bit
  // range the stream addresses.
  int64_t FilePosition();
};

}  // namespace nuvrel
