// Extended Module reader: the header step, the patterns, the instruments with
// their sample headers, and the sample data with its three encodings.
#include "formats/xm_reader.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "base/build_traits.h"
#include "base/memory.h"
#include "base/utility.h"
#include "song/instrument.h"
#include "song/module.h"
#include "song/pattern.h"
#include "song/sample.h"

namespace nuvrel {

namespace {

constexpr std::string_view kXMSignature = "Extended Module: ";
constexpr int32_t kMaxDecodedPatternRows = 256;
constexpr uint32_t kADPCMTableBytes = 16;
// In the Android build sample positions are 20.12 values compared as signed
// 32-bit numbers: only frames below 2^19 can be played.
constexpr uint32_t kAndroidPlayableFrames = uint32_t{1} << 19;

// A name field: the bytes up to the first zero byte, trimmed.
std::string FieldName(const uint8_t* field, std::size_t size) {
  const void* zero = std::memchr(field, 0, size);
  const std::size_t length =
      zero != nullptr ? static_cast<std::size_t>(static_cast<const uint8_t*>(zero) - field) : size;
  return TrimString(std::string_view(reinterpret_cast<const char*>(field), length));
}

// Bytes a sample's data block takes in the file: n values packed as 4-bit
// ADPCM take a 16-byte table and half a byte each; otherwise the header's
// byte length.
uint64_t BlockBytes(bool adpcm, uint32_t length) {
  if (adpcm && length > 0) return kADPCMTableBytes + (uint64_t{length} + 1) / 2;
  return length;
}

// --- patterns ----------------------------------------------------------------

// Decodes rows x channels packed cells from the position into the pattern.
// False when memory for a cell cannot be had.
bool DecodeCells(ModuleImage& image, Pattern& pattern, int32_t rows, int32_t channels) {
  for (int32_t r = 0; r < rows; ++r) {
    for (int32_t c = 0; c < channels; ++c) {
      // Past the image end every byte reads 0, which makes a full empty
      // cell: nothing more can be stored.
      if (image.Position >= image.Size) return true;
      PatternNote cell;
      const uint8_t first = image.ReadByteValue();
      if ((first & 0x80) != 0) {
        if ((first & 0x01) != 0) cell.Note = image.ReadByteValue();
        if ((first & 0x02) != 0) cell.Instrument = image.ReadByteValue();
        if ((first & 0x04) != 0) cell.VolumeColumn = image.ReadByteValue();
        if ((first & 0x08) != 0) cell.Effect = image.ReadByteValue();
        if ((first & 0x10) != 0) cell.EffectParameter = image.ReadByteValue();
      } else {
        cell.Note = first;
        cell.Instrument = image.ReadByteValue();
        cell.VolumeColumn = image.ReadByteValue();
        cell.Effect = image.ReadByteValue();
        cell.EffectParameter = image.ReadByteValue();
      }
      if (cell.Instrument == 255) cell.Instrument = 0;
      // Cells are visited in store order, so an empty one always lies past
      // the cells held and already reads as empty.
      if (cell == PatternNote{}) continue;
      const int64_t index = int64_t{c} + int64_t{r} * channels;
      const int64_t growth = index + 1 - pattern.Notes.HeldCells();
      if (growth > 0 && image.HeldCells + growth > image.CellBudget) continue;  // over the load's budget: dropped
      pattern.SetNote(r, c, cell);
      if (pattern.Notes.HeldCells() <= index) return false;
      if (growth > 0) image.HeldCells += growth;
    }
  }
  return true;
}

// --- instruments -----------------------------------------------------------------

void ReadEnvelope(Envelope& envelope, const uint8_t* points, uint8_t count, uint8_t sustain, uint8_t loopStart,
                  uint8_t loopEnd, uint8_t type) {
  for (int32_t k = 0; k < Envelope::kFilePoints; ++k) {
    EnvelopePoint& point = envelope.Points[k];
    point.X = GetWord(points + 4 * k);
    point.Y = points[4 * k + 2];
    if (k >= 1) {
      // Ticks that go backwards are taken as having lost their high byte.
      // All of the previous tick above its low byte is kept (not only bits
      // 8..15): a repaired tick can pass 65535, and the ticks must still
      // never decrease.
      const int32_t previous = envelope.Points[k - 1].X;
      if (previous > point.X) {
        point.X = (point.X & 0xFF) + (previous & ~0xFF);
        if (previous > point.X) point.X += 256;
      }
    }
  }
  // The envelope holds only the points the file has slots for.
  envelope.PointCount = std::min<int32_t>(count, Envelope::kFilePoints);
  envelope.SustainPoint = sustain;
  envelope.LoopStart = loopStart;
  envelope.LoopEnd = loopEnd;
  envelope.Enabled = type & 1;
  envelope.SustainEnabled = (type >> 1) & 1;
  envelope.LoopEnabled = (type >> 2) & 1;
  if (count == 0) envelope.Enabled = 0;
  if (sustain > 12) envelope.SustainEnabled = 0;
  if (loopStart >= loopEnd) envelope.LoopEnabled = 0;
}

// The header fields of one sample, with the loop repairs applied.
struct SampleHeader {
  uint32_t Length = 0;
  uint32_t LoopStart = 0;
  uint32_t LoopLength = 0;
  uint8_t Type = 0;
  bool ADPCM = false;
};

SampleHeader ParseSampleHeader(const uint8_t* h) {
  SampleHeader s;
  s.Length = GetLongWord(h);
  s.LoopStart = GetLongWord(h + 4);
  s.LoopLength = GetLongWord(h + 8);
  s.Type = h[14];
  if (s.LoopStart >= s.Length) s.Type &= ~3u;
  if (uint64_t{s.LoopStart} + s.LoopLength > s.Length) s.LoopLength = s.Length - s.LoopStart;
  if (s.LoopLength == 0) s.Type &= ~3u;
  s.ADPCM = h[17] == kXMADPCMMark && (s.Type & 0x30) == 0;
  return s;
}

// --- sample data ---------------------------------------------------------------

// Longest byte length (values for ADPCM) the sample keeps.
uint32_t SampleLimit(const Sample& sample) {
  uint32_t limit = build::kSampleByteLimit;
  if constexpr (build::kAndroid) {
    // Keep every sample playable: at most 2^19 - 1 frames.
    const uint32_t bytesPerFrame =
        sample.ADPCM != 0 ? 1u : (sample.Bits == 16 ? 2u : 1u) * (sample.Channels == 2 ? 2u : 1u);
    limit = static_cast<uint32_t>(std::min<uint64_t>(limit, uint64_t{kAndroidPlayableFrames - 1} * bytesPerFrame));
  }
  return limit;
}

// Values a side of a block of `count` bytes (ADPCM: values) holds as the
// decoders lay it out; a mono sample has one side.
uint32_t ValuesPerSide(const Sample& sample, uint32_t count) {
  if (sample.ADPCM != 0) return count;
  return count / (sample.Bits == 16 ? 2u : 1u) / (sample.Channels == 2 ? 2u : 1u);
}

// Bytes of the block one frame takes (ADPCM: counted as one value).
uint32_t BytesPerFrame(const Sample& sample) {
  if (sample.ADPCM != 0) return 1;
  return (sample.Bits == 16 ? 2u : 1u) * (sample.Channels == 2 ? 2u : 1u);
}

// The frames of a block of `count` bytes (ADPCM: values) at the position that
// the image holds: all of them or, where the image ends inside the block, as
// many as it holds whole values of the first side. Past the image end there
// are no sample data: its zero bytes would decode as deltas of 0, holding the
// last value as a constant offset for the rest of the sample.
uint32_t HeldFrames(const ModuleImage& image, const Sample& sample, uint32_t count) {
  const uint64_t held = image.Available(BlockBytes(sample.ADPCM != 0, count));
  uint64_t values = 0;
  if (sample.ADPCM != 0) {
    values = held > kADPCMTableBytes ? (held - kADPCMTableBytes) * 2 : 0;
  } else {
    values = held / (sample.Bits == 16 ? 2u : 1u);
  }
  return static_cast<uint32_t>(std::min<uint64_t>(values, ValuesPerSide(sample, count)));
}

// Cuts the sample's byte length and keeps its loop inside the new length; a
// loop that starts past it is switched off in every field.
void Shorten(Sample& sample, uint32_t& length, uint32_t& loopStart, uint32_t& loopLength, uint32_t newLength) {
  if (newLength >= length) return;
  length = newLength;
  if (loopStart > length) {
    loopStart = 0;
    loopLength = 0;
    sample.Loop = 0;
    sample.PingPong = 0;
  } else if (uint64_t{loopStart} + loopLength > length) {
    loopLength = length - loopStart;
  }
}

// Decodes one sample's data from the position and leaves the position after
// its block. The sample holds its header's byte values until now.
bool ReadOneSample(ModuleImage& image, Sample& sample) {
  uint32_t length = static_cast<uint32_t>(sample.Length);
  uint32_t loopStart = static_cast<uint32_t>(sample.LoopStart);
  uint32_t loopLength = static_cast<uint32_t>(sample.LoopLength);
  image.NextPosition = ModuleImage::Offset(image.Position, BlockBytes(sample.ADPCM != 0, length));
  Shorten(sample, length, loopStart, loopLength, SampleLimit(sample));
  // The block is laid out by its length after the limit; a sample that the
  // image ends inside keeps the frames the image holds.
  const uint32_t count = length;
  const uint32_t frames = HeldFrames(image, sample, count);
  if (frames < ValuesPerSide(sample, count)) {
    Shorten(sample, length, loopStart, loopLength, frames * BytesPerFrame(sample));
  }
  sample.Length = static_cast<int32_t>(length);
  sample.LoopStart = static_cast<int32_t>(loopStart);
  sample.LoopLength = static_cast<int32_t>(loopLength);
  if (length > 0) {
    bool decoded;
    if (sample.ADPCM != 0) {
      decoded = DecodeADPCM(image, frames, sample);
    } else if (sample.Bits == 16) {
      decoded = DecodeDelta16(image, count, frames, sample);
      sample.Length /= 2;
      sample.LoopStart /= 2;
      sample.LoopLength /= 2;
    } else {
      decoded = DecodeDelta8(image, count, frames, sample);
    }
    if (!decoded) return false;
    if (sample.Channels == 2) {
      sample.Length /= 2;
      sample.LoopStart /= 2;
      sample.LoopLength /= 2;
    }
  }
  SettleLoop(sample);
  if (length > 0) sample.PrepareGuards();
  image.Position = image.NextPosition;
  return true;
}

}  // namespace

// --- header ------------------------------------------------------------------------

bool IsXMHeader(const uint8_t* header) {
  return std::memcmp(header, kXMSignature.data(), kXMSignature.size()) == 0 && GetWord(header + 68) <= 255 &&
         GetWord(header + 72) <= 255;
}

void ReadXMHeader(Module& module, ModuleImage& image, const uint8_t* header) {
  module.Title = FieldName(header + 17, 20);
  module.SongLength = GetWord(header + 64);
  module.RestartPosition = GetWord(header + 66);
  module.ChannelCount = GetWord(header + 68);
  image.PatternCount = GetWord(header + 70);
  image.InstrumentCount = GetWord(header + 72);
  image.Version = GetWord(header + 58);
  const uint16_t flags = GetWord(header + 74);
  module.LinearFrequencies = (flags & 0x0001) != 0 ? 1 : 0;
  module.ExtendedFilterRange = (flags & 0x1000) != 0 ? 1 : 0;
  module.InitialSpeed = header[76] != 0 ? header[76] : 6;
  module.InitialTempo = header[78] != 0 ? header[78] : 125;
  module.Speed = module.InitialSpeed;
  module.Tempo = module.InitialTempo;
  std::memcpy(module.Orders.data(), header + 80, kModuleOrders);
  image.Position = ModuleImage::Offset(60, GetLongWord(header + 60));
}

// --- patterns ----------------------------------------------------------------------

bool ReadPatterns(Module& module, ModuleImage& image) {
  const uint32_t headerBytes = image.Version <= kXMLastShortPatternVersion ? 8 : 9;
  const uint8_t channels = static_cast<uint8_t>(module.ChannelCount);
  for (int32_t i = 0; i < image.PatternCount; ++i) {
    uint8_t header[9];
    if (image.ReadBytes(header, headerBytes) != headerBytes) return false;
    const int32_t rows = headerBytes == 8 ? header[5] + 1 : GetWord(header + 5);
    const uint16_t packedSize = headerBytes == 8 ? GetWord(header + 6) : GetWord(header + 7);
    if (i >= kModulePatterns) {
      image.Skip(packedSize);  // no slot for it: read past and dropped
      continue;
    }
    Pattern& pattern = *module.Patterns[i];
    pattern.Clear();
    pattern.Resize(rows, channels);
    if (packedSize == 0) continue;
    image.NextPosition = ModuleImage::Offset(image.Position, packedSize);
    if (rows >= 1 && rows <= kMaxDecodedPatternRows && !DecodeCells(image, pattern, rows, channels)) return false;
    image.Position = image.NextPosition;
  }
  return true;
}

// --- instruments -------------------------------------------------------------------

bool ReadInstruments(Module& module, ModuleImage& image) {
  for (int32_t i = 1; i <= image.InstrumentCount; ++i) {
    const uint64_t start = image.Position;
    // The header and its extension in one block, so the extension's fields
    // are read at their offsets from the instrument's start.
    uint8_t x[kXMInstrumentHeaderBytes + kXMInstrumentExtensionBytes];
    uint8_t* header = x;
    if (image.ReadBytes(header, kXMInstrumentHeaderBytes) != kXMInstrumentHeaderBytes) return false;
    if (!module.Instruments[i]) module.Instruments[i] = std::make_unique<Instrument>();
    Instrument& instrument = *module.Instruments[i];
    instrument.Clear();
    instrument.Name = FieldName(header + 4, 22);
    const uint32_t headerSize = GetLongWord(header);
    const uint16_t sampleCount = GetWord(header + 27);
    if (sampleCount == 0) {
      image.Position = ModuleImage::Offset(start, headerSize);
      continue;
    }

    uint8_t* extension = x + kXMInstrumentHeaderBytes;
    if (image.ReadBytes(extension, kXMInstrumentExtensionBytes) != kXMInstrumentExtensionBytes) return false;
    image.Position = ModuleImage::Offset(start, headerSize);
    instrument.FadeOut = GetWord(x + 239);
    std::memcpy(instrument.SampleMap.data(), x + 33, kSampleMapNotes);
    ReadEnvelope(instrument.VolumeEnvelope, x + 129, x[225], x[227], x[228], x[229], x[233]);
    ReadEnvelope(instrument.PanningEnvelope, x + 177, x[226], x[230], x[231], x[232], x[234]);
    instrument.VibratoType = x[235];
    instrument.VibratoSweep = x[236];
    instrument.VibratoDepth = x[237];
    instrument.VibratoRate = x[238];

    uint64_t droppedBytes = 0;
    for (int32_t j = 0; j < sampleCount; ++j) {
      uint8_t h[kXMSampleHeaderBytes];
      if (image.ReadBytes(h, sizeof h) != sizeof h) return false;
      const SampleHeader s = ParseSampleHeader(h);
      if (j >= kInstrumentSampleSlots) {
        // No slot for it: its data are skipped after the kept samples'.
        droppedBytes += BlockBytes(s.ADPCM, s.Length);
        continue;
      }
      if (!instrument.Samples[j]) instrument.Samples[j] = std::make_unique<Sample>();
      Sample& sample = *instrument.Samples[j];
      sample.Clear();
      sample.Name = FieldName(h + 18, 22);
      // Byte values until the data are read; kept as the unsigned bits.
      sample.Length = static_cast<int32_t>(s.Length);
      sample.LoopStart = static_cast<int32_t>(s.LoopStart);
      sample.LoopLength = static_cast<int32_t>(s.LoopLength);
      sample.Volume = h[12];
      sample.Finetune = static_cast<int8_t>(h[13]);
      sample.RelativeNote = static_cast<int8_t>(h[16]);
      sample.Panning = h[15];
      sample.HasPanning = 1;
      sample.Bits = (s.Type & 0x10) != 0 ? 16 : 8;
      sample.Channels = (s.Type & 0x20) != 0 ? 2 : 1;
      sample.ADPCM = s.ADPCM ? 1 : 0;
      sample.Loop = (s.Type & 3) != 0 ? 1 : 0;
      sample.PingPong = (s.Type & 2) != 0 ? 1 : 0;
    }
    image.DroppedSampleBytes[i] = droppedBytes;

    if (image.Version > kXMLastOldLayoutVersion) {
      if (!ReadSampleData(module, image, i, sampleCount)) return false;
    } else {
      image.DeferredSampleCounts[i] = sampleCount;
    }
  }
  return true;
}

// --- sample data -------------------------------------------------------------------

bool ReadSampleData(Module& module, ModuleImage& image, int32_t instrument, uint32_t count) {
  if (instrument < 1 || instrument >= kModuleInstrumentSlots || !module.Instruments[instrument]) return true;
  Instrument& owner = *module.Instruments[instrument];
  const uint32_t kept = std::min<uint32_t>(count, kInstrumentSampleSlots);
  for (uint32_t j = 0; j < kept; ++j) {
    Sample* sample = owner.Samples[j].get();
    if (sample == nullptr) continue;
    if (!ReadOneSample(image, *sample)) return false;
  }
  if (count > kept) image.Skip(image.DroppedSampleBytes[instrument]);
  return true;
}

bool ReadDeferredSampleData(Module& module, ModuleImage& image) {
  bool result = false;
  for (int32_t i = 1; i <= image.InstrumentCount; ++i) {
    result = ReadSampleData(module, image, i, image.DeferredSampleCounts[i]);
    if (!result) break;
  }
  return result;
}

bool LoopPointsInside(const Sample& sample) {
  return sample.LoopStart >= 0 && sample.LoopLength >= 0 &&
         int64_t{sample.LoopStart} + sample.LoopLength <= int64_t{sample.Length};
}

void SettleLoop(Sample& sample) {
  if (!LoopPointsInside(sample)) {
    sample.LoopStart = 0;
    sample.LoopLength = 0;
  }
  if (!sample.Loop || sample.LoopLength == 0) {
    sample.Loop = false;
    sample.PingPong = false;
  }
}

namespace {

// Delta decoding shared by the 8- and 16-bit forms: a block of valuesPerSide
// deltas a side, accumulated in the width of the source data from 0 (each
// stereo half on its own), each value scaled into the 16-bit range and stored
// interleaved. Only the first `kept` values of each side are taken, and only
// while the image holds them: the values it does not hold stay 0.
template <typename Accumulator, int32_t kScale, typename ReadDelta>
void DecodeDeltas(ModuleImage& image, SampleValue* d, uint32_t valuesPerSide, uint32_t kept, bool stereo,
                  ReadDelta readDelta) {
  constexpr uint32_t kValueBytes = sizeof(Accumulator);
  const uint32_t sides = stereo ? 2 : 1;
  for (uint32_t side = 0; side < sides; ++side) {
    const uint64_t next = ModuleImage::Offset(image.Position, uint64_t{valuesPerSide} * kValueBytes);
    const uint32_t held = std::min<uint32_t>(kept, image.Available(uint64_t{kept} * kValueBytes) / kValueBytes);
    Accumulator acc = 0;
    for (uint32_t k = 0; k < held; ++k) {
      acc = static_cast<Accumulator>(acc + readDelta());
      d[uint64_t{sides} * k + side] = acc * kScale;
    }
    image.Position = next;
  }
}

}  // namespace

bool DecodeDelta8(ModuleImage& image, uint32_t count, uint32_t frames, Sample& sample) {
  const bool stereo = sample.Channels == 2;
  const uint32_t perSide = stereo ? count / 2 : count;
  frames = std::min(frames, perSide);
  // The whole block keeps a value count that is odd for stereo data.
  const uint64_t values = frames == perSide ? count : uint64_t{frames} * (stereo ? 2 : 1);
  if (values > INT32_MAX || !sample.AllocateData(static_cast<int32_t>(values))) return false;
  DecodeDeltas<int8_t, 256>(image, sample.Data, perSide, frames, stereo, [&image] { return image.ReadShortInt(); });
  return true;
}

bool DecodeDelta16(ModuleImage& image, uint32_t count, uint32_t frames, Sample& sample) {
  const bool stereo = sample.Channels == 2;
  const uint32_t perSide = stereo ? count / 4 : count / 2;
  frames = std::min(frames, perSide);
  const uint64_t values = frames == perSide ? count / 2 : uint64_t{frames} * (stereo ? 2 : 1);
  if (!sample.AllocateData(static_cast<int32_t>(values))) return false;
  DecodeDeltas<int16_t, 1>(image, sample.Data, perSide, frames, stereo, [&image] { return image.ReadSmallInt(); });
  return true;
}

bool DecodeADPCM(ModuleImage& image, uint32_t count, Sample& sample) {
  uint8_t raw[kADPCMTableBytes];
  image.ReadBytes(raw, sizeof raw);
  int8_t table[kADPCMTableBytes];
  for (uint32_t k = 0; k < kADPCMTableBytes; ++k) table[k] = static_cast<int8_t>(raw[k]);
  if (count > INT32_MAX || !sample.AllocateData(static_cast<int32_t>(count))) return false;
  SampleValue* d = sample.Data;
  // Values in file order; a stereo sample holds its left half, then its
  // right half, and is interleaved afterwards.
  const uint64_t packed = (uint64_t{count} + 1) / 2;
  int8_t acc = 0;
  for (uint64_t i = 0; i < packed; ++i) {
    const uint8_t b = image.ReadByteValue();
    acc = static_cast<int8_t>(acc + table[b & 15]);
    if (2 * i < count) d[2 * i] = acc * 256;
    acc = static_cast<int8_t>(acc + table[b >> 4]);
    if (2 * i + 1 < count) d[2 * i + 1] = acc * 256;
  }
  if (sample.Channels == 2) {
    const Block<SampleValue> values = AllocateBlockOf<SampleValue>(count);
    if (!values) return false;
    std::copy(d, d + count, values.get());
    const uint32_t frames = count / 2;
    std::fill(d, d + count, 0);
    for (uint32_t l = 0; l < frames; ++l) {
      d[2 * uint64_t{l}] = values[l];
      d[2 * uint64_t{l} + 1] = values[frames + uint64_t{l}];
    }
  }
  return true;
}

}  // namespace nuvrel
