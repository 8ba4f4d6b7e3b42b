// A small writer of Extended Module bytes for tests and the demo song. It
// knows nothing of the player library: it only lays out the file format.
//
// Values are given the way a tracker shows them (8-bit sample values
// -128..127, 16-bit ones -32768..32767, loops in frames); the builder does the
// delta and ADPCM coding, the packing of pattern cells and both layouts
// (version 0x0104: patterns, then each instrument with its sample data;
// version 0x0103 and older: instruments with their sample headers, then the
// patterns, then all sample data; 0x0102 and older also use 8-byte pattern
// headers). Every raw field can be overridden, so tests can write files that
// lie about themselves.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace xmbuild {

struct Cell {
  uint8_t Note = 0;  // 1..96, 97 key off
  uint8_t Instrument = 0;
  uint8_t Volume = 0;  // volume-column byte
  uint8_t Effect = 0;
  uint8_t Parameter = 0;
};

enum class Packing {
  Packed,  // flag-byte form whenever it is shorter than the full form
  Full,    // every cell as 5 bytes
};

struct Pattern {
  uint16_t Rows = 64;
  // Row-major, Rows x channel count; missing cells are empty.
  std::vector<Cell> Cells;
  Packing CellPacking = Packing::Packed;
  // Written instead of the packed cells when set.
  std::optional<std::vector<uint8_t>> RawData;
  // Header fields as written; by default 9 (8 for old versions), 0, the
  // data's size.
  std::optional<uint32_t> HeaderLength;
  uint8_t PackingType = 0;
  std::optional<uint16_t> PackedSize;

  Pattern() = default;
  explicit Pattern(uint16_t rows) : Rows(rows) {}
  // Sets one cell, growing the cell list as needed.
  Pattern& Set(int row, int channel, int channels, const Cell& cell);
};

struct EnvelopePoint {
  uint16_t Tick = 0;
  uint16_t Value = 0;
};

struct Envelope {
  std::vector<EnvelopePoint> Points;  // the first 12 are written
  std::optional<uint8_t> Count;       // default: the number of points
  uint8_t Sustain = 0;
  uint8_t LoopStart = 0;
  uint8_t LoopEnd = 0;
  uint8_t Type = 0;  // bit 0 on, bit 1 sustain, bit 2 loop

  static constexpr uint8_t kOn = 1;
  static constexpr uint8_t kSustain = 2;
  static constexpr uint8_t kLoop = 4;
};

enum class Loop : uint8_t { None = 0, Forward = 1, PingPong = 2 };

struct Sample {
  std::string Name;
  bool SixteenBit = false;
  bool Stereo = false;
  // Frames; stereo values are interleaved left, right.
  std::vector<int32_t> Values;
  enum Loop LoopKind = Loop::None;
  uint32_t LoopStart = 0;   // frames
  uint32_t LoopLength = 0;  // frames
  uint8_t Volume = 64;
  int8_t Finetune = 0;
  uint8_t Panning = 128;
  int8_t RelativeNote = 0;
  // 4-bit ADPCM (8-bit mono only): the values are coded with this table of
  // deltas, each value taking the table entry that comes closest to it.
  bool ADPCM = false;
  std::array<int8_t, 16> ADPCMTable = {0, 1, 2, 4, 8, 16, 32, 64, -1, -2, -4, -8, -16, -32, -64, -128};

  // Overrides of the header fields and of the data block.
  std::optional<uint32_t> LengthField;
  std::optional<uint32_t> LoopStartField;
  std::optional<uint32_t> LoopLengthField;
  std::optional<uint8_t> TypeField;
  std::optional<uint8_t> ReservedField;
  std::optional<std::vector<uint8_t>> RawData;

  // Bytes per frame in the file (ADPCM: counted as one value per frame).
  uint32_t FrameBytes() const { return (SixteenBit ? 2u : 1u) * (Stereo ? 2u : 1u); }
  uint32_t Frames() const { return static_cast<uint32_t>(Values.size() / (Stereo ? 2 : 1)); }
};

struct Instrument {
  std::string Name;
  uint8_t Type = 0;
  std::vector<Sample> Samples;
  std::array<uint8_t, 96> SampleMap = {};
  Envelope VolumeEnvelope;
  Envelope PanningEnvelope;
  uint8_t VibratoType = 0;
  uint8_t VibratoSweep = 0;
  uint8_t VibratoDepth = 0;
  uint8_t VibratoRate = 0;
  uint16_t FadeOut = 0;
  // Header size field: by default 243 with samples, 29 without. Larger
  // values are padded with zeros; smaller ones are written as they stand.
  std::optional<uint32_t> HeaderSize;
  std::optional<uint16_t> SampleCountField;
  uint32_t SampleHeaderSize = 40;
};

struct Module {
  std::string Title;
  std::string Tracker = "Nuvrel xm builder";
  uint16_t Version = 0x0104;
  uint32_t HeaderSize = 276;           // above 276: zero padding after the orders
  std::optional<uint16_t> SongLength;  // default: the number of orders
  uint16_t Restart = 0;
  uint16_t Channels = 4;
  uint16_t Flags = 1;  // bit 0 linear frequencies
  uint16_t Speed = 6;
  uint16_t Tempo = 125;
  std::vector<uint8_t> Orders;
  std::vector<Pattern> Patterns;
  std::vector<Instrument> Instruments;
  std::optional<uint16_t> PatternCountField;
  std::optional<uint16_t> InstrumentCountField;
  // Bytes after the module data (extension chunks).
  std::vector<uint8_t> Trailer;
};

// Where the builder put things, for tests that patch the bytes afterwards.
struct Layout {
  std::vector<std::size_t> PatternHeaders;
  std::vector<std::size_t> Instruments;
  std::vector<std::vector<std::size_t>> SampleHeaders;  // [instrument][sample]
  std::vector<std::vector<std::size_t>> SampleData;
  std::size_t End = 0;  // end of the module data, where the trailer begins
};

std::vector<uint8_t> Build(const Module& module, Layout* layout = nullptr);

// The packed bytes of a pattern's cells for a channel count.
std::vector<uint8_t> PackCells(const Pattern& pattern, int channels);
// The data block of a sample as it is stored in the file.
std::vector<uint8_t> EncodeSampleData(const Sample& sample);
// A "CNAM" extension chunk naming channels 0, 1, ... in 20-byte fields, for
// a Module's Trailer.
std::vector<uint8_t> ChannelNamesChunk(const std::vector<std::string>& names);

// Writes bytes to a file; false on any failure.
bool WriteFile(const std::string& path, const std::vector<uint8_t>& bytes);

// Little-endian stores into a byte vector, for patching built files.
void PutWord(std::vector<uint8_t>& bytes, std::size_t offset, uint16_t value);
void PutLongWord(std::vector<uint8_t>& bytes, std::size_t offset, uint32_t value);

}  // namespace xmbuild
