#include "song/pattern.h"

#include <algorithm>
#include <new>
#include <utility>

namespace nuvrel {

// --- the cell store ------------------------------------------------------

PatternNote PatternNotes::Get(int64_t index) const {
  if (index < 0 || index >= static_cast<int64_t>(cells_.size())) return PatternNote{};
  return cells_[static_cast<std::size_t>(index)];
}

bool PatternNotes::Set(int64_t index, const PatternNote& note) {
  if (index < 0 || index >= size_) return false;
  if (index >= static_cast<int64_t>(cells_.size())) {
    if (note == PatternNote{}) return true;  // already reads as empty
    try {
      cells_.resize(static_cast<std::size_t>(index) + 1);
    } catch (const std::bad_alloc&) {
      return false;
    }
  }
  cells_[static_cast<std::size_t>(index)] = note;
  return true;
}

void PatternNotes::Resize(int64_t cells) {
  size_ = cells < 0 ? 0 : cells;
  if (static_cast<int64_t>(cells_.size()) > size_) {
    cells_.resize(static_cast<std::size_t>(size_));
    cells_.shrink_to_fit();
  }
}

void PatternNotes::Release() {
  size_ = 0;
  decltype(cells_)().swap(cells_);
}

bool PatternNotes::CopyFrom(const PatternNotes& other) {
  if (&other == this) return true;
  try {
    cells_ = other.cells_;
  } catch (const std::bad_alloc&) {
    Release();
    return false;
  }
  size_ = other.size_;
  return true;
}

// --- the pattern -----------------------------------------------------------

Pattern::Pattern() { Clear(); }

void Pattern::Clear() {
  Name.clear();
  Notes.Release();
}

int64_t Pattern::CellIndex(int32_t row, int32_t channel) const {
  // The flat index in 64 bits: a huge row cannot wrap back into the store.
  const int64_t index = int64_t{channel} + int64_t{row} * Channels;
  if (index < 0 || index >= Notes.size()) return -1;
  return index;
}

PatternNote Pattern::GetNote(int32_t row, int32_t channel) const {
  const int64_t index = CellIndex(row, channel);
  return index < 0 ? PatternNote{} : Notes.Get(index);
}

void Pattern::SetNote(int32_t row, int32_t channel, const PatternNote& note) {
  const int64_t index = CellIndex(row, channel);
  if (index >= 0) Notes.Set(index, note);
}

void Pattern::Resize(int32_t newRows, uint8_t newChannels) {
  const int32_t oldRows = Rows;
  const int32_t oldChannels = Channels;
  Rows = newRows;
  Channels = newChannels;
  if (newRows <= 0 || newChannels == 0) {
    Notes.Release();
    return;
  }
  // The old store moves aside; the new one is built from it: rows 0 ..
  // newRows - 1 take the old cells by (row, channel), the extra row keeps
  // what the old store held at the same indexes.
  PatternNotes old = std::move(Notes);
  Notes.Release();
  Notes.Resize((int64_t{newRows} + 1) * newChannels);
  const int64_t heldRows = oldChannels > 0 ? (old.HeldCells() + oldChannels - 1) / oldChannels : 0;
  const int32_t copyRows = static_cast<int32_t>(std::min<int64_t>({newRows, oldRows, heldRows}));
  const int32_t copyChannels = std::min<int32_t>(newChannels, oldChannels);
  bool stored = true;
  for (int32_t r = 0; r < copyRows && stored; ++r) {
    for (int32_t c = 0; c < copyChannels && stored; ++c) {
      stored = Notes.Set(int64_t{c} + int64_t{r} * newChannels, old.Get(int64_t{c} + int64_t{r} * oldChannels));
    }
  }
  const int64_t extraRow = int64_t{newRows} * newChannels;
  for (int64_t i = extraRow; i < extraRow + newChannels && i < old.HeldCells() && stored; ++i) {
    stored = Notes.Set(i, old.Get(i));
  }
  if (!stored) Notes.Release();  // no memory for the cells: the pattern is left without a store
}

bool Pattern::IsEmpty() const {
  // Only cells inside the store can hold anything; a cleared pattern keeps
  // its counts with no store at all.
  for (int32_t r = 0; r < Rows; ++r) {
    for (int32_t c = 0; c < Channels; ++c) {
      const int64_t index = CellIndex(r, c);
      if (index < 0 || index >= Notes.HeldCells()) return true;  // the rest of the grid holds nothing
      if (!(Notes.Get(index) == PatternNote{})) return false;
    }
  }
  return true;
}

void Pattern::Assign(const Pattern* other) {
  if (other == nullptr || other == this) return;
  Rows = other->Rows;
  Channels = other->Channels;
  Notes.CopyFrom(other->Notes);
}

void Pattern::ClearNotes() {
  for (int32_t r = 0; r < Rows; ++r) {
    for (int32_t c = 0; c < Channels; ++c) {
      const int64_t index = CellIndex(r, c);
      if (index < 0 || index >= Notes.HeldCells()) return;
      Notes.Set(index, PatternNote{});
    }
  }
}

}  // namespace nuvrel
