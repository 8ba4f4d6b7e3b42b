/*
 * Turns a Module description into file bytes by appending to one growing vector from front to
 * back. Because nothing is inserted earlier, the vector's current size is the offset of whatever
 * comes next, and Build records those sizes in the Layout. Build writes the main header, then lets
 * the version decide how pattern, instrument and sample blocks follow each other. Sizes and counts
 * are derived from the data unless an optional override is set. The two patching functions at the
 * end work on finished bytes instead, using offsets such as those in the Layout.
 */
#include "xm_builder.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace xmbuild {

namespace {

void Put8(std::vector<uint8_t>& out, uint8_t v) { out.push_back(v); }

// Low byte first, so 0x0104 is stored as 04 01.
void Put16(std::vector<uint8_t>& out, uint16_t v) {
  out.push_back(static_cast<uint8_t>(v & 0xFF));
  out.push_back(static_cast<uint8_t>(v >> 8));
}

void Put32(std::vector<uint8_t>& out, uint32_t v) {
  for (int k = 0; k < 4; ++k) out.push_back(static_cast<uint8_t>((v >> (8 * k)) & 0xFF));
}

// A text field of fixed size, padded with zeros (cut when too long).
void PutText(std::vector<uint8_t>& out, const std::string& text, std::size_t size) {
  for (std::size_t i = 0; i < size; ++i) out.push_back(i < text.size() ? static_cast<uint8_t>(text[i]) : 0);
}

// Only ever grows the vector: when more than size bytes are already there, nothing is cut.
void PadTo(std::vector<uint8_t>& out, std::size_t size) {
  if (out.size() < size) out.resize(size, 0);
}

// Keeps the low 8 bits, so a delta too big for a byte still decodes. From -128 to 127 the delta is
// 255, stored as -1, and -128 - 1 wraps back to 127.
int8_t Wrap8(int v) { return static_cast<int8_t>(static_cast<uint8_t>(v & 0xFF)); }
int16_t Wrap16(int v) { return static_cast<int16_t>(static_cast<uint16_t>(v & 0xFFFF)); }

// The loop kind fills the low two bits; a 16-bit stereo ping-pong sample gives 2 | 0x10 | 0x20 =
// 0x32.
uint8_t SampleType(const Sample& s) {
  if (s.TypeField) return *s.TypeField;
  return static_cast<uint8_t>(static_cast<uint8_t>(s.LoopKind) | (s.SixteenBit ? 0x10 : 0) | (s.Stereo ? 0x20 : 0));
}

uint32_t UnitBytes(const Sample& s) { return s.ADPCM ? 1u : s.FrameBytes(); }

// An ADPCM sample's raw block size is not used, because its length field counts values, not stored
// bytes. 100 values give a length of 100, while the encoded block takes 16 table bytes plus 50.
uint32_t LengthField(const Sample& s) {
  if (s.LengthField) return *s.LengthField;
  if (s.RawData && !s.ADPCM) return static_cast<uint32_t>(s.RawData->size());
  return s.Frames() * UnitBytes(s);
}

// Always writes 12 points (48 bytes), filling up with zero points, so the fields behind them keep
// their fixed offsets.
void PutEnvelopePoints(std::vector<uint8_t>& out, const Envelope& e) {
  for (std::size_t k = 0; k < 12; ++k) {
    const EnvelopePoint p = k < e.Points.size() ? e.Points[k] : EnvelopePoint{};
    Put16(out, p.Tick);
    Put16(out, p.Value);
  }
}

// The cap keeps the cast from wrapping: 256 points would otherwise be written as 0.
uint8_t EnvelopeCount(const Envelope& e) {
  return e.Count ? *e.Count : static_cast<uint8_t>(std::min<std::size_t>(e.Points.size(), 255));
}

// Instrument header, extension (when it has samples) and padding to its
// header size, then the sample headers.
void PutInstrument(std::vector<uint8_t>& out, const Instrument& inst, std::size_t* start,
                   std::vector<std::size_t>* sampleHeaders) {
  const std::size_t s = out.size();
  if (start != nullptr) *start = s;
  const uint16_t count = inst.SampleCountField ? *inst.SampleCountField : static_cast<uint16_t>(inst.Samples.size());
  // The written count, not the sample list, chooses the form. An override of 0 gives the short
  // header even when samples exist, and their headers still follow. The short form is 4 + 22 + 1 +
  // 2 = 29 bytes; the extension adds 214 to reach 243.
  const bool extended = count != 0;
  const uint32_t headerSize = inst.HeaderSize ? *inst.HeaderSize : (extended ? 243u : 29u);
  Put32(out, headerSize);
  PutText(out, inst.Name, 22);
  Put8(out, inst.Type);
  Put16(out, count);
  if (extended) {
    Put32(out, inst.SampleHeaderSize);
    for (uint8_t m : inst.SampleMap) Put8(out, m);
    PutEnvelopePoints(out, inst.VolumeEnvelope);
    PutEnvelopePoints(out, inst.PanningEnvelope);
    Put8(out, EnvelopeCount(inst.VolumeEnvelope));
    Put8(out, EnvelopeCount(inst.PanningEnvelope));
    Put8(out, inst.VolumeEnvelope.Sustain);
    Put8(out, inst.VolumeEnvelope.LoopStart);
    Put8(out, inst.VolumeEnvelope.LoopEnd);
    Put8(out, inst.PanningEnvelope.Sustain);
    Put8(out, inst.PanningEnvelope.LoopStart);
    Put8(out, inst.PanningEnvelope.LoopEnd);
    Put8(out, inst.VolumeEnvelope.Type);
    Put8(out, inst.PanningEnvelope.Type);
    Put8(out, inst.VibratoType);
    Put8(out, inst.VibratoSweep);
    Put8(out, inst.VibratoDepth);
    Put8(out, inst.VibratoRate);
    Put16(out, inst.FadeOut);
    Put16(out, 0);
  }
  // Measured from the instrument's own start and done before the sample headers, so with a larger
  // header size they begin exactly at s + headerSize.
  PadTo(out, s + headerSize);
  for (const Sample& smp : inst.Samples) {
    if (sampleHeaders != nullptr) sampleHeaders->push_back(out.size());
    const uint32_t unit = UnitBytes(smp);
    Put32(out, LengthField(smp));
    // Loops are given in frames but stored in bytes: frame 100 of a 16-bit stereo sample becomes
    // 400. Overrides are written unscaled.
    Put32(out, smp.LoopStartField ? *smp.LoopStartField : smp.LoopStart * unit);
    Put32(out, smp.LoopLengthField ? *smp.LoopLengthField : smp.LoopLength * unit);
    Put8(out, smp.Volume);
    Put8(out, static_cast<uint8_t>(smp.Finetune));
    Put8(out, SampleType(smp));
    Put8(out, smp.Panning);
    Put8(out, static_cast<uint8_t>(smp.RelativeNote));
    // The type byte has no bit for ADPCM, so this byte marks it.
    Put8(out, smp.ReservedField ? *smp.ReservedField : (smp.ADPCM ? 0xAD : 0));
    PutText(out, smp.Name, 22);
  }
}

void PutSampleData(std::vector<uint8_t>& out, const Instrument& inst, std::vector<std::size_t>* offsets) {
  for (const Sample& smp : inst.Samples) {
    // Pushed for empty samples too, which keeps the offsets' indexes equal to the sample indexes.
    if (offsets != nullptr) offsets->push_back(out.size());
    const std::vector<uint8_t> data = EncodeSampleData(smp);
    out.insert(out.end(), data.begin(), data.end());
  }
}

void PutPattern(std::vector<uint8_t>& out, const Pattern& p, const Module& m) {
  const bool shortHeader = m.Version <= 0x0102;
  const std::vector<uint8_t> data = p.RawData ? *p.RawData : PackCells(p, m.Channels);
  // An override changes only this field; all of the data is still appended.
  const uint16_t packedSize = p.PackedSize ? *p.PackedSize : static_cast<uint16_t>(data.size());
  Put32(out, p.HeaderLength ? *p.HeaderLength : (shortHeader ? 8u : 9u));
  Put8(out, p.PackingType);
  if (shortHeader) {
    // Stored as rows minus one, so that 256 rows fit in a byte.
    Put8(out, static_cast<uint8_t>(p.Rows - 1));
  } else {
    Put16(out, p.Rows);
  }
  Put16(out, packedSize);
  out.insert(out.end(), data.begin(), data.end());
}

}  // namespace

