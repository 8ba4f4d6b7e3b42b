// The MOD reader: every image that is not an Extended Module. A fixed header
// with 31 (or, in old files without a signature, 15) sample headers and the
// order list, then patterns of 64 rows of 4-byte cells, then 8-bit sample
// data, each sample optionally packed as 4-bit ADPCM behind an "ADPCM" marker.
// A file is taken only when its size is what its parts add up to; a file with
// a signature may carry a few padding bytes after its last sample.
#include "formats/mod_reader.h"

#include <cstdint>
#include <cstring>
#include <memory>

#include "base/utility.h"
#include "formats/xm_reader.h"
#include "song/module.h"
#include "song/periods.h"

namespace nuvrel {

namespace {

constexpr uint32_t kHeaderBytes31 = 1084;
constexpr uint32_t kHeaderBytes15 = 600;
constexpr uint32_t kSampleHeaderBytes = 30;
constexpr uint32_t kSignatureOffset = 1080;
constexpr int32_t kPatternRows = 64;
constexpr uint32_t kCellBytes = 4;
constexpr uint32_t kADPCMMarkerBytes = 5;
constexpr uint32_t kADPCMTableBytes = 16;
constexpr char kADPCMMarker[kADPCMMarkerBytes + 1] = "ADPCM";

// Periods of notes 25..84, one octave of twelve semitones a line.
constexpr uint16_t kModPeriodTable[60] = {
    1712, 1616, 1524, 1440, 1356, 1280, 1208, 1140, 1076, 1016, 960, 906,  //
    856,  808,  762,  720,  678,  640,  604,  570,  538,  508,  480, 453,  //
    428,  404,  381,  360,  339,  320,  302,  285,  269,  254,  240, 226,  //
    214,  202,  190,  180,  170,  160,  151,  143,  135,  127,  120, 113,  //
    107,  101,  95,   90,   85,   80,   75,   71,   67,   63,   60,  56,
};

bool Is(const uint8_t* s, const char* text, std::size_t count) { return std::memcmp(s, text, count) == 0; }

// The bytes a sample's data take from offset on, as the sample reader will
// take them: behind an "ADPCM" marker the table and half a byte a value,
// otherwise one byte a value.
uint64_t SampleBlockBytes(const ModuleImage& image, uint64_t offset, uint32_t length) {
  if (offset <= image.Size && image.Size - offset >= kADPCMMarkerBytes &&
      Is(image.Data + offset, kADPCMMarker, kADPCMMarkerBytes)) {
    return kADPCMMarkerBytes + kADPCMTableBytes + (uint64_t{length} + 1) / 2;
  }
  return length;
}

// Bytes of all sample data when they start at offset.
uint64_t SampleDataBytes(const ModuleImage& image, const Module& module, int32_t samples, uint64_t offset) {
  uint64_t total = 0;
  for (int32_t i = 1; i <= samples; ++i) {
    const auto length = static_cast<uint32_t>(module.Instruments[i]->Samples[0]->Length);
    if (length > 1) total += SampleBlockBytes(image, offset + total, length);
  }
  return total;
}

std::string FieldText(const uint8_t* field, std::size_t size) {
  const void* zero = std::memchr(field, 0, size);
  const std::size_t length =
      zero != nullptr ? static_cast<std::size_t>(static_cast<const uint8_t*>(zero) - field) : size;
  return std::string(reinterpret_cast<const char*>(field), length);
}

uint32_t BigEndianWord(const uint8_t* p) {
  uint16_t v;
  std::memcpy(&v, p, sizeof v);
  return SwapWordBigEndian(v);
}

// Reads one sample's data from the position: ADPCM behind the marker, else
// signed 8-bit values. False when sample memory cannot be had.
bool ReadSampleData(ModuleImage& image, Sample& sample) {
  uint8_t marker[kADPCMMarkerBytes];
  const uint32_t got = image.ReadBytes(marker, sizeof marker);
  if (Is(marker, kADPCMMarker, kADPCMMarkerBytes)) {
    return DecodeADPCM(image, static_cast<uint32_t>(sample.Length), sample);
  }
  // Back by what was read: near the end fewer than five bytes came.
  image.Position -= got;
  if (!sample.AllocateData(sample.Length)) return false;
  for (int32_t k = 0; k < sample.Length; ++k) sample.Data[k] = image.ReadShortInt() * 256;
  return true;
}

}  // namespace

int32_t ModChannelCount(const uint8_t* s) {
  const auto digit = [](uint8_t c) { return int32_t{c} - 48; };
  for (const char* four : {"M.K.", "M!K!", "M&K!", "N.T."}) {
    if (Is(s, four, 4)) return 4;
  }
  for (const char* eight : {"OCTA", "OKTA", "CD81", "WOW!"}) {
    if (Is(s, eight, 4)) return 8;
  }
  if (Is(s, "TDZ", 3)) return digit(s[3]);
  if (Is(s, "FLT", 3) || Is(s, "EXO", 3)) return s[3] >= 0x27 && s[3] <= 0x2E ? 0 : digit(s[3]);
  if (Is(s + 1, "CHN", 3)) return digit(s[0]);
  if (Is(s + 2, "CN", 2) || Is(s + 2, "CH", 2)) return digit(s[0]) * 10 + digit(s[1]);
  if (Is(s, "EX", 2)) return digit(s[2]) * 10 + digit(s[3]);
  return 0;
}

int32_t ModPeriodToNote(uint32_t period) {
  if (period == 0) return 0;
  for (int32_t i = 0; i < 60; ++i) {
    if (kModPeriodTable[i] <= period) return i + 25;
  }
  return 0;
}

bool LoadMOD(Module& module, ModuleImage& image) {
  module.Title.clear();
  image.Position = 0;
  uint8_t header[kHeaderBytes31];
  image.ReadBytes(header, sizeof header);
  if (header[kSignatureOffset] == 'P' && header[kSignatureOffset + 1] == 'P') return false;

  int32_t channels = ModChannelCount(header + kSignatureOffset);
  const bool fifteen = channels == 0;
  const bool mkExclamation = Is(header + kSignatureOffset, "M!K!", 4);
  uint32_t h = kHeaderBytes31;
  int32_t samples = 31;
  if (fifteen) {
    channels = 4;
    h = kHeaderBytes15;
    samples = 15;
    image.Position = 0;
    image.ReadBytes(header, kHeaderBytes15);
  }
  // The module cannot hold such a count: refused before anything is sized.
  if (channels < 0 || channels > 255) return false;
  const uint8_t* song = header + 20 + kSampleHeaderBytes * static_cast<uint32_t>(samples);
  module.Title = FieldText(header, 20);
  module.SongLength = song[0];
  module.RestartPosition = song[1];
  for (int32_t i = 0; i < 128; ++i) module.Orders[i] = song[2 + i];
  if (module.RestartPosition > module.SongLength) module.RestartPosition = 0;

  for (int32_t i = 1; i <= samples; ++i) {
    const uint8_t* sh = header + 20 + kSampleHeaderBytes * static_cast<uint32_t>(i - 1);
    if (!module.Instruments[i]) module.Instruments[i] = std::make_unique<Instrument>();
    Instrument& instrument = *module.Instruments[i];
    instrument.Clear();
    instrument.FadeOut = 65536;
    instrument.VolumeEnvelope.Enabled = false;
    instrument.PanningEnvelope.Enabled = false;
    instrument.VibratoRate = 0;
    if (!instrument.Samples[0]) instrument.Samples[0] = std::make_unique<Sample>();
    Sample& sample = *instrument.Samples[0];
    sample.Clear();
    sample.Bits = 8;
    sample.Channels = 1;
    sample.Length = static_cast<int32_t>(BigEndianWord(sh + 22) * 2);
    sample.LoopStart = static_cast<int32_t>(BigEndianWord(sh + 26) * 2);
    sample.LoopLength = static_cast<int32_t>(BigEndianWord(sh + 28) * 2);
    sample.Loop = false;
    sample.Finetune = ModFinetuneFromNibble(sh[24]);
    sample.Volume = sh[25];
    sample.Panning = 128;
    sample.HasPanning = false;
  }

  // The pattern count: the orders name n patterns; the file size may tell
  // another count (or twice the channels) for files that store more or fewer.
  int32_t m = 0;
  for (int32_t i = 0; i < 128; ++i) {
    if (module.Orders[i] < 128 && module.Orders[i] > m) m = module.Orders[i];
  }
  const uint32_t n = static_cast<uint32_t>(m) + 1;
  const uint32_t size = image.Size;
  // Packed samples count at their packed size; where they sit depends on
  // the pattern count assumed.
  const auto sampleBytes = [&](uint64_t patternBytes) {
    return SampleDataBytes(image, module, samples, h + patternBytes);
  };
  if (channels == 4 && uint64_t{n} * 2048 + h + sampleBytes(uint64_t{n} * 2048) == size) channels = 8;
  const uint32_t patternBytes = static_cast<uint32_t>(channels) * 256;
  uint32_t e = (size - h - static_cast<uint32_t>(sampleBytes(uint64_t{n} * patternBytes))) / patternBytes;
  if (fifteen || (e > 64 && n <= 64)) e = n;
  uint32_t patterns = n;
  if (n > e) patterns = n > 64 && !mkExclamation && !fifteen ? e : n;
  if (patterns > 128) patterns = 128;

  // Many stored files carry padding after their last sample; it is ignored
  // when it is shorter than one pattern, a remainder that the division above
  // already leaves out of the pattern count. Old files without a signature
  // and the eight-channel reading keep to the exact size.
  const uint64_t allPatternBytes = uint64_t{patterns} * patternBytes;
  const uint64_t expected = h + allPatternBytes + sampleBytes(allPatternBytes);
  const uint64_t padding = fifteen ? 0 : patternBytes - 1;
  if (size < expected || size - expected > padding) return false;

  for (int32_t g = 0; g < channels / 4; ++g) {
    module.Channels[4 * g]->DefaultPanning = 0;
    module.Channels[4 * g + 1]->DefaultPanning = 255;
    module.Channels[4 * g + 2]->DefaultPanning = 255;
    module.Channels[4 * g + 3]->DefaultPanning = 0;
  }

  image.Position = h;
  for (uint32_t p = 0; p < patterns; ++p) {
    Pattern& pattern = *module.Patterns[p];
    pattern.Resize(kPatternRows, static_cast<uint8_t>(channels));
    for (int32_t row = 0; row < kPatternRows; ++row) {
      for (int32_t ch = 0; ch < channels; ++ch) {
        uint8_t b[kCellBytes];
        image.ReadBytes(b, sizeof b);
        PatternNote cell;
        cell.Note = ModPeriodToNote((uint32_t{b[0] & 0x0Fu} << 8) | b[1]);
        cell.Instrument = (b[0] & 0xF0) | (b[2] >> 4);
        cell.Effect = b[2] & 0x0F;
        cell.EffectParameter = b[3];
        pattern.SetNote(row, ch, cell);
      }
    }
  }

  for (int32_t i = 1; i <= samples; ++i) {
    Sample& sample = *module.Instruments[i]->Samples[0];
    if (sample.Length > 1) {
      if (sample.LoopStart > sample.Length) {
        sample.LoopStart = 0;
        sample.LoopLength = 0;
      }
      if (sample.LoopStart + sample.LoopLength > sample.Length) {
        sample.LoopLength = sample.Length - sample.LoopStart;
        if (sample.LoopLength < 2) sample.LoopLength = 2;
      }
      sample.Loop = sample.LoopLength > 2;
      if (!ReadSampleData(image, sample)) return false;
    }
    // A loop at the sample's very end keeps two bytes past it, and a sample
    // without data keeps its header's points: no loop, in every field.
    SettleLoop(sample);
    if (sample.Length > 1) sample.PrepareGuards();
  }

  module.ChannelCount = channels;
  module.LinearFrequencies = false;
  module.Format = ModuleFormat::Mod;
  module.Loaded = true;
  return true;
}

}  // namespace nuvrel
