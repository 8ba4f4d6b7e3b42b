#include "song/pattern.h"

#include <algorithm>
#include <new>

namespace nuvrel {

// --- the cell store ------------------------------------------------------

TNuvrelPatternNote TNuvrelPatternNotes::Get(int64_t index) const {
  if (index < 0 || index >= static_cast<int64_t>(cells_.size())) return TNuvrelPatternNote{};
  return cells_[static_cast<std::size_t>(index)];
}

bool TNuvrelPatternNotes::Set(int64_t index, const TNuvrelPatternNote& note) {
  if (index < 0 || index >= size_) return false;
  if (index >= static_cast<int64_t>(cells_.size())) {
    if (note == TNuvrelPatternNote{}) return true;  // already reads as empty
    try {
      cells_.resize(static_cast<std::size_t>(index) + 1);
    } catch (const std::bad_alloc&) {
      return false;
    }
  }
  cells_[static_cast<std::size_t>(index)] = note;
  return true;
}

void TNuvrelPatternNotes::Resize(int64_t cells) {
  size_ = cells < 0 ? 0 : cells;
  if (static_cast<int64_t>(cells_.size()) > size_) {
    cells_.resize(static_cast<std::size_t>(size_));
    cells_.shrink_to_fit();
  }
}

void TNuvrelPatternNotes::Release() {
  size_ = 0;
  std::vector<TNuvrelPatternNote>().swap(cells_);
}

// --- the pattern -----------------------------------------------------------

TNuvrelPattern::TNuvrelPattern() { Clear(); }

TNuvrelPattern::~TNuvrelPattern() { Clear(); }

void TNuvrelPattern::Clear() {
  Name.clear();
  Notes.Release();
}

int64_t TNuvrelPattern::CellIndex(int32_t row, int32_t channel) const {
  // The flat index in 64 bits: a huge row cannot wrap back into the store.
  const int64_t index = int64_t{channel} + int64_t{row} * Channels;
  if (index < 0 || index >= Notes.size()) return -1;
  return index;
}

TNuvrelPatternNote TNuvrelPattern::GetNote(int32_t row, int32_t channel) const {
  const int64_t index = CellIndex(row, channel);
  return index < 0 ? TNuvrelPatternNote{} : Notes.Get(index);
}

void TNuvrelPattern::SetNote(int32_t row, int32_t channel, const TNuvrelPatternNote& note) {
  const int64_t index = CellIndex(row, channel);
  if (index >= 0) Notes.Set(index, note);
}

void TNuvrelPattern::Resize(int32_t newRows, uint8_t newChannels) {
  const int32_t oldRows = Rows;
  const int32_t oldChannels = Channels;
  Rows = newRows;
  Channels = newChannels;
  if (newRows <= 0 || newChannels == 0) {
    Notes.Release();
    return;
  }
  const TNuvrelPatternNotes old = Notes;
  Notes.Resize((int64_t{newRows} + 1) * newChannels);
  // Cells keep their (row, channel). Only rows the old store held content
  // for can carry anything; the rest of the new grid reads as empty.
  const int64_t heldRows = oldChannels > 0 ? (old.HeldCells() + oldChannels - 1) / oldChannels : 0;
  const int32_t copyRows = static_cast<int32_t>(std::min<int64_t>({newRows, oldRows, heldRows}));
  for (int32_t r = 0; r < newRows; ++r) {
    for (int32_t c = 0; c < newChannels; ++c) {
      const int64_t to = int64_t{c} + int64_t{r} * newChannels;
      const bool kept = r < copyRows && c < oldChannels;
      const TNuvrelPatternNote cell = kept ? old.Get(int64_t{c} + int64_t{r} * oldChannels) : TNuvrelPatternNote{};
      if (!Notes.Set(to, cell)) {
        Notes.Release();  // no memory for the cells: every row reads empty
        return;
      }
    }
    if (r >= copyRows && Notes.HeldCells() <= int64_t{r} * newChannels) break;  // the rest is empty
  }
}

bool TNuvrelPattern::IsEmpty() const {
  // Only cells inside the store can hold anything; a cleared pattern keeps
  // its counts with no store at all.
  for (int32_t r = 0; r < Rows; ++r) {
    for (int32_t c = 0; c < Channels; ++c) {
      const int64_t index = CellIndex(r, c);
      if (index < 0 || index >= Notes.HeldCells()) return true;  // the rest of the grid holds nothing
      if (!(Notes.Get(index) == TNuvrelPatternNote{})) return false;
    }
  }
  return true;
}

void TNuvrelPattern::Assign(const TNuvrelPattern* other) {
  if (other == nullptr || other == this) return;
  Rows = other->Rows;
  Channels = other->Channels;
  Notes = other->Notes;
}

void TNuvrelPattern::ClearNotes() {
  for (int32_t r = 0; r < Rows; ++r) {
    for (int32_t c = 0; c < Channels; ++c) {
      const int64_t index = CellIndex(r, c);
      if (index < 0 || index >= Notes.HeldCells()) return;
      Notes.Set(index, TNuvrelPatternNote{});
    }
  }
}

}  // namespace nuvrel