Pattern& Pattern::Set(int row, int channel, int channels, const Cell& cell) {
  // Channels must match the count later given to PackCells, or cells land elsewhere. Row 2,
  // channel 1 of 4 is index 9, and the list grows to 10 cells.
  const std::size_t index = static_cast<std::size_t>(row) * static_cast<std::size_t>(channels) + channel;
  if (Cells.size() <= index) Cells.resize(index + 1);
  Cells[index] = cell;
  return *this;
}

std::vector<uint8_t> PackCells(const Pattern& pattern, int channels) {
  std::vector<uint8_t> out;
  const std::size_t cells = static_cast<std::size_t>(pattern.Rows) * static_cast<std::size_t>(channels);
  for (std::size_t i = 0; i < cells; ++i) {
    const Cell c = i < pattern.Cells.size() ? pattern.Cells[i] : Cell{};
    const uint8_t fields[5] = {c.Note, c.Instrument, c.Volume, c.Effect, c.Parameter};
    int used = 0;
    for (uint8_t f : fields) used += f != 0 ? 1 : 0;
    const bool full = pattern.CellPacking == Packing::Full && c.Note < 0x80;
    // The packed form costs one flag byte plus the used fields, so four used fields already save
    // nothing over 5 bytes. A full cell starts with its note, and a note of 0x80 or more would
    // read as a flag byte, so such cells are always packed.
    if (full || (used >= 4 && c.Note < 0x80)) {
      out.insert(out.end(), fields, fields + 5);
      continue;
    }
    // Bit k announces field k. Note 49 with instrument 1 becomes 83 31 01, and an empty cell is
    // the single byte 80.
    uint8_t flags = 0x80;
    for (int k = 0; k < 5; ++k) {
      if (fields[k] != 0) flags = static_cast<uint8_t>(flags | (1 << k));
    }
    out.push_back(flags);
    for (uint8_t f : fields) {
      if (f != 0) out.push_back(f);
    }
  }
  return out;
}

