// A small writer of MOD file bytes for tests and benchmarks, beside the
// Extended Module builder. It knows nothing of the player library: it only
// lays out the format (a header with 31 sample headers and a four-byte
// signature, or 15 sample headers and none; patterns of 64 rows of 4-byte
// cells; 8-bit sample data, optionally 4-bit ADPCM behind an "ADPCM" marker).
// Header words are big-endian. Raw fields can be overridden so tests can
// write files that lie about themselves.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace modbuild {

inline constexpr int kRows = 64;

struct Cell {
  uint16_t Period = 0;  // 12 bits
  uint8_t Instrument = 0;
  uint8_t Effect = 0;  // 0..15
  uint8_t Parameter = 0;
};

struct Pattern {
  // Row-major, 64 x channel count; missing cells are empty.
  std::vector<Cell> Cells;
  Pattern& Set(int row, int channel, int channels, const Cell& cell);
};

struct Sample {
  std::string Name;
  std::vector<int8_t> Values;  // an even count is a whole number of words
  uint8_t Finetune = 0;        // the raw byte
  uint8_t Volume = 64;
  uint16_t LoopStartWords = 0;
  uint16_t LoopLengthWords = 0;
  // 4-bit ADPCM behind the marker, coded with this table of deltas.
  bool ADPCM = false;
  std::array<int8_t, 16> ADPCMTable = {0, 1, 2, 4, 8, 16, 32, 64, -1, -2, -4, -8, -16, -32, -64, -128};
  // Overrides of the length field (words) and of the data block.
  std::optional<uint16_t> LengthWords;
  std::optional<std::vector<uint8_t>> RawData;

  uint16_t Words() const { return LengthWords ? *LengthWords : static_cast<uint16_t>(Values.size() / 2); }
};

struct Module {
  std::string Title;
  // The four bytes at offset 1080; empty writes the 600-byte header of a
  // 15-sample file.
  std::string Signature = "M.K.";
  int Channels = 4;                   // cells written per row
  std::optional<uint8_t> SongLength;  // default: the number of orders
  uint8_t Restart = 0;
  std::vector<uint8_t> Orders;  // at most 128
  std::vector<Pattern> Patterns;
  std::vector<Sample> Samples;  // at most 31 (15 without a signature)
  // Bytes after the sample data.
  std::vector<uint8_t> Trailer;
};

std::vector<uint8_t> Build(const Module& module);

// The data block of a sample as it is stored in the file.
std::vector<uint8_t> EncodeSampleData(const Sample& sample);

// The period of note 25..84 (1712 .. 56), 0 for anything else.
uint16_t NotePeriod(int note);

}  // namespace modbuild
