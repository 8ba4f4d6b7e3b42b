// The per-channel mix driver and its kernel selection: chunks at the ramp end
// and the loop points, the direction set before every chunk, silent runs,
// last-frame contributions and the residues of a stopped channel, the
// silence test at a ramp's end, and routing into a process chain.
#include "mixer/mix_driver.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "base/build_traits.h"
#include "chains/audio_process_chain.h"
#include "mixer/cubic_spline.h"
#include "mixer/mix_kernels.h"
#include "mixer/windowed_fir_kernels.h"
#include "song/channel.h"
#include "song/instrument.h"
#include "song/module.h"
#include "song/sample.h"
#include "support/effect_song.h"
#include "support/kernel_variant.h"

namespace nuvrel {
namespace {

// Builds a position in the fixed-point format of the current build, whose unit is kStepOne per
// frame. The fraction counts 1/4096 frames, so Frames(5, 1000) is about frame 5.244.
build::SamplePosition Frames(int64_t frames, int64_t fraction4096 = 0) {
  const int64_t one = static_cast<int64_t>(build::kStepOne);
  return static_cast<build::SamplePosition>(static_cast<uint64_t>(frames * one + fraction4096 * (one / 4096)));
}
build::SampleStep Steps(int64_t frames, int64_t fraction4096 = 0) {
  return static_cast<build::SampleStep>(Frames(frames, fraction4096));
}

// Fixture for calling MixChannel directly, without an engine. It holds a module whose channels are
// borrowed, one sample, and a stereo buffer of zeros that the target mixes into. The tests then
// read the buffer, the channel and the module's residues.
class MixDriver : public ::testing::Test {
 protected:
  static constexpr int32_t kBufferFrames = 1024;

  // MixPointer points into the storage of buffer_, so a test may refill the buffer but must not
  // resize it.
  MixDriver() : module_(nullptr), buffer_(kBufferFrames * 2, 0) {
    target_.MixPointer = buffer_.data();
    target_.OutputChannels = 2;
    target_.ResamplingMethod = ResamplingMethod::CubicSpline;
    target_.CubicSplineTable = &spline_.Table[0][0];
  }

  // A mono sample whose frame j holds value(j); the guards hold the values of
  // the frames they stand for, so any frame read near the ends is known.
  void MakeSample(int32_t length, int32_t (*value)(int32_t)) {
    sample_.Channels = 1;
    sample_.Length = length;
    ASSERT_TRUE(sample_.AllocateData(length));
    // Data is indexed from -kGuardValues, so value() is also called with negative frames and with
    // frames past the end. FrameNumber therefore continues its straight line into the guards
    // instead of repeating an edge value.
    for (int32_t j = -Sample::kGuardValues; j < length + Sample::kGuardValues; ++j) sample_.Data[j] = value(j);
  }

  // A sounding pattern channel of the module at constant volume.
  Channel& Sounding(int32_t volumeLeft, int32_t volumeRight) {
    // Hands out the module's first channel each time, so a second call in one test would set up
    // the same channel again. Ramp volumes carry 12 more fraction bits than the plain volumes,
    // hence the factor 4096. Start and target are equal and no ramp frames are left, so the
    // channel plays at constant volume until a test changes that.
    Channel& c = *module_.Channels[0];
    c.Active = 1;
    c.Sample = &sample_;
    c.Step = Steps(1);
    c.Position = Frames(0);
    c.VolumeLeft = volumeLeft;
    c.VolumeRight = volumeRight;
    c.RampVolumeLeft = c.RampTargetLeft = volumeLeft * 4096;
    c.RampVolumeRight = c.RampTargetRight = volumeRight * 4096;
    c.RampFrames = 0;
    return c;
  }

  int32_t Left(int32_t frame) const { return buffer_[2 * frame]; }
  int32_t Right(int32_t frame) const { return buffer_[2 * frame + 1]; }

