// The ticks after a row's first: volume-column slides, effect continuation,
// the periodic routines and the glissando, watched tick by tick through the
// sequencer.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "base/build_traits.h"
#include "support/effect_song.h"

namespace nuvrel {
namespace {

using Setup = void (*)(Module&);
using Watch = int32_t (*)(const Module&);

// One run of a two-row song. The length of values sets how many ticks are played, so a case longer
// than its speed goes on into row 1, or into the repeat of row 0 under a pattern delay.
struct SequenceCase {
  const char* name;
  PatternNote cell;       // row 0, channel 0
  PatternNote nextRow;    // row 1, channel 0
  PatternNote neighbour;  // row 0, channel 1
  uint8_t speed;
  Setup before;  // after the restart, before the first tick
  Watch watch;   // read after each tick
  std::vector<int32_t> values;
};

// GoogleTest finds this overload by argument-dependent lookup and prints the name instead of the
// raw bytes of the struct.
void PrintTo(const SequenceCase& c, std::ostream* os) { *os << c.name; }

Channel& First(Module& m) { return *m.Channels[0]; }
const Channel& First(const Module& m) { return *m.Channels[0]; }

void Nothing(Module&) {}
void Volume40(Module& m) { First(m).Volume = 40; }
// Period 4608 sliding toward 4096.
void TowardC5(Module& m) {
  First(m).Period = 4608;
  First(m).TargetPeriod = 4096;
}
// The volume column's Bx brings only a depth; without a speed from elsewhere the phase would stand
// still.
void VibratoSpeed4(Module& m) { First(m).VibratoSpeed = 4; }

// The offset that arpeggio and vibrato put beside the period, which itself stays. A semitone is 64
// units, so arpeggio 037 gives 0, -3 * 64 = -192 and -7 * 64 = -448 in turn. Two vibrato calls on
// one tick add up, hence sums such as 44 + 84.
int32_t PeriodDelta(const Module& m) { return First(m).PeriodDelta; }
// The offset that tremolo and tremor put beside the volume. T21 leaves two ticks alone and mutes
// the third with -40, the whole volume; its count runs on over the row's end, so at speed 4 the
// muted ticks are 2 and 5.
int32_t VolumeDelta(const Module& m) { return First(m).VolumeDelta; }
// The channel's own volume, which slides and retriggers change for good. R72 acts on ticks 2 and 4
// and halves twice, 40 to 20 to 10. Volume-column byte 0x30 sets 0x30 - 0x10 = 32, and with ED3 it
// waits for tick 3.
int32_t Volume(const Module& m) { return First(m).Volume; }
// The volume after the offsets are applied, 32 units for each step in these cases: volumes 40, 25
// and 10 under the slide of 15 give 1280, 800 and 320. The next volume would be -5, which comes
// out as 0.
int32_t FinalVolume(const Module& m) { return First(m).FinalVolume; }
// Slides move the period by four times their parameter on each tick after the row's first: 3xx
// with 0x10 takes 64, 1xx with 0x04 takes 16. A smaller period is a higher pitch.
int32_t Period(const Module& m) { return First(m).Period; }
int32_t Panning(const Module& m) { return First(m).Panning; }
// Belongs to the module, not to a channel, so H10 in two channels adds 2 a tick.
int32_t GlobalVolume(const Module& m) { return m.GlobalVolume; }

const PatternNote kNone{};
// Plays its row twice, from whichever channel holds it. The arguments of Cell are effect,
// parameter, volume column, note and instrument, the last three optional.
const PatternNote kPatternDelay1 = Cell(fx::Extended, 0xE1);
// Note C-4 of instrument 1 (sample volume 40), sliding down by 1 a tick.
constexpr int32_t kC4 = 49;

const SequenceCase kSequenceCases[] = {
    {"arpeggio 037", Cell(fx::Arpeggio, 0x37), kNone, kNone, 6, Nothing, PeriodDelta, {0, -192, -448, 0, -192, -448}},
    {"arpeggio 037 through a pattern delay",
     Cell(fx::Arpeggio, 0x37),
     kNone,
     kPatternDelay1,
     2,
     Nothing,
     PeriodDelta,
     {0, -192, -448, 0}},
    {"vibrato speed 4 depth 15",
     Cell(fx::Vibrato, 0x4F),
     kNone,
     kNone,
     6,
     Nothing,
     PeriodDelta,
     {0, 44, 84, 108, 116, 108}},
    {"vibrato waveform 4 gives no offset",
     Cell(fx::Vibrato, 0x4F),
     kNone,
     kNone,
     4,
     [](Module& m) { First(m).VibratoWaveform = 4; },
     PeriodDelta,
     {0, 0, 0, 0}},
    {"vibrato waveform 4 still moves the phase",
     Cell(fx::Vibrato, 0x4F),
     kNone,
     kNone,
     4,
     [](Module& m) { First(m).VibratoWaveform = 4; },
     [](const Module& m) { return First(m).VibratoPosition; },
     {4, 8, 12, 16}},
    {"volume column Bx vibrates on later ticks",
     VolumeCell(0xBF),
     kNone,
     kNone,
     6,
     VibratoSpeed4,
     PeriodDelta,
     {0, 0, 44, 84, 108, 116}},
    {"volume column Bx with 4xy vibrates twice a tick",
     Cell(fx::Vibrato, 0, 0xBF),
     kNone,
     kNone,
     4,
     VibratoSpeed4,
     PeriodDelta,
     {0, 44 + 84, 108 + 116, 108 + 84}},
    {"tremolo speed 4 depth 15",
     Cell(fx::Tremolo, 0x4F),
     kNone,
     kNone,
     6,
     Nothing,
     VolumeDelta,
     {0, 0, 22, 42, 54, 59}},
    {"tremor T21, then T00 keeps counting",
     Cell(fx::Tremor, 0x21),
     Cell(fx::Tremor, 0),
     kNone,
     4,
     Volume40,
     VolumeDelta,
     {0, 0, -40, 0, 0, -40, 0, 0}},
    {"tremor T03 mutes every tick",
     Cell(fx::Tremor, 0x03),
     kNone,
     kNone,
     4,
     Volume40,
     VolumeDelta,
     {-40, -40, -40, -40}},
    // The off phase mutes also when the volume column has
    // slid the volume below 0 on the same tick (ticks 3 to 5 here).
    {"tremor T01 after a volume-column slide below 0",
     Cell(fx::Tremor, 0x01, 0x6F, kC4, 1),
     kNone,
     kNone,
     6,
     Nothing,
     FinalVolume,
     {0, 0, 0, 0, 0, 0}},
    {"the same slide with T10, never muted",
     Cell(fx::Tremor, 0x10, 0x6F, kC4, 1),
     kNone,
     kNone,
     6,
     Nothing,
     FinalVolume,
     {1280, 800, 320, 0, 0, 0}},
    // The instrument number starts Rxy's count at 1: the first retrigger
    // comes on tick y - 1, then every y ticks.
    {"retrigger R72 halves",
     Cell(fx::MultiRetrigger, 0x72, 0, kC4, 1),
     kNone,
     kNone,
     6,
     Volume40,
     Volume,
     {40, 20, 20, 10, 10, 5}},
    {"retrigger RE2 times 3/2, up to 64",
     Cell(fx::MultiRetrigger, 0xE2, 0, kC4, 1),
     kNone,
     kNone,
     4,
     Volume40,
     Volume,
     {40, 60, 60, 64}},
    {"retrigger R62 times 2/3",
     Cell(fx::MultiRetrigger, 0x62, 0, kC4, 1),
     kNone,
     kNone,
     4,
     Volume40,
     Volume,
     {40, 26, 26, 17}},
    {"retrigger without an interval ever given",
     Cell(fx::MultiRetrigger, 0x70),
     kNone,
     kNone,
     4,
     Volume40,
     Volume,
     {40, 40, 40, 40}},
    // A retrigger restarts the sound, not the sample's default volume: the
    // volume-column slide goes on through it.
    {"retrigger E93 keeps the sliding volume",
     Cell(fx::Extended, 0x93, 0x61, kC4, 1),
     kNone,
     kNone,
     6,
     Nothing,
     Volume,
     {40, 39, 38, 37, 36, 35}},
    {"retrigger E93 through a pattern delay keeps the sliding volume",
     Cell(fx::Extended, 0x93, 0x61, kC4, 1),
     kNone,
     kPatternDelay1,
     6,
     Nothing,
     Volume,
     {40, 39, 38, 37, 36, 35, 34, 33, 32, 31, 30, 29}},
    {"retrigger E90 never",
     Cell(fx::Extended, 0x90, 0x61, kC4, 1),
     kNone,
     kNone,
     6,
     Nothing,
     Volume,
     {40, 39, 38, 37, 36, 35}},
    {"note cut EC3", Cell(fx::Extended, 0xC3), kNone, kNone, 6, Volume40, Volume, {40, 40, 40, 0, 0, 0}},
    {"note cut EC0 on the first tick", Cell(fx::Extended, 0xC0), kNone, kNone, 4, Volume40, Volume, {0, 0, 0, 0}},
    {"volume column 0x65 with ED3 slides from tick 3",
     Cell(fx::Extended, 0xD3, 0x65),
     kNone,
     kNone,
     6,
     Volume40,
     Volume,
     {40, 40, 40, 35, 30, 25}},
    {"volume column 0x30 with ED3 sets on tick 3",
     Cell(fx::Extended, 0xD3, 0x30),
     kNone,
     kNone,
     6,
     Volume40,
     Volume,
     {40, 40, 40, 32, 32, 32}},
    {"ED2 starts the note on tick 2",
     Cell(fx::Extended, 0xD2, 0, kC4, 1),
     kNone,
     kNone,
     4,
     Nothing,
     [](const Module& m) { return First(m).Active ? First(m).Volume : -1; },
     {-1, -1, 40, 40}},
    {"volume column 0x74 slides up", VolumeCell(0x74), kNone, kNone, 4, Volume40, Volume, {40, 44, 48, 52}},
    {"tone portamento arrives and stays",
     Cell(fx::TonePortamento, 0x10),
     Cell(fx::TonePortamento, 0),
     kNone,
     6,
     TowardC5,
     Period,
     {4608, 4544, 4480, 4416, 4352, 4288, 4288, 4224, 4160, 4096, 4096, 4096}},
    {"volume column 0xF4 slides 16 units a tick",
     VolumeCell(0xF4),
     kNone,
     kNone,
     4,
     TowardC5,
     Period,
     {4608, 4592, 4576, 4560}},
    {"volume column Fx with 3xx slides twice a tick",
     Cell(fx::TonePortamento, 0, 0xF4),
     kNone,
     kNone,
     4,
     TowardC5,
     Period,
     {4608, 4576, 4544, 4512}},
    {"1xx drags the target, so 3xx has nothing to do",
     Cell(fx::PortamentoUp, 0x04),
     Cell(fx::TonePortamento, 0),
     kNone,
     6,
     [](Module& m) {
       First(m).Period = 4608;
       First(m).TargetPeriod = 4608;
       First(m).TonePortamentoSpeed = 16;
     },
     Period,
     {4608, 4592, 4576, 4560, 4544, 4528, 4528, 4528, 4528, 4528, 4528, 4528}},
    {"2xx slides down", Cell(fx::PortamentoDown, 0x02), kNone, kNone, 4, TowardC5, Period, {4608, 4616, 4624, 4632}},
    {"A30 slides up", Cell(fx::VolumeSlide, 0x30), kNone, kNone, 4, Volume40, Volume, {40, 43, 46, 49}},
    {"5xy slides the volume after the tone portamento",
     Cell(fx::TonePortaVolumeSlide, 0x02),
     kNone,
     kNone,
     4,
     [](Module& m) {
       Volume40(m);
       TowardC5(m);
     },
     Volume,
     {40, 38, 36, 34}},
    {"6xy slides the volume after the vibrato",
     Cell(fx::VibratoVolumeSlide, 0x10),
     kNone,
     kNone,
     4,
     Volume40,
     Volume,
     {40, 41, 42, 43}},
    {"P20 slides right", Cell(fx::PanningSlide, 0x20), kNone, kNone, 4, Nothing, Panning, {128, 130, 132, 134}},
    {"volume column 0xD3 slides left", VolumeCell(0xD3), kNone, kNone, 4, Nothing, Panning, {128, 125, 122, 119}},
    {"volume column 0xE3 slides right", VolumeCell(0xE3), kNone, kNone, 4, Nothing, Panning, {128, 131, 134, 137}},
    {"H10 slides the global volume",
     Cell(fx::GlobalVolumeSlide, 0x10),
     kNone,
     kNone,
     4,
     [](Module& m) { m.GlobalVolume = 10; },
     GlobalVolume,
     {10, 11, 12, 13}},
    {"H10 in two channels slides twice as fast",
     Cell(fx::GlobalVolumeSlide, 0x10),
     kNone,
     Cell(fx::GlobalVolumeSlide, 0x10),
     4,
     [](Module& m) { m.GlobalVolume = 10; },
     GlobalVolume,
     {10, 12, 14, 16}},
};

class TickSequence : public testing::TestWithParam<SequenceCase> {};

TEST_P(TickSequence, GivesTheExpectedValues) {
  const SequenceCase& c = GetParam();
  EffectSong song;
  song.Song({0}, 2, 2, c.speed);
  song.Put(0, 0, 0, c.cell);
  song.Put(0, 1, 0, c.nextRow);
  song.Put(0, 0, 1, c.neighbour);
  song.Restart();
  // Set up after the restart, so the first tick finds exactly these values.
  c.before(*song.m);
  std::vector<int32_t> values;
  for (std::size_t tick = 0; tick < c.values.size(); ++tick) {
    song.m->Tick();
    values.push_back(c.watch(*song.m));
  }
  EXPECT_EQ(values, c.values);
}

INSTANTIATE_TEST_SUITE_P(Cells, TickSequence, testing::ValuesIn(kSequenceCases), CaseName<SequenceCase>);

// A background channel runs on with the cell it was handed: its vibrato goes
// on, but only the song's own channels slide the song's global volume.
TEST(TickEffectsOnBackgroundChannels, VibratoRunsOnButTheGlobalVolumeStays) {
  EffectSong song;
  song.Song({0}, 2, 1, 6);
  song.Restart();
  Module& m = *song.m;
  m.GlobalVolume = 10;
  Channel& sliding = *m.BackgroundChannels[0];
  // The song's only channel has an empty row, so a change of the global volume could come only
  // from this channel or the virtual one below. The memory of 1 stands for the slide up by 1 that
  // H10 would have stored.
  sliding.Note = Cell(fx::GlobalVolumeSlide, 0x10);
  sliding.GlobalVolumeSlideMemory = 1;
  Channel& vibrating = *m.BackgroundChannels[1];
  vibrating.Note = Cell(fx::Vibrato, 0x4F);
  // Speed and depth are written by hand because a background channel does not go through the row's
  // first tick, where a song channel takes them from the cell.
  vibrating.VibratoSpeed = 4;
  vibrating.VibratoDepth = 15;
  Channel& delayed = *m.BackgroundChannels[2];
  // On a song channel this cell would set the volume to 32 on tick 2; the 40 set below has to
  // survive.
  delayed.Note = Cell(fx::Extended, 0xD2, 0x30);  // no delayed start on a copy
  delayed.Volume = 40;
  Channel& virtualSliding = *m.VirtualChannels[0];
  virtualSliding.Note = sliding.Note;
  virtualSliding.GlobalVolumeSlideMemory = 1;

  std::vector<int32_t> offsets;
  for (int32_t tick = 0; tick < 5; ++tick) {
    m.Tick();
    if (tick > 0) offsets.push_back(vibrating.PeriodDelta);
  }
  // Tick 1 gives 0 here, while a song channel with the same cell is already at 44: the copy's
  // phase starts a tick later, since tick 0 did not move it.
  EXPECT_EQ(offsets, std::vector<int32_t>({0, 44, 84, 108}));
  EXPECT_EQ(m.GlobalVolume, 10);
  EXPECT_EQ(delayed.Volume, 40);
}

// A note cut by a cell that slides the global volume goes to a background
// channel with that cell and the slide's memory; the copy fades and stops,
// but it must never slide the song's volume, during the row or after it.
TEST(TickEffectsOnBackgroundChannels, AHandedOverSlideLeavesTheGlobalVolumeAlone) {
  EffectSong song;
  song.Song({0}, 3, 1, 4);
  song.Put(0, 0, 0, Cell(fx::GlobalVolumeSlide, 0x10, 0, kC4, 1));
  song.Put(0, 1, 0, Cell(fx::GlobalVolumeSlide, 0x10, 0, kC4, 1));
  song.Restart();
  Module& m = *song.m;
  m.GlobalVolume = 10;
  std::vector<int32_t> volumes;
  for (int32_t tick = 0; tick < 12; ++tick) {
    m.Tick();
    volumes.push_back(m.GlobalVolume);
    // Tick 4 is the first of row 1 at speed 4. Its note has just pushed the old one, cell and
    // memory included, to the first background channel.
    if (tick == 4) {
      EXPECT_EQ(m.BackgroundChannels[0]->Note.Effect, fx::GlobalVolumeSlide);
      EXPECT_EQ(m.BackgroundChannels[0]->GlobalVolumeSlideMemory, 1);
    }
  }
  // Row 1 rises by 1 a tick like row 0. If the copy slid too it would rise by 2, and the empty row
  // 2 would not stay at 16.
  EXPECT_EQ(volumes, std::vector<int32_t>({10, 11, 12, 13, 13, 14, 15, 16, 16, 16, 16, 16}));
}

// Retriggers: on every retrigger tick the channel's
// sample starts again from frame 0 with the channel's period, volume and
// panning, also on a row without a note; nothing of the cell's instrument
// defaults is applied again, so the Rxy volume modes accumulate.
struct RetriggerCase {
  const char* name;
  PatternNote row0, row1;  // channel 0
  PatternNote neighbour;   // row 1, channel 1
  uint8_t speed;
  int32_t sampleVolume;
  std::vector<int32_t> restarts;  // ticks on which channel 0 starts its sample from frame 0
  // Its length also sets how many ticks are run, for the other two lists as well.
  std::vector<int32_t> volumes;   // channel 0's volume after each tick
  std::vector<int32_t> pannings;  // its panning after each tick; empty: not looked at
};

void PrintTo(const RetriggerCase& c, std::ostream* os) { *os << c.name; }

const RetriggerCase kRetriggerCases[] = {
    {"E93 on a row without a note after a note",
     Cell(0, 0, 0, kC4, 1),
     Cell(fx::Extended, 0x93),
     kNone,
     6,
     40,
     {0, 9},
     std::vector<int32_t>(12, 40),
     {}},
    {"E93 on a row without a note through a pattern delay",
     Cell(0, 0, 0, kC4, 1),
     Cell(fx::Extended, 0x93),
     kPatternDelay1,
     6,
     40,
     {0, 9, 12, 15},
     std::vector<int32_t>(18, 40),
     {}},
    // The count starts at 0 on a fresh channel: the row's first tick
    // counts, the next one restarts.
    {"R51 without a note after a note",
     Cell(0, 0, 0, kC4, 1),
     Cell(fx::MultiRetrigger, 0x51),
     kNone,
     5,
     64,
     {0, 6, 7, 8, 9},
     {64, 64, 64, 64, 64, 64, 48, 32, 16, 0},
     {}},
    {"R51 with its note and instrument accumulates",
     Cell(fx::MultiRetrigger, 0x51, 0, kC4, 1),
     kNone,
     kNone,
     5,
     64,
     {0, 1, 2, 3, 4},
     {64, 48, 32, 16, 0},
     {}},
    {"R02 keeps the volume mode of R72",
     Cell(fx::MultiRetrigger, 0x72, 0, kC4, 1),
     Cell(fx::MultiRetrigger, 0x02),
     kNone,
     4,
     64,
     {0, 1, 3, 5, 7},
     {64, 32, 32, 16, 16, 8, 8, 4},
     {}},
    // A set-volume in the volume column holds the count on the first tick
    // and stands instead of the mode's volume change.
    {"a volume-column volume holds the first tick and the volume",
     Cell(fx::MultiRetrigger, 0x72, 0x30, kC4, 1),
     kNone,
     kNone,
     4,
     64,
     {0, 2},
     {32, 32, 32, 32},
     {}},
    {"C-4 01 with panning F and R81 keeps its panning",
     Cell(fx::MultiRetrigger, 0x81, 0xCF, kC4, 1),
     kNone,
     kNone,
     4,
     40,
     {0, 1, 2, 3},
     {40, 40, 40, 40},
     {240, 240, 240, 240}},
    {"a volume-column volume survives the retrigger",
     Cell(fx::Extended, 0x92, 0x20, kC4, 1),
     kNone,
     kNone,
     4,
     40,
     {0, 2},
     {16, 16, 16, 16},
     {}},
    {"a channel without a sample restarts nothing",
     kNone,
     Cell(fx::Extended, 0x91),
     kNone,
     3,
     40,
     {},
     {0, 0, 0, 0, 0, 0},
     {}},
};

class Retriggers : public testing::TestWithParam<RetriggerCase> {};

TEST_P(Retriggers, RestartTheSoundOnTheirTicks) {
  const RetriggerCase& c = GetParam();
  EffectSong song;
  // Changed before the song starts, since the note start copies it to the channel.
  song.m->Instruments[1]->Samples[0]->Volume = c.sampleVolume;
  song.Song({0}, 3, 2, c.speed);
  song.Put(0, 0, 0, c.row0);
  song.Put(0, 1, 0, c.row1);
  song.Put(0, 1, 1, c.neighbour);
  song.Restart();
  Channel& ch = song.Ch(0);
  std::vector<int32_t> restarts, volumes, pannings;
  for (int32_t tick = 0; tick < static_cast<int32_t>(c.volumes.size()); ++tick) {
    // As if the mixer had played on.
    ch.Position = static_cast<build::SamplePosition>(build::kStepOne * 5);
    song.m->Tick();
    // The position was five frames on before the tick, so 0 can only mean a start within it. The
    // Active test leaves out a channel that has no sample to start.
    if (ch.Active && ch.Position == 0) restarts.push_back(tick);
    volumes.push_back(ch.Volume);
    pannings.push_back(ch.Panning);
  }
  EXPECT_EQ(restarts, c.restarts);
  EXPECT_EQ(volumes, c.volumes);
  if (!c.pannings.empty()) {
    EXPECT_EQ(pannings, c.pannings);
  }
}

INSTANTIATE_TEST_SUITE_P(Cells, Retriggers, testing::ValuesIn(kRetriggerCases), CaseName<RetriggerCase>);

// The first tick of a row whose cell has no note of its own: a MOD's E9y
// (y > 0) restarts the sound there too and then every y ticks, its E90
// never; an Extended Module's E90 restarts it there once, its E9y (y > 0)
// only on ticks y, 2y, ... A cell with a note starts it once on the first
// tick. Row 0 plays C-4 01, row 1 the cell, at speed 6; every restart of a
// sounding note hands one copy to a background channel.
TEST(Retrigger, OnTheFirstTickOfARowByFileFormat) {
  struct Case {
    const char* name;
    ModuleFormat format;
    PatternNote row1;
    std::vector<int32_t> restarts;
  };
  const Case cases[] = {
      {"MOD E93 without a note", ModuleFormat::Mod, Cell(fx::Extended, 0x93), {0, 6, 9}},
      {"MOD E90 without a note", ModuleFormat::Mod, Cell(fx::Extended, 0x90), {0}},
      {"MOD E93 with a note", ModuleFormat::Mod, Cell(fx::Extended, 0x93, 0, kC4, 1), {0, 6, 9}},
      {"XM E90 without a note", ModuleFormat::ExtendedModule, Cell(fx::Extended, 0x90), {0, 6}},
      {"XM E93 without a note", ModuleFormat::ExtendedModule, Cell(fx::Extended, 0x93), {0, 9}},
      {"XM E90 with a note", ModuleFormat::ExtendedModule, Cell(fx::Extended, 0x90, 0, kC4, 1), {0, 6}},
      {"XM E93 with a note", ModuleFormat::ExtendedModule, Cell(fx::Extended, 0x93, 0, kC4, 1), {0, 6, 9}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EffectSong song;
    Module& m = *song.m;
    m.Format = c.format;
    song.Song({0}, 3, 1, 6);
    song.Put(0, 0, 0, Cell(0, 0, 0, kC4, 1));
    song.Put(0, 1, 0, c.row1);
    song.Restart();
    Channel& ch = song.Ch(0);
    std::vector<int32_t> restarts;
    for (int32_t tick = 0; tick < 12; ++tick) {
      ch.Position = static_cast<build::SamplePosition>(build::kStepOne * 5);  // as if the mixer had played on
      m.Tick();
      if (ch.Active && ch.Position == 0) restarts.push_back(tick);
    }
    EXPECT_EQ(restarts, c.restarts);
    std::size_t handOvers = 0;
    for (const auto& bg : m.BackgroundChannels) handOvers += bg->Active ? 1 : 0;
    EXPECT_EQ(handOvers, c.restarts.size() - 1);
  }
}

// What a retrigger restarts and what it keeps: the sound it replaces goes to
// a background channel; envelopes (key on), fade-out and auto-vibrato start
// again; period, volume, panning, instrument and sample stay.
TEST(Retrigger, RestartsWhatANoteStartRestarts) {
  EffectSong song;
  Module& m = *song.m;
  Instrument& instrument = *m.Instruments[1];
  instrument.VolumeEnvelope.Enabled = true;
  instrument.VolumeEnvelope.PointCount = 2;
  instrument.VolumeEnvelope.Points[0] = {0, 64};
  // The envelope falls from 64 on tick 0 to 0 on tick 100, so reading 64 later on proves that it
  // began again.
  instrument.VolumeEnvelope.Points[1] = {100, 0};
  song.Song({0}, 3, 1, 6);
  song.Put(0, 0, 0, Cell(0, 0, 0, kC4, 1));
  song.Put(0, 1, 0, Cell(fx::Extended, 0x93));
  song.Restart();
  Channel& ch = song.Ch(0);
  // Six ticks of row 0 and three of row 1; the next one is the tick on which E93 fires.
  for (int32_t tick = 0; tick < 9; ++tick) m.Tick();  // up to row 1, tick 2
  const Sample* sample = ch.Sample;
  // From here on each field gets a value that differs from what a restart would set, so the checks
  // below can tell a field that was reset from one that was kept.
  ch.Position = static_cast<build::SamplePosition>(build::kStepOne * 7);
  ch.Backward = true;
  ch.Period = 5000;
  ch.Volume = 33;
  ch.Panning = 77;
  ch.FadeOutVolume = 1000;
  ch.KeyOff = true;
  ch.VolumeEnvelope.KeyOn = false;
  ch.AutoVibratoSweep = 3;
  ch.AutoVibratoPosition = 9;
  ch.VibratoPosition = 11;
  // With all background channels free, the copy has to land in the first and the second has to
  // stay idle.
  for (const auto& bg : m.BackgroundChannels) bg->Active = false;

  m.Tick();  // row 1, tick 3
  EXPECT_EQ(ch.Position, 0u);
  EXPECT_FALSE(ch.Backward);
  EXPECT_TRUE(ch.Active);
  EXPECT_EQ(ch.Sample, sample);
  EXPECT_EQ(ch.Instrument, &instrument);
  EXPECT_EQ(ch.Period, 5000);
  EXPECT_EQ(ch.Volume, 33);
  EXPECT_EQ(ch.Panning, 77);
  EXPECT_EQ(ch.FadeOutVolume, 65536);
  EXPECT_FALSE(ch.KeyOff);
  EXPECT_TRUE(ch.VolumeEnvelope.KeyOn);
  EXPECT_EQ(ch.EnvelopeVolume, 64);              // the envelope from its start
  EXPECT_EQ(ch.VolumeEnvelope.TickPosition, 1);  // and one tick on
  EXPECT_EQ(ch.AutoVibratoSweep, 0);
  EXPECT_EQ(ch.AutoVibratoPosition, 0);
  // Only the auto-vibrato starts again; the phase of the effect-column vibrato goes on.
  EXPECT_EQ(ch.VibratoPosition, 11);
  const Channel& copy = *m.BackgroundChannels[0];
  EXPECT_TRUE(copy.Active);
  // The copy continues from where the old sound was, seven frames in, not from the new start.
  EXPECT_EQ(copy.Position, static_cast<build::SamplePosition>(build::kStepOne * 7));
  EXPECT_EQ(copy.FadeOutVolume, 0);
  EXPECT_FALSE(m.BackgroundChannels[1]->Active);
}

// A retrigger on a key-off cell of an instrument with a volume envelope
// restarts the note and releases it again.
TEST(Retrigger, AKeyOffCellReleasesTheRestartedNote) {
  EffectSong song;
  Module& m = *song.m;
  Envelope& envelope = m.Instruments[1]->VolumeEnvelope;
  envelope.Enabled = true;
  envelope.PointCount = 2;
  envelope.Points[0] = {0, 64};
  envelope.Points[1] = {100, 0};
  song.Song({0}, 3, 1, 6);
  song.Put(0, 0, 0, Cell(0, 0, 0, kC4, 1));
  song.Put(0, 1, 0, Cell(fx::Extended, 0x93, 0, kKeyOffNote));
  song.Restart();
  Channel& ch = song.Ch(0);
  for (int32_t tick = 0; tick < 9; ++tick) m.Tick();
  EXPECT_TRUE(ch.KeyOff);
  ch.Position = static_cast<build::SamplePosition>(build::kStepOne * 7);
  ch.FadeOutVolume = 1000;
  m.Tick();  // row 1, tick 3
  EXPECT_EQ(ch.Position, 0u);
  EXPECT_EQ(ch.FadeOutVolume, 65536);
  EXPECT_TRUE(ch.KeyOff);
  EXPECT_FALSE(ch.VolumeEnvelope.KeyOn);
}

// The two retriggers on a released or decaying note, tick by tick at speed 4
// (row 0: C-4 01 at volume 64; row 1 and row 2 as given). Rxy restarts only
// the sample: a released note stays released and its envelope and fade-out
// run on. E9y also restarts the envelope with the key on and the fade-out,
// so a released note with a sustained envelope sounds again at the sustain
// level; a released note without a volume envelope stays released, silent
// after a bare key-off (which took its volume) or fading after one with an
// instrument number (which gave the default volume back).
enum class Shape { None, Sustained, Decaying };

struct ReleaseCase {
  const char* name;
  Shape envelope;
  PatternNote row1, row2;
  std::vector<int32_t> restarts;       // ticks on which the sample starts from frame 0
  std::vector<int32_t> finalVolumes;   // after each tick
  std::vector<int32_t> envelopeTicks;  // the volume envelope's cursor after each tick
  std::vector<int32_t> fadeOuts;       // the fade-out level after each tick
};

void PrintTo(const ReleaseCase& c, std::ostream* os) { *os << c.name; }

const PatternNote kKeyOffCell = Cell(0, 0, 0, kKeyOffNote);
const PatternNote kKeyOffWithInstrument = Cell(0, 0, 0, kKeyOffNote, 1);
// Released at the default volume 64 without an envelope: the level falls with
// the fade-out, 2048 a tick.
const std::vector<int32_t> kFadingVolumes = {2048, 2048, 2048, 2048, 1984, 1920, 1856, 1792, 1728, 1664, 1600, 1536};
const std::vector<int32_t> kFullFadeOut(12, 65536);

const std::vector<int32_t> kReleasedFadeOut = {65536, 65536, 65536, 65536, 63488, 61440,
                                               59392, 57344, 55296, 53248, 51200, 49152};

const ReleaseCase kReleaseCases[] = {
    {"no envelope, key-off, R02",
     Shape::None,
     kKeyOffCell,
     Cell(fx::MultiRetrigger, 0x02),
     {0, 10},
     {2048, 2048, 2048, 2048, 0, 0, 0, 0, 0, 0, 0, 0},
     std::vector<int32_t>(12, 0),
     kReleasedFadeOut},
    {"no envelope, key-off, E92",
     Shape::None,
     kKeyOffCell,
     Cell(fx::Extended, 0x92),
     {0, 10},
     {2048, 2048, 2048, 2048, 0, 0, 0, 0, 0, 0, 0, 0},
     std::vector<int32_t>(12, 0),
     kReleasedFadeOut},
    {"sustained envelope, key-off, R02",
     Shape::Sustained,
     kKeyOffCell,
     Cell(fx::MultiRetrigger, 0x02),
     {0, 10},
     {2048, 1792, 1536, 1536, 1488, 1350, 1218, 1092, 972, 858, 750, 648},
     {1, 2, 2, 2, 3, 4, 5, 6, 7, 8, 9, 10},
     kReleasedFadeOut},
    {"sustained envelope, key-off, E92",
     Shape::Sustained,
     kKeyOffCell,
     Cell(fx::Extended, 0x92),
     {0, 10},
     {2048, 1792, 1536, 1536, 1488, 1350, 1218, 1092, 972, 858, 2048, 1792},
     {1, 2, 2, 2, 3, 4, 5, 6, 7, 8, 1, 2},
     {65536, 65536, 65536, 65536, 63488, 61440, 59392, 57344, 55296, 53248, 65536, 65536}},
    {"no envelope, key-off with an instrument",
     Shape::None,
     kKeyOffWithInstrument,
     kNone,
     {0},
     kFadingVolumes,
     std::vector<int32_t>(12, 0),
     kReleasedFadeOut},
    {"no envelope, key-off with an instrument, E92",
     Shape::None,
     kKeyOffWithInstrument,
     Cell(fx::Extended, 0x92),
     {0, 10},
     kFadingVolumes,
     std::vector<int32_t>(12, 0),
     kReleasedFadeOut},
    {"no envelope, key-off with an instrument, then a note alone",
     Shape::None,
     kKeyOffWithInstrument,
     Cell(0, 0, 0, kC4),
     {0, 8},
     kFadingVolumes,
     std::vector<int32_t>(12, 0),
     kReleasedFadeOut},
    {"no envelope, key-off with an instrument, then a bare key-off",
     Shape::None,
     kKeyOffWithInstrument,
     kKeyOffCell,
     {0},
     {2048, 2048, 2048, 2048, 1984, 1920, 1856, 1792, 0, 0, 0, 0},
     std::vector<int32_t>(12, 0),
     kReleasedFadeOut},
    {"sustained envelope, key-off with an instrument",
     Shape::Sustained,
     kKeyOffWithInstrument,
     kNone,
     {0},
     {2048, 1792, 1536, 1536, 1984, 1680, 1392, 1260, 1134, 1014, 900, 792},
     {1, 2, 2, 2, 1, 2, 3, 4, 5, 6, 7, 8},
     kReleasedFadeOut},
    {"decaying envelope, R03",
     Shape::Decaying,
     Cell(fx::MultiRetrigger, 0x03),
     kNone,
     {0, 7},
     {2048, 1920, 1792, 1664, 1536, 1408, 1280, 1152, 1024, 896, 768, 640},
     {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12},
     kFullFadeOut},
    {"decaying envelope, E93",
     Shape::Decaying,
     Cell(fx::Extended, 0x93),
     kNone,
     {0, 7},
     {2048, 1920, 1792, 1664, 1536, 1408, 1280, 2048, 1920, 1792, 1664, 1536},
     {1, 2, 3, 4, 5, 6, 7, 1, 2, 3, 4, 5},
     kFullFadeOut},
};

class RetriggersOfAReleasedNote : public testing::TestWithParam<ReleaseCase> {};

TEST_P(RetriggersOfAReleasedNote, KeepOrRestartTheEnvelope) {
  const ReleaseCase& c = GetParam();
  EffectSong song;
  Module& m = *song.m;
  Instrument& instrument = *m.Instruments[1];
  instrument.Samples[0]->Volume = 64;
  instrument.FadeOut = 1024;  // once released, 2048 a tick
  Envelope& envelope = instrument.VolumeEnvelope;
  if (c.envelope == Shape::Sustained) {
    // Down to 48 and held there while the key is on; released, on to 0.
    envelope.Enabled = true;
    envelope.PointCount = 3;
    envelope.Points[0] = {0, 64};
    envelope.Points[1] = {2, 48};
    envelope.Points[2] = {18, 0};
    envelope.SustainEnabled = true;
    envelope.SustainPoint = 1;
  } else if (c.envelope == Shape::Decaying) {
    envelope.Enabled = true;
    envelope.PointCount = 2;
    envelope.Points[0] = {0, 64};
    envelope.Points[1] = {16, 0};
  }
  song.Song({0}, 3, 1, 4);
  song.Put(0, 0, 0, Cell(0, 0, 0, kC4, 1));
  song.Put(0, 1, 0, c.row1);
  song.Put(0, 2, 0, c.row2);
  song.Restart();
  Channel& ch = song.Ch(0);
  std::vector<int32_t> restarts, finalVolumes, envelopeTicks, fadeOuts;
  for (int32_t tick = 0; tick < 12; ++tick) {
    ch.Position = static_cast<build::SamplePosition>(build::kStepOne * 5);  // as if the mixer had played on
    m.Tick();
    if (ch.Active && ch.Position == 0) restarts.push_back(tick);
    finalVolumes.push_back(ch.FinalVolume);
    envelopeTicks.push_back(ch.VolumeEnvelope.TickPosition);
    fadeOuts.push_back(ch.FadeOutVolume);
  }
  EXPECT_EQ(restarts, c.restarts);
  EXPECT_EQ(finalVolumes, c.finalVolumes);
  EXPECT_EQ(envelopeTicks, c.envelopeTicks);
  EXPECT_EQ(fadeOuts, c.fadeOuts);
}

INSTANTIATE_TEST_SUITE_P(Cells, RetriggersOfAReleasedNote, testing::ValuesIn(kReleaseCases), CaseName<ReleaseCase>);

// Every volume mode of Rxy, from volume 40 (and from -3, where the halving
// modes shift the 32-bit value as unsigned).
TEST(MultiRetrigger, VolumeModes) {
  // to is indexed by the high digit of the Rxy parameter. From -3, mode 14 makes -9, which as
  // unsigned is 0xFFFFFFF7 and shifted right by one gives 0x7FFFFFFB; mode 6 divides with sign, -6
  // / 3 = -2.
  struct Mode {
    int32_t from;
    int32_t to[16];
  };
  const Mode modes[] = {
      {40, {40, 39, 38, 36, 32, 24, 26, 20, 40, 41, 42, 44, 48, 56, 60, 80}},
      {-3, {-3, -4, -5, -7, -11, -19, -2, 0x7FFFFFFE, -3, -2, -1, 1, 5, 13, 0x7FFFFFFB, -6}},
  };
  for (const Mode& mode : modes) {
    for (int32_t x = 0; x < 16; ++x) {
      SCOPED_TRACE(testing::Message() << "mode " << x << " from " << mode.from);
      EffectSong song;
      song.Song({0}, 1, 1, 6);
      song.Restart();
      Channel& c = song.Ch(0);
      // The low digit 1 is the interval, so the retrigger comes on tick 1, the first that
      // ProcessTick handles here.
      c.Note = Cell(fx::MultiRetrigger, x * 16 + 1);
      c.Tick = 0;
      c.ProcessRow(c.Note);
      // Set after the row was processed, so that the mode under test is the only thing applied to
      // it.
      c.Volume = mode.from;
      // The module's tick is set along with the channel's because these calls go past
      // Module::Tick, which normally advances the song.
      song.m->CurrentTick = c.Tick = 1;
      c.ProcessTick(c.Note);
      EXPECT_EQ(c.Volume, mode.to[x]);
    }
  }
}

// Restarts of the sample, row by row at speed 6 (the note starts included,
// as tick 0). Rxy keeps one count for the channel that notes leave alone:
// on a row's first tick an instrument number (with a note or none, not a
// key-off) sets it to 1 and a volume column setting a volume above 0 holds
// it for that tick; on every tick the sample restarts once the count has
// reached the interval (never on the first tick of a note, which has just
// started it), the count going back to 0, and then it counts one up. A
// pattern delay's repeats of a row are later ticks. A note delay on a cell
// without a note plays the last note again. Every start of a sounding note
// hands it to a background channel.
struct RestartCase {
  const char* name;
  std::vector<PatternNote> rows;               // channel 0
  PatternNote neighbour;                       // channel 1, row 1
  std::vector<std::vector<int32_t>> restarts;  // per row, the ticks that start the sample from frame 0
};

void PrintTo(const RestartCase& c, std::ostream* os) { *os << c.name; }

PatternNote R(int32_t parameter, int32_t note = 0, int32_t instrument = 0, int32_t volumeColumn = 0) {
  return Cell(fx::MultiRetrigger, parameter, volumeColumn, note, instrument);
}
const PatternNote kNoteC4 = Cell(0, 0, 0, kC4, 1);

const RestartCase kRestartCases[] = {
    {"C-4 01 R03, then R03", {R(0x03, kC4, 1), R(0x03)}, kNone, {{0, 2, 5}, {2, 5}}},
    {"C-4 01 R04, then ... 01 R04", {R(0x04, kC4, 1), R(0x04, 0, 1)}, kNone, {{0, 3}, {3}}},
    {"C-4 01, then R04, then C-4 .. R04", {kNoteC4, R(0x04), R(0x04, kC4)}, kNone, {{0}, {4}, {0, 2}}},
    {"C-4 01, then R03 with volume 0x50, then R03", {kNoteC4, R(0x03, 0, 0, 0x50), R(0x03)}, kNone, {{0}, {4}, {1, 4}}},
    {"a volume column 0x10 does not hold the count", {kNoteC4, R(0x03, 0, 0, 0x10)}, kNone, {{0}, {3}}},
    {"a key-off with an instrument number leaves the count",
     {R(0x04, kC4, 1), R(0x04, kKeyOffNote, 1)},
     kNone,
     {{0, 3}, {1, 5}}},
    {"R80 keeps the interval", {R(0x03, kC4, 1), R(0x80)}, kNone, {{0, 2, 5}, {2, 5}}},
    {"no interval given yet restarts nothing", {kNoteC4, R(0x00), R(0x50)}, kNone, {{0}, {}, {}}},
    {"a pattern delay's repeat is no first tick",
     {R(0x04, kC4, 1), R(0x04, 0, 1)},
     kPatternDelay1,
     {{0, 3}, {3, 7, 11}}},
    {"ED3 without a note", {kNoteC4, Cell(fx::Extended, 0xD3)}, kNone, {{0}, {3}}},
    {"ED3 with an instrument number alone", {kNoteC4, Cell(fx::Extended, 0xD3, 0, 0, 1)}, kNone, {{0}, {3}}},
    {"ED3 on a key-off", {kNoteC4, Cell(fx::Extended, 0xD3, 0, kKeyOffNote)}, kNone, {{0}, {}}},
    {"ED3 without a note or a sample", {kNone, Cell(fx::Extended, 0xD3)}, kNone, {{}, {}}},
};

class RestartTicks : public testing::TestWithParam<RestartCase> {};

TEST_P(RestartTicks, PerRow) {
  const RestartCase& c = GetParam();
  EffectSong song;
  const auto rows = static_cast<int32_t>(c.rows.size());
  song.Song({0}, rows, 2, 6);
  for (int32_t row = 0; row < rows; ++row) song.Put(0, row, 0, c.rows[row]);
  song.Put(0, 1, 1, c.neighbour);
  song.Restart();
  Module& m = *song.m;
  Channel& ch = song.Ch(0);
  std::vector<std::vector<int32_t>> restarts(c.rows.size());
  std::size_t starts = 0;
  for (int32_t row = -1;;) {
    ch.Position = static_cast<build::SamplePosition>(build::kStepOne * 5);  // as if the mixer had played on
    m.Tick();
    if (m.CurrentTick == 0 && ++row == rows) break;  // one pass
    if (ch.Active && ch.Position == 0) {
      restarts[static_cast<std::size_t>(row)].push_back(m.CurrentTick);
      ++starts;
    }
  }
  EXPECT_EQ(restarts, c.restarts);
  std::size_t handOvers = 0;
  for (const auto& bg : m.BackgroundChannels) handOvers += bg->Active ? 1 : 0;
  EXPECT_EQ(handOvers, starts > 0 ? starts - 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(Cells, RestartTicks, testing::ValuesIn(kRestartCases), CaseName<RestartCase>);

// Key-offs, tick by tick at speed 4: the channel's level (its final volume)
// after each tick. Row 0 plays C-4 01 at volume 0x30 (level 1024), row 1
// holds the key-off, row 2 sets the volume 0x50 again. Instrument 1 has
// volume 64, fade-out 1024 (2048 a tick once released) and no volume
// envelope or a flat one. Without an envelope a key-off takes the volume
// and releases: the sample plays on, fading, so the later volume is heard
// again, faded; an instrument number on the key-off brings the default
// volume back at once. A delayed key-off (ED2) there does not release: bare
// it takes the volume, unfaded; with an instrument number the note sounds on
// at its default volume. With an envelope every key-off releases on its
// tick. Kxx keys off as a key-off note on its tick xx, the row's ticks
// counted through a pattern delay.
struct KeyOffCase {
  const char* name;
  bool envelope;
  PatternNote cell;       // row 1
  PatternNote neighbour;  // channel 1, row 1
  std::vector<int32_t> levels;
};

void PrintTo(const KeyOffCase& c, std::ostream* os) { *os << c.name; }

const PatternNote kBareKeyOff = Cell(0, 0, 0, kKeyOffNote);
const PatternNote kKeyOffNamingInstrument = Cell(0, 0, 0, kKeyOffNote, 1);
const PatternNote kKeyOffWithVolume = Cell(0, 0, 0x20, kKeyOffNote);
const PatternNote kDelayedKeyOff = Cell(fx::Extended, 0xD2, 0, kKeyOffNote);
const PatternNote kDelayedKeyOffNamingInstrument = Cell(fx::Extended, 0xD2, 0, kKeyOffNote, 1);
const PatternNote kDelayedKeyOffWithVolume = Cell(fx::Extended, 0xD2, 0x20, kKeyOffNote);

const KeyOffCase kKeyOffCases[] = {
    {"bare", false, kBareKeyOff, kNone, {1024, 1024, 1024, 1024, 0, 0, 0, 0, 1728, 1664, 1600, 1536}},
    {"with an instrument number",
     false,
     kKeyOffNamingInstrument,
     kNone,
     {1024, 1024, 1024, 1024, 1984, 1920, 1856, 1792, 1728, 1664, 1600, 1536}},
    {"with volume 0x20",
     false,
     kKeyOffWithVolume,
     kNone,
     {1024, 1024, 1024, 1024, 496, 480, 464, 448, 1728, 1664, 1600, 1536}},
    {"delayed, bare", false, kDelayedKeyOff, kNone, {1024, 1024, 1024, 1024, 1024, 1024, 0, 0, 2048, 2048, 2048, 2048}},
    {"delayed, with an instrument number",
     false,
     kDelayedKeyOffNamingInstrument,
     kNone,
     {1024, 1024, 1024, 1024, 1024, 1024, 2048, 2048, 2048, 2048, 2048, 2048}},
    {"delayed, with volume 0x20",
     false,
     kDelayedKeyOffWithVolume,
     kNone,
     {1024, 1024, 1024, 1024, 1024, 1024, 512, 512, 2048, 2048, 2048, 2048}},
    {"envelope, bare", true, kBareKeyOff, kNone, {1024, 1024, 1024, 1024, 992, 960, 928, 896, 1728, 1664, 1600, 1536}},
    {"envelope, with an instrument number",
     true,
     kKeyOffNamingInstrument,
     kNone,
     {1024, 1024, 1024, 1024, 1984, 1920, 1856, 1792, 1728, 1664, 1600, 1536}},
    {"envelope, with volume 0x20",
     true,
     kKeyOffWithVolume,
     kNone,
     {1024, 1024, 1024, 1024, 496, 480, 464, 448, 1728, 1664, 1600, 1536}},
    {"envelope, delayed, bare",
     true,
     kDelayedKeyOff,
     kNone,
     {1024, 1024, 1024, 1024, 1024, 1024, 992, 960, 1856, 1792, 1728, 1664}},
    {"envelope, delayed, with an instrument number",
     true,
     kDelayedKeyOffNamingInstrument,
     kNone,
     {1024, 1024, 1024, 1024, 1024, 1024, 1984, 1920, 1856, 1792, 1728, 1664}},
    {"envelope, delayed, with volume 0x20",
     true,
     kDelayedKeyOffWithVolume,
     kNone,
     {1024, 1024, 1024, 1024, 1024, 1024, 496, 480, 1856, 1792, 1728, 1664}},
    {"K00", false, Cell(fx::KeyOff, 0x00), kNone, {1024, 1024, 1024, 1024, 0, 0, 0, 0, 1728, 1664, 1600, 1536}},
    {"K02", false, Cell(fx::KeyOff, 0x02), kNone, {1024, 1024, 1024, 1024, 1024, 1024, 0, 0, 1856, 1792, 1728, 1664}},
    {"envelope, K02",
     true,
     Cell(fx::KeyOff, 0x02),
     kNone,
     {1024, 1024, 1024, 1024, 1024, 1024, 992, 960, 1856, 1792, 1728, 1664}},
    {"K04 after the row's last tick",
     false,
     Cell(fx::KeyOff, 0x04),
     kNone,
     {1024, 1024, 1024, 1024, 1024, 1024, 1024, 1024, 2048, 2048, 2048, 2048}},
    {"K05 in a pattern delay",
     false,
     Cell(fx::KeyOff, 0x05),
     kPatternDelay1,
     {1024, 1024, 1024, 1024, 1024, 1024, 1024, 1024, 1024, 0, 0, 0}},
};

class KeyOffs : public testing::TestWithParam<KeyOffCase> {};

TEST_P(KeyOffs, LevelTickByTick) {
  const KeyOffCase& c = GetParam();
  EffectSong song;
  Module& m = *song.m;
  Instrument& instrument = *m.Instruments[1];
  instrument.Samples[0]->Volume = 64;
  instrument.FadeOut = 1024;
  if (c.envelope) {
    instrument.VolumeEnvelope.Enabled = true;
    instrument.VolumeEnvelope.PointCount = 2;
    instrument.VolumeEnvelope.Points[0] = {0, 64};
    instrument.VolumeEnvelope.Points[1] = {10, 64};
  }
  song.Song({0}, 3, 2, 4);
  song.Put(0, 0, 0, Cell(0, 0, 0x30, kC4, 1));
  song.Put(0, 1, 0, c.cell);
  song.Put(0, 2, 0, VolumeCell(0x50));
  song.Put(0, 1, 1, c.neighbour);
  song.Restart();
  std::vector<int32_t> levels;
  for (std::size_t tick = 0; tick < c.levels.size(); ++tick) {
    m.Tick();
    ASSERT_TRUE(song.Ch(0).Active) << "tick " << tick;  // the sample plays on
    levels.push_back(song.Ch(0).FinalVolume);
  }
  EXPECT_EQ(levels, c.levels);
}

INSTANTIATE_TEST_SUITE_P(Cells, KeyOffs, testing::ValuesIn(kKeyOffCases), CaseName<KeyOffCase>);

// Tone portamento with glissando, over many starts, targets, speeds, scales
// and finetunes: every call moves toward the target by at most 4 x speed,
// never passes it, and the slide ends on it. A step that spans a semitone
// stops on semitone periods.
TEST(Glissando, MovesTowardTheTargetInBoundedStepsAndArrives) {
  EffectSong song;
  Module& m = *song.m;
  Channel& c = song.Ch(0);
  // The generator gives the same numbers everywhere, but the standard leaves to the library how a
  // distribution uses them, so no check may count on what a given round contains.
  std::mt19937 random(20261221);
  std::uniform_int_distribution<int32_t> noteOf(1, 96), speedOf(1, 80), offsetOf(-40, 40), finetuneOf(-128, 127);
  for (int32_t round = 0; round < 400; ++round) {
    m.LinearFrequencies = round % 2 == 0;
    // By turns no finetune, a small one from 0 to 15 (the mask makes negative draws positive too),
    // and the full range from -128 to 127.
    const int32_t finetune = round % 3 == 0 ? 0 : finetuneOf(random) & (round % 3 == 1 ? 15 : -1);
    const int32_t speed = speedOf(random);
    // In some rounds start or target lies off the note periods, which a slide that stops on
    // semitones must still leave or reach.
    const int32_t start = m.GetPeriod(noteOf(random), finetune) + (round % 4 == 0 ? offsetOf(random) : 0);
    const int32_t target = m.GetPeriod(noteOf(random), finetune) + (round % 5 == 0 ? offsetOf(random) : 0);
    SCOPED_TRACE(testing::Message() << "round " << round << ": " << start << " -> " << target << ", speed " << speed
                                    << ", finetune " << finetune << (m.LinearFrequencies ? ", linear" : ", Amiga"));
    c.Glissando = true;
    c.Finetune = finetune;
    c.TonePortamentoSpeed = speed;
    c.Period = start;
    c.TargetPeriod = target;
    int32_t calls = 0;
    while (c.Period != target) {
      const int32_t before = c.Period;
      c.TonePortamento();
      const int32_t moved = c.Period - before;
      // Rounding to a semitone can lead back to the same period; without this check the loop would
      // then never reach the target.
      ASSERT_NE(moved, 0) << "stuck at " << before;
      ASSERT_LE(std::abs(moved), 4 * speed);
      ASSERT_EQ(moved > 0, target > before) << "moved away from the target";
      ASSERT_TRUE(before > target ? c.Period >= target : c.Period <= target) << "passed the target";
      ASSERT_LT(++calls, 100000);
      // 4 * 16 = 64 is one semitone in linear periods, so speeds from 16 up qualify. With smaller
      // steps or a finetune the stops need not lie on multiples of 64.
      const bool spansASemitone = m.LinearFrequencies && finetune == 0 && 4 * speed >= 64;
      // The target itself may be off the grid, and periods above that of the lowest note are left
      // out.
      if (spansASemitone && c.Period != target && c.Period <= m.GetPeriod(1, 0)) {
        ASSERT_EQ((7680 - c.Period) % 64, 0) << "between semitones at " << c.Period;
      }
    }
    // One call more after arriving, which is also the only one when start and target were drawn
    // equal.
    c.TonePortamento();
    EXPECT_EQ(c.Period, target);  // stays
  }
}

TEST(Glissando, OffSlidesPlainly) {
  EffectSong song;
  Channel& c = song.Ch(0);
  c.TonePortamentoSpeed = 3;
  c.Period = 4608;
  c.TargetPeriod = 4500;
  std::vector<int32_t> periods;
  for (int i = 0; i < 10; ++i) {
    c.TonePortamento();
    periods.push_back(c.Period);
  }
  // Speed 3 moves 12 a call, and 4608 - 4500 = 108 = 9 * 12: the ninth call arrives and the tenth
  // stays.
  EXPECT_EQ(periods, std::vector<int32_t>({4596, 4584, 4572, 4560, 4548, 4536, 4524, 4512, 4500, 4500}));
}

}  // namespace
}  // namespace nuvrel
