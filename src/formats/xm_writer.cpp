// The Extended Module writer: the module as a version 0x0104 file (header,
// patterns, instruments each followed by its sample data), then the extension
// chunks. Every write's result is checked, so a stream that takes fewer bytes
// than it is given (a full disk) makes the save fail.
#include <algorithm>
#include <cstring>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "base/build_traits.h"
#include "base/stream.h"
#include "base/utility.h"
#include "formats/file_stream.h"
#include "formats/module_io.h"
#include "formats/xm_reader.h"
#include "song/effect_codes.h"
#include "song/instrument.h"
#include "song/midi_config.h"
#include "song/module.h"
#include "song/pattern.h"
#include "song/sample.h"

namespace nuvrel {

namespace {

// Serializes a module front to back. Each fixed-size header is built in a zeroed local array by
// the little-endian field helpers and handed to the stream in one piece. Nothing is patched
// afterwards, so counts and packed sizes are worked out before the header that states them goes
// out. Pattern packing and sample encoding share one byte vector as scratch space. A false result
// passes straight up to SaveToStream, which also turns a failed allocation into false; bytes
// already written are not taken back.
constexpr uint16_t kWrittenVersion = 0x0104;
// Counted from the size field itself at offset 60: 60 + 276 = 336, the full header, which is where
// the reader goes on to the patterns.
constexpr uint32_t kWrittenHeaderSize = 276;
constexpr uint32_t kPatternHeaderBytes = 9;
constexpr uint32_t kMaxPackedBytes = 65535;  // the packed-size field is 16 bits
// 29 + 214 = 243 bytes. The last field filled is the fade-out at 239 and 240, so the two bytes
// after it stay zero.
constexpr uint32_t kInstrumentWithSamplesSize = kXMInstrumentHeaderBytes + kXMInstrumentExtensionBytes;
constexpr int32_t kPatternNameBytes = 32;
constexpr int32_t kChannelNameBytes = 20;
constexpr int32_t kFXChunks = 100;
constexpr int32_t kMaxFadeOut = 65535;

// Stores the low 16 bits, low byte first, whatever the host's byte order: 0x0104 becomes 04 01.
// Higher bits are dropped silently, so a caller that wants saturation must clamp first.
void Put16(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v & 0xFF);
  p[1] = static_cast<uint8_t>((v >> 8) & 0xFF);
}
void Put32(uint8_t* p, uint32_t v) {
  Put16(p, v & 0xFFFF);
  Put16(p + 2, v >> 16);
}
// The text's first size bytes at most; the rest of the field stays zero.
void PutText(uint8_t* field, std::size_t size, std::string_view text) {
  // Adds no terminator and clears nothing: the caller must pass a zeroed field. A text that fills
  // the field has no zero byte, and the reader then takes the full width.
  std::memcpy(field, text.data(), std::min(size, text.size()));
}

// One write that must take all its bytes.
bool Put(Stream& stream, const void* data, std::size_t count) {
  // The zero test lets an empty vector through without a stream call, so its data pointer, which
  // may be null, is not used.
  return count == 0 || stream.Write(data, static_cast<int32_t>(count)) == static_cast<int32_t>(count);
}

// A chunk header: four id bytes and the body length.
bool PutChunkHeader(Stream& stream, std::string_view id, uint32_t length) {
  uint8_t header[8];
  std::memcpy(header, id.data(), 4);
  Put32(header + 4, length);
  return Put(stream, header, sizeof header);
}

// The whole content of a stream, from its start; its position ends at its end.
bool PutStream(Stream& destination, Stream& source) {
  int32_t left = source.GetSize();
  if (source.SetPosition(0) != 0) return false;
  StreamBuffer buffer;
  while (left > 0) {
    // The request is capped by what is left as well as by the buffer: 10000 bytes go as 4096, 4096
    // and 1808 when each read is filled.
    const int32_t n = source.Read(buffer, std::min(left, kStreamBufferBytes));
    // A source that ends early must fail the save, because the chunk header already written
    // promises the full length.
    if (n <= 0 || !Put(destination, buffer, static_cast<std::size_t>(n))) return false;
    left -= n;
  }
  return true;
}

// Negative values keep their two's complement byte: a finetune of -16 is stored as 240, which the
// reader's int8_t cast turns back into -16.
uint8_t Low(int32_t v) { return static_cast<uint8_t>(static_cast<uint32_t>(v) & 0xFF); }

// A cell as an Extended Module says it. A MOD's E5y reads its nibble as a
// signed finetune (8 is -8/8 semitone), an Extended Module's around 8 (8 is
// none): the nibble that means the same finetune is y + 8, modulo 16.
PatternNote CellAsWritten(PatternNote cell, ModuleFormat format) {
  if (format == ModuleFormat::Mod && cell.Effect == fx::Extended &&
      fx::ParameterX(cell.EffectParameter) == fx::ext::SetFinetune) {
    const int32_t y = fx::ParameterY(cell.EffectParameter);
    cell.EffectParameter = (fx::ext::SetFinetune << 4) | ((y + 8) & 15);
  }
  return cell;
}

// The packed cells of a pattern; false when they do not fit the 16-bit size
// field (packing stops there).
bool PackPattern(const Pattern& pattern, ModuleFormat format, std::vector<uint8_t>& packed) {
  packed.clear();
  if (pattern.IsEmpty()) return true;
  for (int32_t row = 0; row < pattern.Rows; ++row) {
    for (int32_t channel = 0; channel < pattern.Channels; ++channel) {
      const PatternNote cell = CellAsWritten(pattern.GetNote(row, channel), format);
      const bool note = cell.Note != 0;
      const bool instrument = cell.Instrument != 0;
      const bool volume = cell.VolumeColumn > 15;
      const bool effect = cell.Effect != 0;
      const bool parameter = cell.EffectParameter != 0;
      // A full cell goes out as its five plain bytes, unless its note byte has
      // the top bit set: the reader would take that byte for packing flags.
      if (note && instrument && volume && (effect || parameter) && Low(cell.Note) < 0x80) {
        packed.insert(packed.end(), {Low(cell.Note), Low(cell.Instrument), Low(cell.VolumeColumn), Low(cell.Effect),
                                     Low(cell.EffectParameter)});
      } else {
        packed.push_back(static_cast<uint8_t>(0x80 | (note ? 1 : 0) | (instrument ? 2 : 0) | (volume ? 4 : 0) |
                                              (effect ? 8 : 0) | (parameter ? 16 : 0)));
        if (note) packed.push_back(Low(cell.Note));
        if (instrument) packed.push_back(Low(cell.Instrument));
        if (volume) packed.push_back(Low(cell.VolumeColumn));
        if (effect) packed.push_back(Low(cell.Effect));
        if (parameter) packed.push_back(Low(cell.EffectParameter));
      }
      if (packed.size() > kMaxPackedBytes) return false;
    }
  }
  return true;
}

bool WritePattern(Stream& stream, const Pattern& pattern, ModuleFormat format, std::vector<uint8_t>& packed) {
  if (!PackPattern(pattern, format, packed)) return false;
  uint8_t header[kPatternHeaderBytes] = {};
  Put32(header, kPatternHeaderBytes);
  header[4] = 0;  // packing type
  Put16(header + 5, static_cast<uint32_t>(pattern.Rows));
  Put16(header + 7, static_cast<uint32_t>(packed.size()));
  return Put(stream, header, sizeof header) && Put(stream, packed.data(), packed.size());
}

uint8_t EnvelopeType(const Envelope& envelope) {
  // The inverse of the bit tests in ReadEnvelope: enabled with a loop but no sustain gives 1 + 4 =
  // 5.
  return static_cast<uint8_t>((envelope.Enabled != 0 ? 1 : 0) | (envelope.SustainEnabled != 0 ? 2 : 0) |
                              (envelope.LoopEnabled != 0 ? 4 : 0));
}

void PutEnvelopePoints(uint8_t* p, const Envelope& envelope) {
  for (int32_t k = 0; k < Envelope::kFilePoints; ++k) {
    // A tick above 65535 loses its high bits here. The reader's repair recovers it if it lies less
    // than 256 ticks after the previous point: 65530, 65546 is stored as 65530, 10; 65280 + 10 is
    // still below 65530, so 256 is added, giving 65546.
    Put16(p + 4 * k, static_cast<uint32_t>(envelope.Points[k].X));
    Put16(p + 4 * k + 2, static_cast<uint32_t>(envelope.Points[k].Y));
  }
}

uint8_t PointCount(const Envelope& envelope) {
  return static_cast<uint8_t>(std::clamp<int32_t>(envelope.PointCount, 0, Envelope::kFilePoints));
}

// The extension after the instrument header; offsets are from the
// instrument's first byte.
void FillExtension(uint8_t* block, const Instrument& instrument) {
  // The block must point 29 bytes into a buffer that starts with the instrument header. Stepping
  // back lets the offsets below match those ReadInstruments uses.
  uint8_t* const base = block - kXMInstrumentHeaderBytes;
  Put32(base + 29, kXMSampleHeaderBytes);
  std::copy(instrument.SampleMap.begin(), instrument.SampleMap.end(), base + 33);
  // The two point tables start 48 bytes apart, room for twelve 4-byte points each; more would run
  // into the next fields.
  PutEnvelopePoints(base + 129, instrument.VolumeEnvelope);
  PutEnvelopePoints(base + 177, instrument.PanningEnvelope);
  const Envelope& volume = instrument.VolumeEnvelope;
  const Envelope& panning = instrument.PanningEnvelope;
  base[225] = PointCount(volume);
  base[226] = PointCount(panning);
  base[227] = Low(volume.SustainPoint);
  base[228] = Low(volume.LoopStart);
  base[229] = Low(volume.LoopEnd);
  base[230] = Low(panning.SustainPoint);
  base[231] = Low(panning.LoopStart);
  base[232] = Low(panning.LoopEnd);
  base[233] = EnvelopeType(volume);
  base[234] = EnvelopeType(panning);
  base[235] = Low(instrument.VibratoType);
  base[236] = Low(instrument.VibratoSweep);
  base[237] = Low(instrument.VibratoDepth);
  base[238] = Low(instrument.VibratoRate);
  // A fade-out beyond the 16-bit field (a MOD instrument's 65536) is stored
  // as the field's largest value rather than cut to its low bits.
  Put16(base + 239, static_cast<uint32_t>(std::min(instrument.FadeOut, kMaxFadeOut)));
}

// Whether the file can store the sample's width and layout.
bool StorableLayout(const Sample& sample) {
  return (sample.Bits == 8 || sample.Bits == 16) && (sample.Channels == 1 || sample.Channels == 2);
}

void FillSampleHeader(uint8_t* h, const Sample& sample) {
  uint32_t scale = 1;
  if (sample.Bits == 16) scale *= 2;
  if (sample.Channels == 2) scale *= 2;
  // A sample without frames has nothing to loop: it is stored without loop
  // points, which the reader would keep as bytes and a later save would scale
  // again. Points outside the sample are not stored either, and only a loop
  // that is on and holds a frame is stored as one (ping-pong or forward): a
  // loop that is off plays as no loop, whatever its ping-pong flag says.
  const bool points = sample.Length > 0 && LoopPointsInside(sample);
  const bool looped = points && sample.Loop && sample.LoopLength > 0;
  Put32(h, static_cast<uint32_t>(sample.Length) * scale);
  if (points) {
    Put32(h + 4, static_cast<uint32_t>(sample.LoopStart) * scale);
    Put32(h + 8, static_cast<uint32_t>(sample.LoopLength) * scale);
  }
  h[12] = Low(sample.Volume);
  h[13] = Low(sample.Finetune);
  uint8_t type = !looped ? 0 : sample.PingPong ? 2 : 1;
  if (sample.Bits == 16) type |= 0x10;
  if (sample.Channels == 2) type |= 0x20;
  h[14] = type;
  h[15] = Low(sample.Panning);
  h[16] = Low(sample.RelativeNote);
  h[17] = 0;  // always delta-coded PCM
  PutText(h + 18, 22, sample.Name);
}

// One block of delta-coded values: every `stride`-th value from `first` on,
// for `frames` frames; values the sample does not hold count as 0.
void EncodeBlock(const Sample& sample, int32_t first, int32_t stride, int32_t frames, uint8_t* out) {
  const int32_t held = sample.ValueCount();
  // Each block starts again from 0 because the reader resets its accumulator for each stereo side.
  int32_t previous = 0;
  for (int32_t f = 0; f < frames; ++f) {
    // Computed in 64 bits so that frame times stride cannot overflow for a long stereo sample.
    const int64_t index = int64_t{first} + int64_t{f} * stride;
    const int32_t value = index < held ? sample.Data[index] : 0;
    if (sample.Bits == 16) {
      const int32_t v = std::clamp(value, -32768, 32767);
      // The difference wraps modulo 65536. A step from 30000 to -30000 is -60000, stored as 5536;
      // the reader adds it to get 35536, which is -30000 in 16 bits.
      Put16(out + 2 * f, static_cast<uint32_t>(v - previous) & 0xFFFF);
      previous = v;
    } else {
      // The reader multiplies 8-bit values by 256, so multiples of 256 survive a save and load
      // unchanged, while finer detail is lost: 300 comes back as 256.
      const int32_t v = std::clamp(value / 256, -128, 127);  // the quotient truncates toward zero
      out[f] = static_cast<uint8_t>(static_cast<uint32_t>(v - previous) & 0xFF);
      previous = v;
    }
  }
}

bool WriteSampleData(Stream& stream, const Sample& sample, std::vector<uint8_t>& buffer) {
  if (!StorableLayout(sample) || sample.Length <= 0) return true;
  const int32_t frames = sample.Length;
  const std::size_t blockBytes = static_cast<std::size_t>(frames) * (sample.Bits == 16 ? 2 : 1);
  buffer.resize(blockBytes);
  // Stereo goes out as the whole first channel, then the whole second, although memory holds them
  // interleaved: side 1 picks values 1, 3, 5 and so on.
  for (int32_t side = 0; side < sample.Channels; ++side) {
    EncodeBlock(sample, side, sample.Channels, frames, buffer.data());
    if (!Put(stream, buffer.data(), blockBytes)) return false;
  }
  return true;
}

bool WriteInstrument(Stream& stream, const Instrument* instrument, std::vector<uint8_t>& buffer) {
  int32_t sampleCount = 0;
  if (instrument != nullptr) {
    // The count reaches to the last occupied slot, so gaps keep their place: samples in slots 0
    // and 3 give a count of 4.
    for (int32_t j = kInstrumentSampleSlots - 1; j >= 0; --j) {
      if (instrument->Samples[j]) {
        sampleCount = j + 1;
        break;
      }
    }
  }
  uint8_t header[kInstrumentWithSamplesSize] = {};
  // The reader jumps ahead by this size from the instrument's start, so it must equal the bytes
  // written before the sample headers: 243 with samples, 29 without.
  Put32(header, sampleCount > 0 ? kInstrumentWithSamplesSize : kXMInstrumentHeaderBytes);
  if (instrument != nullptr) PutText(header + 4, 21, instrument->Name);  // the field's last byte stays 0
  header[26] = 0;                                                        // instrument type
  Put16(header + 27, static_cast<uint32_t>(sampleCount));
  if (!Put(stream, header, kXMInstrumentHeaderBytes)) return false;
  // An instrument without samples ends here, so its envelopes and vibrato are not saved. Beyond
  // this point the pointer cannot be null, since a count above 0 came from a real instrument.
  if (sampleCount == 0) return true;

  FillExtension(header + kXMInstrumentHeaderBytes, *instrument);
  if (!Put(stream, header + kXMInstrumentHeaderBytes, kXMInstrumentExtensionBytes)) return false;
  for (int32_t j = 0; j < sampleCount; ++j) {
    uint8_t sampleHeader[kXMSampleHeaderBytes] = {};
    // An empty slot gets an all-zero header. Its length of 0 tells the reader that no data follow,
    // which matches the loop below skipping it.
    if (const Sample* sample = instrument->Samples[j].get()) FillSampleHeader(sampleHeader, *sample);
    if (!Put(stream, sampleHeader, sizeof sampleHeader)) return false;
  }
  // Data may start only after the last sample header, because the reader takes all the headers
  // before any data.
  for (int32_t j = 0; j < sampleCount; ++j) {
    if (const Sample* sample = instrument->Samples[j].get()) {
      if (!WriteSampleData(stream, *sample, buffer)) return false;
    }
  }
  return true;
}

// A name chunk: fixed-size fields up to the last name that is not empty.
template <class NameOf>
bool WriteNameChunk(Stream& stream, std::string_view id, int32_t count, int32_t fieldBytes, NameOf nameOf) {
  int32_t named = count;
  while (named > 0 && nameOf(named - 1).empty()) --named;
  // Also covers a negative count, which skips the trimming loop.
  if (named <= 0) return true;
  // Unnamed entries before the last name still take a field: with 32-byte fields and names at 0
  // and 4, the body is 5 * 32 = 160 bytes.
  if (!PutChunkHeader(stream, id, static_cast<uint32_t>(named * fieldBytes))) return false;
  std::vector<uint8_t> field(static_cast<std::size_t>(fieldBytes));
  for (int32_t i = 0; i < named; ++i) {
    // The field is reused, so without this a short name would keep the tail of a longer one before
    // it.
    std::fill(field.begin(), field.end(), 0);
    PutText(field.data(), field.size(), nameOf(i));
    if (!Put(stream, field.data(), field.size())) return false;
  }
  return true;
}

bool WriteChunks(const Module& module, Stream& stream, int32_t patternCount) {
  if (!module.Message.empty()) {
    // The reader puts an LF after every CR of the chunk: those LFs are left
    // out here, every other LF is kept.
    std::string text;
    text.reserve(module.Message.size());
    for (std::size_t k = 0; k < module.Message.size(); ++k) {
      if (module.Message[k] != '\n' || k == 0 || module.Message[k - 1] != '\r') text.push_back(module.Message[k]);
    }
    if (!PutChunkHeader(stream, "text", static_cast<uint32_t>(text.size())) || !Put(stream, text.data(), text.size()))
      return false;
  }
  if (!WriteNameChunk(stream, "PNAM", patternCount, kPatternNameBytes,
                      [&](int32_t i) -> const std::string& { return module.Patterns[i]->Name; }))
    return false;
  const int32_t channels = std::min(module.ChannelCount, kModuleChannels);
  if (!WriteNameChunk(stream, "CNAM", channels, kChannelNameBytes,
                      [&](int32_t i) -> const std::string& { return module.Channels[i]->Name; }))
    return false;

  bool wroteFX = false;
  for (int32_t i = 0; i < kFXChunks; ++i) {
    Stream& data = *module.FXData[i];
    const int32_t size = data.GetSize();
    if (size <= 0) continue;
    const char id[4] = {'F', 'X', static_cast<char>('0' + i / 10), static_cast<char>('0' + i % 10)};
    if (!PutChunkHeader(stream, std::string_view(id, 4), static_cast<uint32_t>(size)) || !PutStream(stream, data))
      return false;
    wroteFX = true;
  }
  if (module.EQFXData->GetSize() > 0) {
    if (!PutChunkHeader(stream, "EQFX", static_cast<uint32_t>(module.EQFXData->GetSize())) ||
        !PutStream(stream, *module.EQFXData))
      return false;
  }
  const int32_t count = std::max(module.ChannelCount, 0);
  bool channelValues = false;
  for (int32_t i = 0; i < std::min(count, kModuleChannels); ++i) channelValues |= module.Channels[i]->CHFXValue != 0;
  if (wroteFX || channelValues) {
    if (!PutChunkHeader(stream, "CHFX", static_cast<uint32_t>(4 * count))) return false;
    for (int32_t i = 0; i < count; ++i) {
      uint8_t value[4];
      Put32(value, static_cast<uint32_t>(i < kModuleChannels ? module.Channels[i]->CHFXValue : 0));
      if (!Put(stream, value, sizeof value)) return false;
    }
  }
  if (module.MODUData->GetSize() > 0) {
    if (!PutChunkHeader(stream, "MODU", static_cast<uint32_t>(module.MODUData->GetSize())) ||
        !PutStream(stream, *module.MODUData))
      return false;
  }
  // The macros, in the builds that read them, when they are not the
  // defaults. Last: a reader that does not know the chunk ends its pass
  // there, after every other chunk.
  if constexpr (build::kMidiConfigChunk) {
    MIDIConfig defaults;
    SetDefaultMIDIConfig(defaults);
    if (std::memcmp(&module.MIDIConfig, &defaults, kMIDIConfigBytes) != 0) {
      if (!PutChunkHeader(stream, "MIDI", kMIDIConfigBytes) || !Put(stream, &module.MIDIConfig, kMIDIConfigBytes))
        return false;
    }
  }
  return true;
}

bool Save(const Module& module, Stream& stream) {
  stream.Clear();

  int32_t patternCount = 0;
  for (int32_t i = kModulePatterns - 1; i >= 0; --i) {
    if (module.Patterns[i]->Rows > 0) {
      patternCount = i + 1;
      break;
    }
  }
  int32_t instrumentCount = 0;
  for (int32_t i = kModuleInstrumentSlots - 1; i >= 1; --i) {
    if (module.Instruments[i]) {
      instrumentCount = i;
      break;
    }
  }

  uint8_t header[kXMHeaderBytes] = {};
  PutText(header, 17, "Extended Module: ");
  PutText(header + 17, 20, module.Title);
  header[37] = 0x1A;
  PutText(header + 38, 20, "FastTracker v2.00   ");
  Put16(header + 58, kWrittenVersion);
  Put32(header + 60, kWrittenHeaderSize);
  Put16(header + 64, static_cast<uint32_t>(module.SongLength));
  Put16(header + 66, static_cast<uint32_t>(module.RestartPosition));
  Put16(header + 68, static_cast<uint32_t>(module.ChannelCount));
  Put16(header + 70, static_cast<uint32_t>(patternCount));
  Put16(header + 72, static_cast<uint32_t>(instrumentCount));
  Put16(header + 74, (module.LinearFrequencies != 0 ? 0x0001u : 0u) | (module.ExtendedFilterRange != 0 ? 0x1000u : 0u));
  Put16(header + 76, module.InitialSpeed);
  Put16(header + 78, module.InitialTempo);
  std::copy(module.Orders.begin(), module.Orders.end(), header + 80);
  if (!Put(stream, header, sizeof header)) return false;

  std::vector<uint8_t> buffer;
  for (int32_t i = 0; i < patternCount; ++i) {
    if (!WritePattern(stream, *module.Patterns[i], module.Format, buffer)) return false;
  }
  for (int32_t i = 1; i <= instrumentCount; ++i) {
    if (!WriteInstrument(stream, module.Instruments[i].get(), buffer)) return false;
  }
  return WriteChunks(module, stream, patternCount);
}

}  // namespace

bool SaveToStream(const Module& module, Stream& stream) {
  try {
    return Save(module, stream);
  } catch (const std::bad_alloc&) {
    return false;  // a packing or conversion buffer could not be had
  }
}

bool SaveToFile(const Module& module, std::string_view path) {
  const std::unique_ptr<FileStream> file = FileStream::CreateNew(path);
  return SaveToStream(module, *file);
}

}  // namespace nuvrel