std::vector<uint8_t> EncodeSampleData(const Sample& s) {
  if (s.RawData) return *s.RawData;
  std::vector<uint8_t> out;
  const std::size_t frames = s.Frames();
  if (s.ADPCM) {
    for (int8_t t : s.ADPCMTable) out.push_back(static_cast<uint8_t>(t));
    int8_t acc = 0;
    uint8_t pending = 0;
    for (std::size_t i = 0; i < frames; ++i) {
      // The table entry that brings the running value closest to the target.
      int best = 0;
      int bestError = 1 << 30;
      for (int k = 0; k < 16; ++k) {
        // Measured against the value a decoder will have reached, not the previous input, so
        // coding errors don't add up. On a tie the lower index stays.
        const int error = std::abs(Wrap8(acc + s.ADPCMTable[k]) - s.Values[i]);
        if (error < bestError) {
          bestError = error;
          best = k;
        }
      }
      acc = Wrap8(acc + s.ADPCMTable[best]);
      if (i % 2 == 0) {
        pending = static_cast<uint8_t>(best);
      } else {
        // The earlier value takes the low nibble. With the default table, targets 5, 5 pick entry
        // 3 (reaching 4), then entry 1 (reaching 5), giving 0x13.
        out.push_back(static_cast<uint8_t>(pending | (best << 4)));
      }
    }
    // An odd last value still needs its byte; the high nibble stays zero.
    if (frames % 2 != 0) out.push_back(pending);
    return out;
  }
  const int sides = s.Stereo ? 2 : 1;
  // Stereo input is interleaved, but the file holds the whole left side, then the whole right,
  // each with deltas restarting from 0. Values 10, 12, 9 are stored as 10, 2, -3.
  for (int side = 0; side < sides; ++side) {
    int previous = 0;
    for (std::size_t f = 0; f < frames; ++f) {
      const int v = s.Values[f * sides + side];
      if (s.SixteenBit) {
        const auto delta = static_cast<uint16_t>(Wrap16(v - previous));
        out.push_back(static_cast<uint8_t>(delta & 0xFF));
        out.push_back(static_cast<uint8_t>(delta >> 8));
      } else {
        out.push_back(static_cast<uint8_t>(Wrap8(v - previous)));
      }
      previous = v;
    }
  }
  return out;
}