  Module module_;
  Sample sample_;
  CubicSplineTable spline_;
  std::vector<int32_t> buffer_;
  MixTarget target_;
};

int32_t Hundred(int32_t) { return 100; }
// With this sample and a volume of 1, a kernel that reads the nearest frame writes the number of
// the frame it played, so the buffer shows the path through the sample.
int32_t FrameNumber(int32_t j) { return j; }

// A step of zero would never reach the sample's end, so the channel is stopped before anything is
// mixed.
TEST_F(MixDriver, ZeroStepStopsTheChannel) {
  MakeSample(100, Hundred);
  Channel& c = Sounding(4096, 4096);
  c.Step = 0;
  MixChannel(target_, c, 0, 64);
  EXPECT_FALSE(c.Active);
  EXPECT_EQ(buffer_, std::vector<int32_t>(buffer_.size(), 0));
}

TEST_F(MixDriver, RampEndsAChunkAndTheConstantKernelTakesOver) {
  MakeSample(2000, Hundred);
  Channel& c = Sounding(0, 0);
  c.RampTargetLeft = c.RampTargetRight = 2048 * 4096;
  // The ramp adds 65536 a frame, which is 16 volume units, and so covers 2048 in exactly 128
  // frames.
  c.RampDeltaLeft = c.RampDeltaRight = 2048 * 4096 / 128;
  c.VolumeLeft = c.VolumeRight = 2048;
  c.RampFrames = 128;
  MixChannel(target_, c, 0, 512);
  for (int32_t k = 0; k < 128; ++k) {
    // The delta is added before the frame is mixed: frame 0 already has volume 16 and gives 1600,
    // and frame 127 has the full 2048, so the constant part joins without a jump.
    ASSERT_EQ(Left(k), (((k + 1) * (2048 * 4096 / 128)) >> 12) * 100) << k;
    ASSERT_EQ(Right(k), Left(k)) << k;
  }
  for (int32_t k = 128; k < 512; ++k) ASSERT_EQ(Left(k), 2048 * 100) << k;
  EXPECT_EQ(c.RampFrames, 0);
  EXPECT_EQ(c.RampVolumeLeft, 2048 * 4096);
  // The deltas must return to zero with the ramp, since kernel selection goes by them and not by
  // RampFrames.
  EXPECT_EQ(c.RampDeltaLeft, 0);
  EXPECT_EQ(c.RampDeltaRight, 0);
  EXPECT_TRUE(c.Active);
  EXPECT_EQ(c.Position, Frames(512));
}

TEST_F(MixDriver, SampleEndHandsTheLastFrameToTheResidues) {
  MakeSample(100, FrameNumber);
  Channel& c = Sounding(4096, 1000);
  // Ten frames remain, 90 to 99, so output frame 9 is the channel's last one and the other 54 of
  // the 64 stay silent.
  c.Position = Frames(90);
  buffer_[2 * 9] = 7;  // another channel's share of the channel's last frame
  module_.DeclickLeft = 5;
  module_.DeclickRight = -5;
  MixChannel(target_, c, 0, 64);
  for (int32_t k = 0; k < 10; ++k) EXPECT_EQ(Right(k), 1000 * (90 + k)) << k;
  for (int32_t k = 10; k < 64; ++k) ASSERT_EQ(Left(k), 0) << k;
  EXPECT_FALSE(c.Active);
  EXPECT_EQ(c.LastLeft, 0);
  EXPECT_EQ(c.LastRight, 0);
  // The channel's own last contribution, 4096 * 99, is added to the residue already there. The 7
  // planted in the buffer must not come along, and LastLeft and LastRight are zeroed so the same
  // value cannot be handed over twice.
  EXPECT_EQ(module_.DeclickLeft, 5 + 4096 * 99);
  EXPECT_EQ(module_.DeclickRight, -5 + 1000 * 99);
}

TEST_F(MixDriver, LastFrameContributionIgnoresWhatElseTheFrameHolds) {
  MakeSample(1000, FrameNumber);
  Channel& c = Sounding(3, -2);
  // The large value stands for other channels mixed before. The call covers frames 10 to 59 and
  // plays sample frames 0 to 49, so the last contribution is 3 * 49 = 147 and not 1000147. Frame
  // 10 keeps its value because sample frame 0 is 0.
  for (auto& v : buffer_) v = 1000000;
  MixChannel(target_, c, 10, 50);
  EXPECT_EQ(c.LastLeft, 3 * 49);
  EXPECT_EQ(c.LastRight, -2 * 49);
  EXPECT_EQ(Left(10), 1000000);
  EXPECT_EQ(Left(59), 1000000 + 3 * 49);
  EXPECT_EQ(Left(60), 1000000);
}

TEST_F(MixDriver, SampleAlreadyPastItsEndStopsAtOnce) {
  MakeSample(100, Hundred);
  Channel& c = Sounding(4096, 4096);
  // No chunk can be mixed from here, so the residues come from the LastLeft and LastRight of an
  // earlier call, not from this one.
  c.Position = Frames(150);
  c.LastLeft = 11;
  c.LastRight = 12;
  MixChannel(target_, c, 0, 64);
  EXPECT_FALSE(c.Active);
  EXPECT_EQ(buffer_, std::vector<int32_t>(buffer_.size(), 0));
  EXPECT_EQ(module_.DeclickLeft, 11);
  EXPECT_EQ(module_.DeclickRight, 12);
}

TEST_F(MixDriver, PingPongTurnsBetweenChunks) {
  MakeSample(100, FrameNumber);
  sample_.Loop = 1;
  sample_.PingPong = 1;
  // The loop covers frames 10 to 49 and its end is 50. Of the 20 frames asked for, 5 run forward
  // and 15 backward, down to just below frame 36, so the loop start is not reached and there is
  // one turn only.
  sample_.LoopStart = 10;
  sample_.LoopLength = 40;
  Channel& c = Sounding(1, 1);
  c.Position = Frames(45);
  MixChannel(target_, c, 0, 20);
  // 45..49, then the exact hit at the loop end turns back one position unit
  // below it and plays backward inside the loop: 49.99..,
  // 48.99.., each read as the frame below.
  const int32_t expected[] = {45, 46, 47, 48, 49, 49, 48, 47, 46, 45};
  for (int32_t k = 0; k < 10; ++k) EXPECT_EQ(Left(k), expected[k]) << k;
  EXPECT_TRUE(c.Backward);
  // SignedStep is what the kernel moves by; Step itself keeps its positive value and Backward
  // holds the direction.
  EXPECT_EQ(c.SignedStep, -static_cast<build::SignedSampleStep>(Steps(1)));
}

TEST_F(MixDriver, ForwardLoopWrapsBetweenChunksFrameForFrame) {
  MakeSample(100, FrameNumber);
  sample_.Loop = 1;
  sample_.LoopStart = 20;
  sample_.LoopLength = 13;
  // Without interpolation the output is the whole part of the position, although the step is not a
  // whole frame.
  target_.ResamplingMethod = ResamplingMethod::None;
  Channel& c = Sounding(1, 1);
  c.Position = Frames(5, 1000);
  c.Step = Steps(1, 2100);
  // Frame by frame: the position after the loop end goes back by the loop's
  // length; every frame plays the frame under its position.
  int64_t pos = static_cast<int64_t>(Frames(5, 1000));
  const int64_t loopEnd = static_cast<int64_t>(Frames(33));
  const int64_t loopLength = static_cast<int64_t>(Frames(13));
  const auto one = static_cast<int64_t>(build::kStepOne);
  // The position runs on through three calls while the buffer starts again from zero, so an error
  // at a call boundary or a rounding drift would show in a later part.
  for (int part = 0; part < 3; ++part) {
    std::fill(buffer_.begin(), buffer_.end(), 0);
    MixChannel(target_, c, 0, 300);
    for (int32_t k = 0; k < 300; ++k) {
      // One subtraction is enough because the step of about 1.51 frames is much shorter than the
      // loop of 13. A position of 33.2 becomes 20.2, keeping its fraction.
      if (pos >= loopEnd) pos -= loopLength;
      ASSERT_EQ(Left(k), pos / one) << "part " << part << " frame " << k;
      pos += static_cast<int64_t>(Steps(1, 2100));
    }
  }
  EXPECT_TRUE(c.Active);
}

TEST_F(MixDriver, SilentRunsMoveLikeMixedOnes) {
  MakeSample(300, Hundred);
  sample_.Loop = 1;
  sample_.PingPong = 1;
  sample_.LoopStart = 30;
  sample_.LoopLength = 200;
  Channel& mixed = Sounding(1, 1);
  mixed.Position = Frames(120, 77);
  mixed.Backward = 1;
  mixed.Step = Steps(2, 1234);
  // The copy is taken once position, direction and step are set, so both channels start equal and
  // differ only in volume and last contribution.
  Channel silent = mixed;
  silent.VolumeLeft = silent.VolumeRight = 0;
  silent.RampVolumeLeft = silent.RampVolumeRight = silent.RampTargetLeft = silent.RampTargetRight = 0;
  silent.LastLeft = 5;
  // A run moves about 766 frames through a loop of 200, so it turns several times. The skipping of
  // silent frames has to land on the same position and direction as mixing does, or a note would
  // come back out of place when its volume rises.
  for (int run = 0; run < 20; ++run) {
    MixChannel(target_, mixed, 0, 333);
    MixChannel(target_, silent, 0, 333);
    ASSERT_EQ(silent.Position, mixed.Position) << run;
    ASSERT_EQ(silent.Backward, mixed.Backward) << run;
  }
  // A silent run contributes nothing, so the old 5 must be replaced; otherwise a later stop would
  // put it into the residues.
  EXPECT_EQ(silent.LastLeft, 0);
  EXPECT_TRUE(silent.Active);
}

TEST_F(MixDriver, FilteredChannelIsMixedAtVolumeZero) {
  MakeSample(1000, Hundred);
  Channel& c = Sounding(0, 0);
  c.FilterActive = 1;
  c.FilterMode = 0;
  c.FilterA = 4096;
  MixChannel(target_, c, 0, 16);
  // The output would be zero either way, so the filter history is what tells that a kernel ran: it
  // took in the sample's 100. Skipping the channel as silent would leave the filter without its
  // past.
  EXPECT_EQ(c.FilterHistoryLeft[0], 100);
  // Mode 2 runs no filter, but the channel still counts as filtered.
  c.FilterMode = 2;
  c.FilterHistoryLeft[0] = 0;
  const auto before = c.Position;
  MixChannel(target_, c, 0, 16);
  EXPECT_EQ(c.FilterHistoryLeft[0], 0);
  EXPECT_EQ(c.Position, before + Frames(16));
}

// One row for the decision made when a ramp ends. A channel stops only if the ramp's target is
// silence and nothing can bring it back: it is a background channel, its fade-out is 0, or its
// envelope is at zero for good. The last needs an envelope that does not loop, stands at its last
// point and is past an enabled sustain point; with sustain at 4, point 4 is not past it.
// TargetLeft is used for both sides.
struct SilenceCase {
  const char* Name;
  bool Background;
  int32_t FadeOut;
  bool Envelope;
  bool SustainEnabled;
  int32_t SustainPoint, PointIndex;
  bool LoopEnabled;
  int32_t EnvelopeVolume;
  int32_t TargetLeft;
  bool Stops;
  bool NoPoints = false;  // an enabled envelope without points
};

// The volume envelope of the silence cases: (0,64), (1,64), (2,0), (10,32),
// (18,0): at 0 at the inner point 2 and at the last point 4.
const SilenceCase kSilenceCases[] = {
    {"background at silence", true, 65536, false, false, 0, 0, false, 64, 0, true},
    {"pattern channel with fade-out left", false, 65536, false, false, 0, 0, false, 64, 0, false},
    {"pattern channel faded out", false, 0, false, false, 0, 0, false, 64, 0, true},
    {"envelope at zero past its sustain", false, 65536, true, true, 1, 4, false, 0, 0, true},
    {"envelope at zero, no sustain", false, 65536, true, false, 5, 4, false, 0, 0, true},
    {"envelope at zero before its sustain", false, 65536, true, true, 4, 4, false, 0, 0, false},
    {"looping envelope at zero", false, 65536, true, false, 0, 4, true, 0, 0, false},
    {"background ramping to a volume", true, 0, false, false, 0, 0, false, 64, 4096, false},
    // Only the last point ends the envelope at zero.
    {"envelope at zero at an inner point", false, 65536, true, false, 0, 2, false, 0, 0, false},
    {"envelope at zero at an inner point past its sustain", false, 65536, true, true, 1, 2, false, 0, 0, false},
    {"envelope at zero between points", false, 65536, true, false, 0, 3, false, 0, 0, false},
    {"envelope without points", false, 65536, true, false, 0, 0, false, 0, 0, true, true},
};

// Adds the rows to the MixDriver fixture, so each case gets a fresh module, sample and buffer.
class MixDriverSilence : public MixDriver, public ::testing::WithParamInterface<SilenceCase> {};

TEST_P(MixDriverSilence, RampEndDecidesWhetherTheChannelStops) {
  const SilenceCase& sc = GetParam();
  MakeSample(1000, Hundred);
  Channel& c = sc.Background ? *module_.BackgroundChannels[0] : *module_.Channels[0];
  c.Active = 1;
  c.Sample = &sample_;
  c.Step = Steps(1);
  c.RampVolumeLeft = c.RampVolumeRight = 4096 * 64;
  c.RampTargetLeft = c.RampTargetRight = sc.TargetLeft;
  // Both targets in the table divide evenly: 0 gives -8192 a frame and 4096 gives -8064, so 32
  // frames land exactly on the target.
  c.RampDeltaLeft = c.RampDeltaRight = (sc.TargetLeft - 4096 * 64) / 32;
  c.RampFrames = 32;
  c.FadeOutVolume = sc.FadeOut;
  c.EnvelopeVolume = sc.EnvelopeVolume;
  Envelope envelope;
  envelope.Enabled = 1;
  envelope.SustainEnabled = sc.SustainEnabled;
  envelope.SustainPoint = sc.SustainPoint;
  envelope.LoopEnabled = sc.LoopEnabled;
  if (!sc.NoPoints) {
    const EnvelopePoint points[] = {{0, 64}, {1, 64}, {2, 0}, {10, 32}, {18, 0}};
    for (const EnvelopePoint& point : points) envelope.Points[envelope.PointCount++] = point;
  }
  // The channel only points to this local envelope, so it has to live until MixChannel has
  // returned.
  c.VolumeEnvelope.Envelope = sc.Envelope ? &envelope : nullptr;
  c.VolumeEnvelope.PointIndex = sc.PointIndex;
  MixChannel(target_, c, 0, 100);
  EXPECT_EQ(!c.Active, sc.Stops);
  // The position tells when the stop happened: 32 means right at the ramp's end, 100 means the
  // channel kept moving to the end of the call, silent or not.
  EXPECT_EQ(c.Position, Frames(sc.Stops ? 32 : 100));
}

INSTANTIATE_TEST_SUITE_P(Cases, MixDriverSilence, ::testing::ValuesIn(kSilenceCases),
                         [](const ::testing::TestParamInfo<SilenceCase>& row) {
                           std::string name;
                           // Test names may hold only letters, digits and underscores, and must be
                           // unique in the suite. "envelope at zero, no sustain" becomes
                           // "envelope_at_zero__no_sustain", so two names differing only in
                           // punctuation would clash.
                           for (const char* p = row.param.Name; *p != 0; ++p)
                             name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                           return name;
                         });

// Played tick by tick: a note whose volume envelope is
// (0,64), (1,64), (2,0), (10,32), (18,0) stays active through the dip at
// tick 2, sounds again as the envelope rises, and stops only once the
// envelope has reached its last point.
TEST(MixDriverEnvelope, AnInnerZeroPointDoesNotEndTheNote) {
  EffectSong song;
  Module& m = *song.m;
  Instrument& instrument = *m.Instruments[1];
  Envelope& envelope = instrument.VolumeEnvelope;
  envelope.Enabled = true;
  const EnvelopePoint points[] = {{0, 64}, {1, 64}, {2, 0}, {10, 32}, {18, 0}};
  for (const EnvelopePoint& point : points) envelope.Points[envelope.PointCount++] = point;
  Sample& sample = *instrument.Samples[0];
  sample.Loop = true;  // the sample itself never ends
  sample.LoopStart = 0;
  sample.LoopLength = sample.Length;
  for (int32_t i = 0; i < sample.Length; ++i) sample.Data[i] = 1000;
  // The guards stand for frames around the ends and the loop, so they are prepared after the data
  // and the loop fields are set.
  sample.PrepareGuards();
  song.Song({0}, 8, 1, 6);
  song.Put(0, 0, 0, Cell(0, 0, 0, 49, 1));
  Engine& engine = *song.engine;
  engine.ResamplingMethod = ResamplingMethod::CubicSpline;
  engine.Play();
  const Channel& c = song.Ch(0);
  for (int32_t tick = 0; tick < 24; ++tick) {
    engine.NextTick();
    const int32_t frames = engine.SamplesLeftInTick;
    // Mixing is done here by hand: each tick starts again at the front of the buffer, and the
    // buffer is cleared because kernels add to what it holds.
    engine.MixPointer = engine.MixBuffer.get();
    std::memset(engine.MixBuffer.get(), 0, sizeof(int32_t) * 2 * static_cast<std::size_t>(frames));
    engine.MixBlock(0, frames);
    bool heard = false;
    for (int32_t i = 0; i < 2 * frames; ++i) heard = heard || engine.MixBuffer.get()[i] != 0;
    SCOPED_TRACE(testing::Message() << "tick " << tick);
    // The envelope moves in straight lines of 4 per tick after the dip: tick 6 gives 16, tick 10
    // the peak of 32, tick 14 again 16, and tick 18 the final 0.
    EXPECT_EQ(c.EnvelopeVolume, tick < 2 ? 64 : tick <= 10 ? 4 * (tick - 2) : tick <= 18 ? 4 * (18 - tick) : 0);
    // Active until the ramp of tick 18 has brought the last point's 0.
    EXPECT_EQ(c.Active, tick < 18);
    // Heard on every tick up to the ramp down to the last point: tick 2 ramps
    // down to the dip's silence, tick 3 up from it.
    EXPECT_EQ(heard, tick < 19);
  }
}

TEST_F(MixDriver, EnabledProcessChainTakesTheChannel) {
  MakeSample(1000, Hundred);
  module_.ProcessChains[5] = std::make_unique<AudioProcessChain>(&module_, kBufferFrames, 2);
  AudioProcessChain& chain = *module_.ProcessChains[5];
  // Clears the chain's own buffer, so whatever is found there later was mixed by this test.
  std::fill(chain.Buffer.get(), chain.Buffer.get() + kBufferFrames * 2, 0);
  Channel& c = Sounding(4096, 4096);
  c.ProcessChain = 5;
  chain.Enabled = 0;
  MixChannel(target_, c, 100, 8);
  EXPECT_EQ(Left(100), 4096 * 100);
  EXPECT_EQ(chain.Buffer[0], 0);
  chain.Enabled = 1;
  MixChannel(target_, c, 100, 8);
  // Given frame 100 of the target, the channel lands at the start of the chain's buffer; its 8
  // stereo frames fill values 0 to 15. Left(100) still holds the amount from the first call, so
  // the channel was moved to the chain and not mixed into both.
  EXPECT_EQ(chain.Buffer[0], 4096 * 100);
  EXPECT_EQ(chain.Buffer[15], 4096 * 100);
  EXPECT_EQ(Left(100), 4096 * 100);
  // A stop feeds the chain's residues.
  c.Position = Frames(1000);
  MixChannel(target_, c, 0, 8);
  // Position 1000 is the sample's end, so nothing is mixed and the last contribution of the
  // previous call is handed on. It goes to the chain because that is where the sound it smooths
  // was mixed; the module's residue stays 0.
  EXPECT_EQ(chain.DeclickLeft, 4096 * 100);
  EXPECT_EQ(module_.DeclickLeft, 0);
  module_.ProcessChains[5].reset();
}

TEST_F(MixDriver, NoKernelMixesSilentlyAndKeepsTime) {
  MakeSample(100, Hundred);
  Channel& c = Sounding(4096, 4096);
  // A method outside the table leaves no kernel to call. The position must move all the same: 64
  // frames of half a step make 32 frames. The second call finds no kernel because of the three
  // output channels, and moves on to 64.
  target_.ResamplingMethod = static_cast<ResamplingMethod>(7);
  c.Step = Steps(0, 2048);
  MixChannel(target_, c, 0, 64);
  EXPECT_EQ(buffer_, std::vector<int32_t>(buffer_.size(), 0));
  EXPECT_EQ(c.Position, Frames(32));
  target_.ResamplingMethod = ResamplingMethod::CubicSpline;
  target_.OutputChannels = 3;
  MixChannel(target_, c, 0, 64);
  EXPECT_EQ(buffer_, std::vector<int32_t>(buffer_.size(), 0));
  EXPECT_EQ(c.Position, Frames(64));
}

// ---------------------------------------------------------------------------
// Selection.

struct SelectionCase {
  const char* Name;
  int OutputChannels;
  // Kept as a plain number so a row can name a method that the table lacks, such as 4.
  uint8_t Method;
  int64_t Step4096;  // step in 1/4096 frames
  bool Backward;
  int Channels;
  bool FilterActive;
  int FilterMode;
  int32_t DeltaLeft, DeltaRight, VolumeLeft, VolumeRight, TargetLeft, TargetRight;
  int32_t RampFrames;
  // A null kernel means that the switches lead to no cell, which MixChannel answers by mixing
  // nothing.
  MixKernel Expected;
};

// Many rows change one switch of a plain case: stereo output, cubic, step 3000, mono sample,
// volumes of 8. Only a step of exactly 4096 forces the nearest kernel; 4095 and 4097 keep the
// chosen method. The Equal kernels need a mono sample, stereo output, and left and right alike in
// delta, accumulator and target, so a difference of 1 in one pair rules them out. A delta on
// either side selects a ramped kernel.
const SelectionCase kSelectionCases[] = {
    {"unit step is nearest", 2, 2, 4096, false, 1, false, 0, 0, 0, 8, 8, 8, 8, 0, MixStereoEqualFromMonoNearest},
    {"unit step backward is nearest", 2, 1, 4096, true, 1, false, 0, 0, 0, 8, 8, 8, 8, 0,
     MixStereoEqualFromMonoNearest},
    {"unit step on the empty method", 1, 3, 4096, false, 1, false, 0, 0, 0, 8, 8, 8, 8, 0, MixMonoFromMonoNearest},
    {"just below unit step", 2, 2, 4095, false, 1, false, 0, 0, 0, 8, 8, 8, 8, 0, MixStereoEqualFromMonoCubic},
    {"just above unit step", 2, 1, 4097, false, 1, false, 0, 0, 0, 8, 8, 8, 8, 0, MixStereoEqualFromMonoLinear},
    {"stereo sample to mono output", 1, 2, 3000, false, 2, false, 0, 0, 0, 8, 8, 8, 8, 0, MixMonoFromStereoCubic},
    {"stereo sample to stereo output", 2, 2, 3000, false, 2, false, 0, 0, 0, 8, 8, 8, 9, 0, MixStereoFromStereoCubic},
    {"odd channel count is mono", 2, 0, 3000, false, 3, false, 0, 0, 0, 8, 8, 8, 8, 0, MixStereoEqualFromMonoNearest},
    {"low-pass", 2, 2, 3000, false, 1, true, 0, 0, 0, 8, 8, 8, 8, 0, MixStereoEqualFromMonoCubicLowPass},
    {"high-pass", 1, 1, 3000, false, 2, true, 1, 0, 0, 8, 8, 8, 8, 0, MixMonoFromStereoLinearHighPass},
    {"filter mode 2 is unfiltered", 2, 2, 3000, false, 1, true, 2, 0, 0, 8, 8, 8, 8, 0, MixStereoEqualFromMonoCubic},
    {"negative filter mode is unfiltered", 2, 2, 3000, false, 1, true, -1, 0, 0, 8, 8, 8, 8, 0,
     MixStereoEqualFromMonoCubic},
    {"filter mode without the filter on", 2, 2, 3000, false, 1, false, 1, 0, 0, 8, 8, 8, 8, 0,
     MixStereoEqualFromMonoCubic},
    {"ramp deltas select the ramp", 2, 2, 3000, false, 1, false, 0, 5, 5, 8, 8, 8, 8, 0,
     MixStereoEqualFromMonoCubicRamped},
    {"right delta alone selects the ramp", 1, 2, 3000, false, 1, false, 0, 0, 5, 8, 8, 8, 8, 0,
     MixMonoFromMonoCubicRamped},
    {"ramp frames without deltas", 2, 2, 3000, false, 1, false, 0, 0, 0, 8, 8, 8, 8, 100, MixStereoEqualFromMonoCubic},
    {"deltas differ by one", 2, 2, 3000, false, 1, false, 0, 5, 6, 8, 8, 8, 8, 0, MixStereoFromMonoCubicRamped},
    {"accumulators differ by one", 2, 2, 3000, false, 1, false, 0, 0, 0, 8, 9, 8, 8, 0, MixStereoFromMonoCubic},
    {"targets differ by one", 2, 2, 3000, false, 1, false, 0, 0, 0, 8, 8, 8, 7, 0, MixStereoFromMonoCubic},
    {"surround", 2, 0, 3000, false, 1, false, 0, 0, 0, 8, -8, 8, -8, 0, MixStereoFromMonoNearest},
    {"method beyond the table", 2, 4, 3000, false, 1, false, 0, 0, 0, 8, 8, 8, 8, 0, nullptr},
    {"three output channels", 3, 2, 3000, false, 1, false, 0, 0, 0, 8, 8, 8, 8, 0, nullptr},
    {"windowed FIR, only the Windows build has kernels", 2, 3, 3000, false, 1, false, 0, 0, 0, 8, 8, 8, 8, 0,
     build::kWindows ? MixStereoEqualFromMonoWindowedFIR : nullptr},
    {"windowed FIR ramped high-pass stereo", 1, 3, 5000, true, 2, true, 1, 3, 0, 8, 8, 8, 8, 0,
     build::kWindows ? MixMonoFromStereoWindowedFIRRampedHighPass : nullptr},
};

class KernelSelection : public ::testing::TestWithParam<SelectionCase> {};

TEST_P(KernelSelection, PicksTheCellOfItsSwitches) {
  const SelectionCase& sc = GetParam();
  // The cells of the constant tables, which hold the kernels by name.
  const ScopedKernelVariant scalar(KernelVariant::Scalar);
  CubicSplineTable spline;
  MixTarget target;
  target.OutputChannels = sc.OutputChannels;
  target.ResamplingMethod = static_cast<ResamplingMethod>(sc.Method);
  target.CubicSplineTable = &spline.Table[0][0];
  // Only the address of this table is compared. No kernel runs in this test, so its contents are
  // not used for mixing.
  const int32_t fir[8] = {};
  target.WindowedFIRTable = fir;
  Sample sample;
  sample.Channels = sc.Channels;
  Channel c(nullptr, 0, 0, 0);
  c.Sample = &sample;
  // Converts 1/4096 frames into the build's own step unit, so 4096 becomes exactly kStepOne, the
  // value on which the nearest rule depends.
  c.Step = static_cast<build::SampleStep>(sc.Step4096 * (static_cast<int64_t>(build::kStepOne) / 4096));
  c.Backward = sc.Backward;
  c.FilterActive = sc.FilterActive;
  c.FilterMode = sc.FilterMode;
  c.RampDeltaLeft = sc.DeltaLeft;
  c.RampDeltaRight = sc.DeltaRight;
  c.RampVolumeLeft = sc.VolumeLeft;
  c.RampVolumeRight = sc.VolumeRight;
  c.RampTargetLeft = sc.TargetLeft;
  c.RampTargetRight = sc.TargetRight;
  c.RampFrames = sc.RampFrames;
  KernelChoice choice;
  SelectMixKernel(target, c, choice);
  // Kernels are plain functions, so comparing pointers is enough to tell which cell was picked.
  EXPECT_EQ(choice.Kernel, sc.Expected);
  // The spline table goes with method 2 even when the unit step picks nearest,
  // the windowed-FIR table with method 3 in the Windows build.
  const int32_t* table = sc.Method == 2 ? &spline.Table[0][0] : nullptr;
  if (sc.Method == 3 && build::kWindows) table = fir;
  EXPECT_EQ(choice.Table, table);
}

INSTANTIATE_TEST_SUITE_P(Cases, KernelSelection, ::testing::ValuesIn(kSelectionCases),
                         [](const ::testing::TestParamInfo<SelectionCase>& row) {
                           std::string name;
                           for (const char* p = row.param.Name; *p != 0; ++p)
                             name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                           return name;
                         });

}  // namespace
}  // namespace nuvrel
