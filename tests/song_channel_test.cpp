/*
 * Checks how a channel's state moves: a playing pattern channel hands its note to a background
 * channel, one channel copies another, and a channel goes back to idle. The fixture builds a new
 * module for each test; a test then writes channel fields by hand, calls the operation and
 * compares what changed with what had to stay. MoveToBackground needs an active source that has a
 * module. It picks a slot in the module's background pool, adds the last frame of a stolen slot to
 * a declick residue, and leaves the source inactive.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "base/build_traits.h"
#include "chains/audio_process_chain.h"
#include "song/channel.h"
#include "song/instrument.h"
#include "song/module.h"

namespace nuvrel {
namespace {

// A module without an engine: nothing here runs the sequencer.
class SongChannel : public testing::Test {
 protected:
  void SetUp() override { module = std::make_unique<Module>(nullptr); }
  // Both helpers return references to channels that the module owns, so what a test writes is what
  // MoveToBackground finds in the pools.
  Channel& Pattern(int32_t i) { return *module->Channels[i]; }
  Channel& Background(int32_t i) { return *module->BackgroundChannels[i]; }

  std::unique_ptr<Module> module;
};

TEST_F(SongChannel, CreateGivesIndexFlagsAndIdleState) {
  struct Pool {
    ChannelPool* Channels;
    uint8_t Virtual, Background;
  };
  // The two flags tell the pools apart: a background channel carries both, a virtual channel has
  // Virtual alone, a pattern channel has neither.
  for (const Pool& pool :
       {Pool{&module->Channels, 0, 0}, Pool{&module->VirtualChannels, 1, 0}, Pool{&module->BackgroundChannels, 1, 1}}) {
    for (int32_t i = 0; i < kModuleChannels; ++i) {
      const Channel& channel = *(*pool.Channels)[i];
      ASSERT_EQ(channel.Index, i);
      ASSERT_EQ(channel.Virtual, pool.Virtual);
      ASSERT_EQ(channel.Background, pool.Background);
      ASSERT_EQ(channel.Module, module.get());
    }
  }
  const Channel& channel = Pattern(7);
  EXPECT_EQ(channel.Active, 0);
  EXPECT_TRUE(channel.Name.empty());
  EXPECT_EQ(channel.Panning, 128);
  EXPECT_EQ(channel.DefaultPanning, 128);
  EXPECT_EQ(channel.FadeOutVolume, 65536);
  EXPECT_EQ(channel.FilterCutoff, 127);
  EXPECT_NE(&channel.VolumeEnvelope, &channel.PanningEnvelope);
  EXPECT_EQ(channel.VolumeEnvelope.Envelope, nullptr);
  EXPECT_EQ(channel.VolumeEnvelope.KeyOn, 1);
}

// One hand-over situation: which background slots are busy, how loud they are, and the slot that
// must be chosen. An empty Busy leaves every slot free.
struct HandOverCase {
  const char* Name;
  std::vector<int32_t> Busy;                         // active background channels; {-1} = all 256
  std::vector<std::pair<int32_t, int32_t>> Volumes;  // (index, FinalVolume); the rest 4096
  int32_t Target;
  const char* ChainRouting;  // the stolen target's routing: "" main mix, "on" / "off" chain
};

// The free slot with the lowest index wins; only when none is free is the slot with the smallest
// FinalVolume stolen, and a tie goes to the lowest index. With 90 and 37 both at 0 the choice is
// 37. The comparison is signed: -5 in slot 12 beats 0 in slot 13, while a comparison of magnitudes
// would take 13.
const HandOverCase kHandOverCases[] = {
    {"AllFree", {}, {}, 0, ""},
    {"FirstFree", {0, 1, 2, 3, 4}, {}, 5, ""},
    {"LowestFreeGap", {0, 2, 3}, {}, 1, ""},
    {"OnlyLastFree", {}, {}, 255, ""},  // filled below: all but 255 busy
    {"AllBusyQuietest", {-1}, {{100, 7}, {200, 3}}, 200, ""},
    {"AllBusyTieLowestIndex", {-1}, {{90, 0}, {37, 0}, {150, 1}}, 37, ""},
    {"AllBusyAllEqual", {-1}, {}, 0, ""},
    {"AllBusyNegativeVolume", {-1}, {{12, -5}, {13, 0}}, 12, ""},
    {"StolenIntoEnabledChain", {-1}, {{40, 1}}, 40, "on"},
    {"StolenDisabledChainUsesMainMix", {-1}, {{41, 1}}, 41, "off"},
};

class SongHandOver : public SongChannel, public testing::WithParamInterface<HandOverCase> {};

TEST_P(SongHandOver, PicksTargetAndDeclicksStolenSound) {
  const HandOverCase& c = GetParam();
  std::vector<bool> busy(kModuleChannels, false);
  if (!c.Busy.empty() && c.Busy[0] == -1) busy.assign(kModuleChannels, true);
  for (int32_t i : c.Busy) {
    // The -1 marker is still in the list at this point and must not be used as an index.
    if (i >= 0) busy[i] = true;
  }
  // This case is recognised by its name, so renaming it in the table alone would leave every slot
  // free and the move would pick 0, not 255.
  if (std::string(c.Name) == "OnlyLastFree") {
    busy.assign(kModuleChannels, true);
    busy[255] = false;
  }
  for (int32_t i = 0; i < kModuleChannels; ++i) {
    Channel& bg = Background(i);
    bg.Active = busy[i] ? 1 : 0;
    bg.FinalVolume = 4096;
    // Each slot gets its own last frame, so the residue shows which slot was stolen: slot 200
    // holds 2010 and -201. Slot 0 holds 10 and -1, so even there a lost residue is noticed.
    bg.LastLeft = 10 * (i + 1);
    bg.LastRight = -(i + 1);
  }
  // Comes after the loop, whose default of 4096 would otherwise overwrite the volumes of the case.
  for (const auto& [index, volume] : c.Volumes) Background(index).FinalVolume = volume;

  AudioProcessChain* chain = nullptr;
  if (*c.ChainRouting != 0) {
    module->ProcessChains[9] = std::make_unique<AudioProcessChain>(module.get(), 0, 2);
    chain = module->ProcessChains[9].get();
    chain->Enabled = std::string(c.ChainRouting) == "on" ? 1 : 0;
    chain->DeclickLeft = 1;
    chain->DeclickRight = 2;
    // Only the target is routed to the chain. The stolen sound was heard through the target's
    // routing, so its residue has to follow that setting and not the source's.
    Background(c.Target).ProcessChain = 9;
  }
  // The residues start at nonzero values, so a move that overwrites them instead of adding to them
  // fails.
  module->DeclickLeft = 5;
  module->DeclickRight = -5;

  Channel& source = Pattern(3);
  source.Active = 1;
  source.Name = "twenty-byte-name-abc";
  // No background slot holds these values: the left ones are multiples of 10 and the right ones
  // stop at -256. The source's frame therefore cannot pass for the stolen one.
  source.LastLeft = 777;
  source.LastRight = -888;
  source.FinalVolume = 2000;
  source.Note = PatternNote{49, 2, 0x40, 4, 0x21};

  ASSERT_EQ(source.MoveToBackground(), 1);

  const Channel& target = Background(c.Target);
  // Index comes from the source, so after a move it names the pattern channel the note came from
  // and not the slot in the background pool: slot 255 reports 3 here.
  EXPECT_EQ(target.Index, 3);
  EXPECT_EQ(target.Active, 1);
  EXPECT_EQ(target.Virtual, 1);
  EXPECT_EQ(target.Background, 1);
  EXPECT_EQ(target.Name, source.Name);
  EXPECT_EQ(target.Note, source.Note);
  EXPECT_EQ(target.FinalVolume, 2000);
  // Not a copied value: the source still has the 65536 it was created with, so the move itself
  // writes the 0.
  EXPECT_EQ(target.FadeOutVolume, 0);
  EXPECT_EQ(target.LastLeft, 777);  // the copied note's own contribution
  EXPECT_EQ(target.LastRight, -888);
  EXPECT_EQ(source.Active, 0);
  EXPECT_EQ(source.LastLeft, 777);  // the sound goes on in the target
  EXPECT_EQ(source.LastRight, -888);

  // Only a stolen target's last frame goes into the residues, routed by the
  // target's own chain setting.
  const int32_t left = busy[c.Target] ? 10 * (c.Target + 1) : 0;
  const int32_t right = busy[c.Target] ? -(c.Target + 1) : 0;
  const bool intoChain = chain != nullptr && chain->Enabled != 0;
  // Slot 41 with its chain off adds 420 and -42 to the main mix, giving 425 and -47, and the chain
  // stays at 1 and 2. Slot 40 with its chain on leaves the main mix at 5 and -5, and the chain
  // ends at 411 and -39. A free target adds nothing anywhere.
  EXPECT_EQ(module->DeclickLeft, 5 + (intoChain ? 0 : left));
  EXPECT_EQ(module->DeclickRight, -5 + (intoChain ? 0 : right));
  if (chain != nullptr) {
    EXPECT_EQ(chain->DeclickLeft, 1 + (intoChain ? left : 0));
    EXPECT_EQ(chain->DeclickRight, 2 + (intoChain ? right : 0));
  }
  // Every other background channel is untouched.
  for (int32_t i = 0; i < kModuleChannels; ++i) {
    if (i == c.Target) continue;
    ASSERT_EQ(Background(i).LastLeft, 10 * (i + 1));
    ASSERT_EQ(Background(i).Active, busy[i] ? 1 : 0);
  }
}

// The case name becomes part of the test name, so GoogleTest needs it to be unique and made of
// letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Targets, SongHandOver, testing::ValuesIn(kHandOverCases),
                         [](const testing::TestParamInfo<HandOverCase>& tested) { return tested.param.Name; });

TEST_F(SongChannel, IdleOrOrphanChannelKeepsItsNote) {
  Channel& source = Pattern(0);
  source.FinalVolume = 100;
  source.LastLeft = 5;
  // Active is still 0 from construction, so the move is refused although the channel has a volume
  // and a last frame.
  EXPECT_EQ(source.MoveToBackground(), 0);
  for (int32_t i = 0; i < kModuleChannels; ++i) ASSERT_EQ(Background(i).Active, 0);
  EXPECT_EQ(Background(0).Index, 0);
  // Slot 0 is the first free slot, the one a move would have taken, and a move would have left 0
  // here.
  EXPECT_EQ(Background(0).FadeOutVolume, 65536);
  EXPECT_EQ(module->DeclickLeft, 0);
  EXPECT_EQ(source.LastLeft, 5);

  Channel orphan(nullptr, 4, 0, 0);
  orphan.Active = 1;
  // Without a module there is no background pool to move to. The call returns 0 and the note stays
  // active in its channel.
  EXPECT_EQ(orphan.MoveToBackground(), 0);
  EXPECT_EQ(orphan.Active, 1);
}

// A hand-over copies the whole playing state; the copy's envelope cursors
// are its own.
TEST_F(SongChannel, AssignIsADeepCopy) {
  Envelope envelope;
  envelope.Enabled = 1;
  envelope.PointCount = 3;
  envelope.Points[0] = {0, 0};
  envelope.Points[1] = {8, 64};
  envelope.Points[2] = {16, 0};

  Sample sample;
  Instrument instrument;
  Channel& source = Pattern(12);
  source.Name = "a channel name of 20";
  source.Active = 1;
  source.CHFXValue = 33;
  source.Sample = &sample;
  source.Instrument = &instrument;
  source.Position = build::kStepOne * 300000 + 5;
  source.Step = build::kStepOne * 3 / 2;
  // The cast comes before the minus, so the negation is done in the signed type.
  source.SignedStep = -static_cast<build::SignedSampleStep>(source.Step);
  source.Backward = 1;
  source.ArpeggioPeriodDelta[2] = -64;
  source.FilterHistoryRight[1] = 1234;
  source.MIDISmoothStep = 0.25f;
  source.RampFrames = 17;
  source.FilterResetOnNote = 1;
  source.DefaultsPending = true;
  // The envelope is attached before SetPosition, which works out the cursor's value from its
  // points. Tick 3 lies on the rising line at 24, tick 9 on the falling one at 56, so the two
  // cursors cannot be mixed up unnoticed.
  source.VolumeEnvelope.Envelope = &envelope;
  source.VolumeEnvelope.SetPosition(3);
  source.VolumeEnvelope.KeyOn = 0;
  source.PanningEnvelope.Envelope = &envelope;
  source.PanningEnvelope.SetPosition(9);

  Channel& target = Background(200);
  const EnvelopeHandler* ownVolume = &target.VolumeEnvelope;
  const EnvelopeHandler* ownPanning = &target.PanningEnvelope;
  // Taken before Assign, because a reallocation of the name would show as a changed pointer.
  const char* ownName = target.Name.data();
  target.Assign(source);

  EXPECT_EQ(target.Virtual, 1);
  EXPECT_EQ(target.Background, 1);
  EXPECT_EQ(target.Index, 12);
  EXPECT_EQ(target.Module, module.get());
  EXPECT_EQ(target.Active, 1);
  EXPECT_EQ(target.CHFXValue, 33);
  EXPECT_EQ(target.Name, "a channel name of 20");
  EXPECT_EQ(target.Name.data(), ownName);  // copied into its own room: no allocation while playing
  EXPECT_EQ(target.Sample, &sample);
  EXPECT_EQ(target.Instrument, &instrument);
  EXPECT_EQ(target.Position, source.Position);
  EXPECT_EQ(target.Step, source.Step);
  EXPECT_EQ(target.SignedStep, source.SignedStep);
  EXPECT_EQ(target.Backward, 1);
  EXPECT_EQ(target.ArpeggioPeriodDelta[2], -64);
  EXPECT_EQ(target.FilterHistoryRight[1], 1234);
  EXPECT_EQ(target.MIDISmoothStep, 0.25f);
  EXPECT_EQ(target.RampFrames, 17);
  EXPECT_EQ(target.FilterResetOnNote, 1);
  EXPECT_TRUE(target.DefaultsPending);

  ASSERT_EQ(&target.VolumeEnvelope, ownVolume);
  ASSERT_EQ(&target.PanningEnvelope, ownPanning);
  EXPECT_EQ(target.VolumeEnvelope.Envelope, &envelope);
  EXPECT_EQ(target.VolumeEnvelope.KeyOn, 0);
  EXPECT_EQ(target.VolumeEnvelope.TickPosition, 3);
  EXPECT_EQ(target.PanningEnvelope.TickPosition, 9);
  // Twelve calls take the volume cursor from tick 3 to 15, just short of the last point at 16. The
  // panning cursor starts at 9, reaches 16 on the way and holds there, so the end of the envelope
  // is compared too.
  for (int32_t i = 0; i < 12; ++i) {
    ASSERT_EQ(target.VolumeEnvelope.NextValue(), source.VolumeEnvelope.NextValue());
    ASSERT_EQ(target.PanningEnvelope.NextValue(), source.PanningEnvelope.NextValue());
  }
  source.VolumeEnvelope.SetPosition(0);
  // 3 plus the 12 calls above. Rewinding the source must not move the copy.
  EXPECT_EQ(target.VolumeEnvelope.TickPosition, 15);

  // A pattern channel given a background channel's state keeps its own flags.
  Pattern(1).Assign(target);
  EXPECT_EQ(Pattern(1).Virtual, 0);
  EXPECT_EQ(Pattern(1).Background, 0);
}

TEST_F(SongChannel, ResetReturnsToIdleAndKeepsPlayingState) {
  Envelope envelope;
  Sample sample;
  Instrument instrument;
  Channel& channel = Pattern(2);
  // Differs from the 128 of a new channel, so the test can tell a return to DefaultPanning from a
  // return to a fixed middle value.
  channel.DefaultPanning = 0;  // a MOD channel on the left
  channel.Panning = 200;
  channel.Active = 1;
  channel.Sample = &sample;
  channel.Instrument = &instrument;
  channel.DefaultsPending = true;
  channel.VolumeEnvelope.Envelope = &envelope;
  channel.VolumeEnvelope.KeyOn = 0;
  channel.PanningEnvelope.Envelope = &envelope;
  channel.KeyOff = 1;
  channel.FadeOutVolume = 100;
  channel.Volume = 40;
  channel.Period = 4608;
  channel.PortamentoUpMemory = 9;
  channel.VolumeSlideMemory = -3;
  channel.Position = build::kStepOne * 77;
  channel.Step = build::kStepOne * 2;
  channel.Backward = 1;
  channel.RampFrames = 50;
  // These ten values run from 1 to 10 in the order of the list checked after Reset, so a value
  // left over in a failure message names its field: 5 is RampVolumeLeft.
  channel.LastLeft = 1;
  channel.LastRight = 2;
  channel.VolumeLeft = 3;
  channel.VolumeRight = 4;
  channel.RampVolumeLeft = 5;
  channel.RampVolumeRight = 6;
  channel.RampTargetLeft = 7;
  channel.RampTargetRight = 8;
  channel.RampDeltaLeft = 9;
  channel.RampDeltaRight = 10;
  channel.BaseNote = 48;
  channel.Note = PatternNote{1, 2, 3, 4, 5};
  channel.FilterCutoff = 20;
  channel.FilterResonance = 30;
  channel.MIDIMacroIndex = 3;
  channel.FilterActive = 1;
  channel.FilterMode = 1;
  channel.FilterA = 111;
  channel.FilterHistoryLeft[0] = 222;
  channel.Surround = 1;
  channel.FilterResetOnNote = 1;

  channel.Reset();
  EXPECT_EQ(channel.Active, 0);
  EXPECT_EQ(channel.Sample, nullptr);
  EXPECT_EQ(channel.Instrument, nullptr);
  EXPECT_FALSE(channel.DefaultsPending);
  EXPECT_EQ(channel.VolumeEnvelope.Envelope, nullptr);
  EXPECT_EQ(channel.PanningEnvelope.Envelope, nullptr);
  EXPECT_EQ(channel.VolumeEnvelope.KeyOn, 1);
  EXPECT_EQ(channel.KeyOff, 0);
  EXPECT_EQ(channel.FadeOutVolume, 65536);
  EXPECT_EQ(channel.Panning, 0);
  for (int32_t value : {channel.LastLeft, channel.LastRight, channel.VolumeLeft, channel.VolumeRight,
                        channel.RampVolumeLeft, channel.RampVolumeRight, channel.RampTargetLeft,
                        channel.RampTargetRight, channel.RampDeltaLeft, channel.RampDeltaRight}) {
    EXPECT_EQ(value, 0);
  }
  EXPECT_EQ(channel.BaseNote, 0);
  EXPECT_EQ(channel.Note, PatternNote{});
  EXPECT_EQ(channel.FilterCutoff, 127);
  EXPECT_EQ(channel.FilterResonance, 0);
  EXPECT_EQ(channel.MIDIMacroIndex, 0);
  EXPECT_EQ(channel.FilterActive, 0);
  EXPECT_EQ(channel.FilterMode, 0);
  EXPECT_EQ(channel.Surround, 0);
  EXPECT_EQ(channel.FilterResetOnNote, 0);
  // Kept.
  EXPECT_EQ(channel.RampFrames, 50);
  EXPECT_EQ(channel.Volume, 40);
  EXPECT_EQ(channel.Period, 4608);
  EXPECT_EQ(channel.PortamentoUpMemory, 9);
  EXPECT_EQ(channel.VolumeSlideMemory, -3);
  // The position, step and direction outlive the sample pointer. Code that starts another sample
  // cannot rely on Reset to have rewound them.
  EXPECT_EQ(channel.Position, build::kStepOne * 77);
  EXPECT_EQ(channel.Step, build::kStepOne * 2);
  EXPECT_EQ(channel.Backward, 1);
  // The filter is switched off, but its coefficient and history stay as they were.
  EXPECT_EQ(channel.FilterA, 111);
  EXPECT_EQ(channel.FilterHistoryLeft[0], 222);
}

TEST_F(SongChannel, WaveformPhasesSurviveOnlySettingsFourToSeven) {
  Channel& channel = Pattern(0);
  // The two settings always fall on opposite sides of the limit: at 3 the vibrato phase is cleared
  // while tremolo, at 4, keeps its own, and at 4 it is the reverse. Mixing up the two fields
  // therefore fails. The -1 counts as below 4, and it gives tremolo an 8, which keeps its phase.
  for (int32_t waveform : {-1, 0, 1, 2, 3, 4, 5, 6, 7}) {
    channel.VibratoWaveform = waveform;
    channel.TremoloWaveform = 7 - waveform;
    // Set again on each pass, since the previous ResetEnvelopes may have left zeros that would
    // hide a missing reset.
    channel.VibratoPosition = 21;
    channel.TremoloPosition = 42;
    channel.TremorCounter = 3;
    channel.AutoVibratoSweep = 4;
    channel.AutoVibratoPosition = 5;
    channel.ResetEnvelopes();
    EXPECT_EQ(channel.VibratoPosition, waveform < 4 ? 0 : 21) << waveform;
    EXPECT_EQ(channel.TremoloPosition, 7 - waveform < 4 ? 0 : 42) << waveform;
    EXPECT_EQ(channel.TremorCounter, 0);
    EXPECT_EQ(channel.AutoVibratoSweep, 0);
    EXPECT_EQ(channel.AutoVibratoPosition, 0);
  }
}

}  // namespace
}  // namespace nuvrel
