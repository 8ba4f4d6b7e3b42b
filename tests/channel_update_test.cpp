/*
 * Checks the per-tick channel update, which turns volume, panning, period, envelopes and fade-out
 * into FinalVolume, two side volumes, a volume ramp and a sample step. Most tests set the fields
 * of one channel by hand, call Update, AutoVibrato or UpdateFilter directly and compare exact
 * integers, so rounding is pinned as well. These tests do no mixing, so one that needs a ramp
 * already under way writes the current ramp volume itself. The last two tests load a built song
 * and reach the same update through the module's Tick.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "base/build_traits.h"
#include "demo_song.h"
#include "engine/engine.h"
#include "formats/module_io.h"
#include "song/channel.h"
#include "song/instrument.h"
#include "song/module.h"
#include "xm_builder.h"

namespace nuvrel {
namespace {

// The other options keep their defaults; the expected steps rely on the default rate being 44100
// Hz.
std::unique_ptr<Engine> EngineWith(bool stereo) { return Engine::Create({.Stereo = stereo}); }

// The step of a frequency at 44100 Hz in the build's fixed point.
build::SampleStep StepAt44100(int64_t frequency) {
  // The product is formed in 64 bits and the division truncates: 8363 * 4096 / 44100 = 776.75
  // gives 776 in 20.12. At 2045350 Hz the product no longer fits in 32 bits.
  return static_cast<build::SampleStep>(frequency * static_cast<int64_t>(build::kStepOne) / 44100);
}

// One sounding pattern channel of an engine's module, with an instrument
// without envelopes: everything at full, master volume 128, panning 128,
// linear period 4608 (8363 Hz), 882 frames a tick.
class ChannelUpdate : public testing::Test {
 protected:
  void SetUp() override { Build(true); }
  // ASSERT_TRUE returns only from this function, but googletest skips the test body after a fatal
  // failure in SetUp, so the tests can use m and ch unchecked.
  void Build(bool stereo) {
    engine = EngineWith(stereo);
    ASSERT_TRUE(engine);
    m = engine->Module.get();
    // No song sets the tick length here. The ramp is capped by it, so a length of 0 would leave
    // RampFrames at 0.
    m->SamplesPerTick = 882;
    ch = m->Channels[0].get();
    ch->Instrument = &instrument;
    ch->Active = true;
    ch->Volume = 64;
    ch->Panning = 128;
    ch->Period = 4608;
  }

  // Declared before the engine so that it is destroyed after it: the channel holds a plain pointer
  // to this object.
  Instrument instrument;
  std::unique_ptr<Engine> engine;
  // Both pointers look into the engine and own nothing; another Build makes them point into the
  // new one.
  Module* m = nullptr;
  Channel* ch = nullptr;
};

TEST_F(ChannelUpdate, FullVolumeCentred) {
  ch->Update();
  EXPECT_EQ(ch->EnvelopeVolume, 64);
  EXPECT_EQ(ch->EnvelopePanning, 32);
  EXPECT_EQ(ch->FinalVolume, 2048);
  EXPECT_EQ(ch->FinalPanning, 128);
  // The sides are not symmetric at the centre: left is 2048 * (255 - 128) / 256 = 1016, right is
  // 2048 * 128 / 256 = 1024.
  EXPECT_EQ(ch->VolumeLeft, 1016);
  EXPECT_EQ(ch->VolumeRight, 1024);
  // Ramp volumes carry 12 more bits than side volumes: 1016 * 4096 = 4161536.
  EXPECT_EQ(ch->RampTargetLeft, 4161536);
  EXPECT_EQ(ch->RampTargetRight, 4194304);
  EXPECT_EQ(ch->RampFrames, 128);
  // The ramp starts from 0, so the whole target is spread over the 128 frames.
  EXPECT_EQ(ch->RampDeltaLeft, 4161536 / 128);
  EXPECT_EQ(ch->RampDeltaRight, 4194304 / 128);
  EXPECT_EQ(ch->Frequency, 8363);
  EXPECT_EQ(ch->Step, StepAt44100(8363));
  EXPECT_EQ(int64_t{ch->Step}, build::kWindows ? int64_t{814485521} : int64_t{776});

  m->MasterVolume = 256;
  ch->Update();
  EXPECT_EQ(ch->FinalVolume, 4096);
  // A second update ramps from where the first ramp would have ended.
  ch->RampVolumeLeft = 4161536;
  // Left is now 4096 * 127 / 256 = 2032, a target of 8323072. Only the distance still to go,
  // 4161536, is divided by 128.
  ch->Update();
  EXPECT_EQ(ch->RampDeltaLeft, (8323072 - 4161536) / 128);
}

// One row of inputs, up to Surround, followed by the results expected after a single update.
struct VolumeCase {
  // Becomes part of the test's name, so it must be unique and hold only letters, digits and
  // underscores.
  const char* Name;
  int32_t Volume, VolumeDelta, Panning, EnvelopePanning, FadeOut, GlobalVolume, MasterVolume;
  bool Surround;
  int32_t FinalVolume, FinalPanning, Left, Right;
};

// An envelope value of 32 leaves the panning alone; other values move it by at most the distance
// to the nearer edge. For 224 and 64 that is 224 + (64 - 32) * (128 - 96) / 32 = 256. A final
// panning of 256 makes the left side 2048 * (255 - 256) / 256 = -8, so a slightly negative side is
// expected. Surround ignores the panning and gives both sides the full volume with opposite signs.
const VolumeCase kVolumeCases[] = {
    {"Centred", 64, 0, 128, 32, 65536, 64, 128, false, 2048, 128, 1016, 1024},
    {"EnvelopeFullRight", 64, 0, 128, 64, 65536, 64, 128, false, 2048, 256, -8, 2048},
    {"EnvelopeFullLeft", 64, 0, 128, 0, 65536, 64, 128, false, 2048, 0, 2040, 0},
    {"EnvelopeSwingLimitedByEdge", 64, 0, 224, 64, 65536, 64, 128, false, 2048, 256, -8, 2048},
    {"HardLeft", 64, 0, 0, 32, 65536, 64, 128, false, 2048, 0, 2040, 0},
    {"TremorOff", 40, -40, 128, 32, 65536, 64, 128, false, 0, 128, 0, 0},
    {"TremoloBelowZero", 10, -20, 128, 32, 65536, 64, 128, false, 0, 128, 0, 0},
    {"TremoloAboveFull", 64, 59, 128, 32, 65536, 64, 128, false, 2048, 128, 1016, 1024},
    {"HalfFaded", 64, 0, 128, 32, 32768, 64, 128, false, 1024, 128, 508, 512},
    {"HalfGlobal", 64, 0, 128, 32, 65536, 32, 128, false, 1024, 128, 508, 512},
    {"ClampedUp", 90, 0, 300, 32, 65536, 99, 999, false, 4096, 255, 0, 4080},
    {"ClampedDown", -5, 0, -5, 32, 65536, -1, -1, false, 0, 0, 0, 0},
    {"Surround", 64, 0, 0, 32, 65536, 64, 128, true, 2048, 0, 2048, -2048},
};

// Each row gets a fresh engine and instrument from the base fixture, so values clamped by one row
// never reach the next.
class ChannelVolumes : public ChannelUpdate, public testing::WithParamInterface<VolumeCase> {};

TEST_P(ChannelVolumes, FinalVolumePanningAndSides) {
  const VolumeCase& c = GetParam();
  ch->Volume = c.Volume;
  ch->VolumeDelta = c.VolumeDelta;
  ch->Panning = c.Panning;
  ch->FadeOutVolume = c.FadeOut;
  ch->Surround = c.Surround;
  m->GlobalVolume = c.GlobalVolume;
  m->MasterVolume = c.MasterVolume;
  // A panning envelope held at one value.
  instrument.PanningEnvelope.Enabled = true;
  instrument.PanningEnvelope.PointCount = 1;
  instrument.PanningEnvelope.Points[0] = {0, c.EnvelopePanning};
  ch->PanningEnvelope.Envelope = &instrument.PanningEnvelope;
  // Called once the envelope has its point and the channel refers to it, so that the position is
  // set on the filled envelope.
  ch->PanningEnvelope.SetPosition(0);

  ch->Update();
  EXPECT_EQ(ch->EnvelopePanning, c.EnvelopePanning);
  EXPECT_EQ(ch->FinalVolume, c.FinalVolume);
  EXPECT_EQ(ch->FinalPanning, c.FinalPanning);
  EXPECT_EQ(ch->VolumeLeft, c.Left);
  EXPECT_EQ(ch->VolumeRight, c.Right);
  EXPECT_EQ(ch->RampTargetLeft, c.Left * 4096);
  EXPECT_EQ(ch->RampTargetRight, c.Right * 4096);
  // Clamps are stored back; the tick's volume offset is not.
  EXPECT_EQ(ch->Volume, std::clamp(c.Volume, 0, 64));
  EXPECT_EQ(ch->Panning, std::clamp(c.Panning, 0, 255));
  EXPECT_EQ(m->GlobalVolume, std::clamp(c.GlobalVolume, 0, 64));
  EXPECT_EQ(m->MasterVolume, std::clamp(c.MasterVolume, 0, 256));
  EXPECT_EQ(ch->VolumeDelta, c.VolumeDelta);
}

INSTANTIATE_TEST_SUITE_P(Cases, ChannelVolumes, testing::ValuesIn(kVolumeCases),
                         [](const testing::TestParamInfo<VolumeCase>& tested) { return tested.param.Name; });

// StoredPeriod is what the channel keeps after the clamp, while Frequency comes from that period
// plus PeriodDelta.
struct PitchCase {
  bool Linear;
  int32_t Period, PeriodDelta;
  int32_t StoredPeriod, Frequency;
};

// In linear mode 768 units make an octave, so 4608 + 768 halves 8363 to 4181. Otherwise the
// frequency is 14317456 divided by the period: 1712 gives 8363, and 27 - 20 = 7 gives 2045350. A
// sum of 0 there yields 1 instead of a division by zero.
const PitchCase kPitchCases[] = {
    {true, 4608, 0, 4608, 8363},       {true, 10, 0, 27, 522346},  // raised to the lowest period
    {true, 60000, 0, 54784, 0},                                    // lowered to the highest: 2^-71 of the table
    {true, 4608, 768, 4608, 8363 / 2},                             // the tick's offset is added, not stored
    {true, 27, -100, 27, 535232},                                  // a negative sum counts as 0
    {false, 1712, 0, 1712, 8363},      {false, 27, -20, 27, 14317456 / 7},  // 2 MHz: the step needs a 64-bit product
    {false, 27, -27, 27, 1},
};

TEST_F(ChannelUpdate, PeriodClampFrequencyAndStep) {
  for (const PitchCase& c : kPitchCases) {
    m->LinearFrequencies = c.Linear;
    // Set again for every row, because the update writes the clamped period back into the channel.
    ch->Period = c.Period;
    ch->PeriodDelta = c.PeriodDelta;
    ch->Update();
    EXPECT_EQ(ch->Period, c.StoredPeriod) << c.Period << " " << c.PeriodDelta;
    EXPECT_EQ(ch->Frequency, c.Frequency) << c.Period << " " << c.PeriodDelta;
    EXPECT_EQ(ch->Step, StepAt44100(c.Frequency)) << c.Period << " " << c.PeriodDelta;
  }
  // 2045350 Hz: 189971 in 20.12, 199199804056 in 32.32.
  EXPECT_EQ(ch->Frequency, 1);
  // Still uses the division formula, since the last row of the table left LinearFrequencies false.
  ch->Period = 27;
  ch->PeriodDelta = -20;
  ch->Update();
  EXPECT_EQ(int64_t{ch->Step}, build::kWindows ? int64_t{199199804056} : int64_t{189971});

  // A rate of 0 must give a step of 0, not a division by zero.
  m->SampleRate = 0;
  ch->Update();
  EXPECT_EQ(ch->Step, 0u);
}

// Pattern channels take RampLength and background channels BackgroundRampLength; either is cut to
// SamplesPerTick, so a ramp ends within its tick.
TEST_F(ChannelUpdate, RampLengthPerPoolCappedByTheTick) {
  struct RampCase {
    bool Background;
    int32_t RampLength, BackgroundRampLength, SamplesPerTick, Frames;
  };
  const RampCase cases[] = {
      {false, 128, 50, 882, 128}, {false, 128, 50, 100, 100}, {true, 128, 50, 882, 50},
      {true, 128, 500, 300, 300}, {false, 128, 128, 0, 0},
  };
  for (const RampCase& c : cases) {
    Channel& channel = c.Background ? *m->BackgroundChannels[0] : *ch;
    channel.Instrument = &instrument;
    channel.Active = true;
    channel.Volume = 64;
    channel.Panning = 128;
    channel.FadeOutVolume = 65536;
    // The left side has to rise from 0 and the right side has to fall from 2000, so each row
    // checks deltas of both signs.
    channel.RampVolumeLeft = 0;
    channel.RampVolumeRight = 4096 * 2000;
    m->RampLength = c.RampLength;
    m->BackgroundRampLength = c.BackgroundRampLength;
    m->SamplesPerTick = c.SamplesPerTick;
    channel.Update();
    EXPECT_EQ(channel.RampFrames, c.Frames);
    // With no ramp frames the divisor becomes 1 and the delta is the whole distance to the target.
    const int32_t divisor = c.Frames != 0 ? c.Frames : 1;
    EXPECT_EQ(channel.RampDeltaLeft, 4161536 / divisor);
    // Truncated toward zero: -(8192000 - 4194304) / 100 = -39976.96.
    EXPECT_EQ(channel.RampDeltaRight, (4194304 - 8192000) / divisor);
  }
}

// In mono the left side carries the full FinalVolume, 2048 here, without being split by panning.
TEST(ChannelUpdateMono, LeavesTheRightSideAlone) {
  auto engine = EngineWith(false);
  ASSERT_TRUE(engine);
  Module& m = *engine->Module;
  m.SamplesPerTick = 882;
  Instrument instrument;
  Channel& ch = *m.Channels[0];
  ch.Instrument = &instrument;
  ch.Active = true;
  ch.Volume = 64;
  ch.Period = 4608;
  ch.Surround = true;
  // Three arbitrary marks: any write to the right side would replace them.
  ch.VolumeRight = 11;
  ch.RampTargetRight = 22;
  ch.RampDeltaRight = 33;
  ch.Update();
  EXPECT_EQ(ch.VolumeLeft, 2048);
  EXPECT_EQ(ch.RampTargetLeft, 2048 * 4096);
  EXPECT_EQ(ch.RampDeltaLeft, 2048 * 4096 / 128);
  EXPECT_EQ(ch.VolumeRight, 11);
  EXPECT_EQ(ch.RampTargetRight, 22);
  EXPECT_EQ(ch.RampDeltaRight, 33);
}

// The update clears Active and leaves before it clamps or computes anything.
TEST_F(ChannelUpdate, WithoutInstrumentTheChannelGoesIdle) {
  ch->Instrument = nullptr;
  // 99 and 5 lie outside the ranges 0..64 and 27..54784, so a clamp would show.
  ch->Volume = 99;
  ch->Period = 5;
  ch->FinalVolume = 1234;
  ch->Update();
  EXPECT_FALSE(ch->Active);
  EXPECT_EQ(ch->Volume, 99);
  EXPECT_EQ(ch->Period, 5);
  EXPECT_EQ(ch->FinalVolume, 1234);
}

TEST_F(ChannelUpdate, KeyOffReleasesThroughEnvelopeAndFadeOut) {
  // Without volume envelope only the fade-out shapes the release: the
  // envelope volume stays full and the level falls with the fade-out.
  ch->VolumeEnvelope.Envelope = &instrument.VolumeEnvelope;
  // The release is signalled through the volume envelope's KeyOn; the channel's own KeyOff, which
  // the sweep test uses, is not touched here.
  ch->VolumeEnvelope.KeyOn = false;
  instrument.FadeOut = 10000;
  ch->Update();
  EXPECT_EQ(ch->EnvelopeVolume, 64);
  EXPECT_EQ(ch->FadeOutVolume, 65536 - 20000);
  // The fade-out is lowered before it is applied, so the first released tick already sounds at
  // 45536: 45536 >> 4 = 2846, halved by master volume 128 to 1423.
  EXPECT_EQ(ch->FinalVolume, ((65536 - 20000) >> 4) / 2);

  // With one, the envelope goes on past its sustain point while the fade-out
  // falls by twice the instrument's fade-out per tick, down to 0.
  instrument.VolumeEnvelope.Enabled = true;
  instrument.VolumeEnvelope.SustainEnabled = true;
  // The sustain point is the very first one, so an envelope still held there would stay at 64 and
  // fail on the second tick.
  instrument.VolumeEnvelope.SustainPoint = 0;
  instrument.VolumeEnvelope.PointCount = 2;
  instrument.VolumeEnvelope.Points[0] = {0, 64};
  instrument.VolumeEnvelope.Points[1] = {4, 0};
  ch->FadeOutVolume = 65536;
  ch->VolumeEnvelope.SetPosition(0);
  const std::vector<int32_t> envelope = {64, 48, 32, 16};
  // The last step would give 5536 - 20000, which is stopped at 0.
  const std::vector<int32_t> fade = {45536, 25536, 5536, 0};
  for (std::size_t tick = 0; tick < envelope.size(); ++tick) {
    ch->Update();
    EXPECT_EQ(ch->EnvelopeVolume, envelope[tick]) << tick;
    EXPECT_EQ(ch->FadeOutVolume, fade[tick]) << tick;
  }
  // The envelope still stands at 16; the spent fade-out alone silences the channel.
  EXPECT_EQ(ch->FinalVolume, 0);
}

// Envelopes and the auto-vibrato position move on even while Active is false, whereas clamping,
// pitch and step are left out.
TEST_F(ChannelUpdate, IdleChannelStillAdvancesEnvelopesButKeepsItsValues) {
  instrument.VolumeEnvelope.Enabled = true;
  instrument.VolumeEnvelope.PointCount = 2;
  instrument.VolumeEnvelope.Points[0] = {0, 0};
  instrument.VolumeEnvelope.Points[1] = {4, 64};
  instrument.VibratoRate = 8;
  ch->VolumeEnvelope.Envelope = &instrument.VolumeEnvelope;
  ch->VolumeEnvelope.SetPosition(0);
  ch->Active = false;
  ch->Volume = 99;
  ch->Period = 5;
  ch->Update();
  ch->Update();
  // The value is read before the position advances: the second update reads tick 1 of a rise from
  // 0 to 64 over 4 ticks, 16, and leaves the position at 2.
  EXPECT_EQ(ch->EnvelopeVolume, 16);
  EXPECT_EQ(ch->VolumeEnvelope.TickPosition, 2);
  EXPECT_EQ(ch->AutoVibratoPosition, 16);
  EXPECT_EQ(ch->Volume, 99);
  EXPECT_EQ(ch->Period, 5);
  EXPECT_EQ(ch->Step, 0u);
}

// Offset is the change expected in PeriodDelta, not in the stored period.
struct AutoVibratoCase {
  int32_t Type, Position, Offset;
};

// Type 0 is an inverted sine: position 8 gives -64 * sin(11.25 degrees) = -12.5, cut to -12. Type
// 1 is a square wave, type 2 falls and type 3 rises, each with a jump near the middle. Types
// outside 0..3 give no offset.
const AutoVibratoCase kAutoVibratoCases[] = {
    {0, 0, 0},    {0, 64, -64},  {0, 192, 64}, {0, 8, -12}, {1, 0, 64},  {1, 127, 64}, {1, 128, -64},
    {2, 0, 0},    {2, 127, -64}, {2, 128, 64}, {2, 255, 0}, {3, 0, 0},   {3, 1, 0},    {3, 127, 63},
    {3, 128, 64}, {3, 129, -64}, {3, 255, -1}, {4, 64, 0},  {-1, 64, 0},
};

TEST_F(ChannelUpdate, AutoVibratoWaveforms) {
  // Depth 64 without sweep: the offset is the waveform value itself.
  instrument.VibratoDepth = 64;
  instrument.VibratoRate = 3;
  for (const AutoVibratoCase& c : kAutoVibratoCases) {
    instrument.VibratoType = c.Type;
    ch->AutoVibratoPosition = c.Position;
    // Starting from 1000 shows that the vibrato adds to an offset already there instead of
    // replacing it.
    ch->PeriodDelta = 1000;
    ch->AutoVibrato();
    EXPECT_EQ(ch->PeriodDelta, 1000 + c.Offset) << "type " << c.Type << " position " << c.Position;
    // The position moves after it is used and wraps at 256, even for an unknown type: 255 + 3
    // becomes 2.
    EXPECT_EQ(ch->AutoVibratoPosition, (c.Position + 3) & 255);
  }
}

TEST_F(ChannelUpdate, AutoVibratoSweepsInAndStopsGrowingAfterKeyOff) {
  instrument.VibratoType = 1;  // square: +64 for the first half
  instrument.VibratoDepth = 10;
  instrument.VibratoSweep = 4;
  instrument.VibratoRate = 1;
  // v = 640 * sweep / 4, then >> 6.
  const int32_t growing[] = {0, 2, 5, 7, 10, 10};
  // The sweep counter is used before it grows: at 1 the offset is 640 * 1 / 4 = 160, and 160 >> 6
  // = 2. At 4 it has reached VibratoSweep and stops, so the last two values are both 10.
  for (int32_t want : growing) {
    ch->PeriodDelta = 0;
    ch->AutoVibrato();
    EXPECT_EQ(ch->PeriodDelta, want);
  }
  EXPECT_EQ(ch->AutoVibratoSweep, 4);

  ch->AutoVibratoSweep = 1;
  // A released key freezes the sweep where it is; the vibrato goes on at the depth reached so far.
  ch->KeyOff = true;
  for (int i = 0; i < 3; ++i) {
    ch->PeriodDelta = 0;
    ch->AutoVibrato();
    EXPECT_EQ(ch->PeriodDelta, 2);
  }
  EXPECT_EQ(ch->AutoVibratoSweep, 1);

  // Negative values truncate toward zero before the floor shift.
  instrument.VibratoType = 0;
  instrument.VibratoSweep = 3;
  instrument.VibratoDepth = 1;
  ch->KeyOff = false;
  ch->AutoVibratoSweep = 1;
  ch->AutoVibratoPosition = 64;  // -64
  ch->PeriodDelta = 0;
  ch->AutoVibrato();
  // -64 * 1 / 3 gives -21, and the shift rounds down to -1; dividing by 64 would give 0.
  EXPECT_EQ(ch->PeriodDelta, -21 >> 6);
}

TEST_F(ChannelUpdate, UpdateFilterLoadsTheCellForItsMode) {
  // The table is indexed by resonance first, then by cutoff.
  const FilterCoef& top = engine->FilterCoefs[0][127];
  ASSERT_EQ(top.A, 619);
  ch->FilterCutoff = 200;
  ch->FilterResonance = -3;
  ch->FilterHistoryLeft[0] = 9;
  ch->FilterHistoryRight[1] = 9;
  // The argument tells whether to clear the filter history. With false the 9 stored above must
  // survive, while cutoff and resonance are clamped and stored back.
  ch->UpdateFilter(false);
  EXPECT_EQ(ch->FilterCutoff, 127);
  EXPECT_EQ(ch->FilterResonance, 0);
  EXPECT_EQ(ch->FilterA, 619);
  EXPECT_EQ(ch->FilterB, top.B);
  EXPECT_EQ(ch->FilterC, top.C);
  EXPECT_EQ(ch->FilterHistoryLeft[0], 9);
  EXPECT_TRUE(ch->FilterActive);

  ch->FilterMode = 1;  // high-pass
  ch->UpdateFilter(true);
  // High-pass changes A to 4096 - 619 = 3477 and takes B from the same cell as low-pass.
  EXPECT_EQ(ch->FilterA, 3477);
  EXPECT_EQ(ch->FilterB, top.B);
  EXPECT_EQ(ch->FilterHistoryLeft[0], 0);
  EXPECT_EQ(ch->FilterHistoryRight[1], 0);

  ch->FilterMode = 2;
  ch->FilterActive = false;
  ch->FilterResonance = 64;
  ch->FilterCutoff = 64;
  ch->UpdateFilter(false);
  // Mode 2 loads no cell, so A still holds the high-pass value, yet the filter is switched on.
  EXPECT_EQ(ch->FilterA, 3477);
  EXPECT_TRUE(ch->FilterActive);

  ch->FilterMode = 0;
  ch->UpdateFilter(false);
  // Back in mode 0 the cell for resonance 64 and cutoff 64 is loaded at last.
  EXPECT_EQ(ch->FilterA, 54);
}

// The demo song's first row, after the sequencer's first tick: every channel
// starts its note and the update turns it into volumes and steps.
TEST(DemoSong, FirstNotesReachTheMixerInputs) {
  auto engine = EngineWith(true);
  ASSERT_TRUE(engine);
  const std::vector<uint8_t> bytes = xmbuild::Build(demo::DemoSong());
  Module& m = *engine->Module;
  ASSERT_TRUE(LoadFromMemory(m, bytes.data(), static_cast<int32_t>(bytes.size())));
  engine->Play();
  ASSERT_EQ(m.SamplesPerTick, 882);
  m.Tick();

  // AndroidStep is written out as a literal, so in that build the step is checked without relying
  // on StepAt44100.
  struct Expected {
    int32_t BaseNote, Period, Frequency;
    build::SampleStep AndroidStep;
  };
  // Pad A-4 (arpeggio; tick 0 plays the plain note), bass A-2, kick C-4,
  // hi-hat C-5.
  const Expected want[4] = {
      {57, 4032, 14064, 1306}, {33, 5568, 3516, 326}, {48, 4608, 8363, 776}, {60, 3840, 16726, 1553}};
  for (int i = 0; i < 4; ++i) {
    const Channel& ch = *m.Channels[i];
    EXPECT_TRUE(ch.Active) << i;
    EXPECT_EQ(ch.BaseNote, want[i].BaseNote) << i;
    EXPECT_EQ(ch.Period, want[i].Period) << i;
    EXPECT_EQ(ch.Frequency, want[i].Frequency) << i;
    EXPECT_EQ(ch.Step, build::kWindows ? StepAt44100(want[i].Frequency) : want[i].AndroidStep) << i;
    EXPECT_EQ(ch.RampFrames, 128) << i;
    // Holds only because each ramp starts from 0 on the first tick.
    EXPECT_EQ(ch.RampDeltaLeft, ch.RampTargetLeft / 128) << i;
  }
  // Pad and bass start their envelopes at 0; the drums have none.
  EXPECT_EQ(m.Channels[0]->FinalVolume, 0);
  EXPECT_EQ(m.Channels[1]->FinalVolume, 0);
  const Channel& kick = *m.Channels[2];
  EXPECT_EQ(kick.FinalVolume, 2048);
  EXPECT_EQ(kick.VolumeLeft, 1016);
  EXPECT_EQ(kick.VolumeRight, 1024);
  EXPECT_EQ(kick.RampDeltaLeft, 32512);
  const Channel& hat = *m.Channels[3];
  // Scales with whatever volume the song gives this note; at 64 it would equal the kick's 2048.
  EXPECT_EQ(hat.FinalVolume, (2048 * hat.Volume) >> 6);

  // The next tick: the pad's envelope has risen to 8 of 64.
  m.Tick();
  EXPECT_EQ(m.Channels[0]->EnvelopeVolume, 8);
  // 2048 * 8 / 64 = 256, so the pad itself plays at full volume.
  EXPECT_EQ(m.Channels[0]->FinalVolume, 256);
  EXPECT_EQ(m.Channels[2]->FinalVolume, 2048);
}

// The whole demo song, tick by tick: every sounding channel of every pool
// leaves the update with its values in range, and cut notes fade in the
// background at silence.
TEST(DemoSong, EveryTickLeavesTheMixerInputsInRange) {
  auto engine = EngineWith(true);
  ASSERT_TRUE(engine);
  const std::vector<uint8_t> bytes = xmbuild::Build(demo::DemoSong());
  Module& m = *engine->Module;
  ASSERT_TRUE(LoadFromMemory(m, bytes.data(), static_cast<int32_t>(bytes.size())));
  engine->Play();
  int handedOver = 0;
  for (int tick = 0; tick < 4 * 64 * 6; ++tick) {
    m.Tick();
    for (ChannelPool* pool : {&m.Channels, &m.BackgroundChannels}) {
      for (const auto& channel : *pool) {
        const Channel& ch = *channel;
        // An idle channel keeps its old values, which need not lie in the ranges below.
        if (!ch.Active) continue;
        ASSERT_GE(ch.FinalVolume, 0) << tick;
        ASSERT_LE(ch.FinalVolume, 2048) << tick;
        // Sides can be negative, as with surround or a panning of 256, so only their size is
        // bounded.
        ASSERT_LE(std::abs(ch.VolumeLeft), 2048) << tick;
        ASSERT_LE(std::abs(ch.VolumeRight), 2048) << tick;
        ASSERT_GE(ch.Period, 27) << tick;
        ASSERT_LE(ch.Period, 54784) << tick;
        ASSERT_GT(ch.Step, 0u) << tick;
        ASSERT_EQ(ch.RampFrames, 128) << tick;
        if (ch.Background) {
          // Counts ticks of sounding background channels, not notes: one channel sounding for
          // three ticks adds three.
          ++handedOver;
          ASSERT_EQ(ch.FinalVolume, 0) << tick;
        }
      }
    }
  }
  // Without this the background check could pass simply because no note ever reached that pool.
  EXPECT_GT(handedOver, 0);
}

}  // namespace
}  // namespace nuvrel
