// A named grid of rows by channels of pattern cells.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "base/memory.h"

namespace nuvrel {

// Note values of a cell: 1..96 the notes, 97 a key-off.
inline constexpr int32_t kLastNote = 96;
inline constexpr int32_t kKeyOffNote = 97;

struct PatternNote {
  int32_t Note = 0;        // 0 none, 1..96 a note, 97 key off
  int32_t Instrument = 0;  // 0 none, 1..255 an instrument slot
  int32_t VolumeColumn = 0;
  int32_t Effect = 0;  // 0..35 (letters A.. are 10..)
  int32_t EffectParameter = 0;

  // Whether the cell gives a note that can start: 1..96. A key-off, an empty
  // note column and the other values a file may hold start nothing.
  bool HasNote() const { return Note >= 1 && Note <= kLastNote; }
  bool IsKeyOff() const { return Note == kKeyOffNote; }
  // Whether the cell names an instrument slot, 1..255.
  bool HasInstrument() const { return Instrument >= 1 && Instrument <= 255; }

  bool operator==(const PatternNote&) const = default;
};

// The cell store, row-major: the cell of row r and channel c is at
// c + r x Channels. The store has a size in cells; only the cells up to the
// last one ever given content are held in memory, every cell after them
// reads as empty. So a grid of empty rows (a pattern sized for 65535 rows
// but given no cells) costs nothing.
class PatternNotes {
 public:
  int64_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  // Cells actually held in memory.
  int64_t HeldCells() const { return static_cast<int64_t>(cells_.size()); }
  PatternNote Get(int64_t index) const;
  // Stores a cell; false when memory for it cannot be had (the cell is then
  // left as it was).
  bool Set(int64_t index, const PatternNote& note);
  // New store size; cells that stay keep their content.
  void Resize(int64_t cells);
  void Release();
  // A separate copy of another store; false (this store left empty) when
  // memory for it cannot be had.
  bool CopyFrom(const PatternNotes& other);

 private:
  int64_t size_ = 0;
  std::vector<PatternNote, BlockAllocator<PatternNote>> cells_;
};

class Pattern {
 public:
  Pattern();

  // Drops the name and the cells; Rows and Channels stay.
  void Clear();
  // New size, keeping each surviving cell at its (row, channel). The store has
  // one row more than the pattern. The counts are stored even when no cells
  // can be held; a store that cannot be allocated leaves the pattern empty.
  void Resize(int32_t newRows, uint8_t newChannels);
  // Only the flat index Channel + Row x Channels is checked against the store.
  PatternNote GetNote(int32_t row, int32_t channel) const;
  void SetNote(int32_t row, int32_t channel, const PatternNote& note);
  bool IsEmpty() const;
  void Assign(const Pattern* other);
  void ClearNotes();

  std::string Name;
  PatternNotes Notes;
  int32_t Rows = 0;
  uint8_t Channels = 0;

  // Whether the pattern has a cell store (readers gave it rows and channels).
  bool HasNoteData() const { return !Notes.empty(); }

 private:
  // Flat index of (row, channel), or -1 when it lies outside the store.
  int64_t CellIndex(int32_t row, int32_t channel) const;
};

}  // namespace nuvrel
