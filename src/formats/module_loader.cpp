// Loading a module: the file (or stream) is brought into memory as one byte
// image, and the image is parsed into the song model.
#include <cstdint>
#include <string>

#include "base/build_traits.h"
#include "base/memory.h"
#include "base/platform_file.h"
#include "formats/module_image.h"
#include "formats/stream.h"
#include "formats/xm_reader.h"
#include "song/module.h"

namespace nuvrel {

namespace {

// Reads the whole regular file at path into a new block; false (nothing
// allocated) when it cannot be opened, sized or read in full, is not a
// regular file, or holds 2^31 bytes or more.
bool ReadWholeFile(const std::string& path, uint8_t*& buffer, int32_t& size) {
  PlatformFile file = PlatformFile::OpenRead(path.c_str());
  if (!file.IsOpen()) return false;
  const int64_t length = file.Size();
  if (length < 0 || length > INT32_MAX) return false;
  const auto bytes = static_cast<std::size_t>(length);
  // One byte at least, so an empty file still reaches the parser.
  auto* block = static_cast<uint8_t*>(AllocateBlock(bytes > 0 ? bytes : 1));
  if (block == nullptr) return false;
  if (file.Read(block, bytes) != length || !file.Close()) {
    FreeBlock(block);
    return false;
  }
  buffer = block;
  size = static_cast<int32_t>(length);
  return true;
}

}  // namespace

bool Module::LoadFromFile(std::string_view path) {
  // The limit of the file record; a zero byte would name another file.
  if (path.size() > build::kPathLimit || path.find('\0') != std::string_view::npos) return false;
  uint8_t* buffer = nullptr;
  int32_t size = 0;
  if (!ReadWholeFile(std::string(path), buffer, size)) return false;
  const bool result = LoadFromMemory(buffer, size);
  FreeBlock(buffer);
  return result;
}

bool Module::LoadFromStream(Stream& stream) {
  const int32_t size = stream.GetSize();
  if (size < 0) return false;
  auto* buffer = static_cast<uint8_t*>(AllocateBlock(size > 0 ? static_cast<std::size_t>(size) : 1));
  if (buffer == nullptr) return false;
  stream.SetPosition(0);
  const int32_t n = stream.Read(buffer, size);
  const bool result = n == size && LoadFromMemory(buffer, size);
  FreeBlock(buffer);
  return result;
}

bool Module::LoadFromMemory(const uint8_t* data, int32_t size) {
  Clear();
  ModuleImage image(data, size > 0 ? static_cast<uint32_t>(size) : 0);

  uint8_t header[kXMHeaderBytes];
  if (image.ReadBytes(header, sizeof header) != sizeof header) {
    Clear();
    return false;
  }
  if (!IsXMHeader(header)) {
    Clear();
    image.Position = 0;
    return LoadMOD(*this, image);
  }

  ReadXMHeader(*this, image, header);
  for (int32_t i = 0; i < ChannelCount; ++i) Channels[i]->DefaultPanning = 128;

  bool read;
  if (image.Version <= kXMLastOldLayoutVersion) {
    image.DeferredSampleCounts.fill(0);
    read = ReadInstruments(*this, image) && ReadPatterns(*this, image) && ReadDeferredSampleData(*this, image);
  } else {
    read = ReadPatterns(*this, image) && ReadInstruments(*this, image);
  }
  if (!read) return false;

  Loaded = 1;
  ReadExtensionChunks(*this, image);  // a failing pass keeps what it read
  return true;
}

}  // namespace nuvrel
