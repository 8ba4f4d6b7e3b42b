// Loading a module: the file (or stream) is brought into memory as one byte
// image, and the image is parsed into the song model.
#include <cstdint>
#include <new>
#include <string>
#include <utility>

#include "base/build_traits.h"
#include "base/memory.h"
#include "base/platform_file.h"
#include "base/stream.h"
#include "formats/module_image.h"
#include "formats/module_io.h"
#include "formats/xm_reader.h"
#include "song/module.h"

namespace nuvrel {

namespace {

// Reads the whole regular file at path into a new block; false (nothing
// allocated) when it cannot be opened, sized or read in full, is not a
// regular file, or holds 2^31 bytes or more.
bool ReadWholeFile(const std::string& path, Block<uint8_t>& buffer, int32_t& size) {
  PlatformFile file = PlatformFile::OpenRead(path.c_str());
  if (!file.IsOpen()) return false;
  const int64_t length = file.Size();
  if (length < 0 || length > INT32_MAX) return false;
  const auto bytes = static_cast<std::size_t>(length);
  // One byte at least, so an empty file still reaches the parser.
  Block<uint8_t> block = AllocateBlockOf<uint8_t>(bytes > 0 ? bytes : 1);
  if (!block) return false;
  if (file.Read(block.get(), bytes) != length || !file.Close()) return false;
  buffer = std::move(block);
  size = static_cast<int32_t>(length);
  return true;
}

enum class ReadOutcome {
  Read,
  Refused,             // the module is cleared again
  RefusedKeepingSong,  // an old-layout file without instruments: header and patterns stay
};

// Parses the image into a cleared module, in the order its layout asks for.
ReadOutcome ReadImage(Module& module, ModuleImage& image) {
  uint8_t header[kXMHeaderBytes];
  if (image.ReadBytes(header, sizeof header) != sizeof header) return ReadOutcome::Refused;
  if (!IsXMHeader(header)) {
    image.Position = 0;
    return LoadMOD(module, image) ? ReadOutcome::Read : ReadOutcome::Refused;
  }

  ReadXMHeader(module, image, header);

  if (image.Version <= kXMLastOldLayoutVersion) {
    image.DeferredSampleCounts.fill(0);
    if (!ReadInstruments(module, image) || !ReadPatterns(module, image)) return ReadOutcome::Refused;
    if (!ReadDeferredSampleData(module, image)) {
      return image.InstrumentCount == 0 ? ReadOutcome::RefusedKeepingSong : ReadOutcome::Refused;
    }
  } else if (!ReadPatterns(module, image) || !ReadInstruments(module, image)) {
    return ReadOutcome::Refused;
  }

  module.Loaded = true;
  ReadExtensionChunks(module, image);  // a failing pass keeps what it read
  return ReadOutcome::Read;
}

}  // namespace

bool LoadFromFile(Module& module, std::string_view path) {
  // Longer paths are refused (the platform's record of a file name holds
  // this many bytes and a terminating zero); a zero byte would name another
  // file.
  if (path.size() > build::kPathLimit || path.find('\0') != std::string_view::npos) return false;
  Block<uint8_t> buffer;
  int32_t size = 0;
  if (!ReadWholeFile(std::string(path), buffer, size)) return false;
  return LoadFromMemory(module, buffer.get(), size);
}

bool LoadFromStream(Module& module, Stream& stream) {
  const int32_t size = stream.GetSize();
  if (size < 0) return false;
  Block<uint8_t> buffer = AllocateBlockOf<uint8_t>(size > 0 ? static_cast<std::size_t>(size) : 1);
  if (!buffer) return false;
  stream.SetPosition(0);
  const int32_t n = stream.Read(buffer.get(), size);
  return n == size && LoadFromMemory(module, buffer.get(), size);
}

bool LoadFromMemory(Module& module, const uint8_t* data, int32_t size) {
  module.Clear();
  ModuleImage image(data, size > 0 ? static_cast<uint32_t>(size) : 0);
  ReadOutcome outcome;
  try {
    outcome = ReadImage(module, image);
  } catch (const std::bad_alloc&) {
    outcome = ReadOutcome::Refused;  // no memory for an instrument, a sample or a name
  }
  switch (outcome) {
    case ReadOutcome::Read:
      return true;
    case ReadOutcome::RefusedKeepingSong:
      return false;
    case ReadOutcome::Refused:
      break;
  }
  module.Clear();
  return false;
}

}  // namespace nuvrel
