// The extension chunks that may follow an Extended Module's data: the song
// message, the MIDI macro configuration, pattern and channel names, one value
// per channel, and opaque blocks the player keeps only so that the writer can
// store them again.
#include <array>
#include <cstring>
#include <string>
#include <string_view>

#include "base/build_traits.h"
#include "base/stream.h"
#include "base/utility.h"
#include "formats/xm_reader.h"
#include "song/midi_config.h"
#include "song/module.h"

namespace nuvrel {

namespace {

constexpr uint32_t kChunkHeaderBytes = 8;
constexpr int32_t kPatternNameBytes = 32;
// Up to 256 names: the writer stores one per pattern slot.
constexpr int32_t kMaxPatternNameBytes = kPatternNameBytes * kModulePatterns;
constexpr int32_t kChannelNameBytes = 20;

using ChunkId = std::array<uint8_t, 4>;

bool IsId(const ChunkId& id, std::string_view text) { return std::memcmp(id.data(), text.data(), 4) == 0; }

bool IsDigit(uint8_t c) { return c >= '0' && c <= '9'; }

// A name field: the bytes up to the first zero byte, trimmed.
std::string FieldName(const uint8_t* field, std::size_t size) {
  const void* zero = std::memchr(field, 0, size);
  const std::size_t length =
      zero != nullptr ? static_cast<std::size_t>(static_cast<const uint8_t*>(zero) - field) : size;
  return TrimString(std::string_view(reinterpret_cast<const char*>(field), length));
}

// The message, byte by byte; every CR gets an LF after it.
bool ReadText(Module& module, ModuleImage& image, int32_t length) {
  module.Message.clear();
  for (int32_t i = 0; i < length; ++i) {
    uint8_t c;
    if (image.ReadBytes(&c, 1) != 1) return false;
    module.Message.push_back(static_cast<char>(c));
    if (c == 13) module.Message.push_back(static_cast<char>(10));
  }
  return true;
}

bool ReadPatternNames(Module& module, ModuleImage& image, int32_t length) {
  if (length < kPatternNameBytes || length > kMaxPatternNameBytes) return true;
  for (int32_t i = 0; i < length / kPatternNameBytes; ++i) {
    uint8_t field[kPatternNameBytes];
    if (image.ReadBytes(field, sizeof field) != sizeof field) return false;
    module.Patterns[i]->Name = FieldName(field, sizeof field);
  }
  return true;
}

bool ReadChannelNames(Module& module, ModuleImage& image, int32_t length) {
  if (length < kChannelNameBytes || int64_t{module.ChannelCount} * kChannelNameBytes < length) return true;
  for (int32_t i = 0; i < length / kChannelNameBytes; ++i) {
    uint8_t field[32] = {};
    if (image.ReadBytes(field, kChannelNameBytes) != kChannelNameBytes) return false;
    // Assigned in place: the channel keeps the room its name was given.
    module.Channels[i]->Name.assign(FieldName(field, sizeof field));
  }
  return true;
}

bool ReadChannelValues(Module& module, ModuleImage& image, int32_t length) {
  for (int32_t i = 0; i < module.ChannelCount && i < kModuleChannels; ++i) {
    if (int64_t{4} * i >= length) continue;
    uint8_t value[4];
    if (image.ReadBytes(value, sizeof value) != sizeof value) return false;
    module.Channels[i]->CHFXValue = static_cast<int32_t>(GetLongWord(value));
  }
  return true;
}

// An opaque block: the stream holds the body, or the part of it inside the
// image.
void ReadBlock(Stream& stream, ModuleImage& image, uint32_t length) {
  stream.Clear();
  CopyToStream(image, stream, length);
  stream.SetPosition(0);
}

}  // namespace

uint32_t CopyToStream(ModuleImage& image, Stream& stream, uint32_t count) {
  const uint32_t available = image.Available(count);
  if (available > 0) stream.Write(image.Data + image.Position, static_cast<int32_t>(available));
  image.Position += available;
  return available;
}

// Only a body of exactly 4896 bytes is read; any other length reads nothing.
// False when the image ends inside the body (the configuration then holds the
// bytes there were, then zeros).
bool ReadMIDIConfigChunk(Module& module, ModuleImage& image, uint32_t length) {
  if (length != kMIDIConfigBytes) return true;
  if (image.ReadBytes(&module.MIDIConfig, kMIDIConfigBytes) != kMIDIConfigBytes) return false;
  module.MIDIConfigLoaded = true;
  return true;
}

bool ReadExtensionChunks(Module& module, ModuleImage& image) {
  const uint64_t saved = image.Position;
  while (image.Position < image.Size && image.Size - image.Position > kChunkHeaderBytes) {
    const uint64_t start = image.Position;
    ChunkId id;
    uint8_t lengthField[4];
    if (image.ReadBytes(id.data(), 4) != 4 || image.ReadBytes(lengthField, 4) != 4) return false;
    const uint32_t length = GetLongWord(lengthField);
    // The body rules compare the length as a signed number.
    const auto signedLength = static_cast<int32_t>(length);

    bool read = true;
    if (IsId(id, "text")) {
      read = ReadText(module, image, signedLength);
    } else if (build::kMidiConfigChunk && IsId(id, "MIDI")) {
      read = ReadMIDIConfigChunk(module, image, length);
    } else if (IsId(id, "PNAM")) {
      read = ReadPatternNames(module, image, signedLength);
    } else if (IsId(id, "CNAM")) {
      read = ReadChannelNames(module, image, signedLength);
    } else if (IsId(id, "CHFX")) {
      read = ReadChannelValues(module, image, signedLength);
    } else if (IsId(id, "EQFX")) {
      ReadBlock(*module.EQFXData, image, length);
    } else if (id[0] == 'F' && id[1] == 'X' && IsDigit(id[2]) && IsDigit(id[3])) {
      ReadBlock(*module.FXData[(id[2] - '0') * 10 + (id[3] - '0')], image, length);
    } else if (IsId(id, "MODU")) {
      ReadBlock(*module.MODUData, image, length);
    } else {
      break;  // an unknown chunk ends the pass
    }
    if (!read) return false;
    image.Position = ModuleImage::Offset(start, uint64_t{kChunkHeaderBytes} + length);
  }
  image.Position = saved;
  return true;
}

}  // namespace nuvrel
