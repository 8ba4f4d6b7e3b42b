/*
 * Serialises a module description into the bytes of a MOD file in one forward pass. Build writes
 * title, sample headers, order table, optional signature, patterns, sample data and trailer in
 * that order, since a reader finds each part by the sizes before it. Missing samples and cells are
 * filled with defaults, so callers may describe a song sparsely.
 */
#include "mod_builder.h"

#include <algorithm>

#include "xm_builder.h"

namespace modbuild {

namespace {

// Longer text is cut at size and shorter text is zero-padded; text that fills the field gets no
// terminator.
void PutText(std::vector<uint8_t>& out, const std::string& text, std::size_t size) {
  for (std::size_t k = 0; k < size; ++k) out.push_back(k < text.size() ? static_cast<uint8_t>(text[k]) : 0);
}

void PutBigWord(std::vector<uint8_t>& out, uint16_t v) {
  out.push_back(static_cast<uint8_t>(v >> 8));
  out.push_back(static_cast<uint8_t>(v));
}

constexpr uint16_t kPeriods[60] = {
    1712, 1616, 1524, 1440, 1356, 1280, 1208, 1140, 1076, 1016, 960, 906,  //
    856,  808,  762,  720,  678,  640,  604,  570,  538,  508,  480, 453,  //
    428,  404,  381,  360,  339,  320,  302,  285,  269,  254,  240, 226,  //
    214,  202,  190,  180,  170,  160,  151,  143,  135,  127,  120, 113,  //
    107,  101,  95,   90,   85,   80,   75,   71,   67,   63,   60,  56,
};

}  // namespace

Pattern& Pattern::Set(int row, int channel, int channels, const Cell& cell) {
  const std::size_t index =
      static_cast<std::size_t>(row) * static_cast<std::size_t>(channels) + static_cast<std::size_t>(channel);
  // Grows only to the highest cell set. The channels argument must equal the module's Channels, or
  // Build reads the cells back at other rows.
  if (Cells.size() <= index) Cells.resize(index + 1);
  Cells[index] = cell;
  return *this;
}

// Note 49 gives kPeriods[24], which is 428; notes outside 25 to 84 give 0.
uint16_t NotePeriod(int note) { return note >= 25 && note <= 84 ? kPeriods[note - 25] : 0; }

std::vector<uint8_t> EncodeSampleData(const Sample& s) {
  // Raw bytes override both the ADPCM and the plain encoding.
  if (s.RawData) return *s.RawData;
  std::vector<uint8_t> out;
  if (s.ADPCM) {
    xmbuild::Sample packed;
    packed.ADPCM = true;
    packed.ADPCMTable = s.ADPCMTable;
    packed.Values.assign(s.Values.begin(), s.Values.end());
    const std::vector<uint8_t> block = xmbuild::EncodeSampleData(packed);
    out = {'A', 'D', 'P', 'C', 'M'};
    out.insert(out.end(), block.begin(), block.end());
    return out;
  }
  for (int8_t v : s.Values) out.push_back(static_cast<uint8_t>(v));
  return out;
}

std::vector<uint8_t> Build(const Module& m) {
  // An empty signature selects the 15-sample layout, which also leaves out the four signature
  // bytes.
  const bool fifteen = m.Signature.empty();
  const std::size_t sampleSlots = fifteen ? 15 : 31;
  std::vector<uint8_t> out;
  PutText(out, m.Title, 20);
  for (std::size_t i = 0; i < sampleSlots; ++i) {
    const Sample s = i < m.Samples.size() ? m.Samples[i] : Sample{};
    PutText(out, s.Name, 22);
    PutBigWord(out, s.Words());
    out.push_back(s.Finetune);
    out.push_back(s.Volume);
    PutBigWord(out, s.LoopStartWords);
    PutBigWord(out, s.LoopLengthWords);
  }
  out.push_back(m.SongLength ? *m.SongLength : static_cast<uint8_t>(m.Orders.size()));
  out.push_back(m.Restart);
  for (std::size_t k = 0; k < 128; ++k) out.push_back(k < m.Orders.size() ? m.Orders[k] : 0);
  if (!fifteen) PutText(out, m.Signature, 4);
  for (const Pattern& p : m.Patterns) {
    const std::size_t cells = static_cast<std::size_t>(kRows) * static_cast<std::size_t>(m.Channels);
    for (std::size_t k = 0; k < cells; ++k) {
      const Cell c = k < p.Cells.size() ? p.Cells[k] : Cell{};
      // The instrument number is split across two bytes: instrument 0x12, period 428 (0x1AC) and
      // effect 0xC give 0x11, 0xAC, 0x2C.
      out.push_back(static_cast<uint8_t>((c.Instrument & 0xF0) | ((c.Period >> 8) & 0x0F)));
      out.push_back(static_cast<uint8_t>(c.Period));
      out.push_back(static_cast<uint8_t>(((c.Instrument & 0x0F) << 4) | (c.Effect & 0x0F)));
      out.push_back(c.Parameter);
    }
  }
  // Samples beyond the header slots are skipped, because no header would give their length.
  for (std::size_t i = 0; i < std::min(sampleSlots, m.Samples.size()); ++i) {
    const std::vector<uint8_t> data = EncodeSampleData(m.Samples[i]);
    out.insert(out.end(), data.begin(), data.end());
  }
  out.insert(out.end(), m.Trailer.begin(), m.Trailer.end());
  return out;
}

}  // namespace modbuild