std::vector<uint8_t> Build(const Module& m, Layout* layout) {
  std::vector<uint8_t> out;
  Layout local;
  Layout& at = layout != nullptr ? *layout : local;
  // Clears a reused Layout, since pattern offsets are appended.
  at = Layout{};

  PutText(out, "Extended Module: ", 17);
  PutText(out, m.Title, 20);
  Put8(out, 0x1A);
  PutText(out, m.Tracker, 20);
  Put16(out, m.Version);
  Put32(out, m.HeaderSize);
  Put16(out, m.SongLength ? *m.SongLength : static_cast<uint16_t>(m.Orders.size()));
  Put16(out, m.Restart);
  Put16(out, m.Channels);
  Put16(out, m.PatternCountField ? *m.PatternCountField : static_cast<uint16_t>(m.Patterns.size()));
  Put16(out, m.InstrumentCountField ? *m.InstrumentCountField : static_cast<uint16_t>(m.Instruments.size()));
  Put16(out, m.Flags);
  Put16(out, m.Speed);
  Put16(out, m.Tempo);
  for (std::size_t i = 0; i < 256; ++i) Put8(out, i < m.Orders.size() ? m.Orders[i] : 0);
  // The header size counts from its own field at offset 60: 4 bytes, eight words and 256 orders
  // make 276.
  PadTo(out, 60 + static_cast<std::size_t>(std::max<uint32_t>(m.HeaderSize, 276)));

  at.SampleHeaders.resize(m.Instruments.size());
  at.SampleData.resize(m.Instruments.size());
  at.Instruments.resize(m.Instruments.size());
  auto patterns = [&] {
    for (const Pattern& p : m.Patterns) {
      at.PatternHeaders.push_back(out.size());
      PutPattern(out, p, m);
    }
  };
  if (m.Version <= 0x0103) {
    for (std::size_t i = 0; i < m.Instruments.size(); ++i) {
      PutInstrument(out, m.Instruments[i], &at.Instruments[i], &at.SampleHeaders[i]);
    }
    patterns();
    for (std::size_t i = 0; i < m.Instruments.size(); ++i) PutSampleData(out, m.Instruments[i], &at.SampleData[i]);
  } else {
    patterns();
    for (std::size_t i = 0; i < m.Instruments.size(); ++i) {
      PutInstrument(out, m.Instruments[i], &at.Instruments[i], &at.SampleHeaders[i]);
      PutSampleData(out, m.Instruments[i], &at.SampleData[i]);
    }
  }
  at.End = out.size();
  out.insert(out.end(), m.Trailer.begin(), m.Trailer.end());
  return out;
}

bool WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return false;
  // An empty vector's data pointer may be null, so fwrite is skipped for it.
  const bool written = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  // Buffered bytes may fail to reach the disk only on closing, so this result counts too. The file
  // is closed even after a failed write.
  const bool closed = std::fclose(file) == 0;
  return written && closed;
}

// The at() calls throw std::out_of_range past the end instead of growing the vector.
void PutWord(std::vector<uint8_t>& bytes, std::size_t offset, uint16_t value) {
  bytes.at(offset) = static_cast<uint8_t>(value & 0xFF);
  bytes.at(offset + 1) = static_cast<uint8_t>(value >> 8);
}

void PutLongWord(std::vector<uint8_t>& bytes, std::size_t offset, uint32_t value) {
  for (std::size_t k = 0; k < 4; ++k) bytes.at(offset + k) = static_cast<uint8_t>((value >> (8 * k)) & 0xFF);
}

std::vector<uint8_t> ChannelNamesChunk(const std::vector<std::string>& names) {
  constexpr std::size_t kField = 20;
  // Counts the name fields without the 8 bytes of tag and size: two names give 40 in a 48-byte
  // chunk.
  const auto size = static_cast<uint32_t>(names.size() * kField);
  std::vector<uint8_t> chunk = {'C', 'N', 'A', 'M'};
  for (int shift = 0; shift < 32; shift += 8) chunk.push_back(static_cast<uint8_t>(size >> shift));
  for (const std::string& name : names) {
    const std::size_t start = chunk.size();
    // A name of 20 bytes or more fills its field with no ending zero.
    chunk.insert(chunk.end(), name.begin(), name.begin() + static_cast<std::ptrdiff_t>(std::min(name.size(), kField)));
    chunk.resize(start + kField, 0);
  }
  return chunk;
}

}  // namespace xmbuild
