#include "song/pattern.h"

#include <new>

namespace nuvrel {

TNuvrelPattern::TNuvrelPattern() { Clear(); }

TNuvrelPattern::~TNuvrelPattern() { Clear(); }

void TNuvrelPattern::Clear() {
  Name.clear();
  TNuvrelPatternNotes().swap(Notes);
}

int64_t TNuvrelPattern::CellIndex(int32_t row, int32_t channel) const {
  // The flat index in 64 bits: a huge row cannot wrap back into the store.
  const int64_t index = int64_t{channel} + int64_t{row} * Channels;
  if (index < 0 || index >= static_cast<int64_t>(Notes.size())) return -1;
  return index;
}

TNuvrelPatternNote TNuvrelPattern::GetNote(int32_t row, int32_t channel) const {
  const int64_t index = CellIndex(row, channel);
  return index < 0 ? TNuvrelPatternNote{} : Notes[static_cast<std::size_t>(index)];
}

void TNuvrelPattern::SetNote(int32_t row, int32_t channel, const TNuvrelPatternNote& note) {
  const int64_t index = CellIndex(row, channel);
  if (index >= 0) Notes[static_cast<std::size_t>(index)] = note;
}

void TNuvrelPattern::Resize(int32_t newRows, uint8_t newChannels) {
  const int32_t oldRows = Rows;
  const int32_t oldChannels = Channels;
  Rows = newRows;
  Channels = newChannels;
  if (newRows <= 0 || newChannels == 0) {
    TNuvrelPatternNotes().swap(Notes);
    return;
  }
  try {
    TNuvrelPatternNotes old = Notes;
    Notes.resize((static_cast<std::size_t>(newRows) + 1) * newChannels);
    for (int32_t r = 0; r < newRows; ++r) {
      for (int32_t c = 0; c < newChannels; ++c) {
        const int64_t from = int64_t{c} + int64_t{r} * oldChannels;
        const bool kept = c < oldChannels && r < oldRows && from < static_cast<int64_t>(old.size());
        Notes[static_cast<std::size_t>(c) + static_cast<std::size_t>(r) * newChannels] =
            kept ? old[static_cast<std::size_t>(from)] : TNuvrelPatternNote{};
      }
    }
  } catch (const std::bad_alloc&) {
    // No room for the cells: the counts stay, every row reads as empty.
    TNuvrelPatternNotes().swap(Notes);
  }
}

bool TNuvrelPattern::IsEmpty() const {
  // Only cells inside the store can hold anything; a cleared pattern keeps
  // its counts with no store at all.
  for (int32_t r = 0; r < Rows; ++r) {
    for (int32_t c = 0; c < Channels; ++c) {
      const int64_t index = CellIndex(r, c);
      if (index < 0) return true;  // the rest of the grid lies past the store
      if (!(Notes[static_cast<std::size_t>(index)] == TNuvrelPatternNote{})) return false;
    }
  }
  return true;
}

void TNuvrelPattern::Assign(const TNuvrelPattern* other) {
  if (other == nullptr || other == this) return;
  Notes = other->Notes;
  Rows = other->Rows;
  Channels = other->Channels;
}

void TNuvrelPattern::ClearNotes() {
  for (int32_t r = 0; r < Rows; ++r) {
    for (int32_t c = 0; c < Channels; ++c) {
      const int64_t index = CellIndex(r, c);
      if (index < 0) return;
      Notes[static_cast<std::size_t>(index)] = TNuvrelPatternNote{};
    }
  }
}

}  // namespace nuvrel
