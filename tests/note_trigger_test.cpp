#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>
#include <tuple>

#include "song/channel.h"
#include "song/instrument.h"
#include "song/module.h"
#include "song/sample.h"

namespace nuvrel {
namespace {

// A module without an engine and three instrument slots:
//   1: samples A (notes 1..47) and B (notes 48..80); notes 81..96 map to an
//      empty sample slot;
//   2: sample C everywhere, with volume and panning envelopes;
//   3: empty.
class NoteTrigger : public testing::Test {
 protected:
  void SetUp() override {
    module = std::make_unique<Module>(nullptr);
    module->LinearFrequencies = true;
    auto one = std::make_unique<Instrument>();
    one->Samples[1] = MakeSample(40, 200, 2, 16);   // A
    one->Samples[2] = MakeSample(20, 30, -12, -8);  // B
    for (int n = 0; n < kSampleMapNotes; ++n) one->SampleMap[n] = n < 47 ? 1 : (n < 80 ? 2 : 7);
    auto two = std::make_unique<Instrument>();
    two->Samples[0] = MakeSample(50, 100, 0, 0);  // C
    two->VolumeEnvelope.Enabled = true;
    two->PanningEnvelope.Enabled = true;
    module->Instruments[1] = std::move(one);
    module->Instruments[2] = std::move(two);
    a = module->Instruments[1]->Samples[1].get();
    b = module->Instruments[1]->Samples[2].get();
    c = module->Instruments[2]->Samples[0].get();
  }
  static std::unique_ptr<Sample> MakeSample(int32_t volume, int32_t panning, int32_t relative, int32_t finetune) {
    auto s = std::make_unique<Sample>();
    s->Volume = volume;
    s->Panning = panning;
    s->RelativeNote = relative;
    s->Finetune = finetune;
    return s;
  }
  Channel& Ch() { return *module->Channels[0]; }

  // Channel 0 playing note 50 of instrument 1 (sample B) for a while.
  void PlayingState(bool sounding) {
    Channel& ch = Ch();
    ch.TriggerNote({50, 1, 0, 0, 0});
    ASSERT_EQ(ch.Sample, b);
    ch.Active = sounding;
    ch.Position = 1234;
    ch.Backward = true;
    ch.Volume = 33;
    ch.Panning = 77;
    ch.FadeOutVolume = 1000;
    ch.LastLeft = 5;
    ch.LastRight = -7;
    ch.VolumeLeft = 900;
    ch.RampVolumeLeft = 900 << 12;
    ch.VolumeEnvelope.TickPosition = 9;
    module->DeclickLeft = 0;
    module->DeclickRight = 0;
  }

