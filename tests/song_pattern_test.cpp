#include <gtest/gtest.h>

#include <climits>
#include <vector>

#include "base/memory.h"
#include "song/pattern.h"

namespace nuvrel {
namespace {

// A cell whose five fields all differ and name the coordinates it was
// written at.
PatternNote Cell(int32_t row, int32_t channel) {
  const int32_t id = row * 1000 + channel + 1;
  return PatternNote{id, id + 1, id + 2, id + 3, -id};
}

constexpr PatternNote kEmpty{};

// A pattern of rows x channels with every cell, the extra row included,
// holding Cell(row, channel).
void Fill(Pattern& pattern, int32_t rows, uint8_t channels) {
  pattern.Resize(rows, channels);
  for (int32_t r = 0; r <= rows; ++r) {
    for (int32_t c = 0; c < channels; ++c) pattern.SetNote(r, c, Cell(r, c));
  }
}

struct Probe {
  int32_t Row, Channel;
  bool Empty;
  int32_t FromRow, FromChannel;  // the old cell expected when not empty
};

struct ResizeCase {
  const char* Name;
  int32_t FromRows;
  uint8_t FromChannels;
  int32_t ToRows;
  uint8_t ToChannels;
  int64_t Cells;  // store size afterwards
  std::vector<Probe> Probes;
};

const ResizeCase kResizeCases[] = {
    {"NewPattern", 0, 0, 64, 4, 65 * 4, {{0, 0, true, 0, 0}, {63, 3, true, 0, 0}, {64, 3, true, 0, 0}}},
    // Cells keep (row, channel); the extra row keeps the old store's content
    // at its indexes (256..259 held the old extra row, 260.. lay outside).
    {"FewerRowsMoreChannels",
     64,
     4,
     32,
     8,
     33 * 8,
     {{10, 2, false, 10, 2},
      {31, 3, false, 31, 3},
      {10, 5, true, 0, 0},
      {32, 0, false, 64, 0},
      {32, 3, false, 64, 3},
      {32, 4, true, 0, 0},
      {40, 1, true, 0, 0}}},
    {"FewerRows", 4, 4, 2, 4, 12, {{1, 3, false, 1, 3}, {2, 1, false, 2, 1}, {3, 0, true, 0, 0}}},
    {"MoreRows", 2, 4, 4, 4, 20, {{1, 3, false, 1, 3}, {2, 0, true, 0, 0}, {3, 3, true, 0, 0}, {4, 0, true, 0, 0}}},
    {"MoreChannels",
     4,
     2,
     4,
     4,
     20,
     {{3, 1, false, 3, 1}, {1, 0, false, 1, 0}, {0, 2, true, 0, 0}, {4, 0, true, 0, 0}}},
    // Fewer channels: the flat index of (1, 2) is that of (2, 0); the extra
    // row (indexes 8, 9) keeps old indexes 8, 9, the old cells (2, 0), (2, 1).
    {"FewerChannels",
     4,
     4,
     4,
     2,
     10,
     {{3, 1, false, 3, 1}, {2, 0, false, 2, 0}, {1, 2, false, 2, 0}, {4, 0, false, 2, 0}, {4, 1, false, 2, 1}}},
    {"ZeroRows", 4, 4, 0, 4, 0, {{0, 0, true, 0, 0}, {1, 1, true, 0, 0}}},
    {"NegativeRows", 4, 4, -5, 4, 0, {{0, 0, true, 0, 0}}},
    {"ZeroChannels", 4, 4, 16, 0, 0, {{0, 0, true, 0, 0}, {3, 0, true, 0, 0}}},
};

class SongPatternResize : public testing::TestWithParam<ResizeCase> {};

TEST_P(SongPatternResize, KeepsCellsByCoordinates) {
  const ResizeCase& c = GetParam();
  Pattern pattern;
  if (c.FromRows > 0) Fill(pattern, c.FromRows, c.FromChannels);
  pattern.Resize(c.ToRows, c.ToChannels);
  EXPECT_EQ(pattern.Rows, c.ToRows);
  EXPECT_EQ(pattern.Channels, c.ToChannels);
  EXPECT_EQ(pattern.Notes.size(), c.Cells);
  EXPECT_EQ(pattern.HasNoteData(), c.Cells > 0);
  for (const Probe& p : c.Probes) {
    const PatternNote expected = p.Empty ? kEmpty : Cell(p.FromRow, p.FromChannel);
    EXPECT_EQ(pattern.GetNote(p.Row, p.Channel), expected) << p.Row << ", " << p.Channel;
  }
}

INSTANTIATE_TEST_SUITE_P(Sizes, SongPatternResize, testing::ValuesIn(kResizeCases),
                         [](const testing::TestParamInfo<ResizeCase>& tested) { return tested.param.Name; });

TEST(SongPattern, OnlyTheFlatIndexIsChecked) {
  Pattern pattern;
  EXPECT_EQ(pattern.GetNote(0, 0), kEmpty);
  EXPECT_TRUE(pattern.IsEmpty());

  Fill(pattern, 8, 4);
  struct Case {
    int32_t Row, Channel;
    bool Empty;
    int32_t CellRow, CellChannel;
  };
  const Case cases[] = {
      {3, 4, false, 4, 0},   // channel = Channels: the next row's first cell
      {1, -1, false, 0, 3},  // negative channel inside the store
      {2, 9, false, 4, 1},
      {8, 3, false, 8, 3},  // the extra row
      {9, 0, true, 0, 0},   // past the store
      {-1, 0, true, 0, 0},
      {0, -1, true, 0, 0},
      {INT_MAX, INT_MAX, true, 0, 0},
      {INT_MIN, 0, true, 0, 0},
      // In 32 bits 0x40000000 x 4 wraps to index 0.
      {0x40000000, 0, true, 0, 0},
      {0x40000000, 5, true, 0, 0},
  };
  for (const Case& c : cases) {
    const PatternNote expected = c.Empty ? kEmpty : Cell(c.CellRow, c.CellChannel);
    EXPECT_EQ(pattern.GetNote(c.Row, c.Channel), expected) << c.Row << ", " << c.Channel;
  }

  // SetNote goes through the same index; outside the store it stores nothing.
  const PatternNote marker{97, 1, 2, 3, 4};
  pattern.SetNote(3, 4, marker);
  EXPECT_EQ(pattern.GetNote(4, 0), marker);
  for (const Case& c : cases) {
    if (c.Empty) pattern.SetNote(c.Row, c.Channel, marker);
  }
  EXPECT_EQ(pattern.GetNote(0, 0), Cell(0, 0));
  EXPECT_EQ(pattern.GetNote(1, 1), Cell(1, 1));
  EXPECT_EQ(pattern.Notes.size(), 36);
}

// Huge grids cost no memory until cells are stored, and their indexes are
// formed without overflow.
TEST(SongPattern, HugeGridHoldsOnlyStoredCells) {
  Pattern pattern;
  pattern.Resize(INT_MAX, 255);
  EXPECT_EQ(pattern.Rows, INT_MAX);
  EXPECT_EQ(pattern.Notes.size(), (int64_t{INT_MAX} + 1) * 255);
  EXPECT_EQ(pattern.Notes.HeldCells(), 0);
  EXPECT_EQ(pattern.GetNote(INT_MAX, 254), kEmpty);
  EXPECT_TRUE(pattern.IsEmpty());
  pattern.SetNote(2, 7, Cell(2, 7));
  EXPECT_EQ(pattern.GetNote(2, 7), Cell(2, 7));
  EXPECT_LE(pattern.Notes.HeldCells(), 2 * 255 + 8);
  pattern.SetNote(1000, 0, kEmpty);  // an empty cell past the held ones needs no memory
  EXPECT_LE(pattern.Notes.HeldCells(), 2 * 255 + 8);
  EXPECT_FALSE(pattern.IsEmpty());
  pattern.Resize(65535, 255);
  EXPECT_EQ(pattern.GetNote(2, 7), Cell(2, 7));
  EXPECT_LE(pattern.Notes.HeldCells(), 2 * 255 + 8);
}

TEST(SongPattern, ClearKeepsCountsAndEmptiesTheStore) {
  Pattern pattern;
  Fill(pattern, 64, 6);
  pattern.Name = "intro";
  pattern.Clear();
  EXPECT_EQ(pattern.Rows, 64);
  EXPECT_EQ(pattern.Channels, 6);
  EXPECT_TRUE(pattern.Name.empty());
  EXPECT_EQ(pattern.Notes.size(), 0);
  EXPECT_EQ(pattern.Notes.HeldCells(), 0);
  EXPECT_FALSE(pattern.HasNoteData());
  EXPECT_EQ(pattern.GetNote(10, 2), kEmpty);
  // A cleared pattern keeps its counts but has no store: IsEmpty and
  // ClearNotes look inside the store only.
  EXPECT_TRUE(pattern.IsEmpty());
  pattern.ClearNotes();
  pattern.SetNote(0, 0, Cell(0, 0));
  EXPECT_EQ(pattern.GetNote(0, 0), kEmpty);
}

TEST(SongPattern, IsEmptyLooksAtEveryFieldOfTheGridOnly) {
  Pattern pattern;
  pattern.Resize(4, 3);
  EXPECT_TRUE(pattern.IsEmpty());
  for (int32_t field = 0; field < 5; ++field) {
    PatternNote note{};
    int32_t* fields[] = {&note.Note, &note.Instrument, &note.VolumeColumn, &note.Effect, &note.EffectParameter};
    *fields[field] = field == 4 ? -1 : 1;
    pattern.SetNote(3, 2, note);
    EXPECT_FALSE(pattern.IsEmpty()) << field;
    pattern.SetNote(3, 2, kEmpty);
    EXPECT_TRUE(pattern.IsEmpty()) << field;
  }
  // The extra row is not part of the grid.
  pattern.SetNote(4, 0, Cell(4, 0));
  EXPECT_TRUE(pattern.IsEmpty());
}

TEST(SongPattern, ClearNotesEmptiesTheGridAndLeavesTheExtraRow) {
  Pattern pattern;
  Fill(pattern, 5, 3);
  pattern.ClearNotes();
  for (int32_t r = 0; r < 5; ++r) {
    for (int32_t c = 0; c < 3; ++c) EXPECT_EQ(pattern.GetNote(r, c), kEmpty);
  }
  EXPECT_EQ(pattern.GetNote(5, 2), Cell(5, 2));
  EXPECT_EQ(pattern.Rows, 5);
  EXPECT_EQ(pattern.Notes.size(), 18);
}

TEST(SongPattern, AssignCopiesSizeAndCellsButNotName) {
  Pattern source;
  Fill(source, 6, 3);
  source.Name = "source";
  Pattern copy;
  copy.Name = "copy";
  copy.Resize(2, 8);
  copy.Assign(&source);
  EXPECT_EQ(copy.Rows, 6);
  EXPECT_EQ(copy.Channels, 3);
  EXPECT_EQ(copy.Name, "copy");
  EXPECT_EQ(copy.Notes.size(), source.Notes.size());
  for (int32_t r = 0; r <= 6; ++r) {
    for (int32_t c = 0; c < 3; ++c) EXPECT_EQ(copy.GetNote(r, c), Cell(r, c));
  }
  // Separate stores.
  copy.SetNote(1, 1, kEmpty);
  source.SetNote(2, 2, kEmpty);
  EXPECT_EQ(source.GetNote(1, 1), Cell(1, 1));
  EXPECT_EQ(copy.GetNote(2, 2), Cell(2, 2));

  copy.Assign(nullptr);
  EXPECT_EQ(copy.Rows, 6);
  EXPECT_EQ(copy.GetNote(0, 0), Cell(0, 0));

  // A cleared pattern copies its counts with no store.
  source.Clear();
  copy.Assign(&source);
  EXPECT_EQ(copy.Rows, 6);
  EXPECT_FALSE(copy.HasNoteData());
  EXPECT_EQ(copy.GetNote(0, 0), kEmpty);
}

class SongPatternMemory : public testing::Test {
 protected:
  void TearDown() override { SetAllocationFailureCountdown(-1); }
};

// Cells that cannot be held leave the pattern without a store; the counts
// stay as given and nothing crashes or leaks.
TEST_F(SongPatternMemory, FailedStoreLeavesPatternEmpty) {
  Pattern pattern;
  pattern.Resize(64, 4);
  SetAllocationFailureCountdown(0);
  pattern.SetNote(3, 1, Cell(3, 1));
  EXPECT_EQ(pattern.GetNote(3, 1), kEmpty);
  EXPECT_EQ(pattern.Notes.HeldCells(), 0);
  SetAllocationFailureCountdown(-1);

  Fill(pattern, 64, 4);
  SetAllocationFailureCountdown(0);
  pattern.Resize(32, 8);
  SetAllocationFailureCountdown(-1);
  EXPECT_EQ(pattern.Rows, 32);
  EXPECT_EQ(pattern.Channels, 8);
  EXPECT_FALSE(pattern.HasNoteData());
  EXPECT_EQ(pattern.GetNote(10, 2), kEmpty);

  Pattern source;
  Fill(source, 16, 4);
  SetAllocationFailureCountdown(0);
  pattern.Assign(&source);
  SetAllocationFailureCountdown(-1);
  EXPECT_EQ(pattern.Rows, 16);
  EXPECT_EQ(pattern.Channels, 4);
  EXPECT_FALSE(pattern.HasNoteData());
  EXPECT_EQ(pattern.GetNote(0, 0), kEmpty);
  EXPECT_EQ(source.GetNote(0, 0), Cell(0, 0));
}

}  // namespace
}  // namespace nuvrel