  std::unique_ptr<Module> module;
  const Sample* a = nullptr;
  const Sample* b = nullptr;
  const Sample* c = nullptr;
};

enum class Act { On, Off, Kept };

struct TriggerCase {
  const char* Name;
  PatternNote Cell;
  bool HandOver;           // the sounding note goes to a background channel
  bool Starts;             // position 0, period = target, volumes at 0
  char SampleName;         // 'A', 'B', 'C' or 0 for none
  int32_t InstrumentSlot;  // 0 for none
  int32_t Volume, Panning, FadeOut;
  bool KeyOff;
  int32_t TargetNote;  // 0-based note with the relative note, -1: unchanged
  Act Active;
  bool Declick;  // the old sound's last frame goes to the residues
};

// On the playing state: volume 33, panning 77, fade-out 1000.
const TriggerCase kTriggerCases[] = {
    {"NoteAndInstrument", {30, 2, 0, 0, 0}, true, true, 'C', 2, 50, 100, 65536, false, 29, Act::On, false},
    {"NoteOnly", {30, 0, 0, 0, 0}, true, true, 'A', 1, 33, 77, 1000, false, 31, Act::On, false},
    {"InstrumentOnly", {0, 1, 0, 0, 0}, false, false, 'B', 1, 20, 30, 65536, false, -1, Act::On, false},
    {"PortamentoIntoPlayingSample", {30, 0, 0, 3, 0}, false, false, 'B', 1, 33, 77, 1000, false, 17, Act::Kept, false},
    {"VolumeColumnPortamentoWithInstrument",
     {30, 2, 0xF5, 0, 0},
     false,
     false,
     'B',
     2,
     20,
     30,
     65536,
     false,
     17,
     Act::On,
     false},
    // Instrument 1 has no volume envelope: a key-off takes the volume, a
    // delayed one does not release, an instrument number brings the default
    // volume back.
    {"KeyOff", {97, 0, 0, 0, 0}, false, false, 'B', 1, 0, 77, 1000, true, -1, Act::Kept, false},
    {"KeyOffWithInstrument", {97, 1, 0, 0, 0}, false, false, 'B', 1, 20, 30, 65536, true, -1, Act::On, false},
    {"DelayedKeyOff", {97, 0, 0, 14, 0xD2}, false, false, 'B', 1, 0, 77, 1000, false, -1, Act::Kept, false},
    {"DelayedKeyOffWithInstrument",
     {97, 1, 0, 14, 0xD2},
     false,
     false,
     'B',
     1,
     20,
     30,
     65536,
     false,
     -1,
     Act::On,
     false},
    // A note delay without a note plays the last note again from its start.
    {"DelayWithoutANote", {0, 0, 0, 14, 0xD2}, true, true, 'B', 1, 33, 77, 65536, false, -1, Act::On, false},
    {"EmptyInstrumentSlot", {30, 3, 0, 0, 0}, false, false, 'B', 0, 20, 30, 65536, false, -1, Act::On, false},
    {"EmptySampleSlot", {90, 0, 0, 0, 0}, true, false, 0, 1, 33, 77, 1000, false, -1, Act::Off, false},
    {"EmptyCell", {0, 0, 0, 0, 0}, false, false, 'B', 1, 33, 77, 1000, false, -1, Act::Kept, false},
};

void PrintTo(const TriggerCase& c, std::ostream* os) { *os << c.Name; }

class NoteTriggerTable : public NoteTrigger, public testing::WithParamInterface<std::tuple<TriggerCase, bool>> {};

TEST_P(NoteTriggerTable, OnAPlayingChannel) {
  const auto& [t, sounding] = GetParam();
  PlayingState(sounding);
  Channel& ch = Ch();
  const int32_t oldPeriod = ch.Period;
  const int32_t oldTarget = ch.TargetPeriod;
  const int32_t oldBaseNote = ch.BaseNote;
  ch.Note = t.Cell;
  ch.TriggerNote(t.Cell);

  const Sample* wantSample = t.SampleName == 'A' ? a : t.SampleName == 'B' ? b : t.SampleName == 'C' ? c : nullptr;
  EXPECT_EQ(ch.Sample, wantSample);
  EXPECT_EQ(ch.Instrument, t.InstrumentSlot != 0 ? module->Instruments[t.InstrumentSlot].get() : nullptr);
  EXPECT_EQ(ch.Volume, t.Volume);
  EXPECT_EQ(ch.Panning, t.Panning);
  EXPECT_EQ(ch.FadeOutVolume, t.FadeOut);
  EXPECT_EQ(ch.KeyOff, t.KeyOff);
  EXPECT_EQ(ch.VolumeEnvelope.KeyOn, !t.KeyOff);
  EXPECT_EQ(ch.PanningEnvelope.KeyOn, !t.KeyOff);
  if (t.Cell.Instrument != 0) {
    // A named instrument brings its own envelopes (none for an empty slot).
    EXPECT_EQ(ch.VolumeEnvelope.Envelope, ch.Instrument != nullptr ? &ch.Instrument->VolumeEnvelope : nullptr);
    EXPECT_EQ(ch.PanningEnvelope.Envelope, ch.Instrument != nullptr ? &ch.Instrument->PanningEnvelope : nullptr);
  }

  // Only a sounding note is handed over; the copy fades from where it was.
  const Channel& copy = *module->BackgroundChannels[0];
  EXPECT_EQ(copy.Active, t.HandOver && sounding);
  if (t.HandOver && sounding) {
    EXPECT_EQ(copy.Position, 1234u);
    EXPECT_EQ(copy.Sample, b);
    EXPECT_EQ(copy.FadeOutVolume, 0);
    EXPECT_EQ(copy.Note, t.Cell);
  }

  if (t.TargetNote >= 0) {
    EXPECT_EQ(ch.BaseNote, t.TargetNote);
    EXPECT_EQ(ch.TargetPeriod, module->GetPeriod(t.TargetNote, wantSample->Finetune));
  } else {
    EXPECT_EQ(ch.BaseNote, oldBaseNote);
    EXPECT_EQ(ch.TargetPeriod, oldTarget);
  }
  if (t.Starts) {
    EXPECT_EQ(ch.Position, 0u);
    EXPECT_FALSE(ch.Backward);
    EXPECT_EQ(ch.Period, ch.TargetPeriod);
    EXPECT_EQ(ch.VolumeLeft, 0);
    EXPECT_EQ(ch.RampVolumeLeft, 0);
    EXPECT_EQ(ch.VolumeEnvelope.TickPosition, 0);
  } else {
    EXPECT_EQ(ch.Position, 1234u);
    EXPECT_TRUE(ch.Backward);
    EXPECT_EQ(ch.Period, oldPeriod);
    EXPECT_EQ(ch.VolumeLeft, 900);
  }
  const bool wantActive = t.Active == Act::On ? true : t.Active == Act::Off ? false : sounding;
  EXPECT_EQ(ch.Active, wantActive);
  EXPECT_EQ(module->DeclickLeft, t.Declick ? 5 : 0);
  EXPECT_EQ(ch.LastLeft, t.Declick ? 0 : 5);
}

INSTANTIATE_TEST_SUITE_P(Cells, NoteTriggerTable, testing::Combine(testing::ValuesIn(kTriggerCases), testing::Bool()),
                         [](const testing::TestParamInfo<std::tuple<TriggerCase, bool>>& tested) {
                           return std::string(std::get<0>(tested.param).Name) +
                                  (std::get<1>(tested.param) ? "Sounding" : "Silent");
                         });

TEST_F(NoteTrigger, NoteAndInstrumentOnAFreshChannel) {
  Channel& ch = Ch();
  ch.TriggerNote({50, 1, 0, 0, 0});
  EXPECT_TRUE(ch.Active);
  EXPECT_EQ(ch.Sample, b);
  EXPECT_EQ(ch.BaseNote, 50 - 1 - 12);
  EXPECT_EQ(ch.Finetune, -8);
  EXPECT_EQ(ch.Period, 7680 - 64 * 37 + 4);
  EXPECT_EQ(ch.TargetPeriod, ch.Period);
  EXPECT_EQ(ch.Volume, 20);
  EXPECT_EQ(ch.Panning, 30);
  EXPECT_EQ(ch.VolumeEnvelope.Envelope, &module->Instruments[1]->VolumeEnvelope);
  EXPECT_EQ(ch.PanningEnvelope.Envelope, &module->Instruments[1]->PanningEnvelope);
  for (const auto& bg : module->BackgroundChannels) ASSERT_FALSE(bg->Active);
}

// An instrument given on a channel that has no sample yet
// is remembered; the next note without an instrument that picks a sample
// takes that sample's default volume and panning, once.
TEST_F(NoteTrigger, AnInstrumentBeforeTheFirstNoteGivesItsDefaults) {
  Channel& ch = Ch();
  ch.TriggerNote({0, 1, 0, 0, 0});  // ... 01
  EXPECT_FALSE(ch.Active);
  EXPECT_EQ(ch.Sample, nullptr);
  EXPECT_EQ(ch.Volume, 0);
  EXPECT_TRUE(ch.DefaultsPending);
  ch.TriggerNote({90, 0, 0, 0, 0});  // an empty sample slot: still waiting
  EXPECT_EQ(ch.Sample, nullptr);
  EXPECT_TRUE(ch.DefaultsPending);
  ch.TriggerNote({50, 0, 0, 0, 0});  // C-5 ..
  EXPECT_TRUE(ch.Active);
  EXPECT_EQ(ch.Sample, b);
  EXPECT_EQ(ch.Volume, 20);
  EXPECT_EQ(ch.Panning, 30);
  EXPECT_FALSE(ch.DefaultsPending);
  // Only once: the next note without instrument keeps the channel's volume.
  ch.Volume = 5;
  ch.Panning = 6;
  ch.TriggerNote({30, 0, 0, 0, 0});
  EXPECT_EQ(ch.Sample, a);
  EXPECT_EQ(ch.Volume, 5);
  EXPECT_EQ(ch.Panning, 6);
}

// With a sample on the channel an instrument-only cell applies the defaults
// itself; nothing waits for a later note.
TEST_F(NoteTrigger, AnInstrumentOnAChannelWithASampleLeavesNothingPending) {
  PlayingState(true);
  Channel& ch = Ch();
  ch.TriggerNote({0, 2, 0, 0, 0});
  EXPECT_FALSE(ch.DefaultsPending);
  ch.Volume = 5;
  ch.TriggerNote({30, 0, 0, 0, 0});
  EXPECT_EQ(ch.Volume, 5);
}

TEST_F(NoteTrigger, PortamentoBeforeAnyNoteStartsLikeAPlainNote) {
  Channel& ch = Ch();
  ch.TriggerNote({30, 1, 0, 3, 0x20});
  EXPECT_TRUE(ch.Active);
  EXPECT_EQ(ch.Sample, a);
  EXPECT_EQ(ch.Period, module->GetPeriod(31, 16));
}

TEST_F(NoteTrigger, PortamentoAfterTheSampleStoppedPeriodStartsAgain) {
  // A sample set but no period yet: the note starts, and with no hand-over
  // decided the old last frame goes to the declick residues.
  PlayingState(true);
  Channel& ch = Ch();
  ch.Period = 0;
  ch.TriggerNote({30, 0, 0, 5, 0});
  EXPECT_EQ(ch.Sample, b);  // the playing sample stays
  EXPECT_EQ(ch.Position, 0u);
  EXPECT_EQ(ch.Period, module->GetPeriod(17, -8));
  EXPECT_EQ(module->DeclickLeft, 5);
  EXPECT_EQ(module->DeclickRight, -7);
  EXPECT_EQ(ch.LastLeft, 0);
  EXPECT_FALSE(module->BackgroundChannels[0]->Active);
}

TEST_F(NoteTrigger, TwoNotesInARowFadeTheFirstInTheBackground) {
  Channel& ch = Ch();
  ch.TriggerNote({50, 1, 0, 0, 0});
  ch.Position = 4096 * 10;
  ch.TriggerNote({52, 1, 0, 0, 0});
  const Channel& copy = *module->BackgroundChannels[0];
  EXPECT_TRUE(copy.Active);
  EXPECT_EQ(copy.FadeOutVolume, 0);
  EXPECT_EQ(copy.Position, 4096u * 10);
  EXPECT_EQ(copy.BaseNote, 37);
  EXPECT_EQ(ch.Position, 0u);
  EXPECT_EQ(ch.BaseNote, 39);
  EXPECT_FALSE(module->BackgroundChannels[1]->Active);
}

TEST_F(NoteTrigger, NoteOnlyAfterAKeyOffStaysReleased) {
  PlayingState(true);
  Channel& ch = Ch();
  ch.TriggerNote({97, 0, 0, 0, 0});
  ch.TriggerNote({40, 0, 0, 0, 0});
  EXPECT_TRUE(ch.KeyOff);
  EXPECT_FALSE(ch.VolumeEnvelope.KeyOn);
  EXPECT_EQ(ch.FadeOutVolume, 1000);
  EXPECT_EQ(ch.Position, 0u);
}

TEST_F(NoteTrigger, GlideKeepsBaseNoteInItsOwnUnit) {
  // The Amiga arpeggio after a tone portamento is computed from BaseNote:
  // it must stay the 0-based note with the relative note included.
  module->LinearFrequencies = false;
  PlayingState(true);
  Channel& ch = Ch();
  ch.TriggerNote({62, 0, 0, 3, 0});
  EXPECT_EQ(ch.BaseNote, 62 - 1 - 12);
  EXPECT_EQ(ch.TargetPeriod, module->GetPeriod(ch.BaseNote, -8));
  EXPECT_EQ(ch.Position, 1234u);
}

TEST_F(NoteTrigger, FilterResetOnNote) {
  for (bool reset : {true, false}) {
    Channel& ch = Ch();
    ch.FilterActive = true;
    ch.FilterResetOnNote = reset;
    ch.TriggerNote({50, 1, 0, 0, 0});
    EXPECT_EQ(ch.FilterActive, !reset);
  }
}

TEST_F(NoteTrigger, VirtualAndBackgroundChannelsStartNothing) {
  for (Channel* ch : {module->VirtualChannels[0].get(), module->BackgroundChannels[0].get()}) {
    ch->TriggerNote({50, 1, 0, 0, 0});
    EXPECT_FALSE(ch->Active);
    EXPECT_EQ(ch->Instrument, nullptr);
    EXPECT_EQ(ch->Sample, nullptr);
  }
}

}  // namespace
}  // namespace nuvrel
