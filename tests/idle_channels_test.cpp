// The sequencer and the mixer leave alone the virtual and background channels
// whose tick and update would change nothing. Checked against the full walk
// over whole songs, record by record, and state by state on channels that
// come close to being idle.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "base/build_traits.h"
#include "base/utility.h"
#include "engine/engine.h"
#include "formats/module_io.h"
#include "mixer/resampling_method.h"
#include "song/effect_codes.h"
#include "song/instrument.h"
#include "song/module.h"
#include "song/sample.h"
#include "song_corpus.h"
#include "support/engine_fixtures.h"
#include "xm_builder.h"

namespace nuvrel {
namespace {

// The object that plays the same role in another module: the same
// instrument slot, or the sample or envelope of the same slots.
const Instrument* Counterpart(const Instrument* instrument, const Module& from, const Module& to) {
  // Compares by address, slot by slot. The null test sits beside it because an empty slot also
  // reads as null: without it a null instrument would match the first empty slot and return
  // whatever the other module has there.
  for (int32_t i = 0; i < kModuleInstrumentSlots; ++i) {
    if (instrument != nullptr && from.Instruments[i].get() == instrument) return to.Instruments[i].get();
  }
  // Reached for null and also for a pointer that belongs to no slot of the first module. Such a
  // stray reference reads as null, so it compares unequal to a real one on the other side.
  return nullptr;
}

const Sample* Counterpart(const Sample* sample, const Module& from, const Module& to) {
  // An empty instrument slot has to be passed over before its samples are read. The null test
  // keeps a channel without a sample from matching an empty sample slot.
  for (int32_t i = 0; i < kModuleInstrumentSlots; ++i) {
    if (sample == nullptr || !from.Instruments[i]) continue;
    for (int32_t k = 0; k < kInstrumentSampleSlots; ++k) {
      if (from.Instruments[i]->Samples[k].get() == sample) return to.Instruments[i]->Samples[k].get();
    }
  }
  return nullptr;
}

const Envelope* Counterpart(const Envelope* envelope, const Module& from, const Module& to) {
  // Envelopes are members of their instrument, so their own address identifies them. The volume
  // and the panning envelope are told apart, so a handler that follows the wrong one of the two
  // shows up as a difference.
  for (int32_t i = 0; i < kModuleInstrumentSlots; ++i) {
    if (envelope == nullptr || !from.Instruments[i]) continue;
    if (envelope == &from.Instruments[i]->VolumeEnvelope) return &to.Instruments[i]->VolumeEnvelope;
    if (envelope == &from.Instruments[i]->PanningEnvelope) return &to.Instruments[i]->PanningEnvelope;
  }
  return nullptr;
}

// A channel of one module as it reads in the other: every reference turned
// into its counterpart, every other field as it is.
Channel InOtherModule(const Channel& channel, const Module& from, Module& to) {
  // The two modules own separate instruments, samples and envelopes, so comparing the channels as
  // they are would fail on the pointers alone. A channel whose module pointer is not the one
  // expected gets null here, which keeps the comparison from passing.
  Channel copy = channel;
  copy.Module = channel.Module == &from ? &to : nullptr;
  copy.Instrument = Counterpart(channel.Instrument, from, to);
  copy.Sample = Counterpart(channel.Sample, from, to);
  // Only the pointer inside the handler is exchanged. Its position, key state and the rest stay as
  // copied and take part in the comparison.
  copy.VolumeEnvelope.Envelope = Counterpart(channel.VolumeEnvelope.Envelope, from, to);
  copy.PanningEnvelope.Envelope = Counterpart(channel.PanningEnvelope.Envelope, from, to);
  return copy;
}

// Gives null when the engine cannot be created or the song does not load, so callers have to test
// the result. The skipping mode is set before Play, so that the first tick already runs under it.
EnginePtr Playing(const corpus::Song& song, bool skipIdle) {
  EnginePtr engine(Engine::Create(EngineSettings{.BufferFrames = 1024}));
  if (!engine || !LoadFromMemory(*engine->Module, song.Bytes.data(), static_cast<int32_t>(song.Bytes.size()))) {
    return nullptr;
  }
  engine->ResamplingMethod = ResamplingMethod::CubicSpline;
  engine->Module->SkipIdleChannels = skipIdle;
  engine->Play();
  return engine;
}

// Two engines play the same bytes in lockstep, one leaving idle channels alone and one walking
// them all. Output and channel state are compared after each buffer, so a difference is reported
// at the buffer where it first shows, even while it is still inaudible.
TEST(IdleChannels, LeavingThemAloneKeepsEveryChannelAsTheFullWalkDoes) {
  std::vector<corpus::Song> songs = corpus::FixedSongs();
  for (uint32_t seed = 0; seed < 12; ++seed) songs.push_back(corpus::RandomXM(seed, false));
  for (uint32_t seed = 0; seed < 4; ++seed) songs.push_back(corpus::RandomMOD(seed, true));
  constexpr int kBuffers = 130;  // three seconds
  for (const corpus::Song& song : songs) {
    SCOPED_TRACE(song.Name);
    EnginePtr skipping = Playing(song, true);
    EnginePtr full = Playing(song, false);
    ASSERT_TRUE(skipping && full);
    Module& a = *skipping->Module;
    Module& b = *full->Module;
    std::vector<uint8_t> pcmA(1024 * 4), pcmB(1024 * 4);
    // Starts at the size of the virtual and background pools together, the count a tick would give
    // if it listed them all. If the list never gets shorter than that, the check after the loop
    // fails, as the comparison would then have proved nothing.
    int32_t fewestBusy = 2 * kModuleChannels;
    for (int buffer = 0; buffer < kBuffers; ++buffer) {
      skipping->FillBuffer(pcmA.data(), static_cast<uint32_t>(pcmA.size()));
      full->FillBuffer(pcmB.data(), static_cast<uint32_t>(pcmB.size()));
      ASSERT_EQ(pcmA, pcmB) << "buffer " << buffer;
      ASSERT_EQ(a.GlobalVolume, b.GlobalVolume);
      ASSERT_EQ(a.DeclickLeft, b.DeclickLeft);
      ASSERT_EQ(a.DeclickRight, b.DeclickRight);
      fewestBusy = std::min(fewestBusy, a.BusyPoolChannelCount);
      // Pointers to members let one loop walk the same pool in both modules. The pattern channels
      // are compared too, although they are not among the channels left alone, because a wrongly
      // skipped channel could show in them.
      const std::pair<const char*, ChannelPool Module::*> pools[] = {{"pattern", &Module::Channels},
                                                                     {"virtual", &Module::VirtualChannels},
                                                                     {"background", &Module::BackgroundChannels}};
      for (const auto& [name, pool] : pools) {
        for (int32_t i = 0; i < kModuleChannels; ++i) {
          ASSERT_TRUE(InOtherModule(*(b.*pool)[i], b, a) == *(a.*pool)[i])
              << name << " channel " << i << ", buffer " << buffer;
        }
      }
    }
    EXPECT_LT(fewestBusy, 2 * kModuleChannels) << "no channel was ever left alone";
  }
}

// Instruments whose envelopes, fade-out and auto-vibrato stop or keep moving
// in different ways.
std::vector<uint8_t> InstrumentSong() {
  // The song is only a carrier for four instruments. Its one pattern is empty, because the test
  // that loads it writes the channel states itself.
  xmbuild::Module m;
  m.Channels = 2;
  // Gives each instrument the same 64-value sample, then lets the caller's function change it in
  // place before it is copied into the module. The instruments therefore differ only in what moves
  // from tick to tick.
  auto instrument = [&m](auto shape) {
    xmbuild::Instrument inst;
    inst.Name = "i";
    xmbuild::Sample s;
    s.Values.assign(64, 40);
    inst.Samples.push_back(s);
    shape(inst);
    m.Instruments.push_back(inst);
  };
  using Env = xmbuild::Envelope;
  // While the key is on, the volume envelope stops at point 1, which is tick 4 with value 32;
  // after key-off it runs on to 0 at tick 8. The panning envelope loops over all its points, so it
  // keeps moving.
  instrument([](xmbuild::Instrument& i) {
    i.VolumeEnvelope.Points = {{0, 64}, {4, 32}, {8, 0}};
    i.VolumeEnvelope.Sustain = 1;
    i.VolumeEnvelope.Type = Env::kOn | Env::kSustain;
    i.PanningEnvelope.Points = {{0, 0}, {3, 64}, {6, 32}};
    i.PanningEnvelope.LoopStart = 0;
    i.PanningEnvelope.LoopEnd = 2;
    i.PanningEnvelope.Type = Env::kOn | Env::kLoop;
    i.FadeOut = 300;
    i.VibratoSweep = 6;  // depth 0: only the sweep counter moves
  });
  // Sets no envelope points, so auto-vibrato is the one thing this instrument adds that can keep a
  // channel changing.
  instrument([](xmbuild::Instrument& i) {
    i.VibratoDepth = 8;
    i.VibratoRate = 4;
  });
  // The volume stays at 20 from tick 0 to tick 2 and then climbs to 50 at tick 5, so two equal
  // values in a row do not mean that the envelope has come to rest. The panning points are given
  // without the flag that switches them on.
  instrument([](xmbuild::Instrument& i) {
    i.VolumeEnvelope.Points = {{0, 20}, {2, 20}, {5, 50}};
    i.VolumeEnvelope.Type = Env::kOn;
    i.PanningEnvelope.Points = {{0, 10}, {4, 60}};
    i.FadeOut = 0;
    i.VibratoType = 1;
    i.VibratoSweep = 3;
    i.VibratoDepth = 2;
  });
  instrument([](xmbuild::Instrument& i) {
    i.VolumeEnvelope.Points = {{0, 64}, {3, 64}};
    i.VolumeEnvelope.Sustain = 1;
    i.VolumeEnvelope.Type = Env::kSustain;  // off: only a key-off silences it
    i.FadeOut = 40000;
    i.VibratoType = 2;
    i.VibratoDepth = 1;
  });
  xmbuild::Pattern p(1);
  m.Patterns.push_back(p);
  m.Orders = {0};
  return xmbuild::Build(m);
}

// Draws random channel states and asks the channel whether a tick or an update would change
// nothing. When it says so, the step is run anyway and the channel must come out equal. The check
// goes one way only: a state that is idle but not recognised as such costs time and is not
// reported.
TEST(IdleChannels, ATickOrUpdateCalledIdleChangesNothing) {
  EnginePtr engine = HostEngine();
  ASSERT_TRUE(engine);
  Module& m = *engine->Module;
  const std::vector<uint8_t> song = InstrumentSong();
  ASSERT_TRUE(LoadFromMemory(m, song.data(), static_cast<int32_t>(song.size())));
  engine->Play();
  // The fixed seed makes a failing round number repeatable with the same standard library. The
  // draws share one sequence, so adding or removing one changes the states of the rounds after it.
  std::mt19937 random(18);
  // A value listed twice is drawn twice as often: of 0, 0, 65536 and 500, zero comes up half the
  // time.
  auto pick = [&random](std::initializer_list<int32_t> values) {
    return values.begin()[std::uniform_int_distribution<std::size_t>(0, values.size() - 1)(random)];
  };
  auto chance = [&random](double p) { return std::bernoulli_distribution(p)(random); };
  auto any = [&random](int32_t lo, int32_t hi) { return std::uniform_int_distribution<int32_t>(lo, hi)(random); };

  int32_t idleTicks = 0, idleUpdates = 0;
  for (int round = 0; round < 40000; ++round) {
    // Even rounds use a virtual channel and odd rounds a background one. Reset comes first so that
    // nothing from the earlier round on the same channel survives into this state.
    Channel& c = round % 2 == 0 ? *m.VirtualChannels[3] : *m.BackgroundChannels[5];
    c.Reset();
    c.Active = chance(0.1);
    if (chance(0.7)) {
      c.Instrument = m.Instruments[static_cast<std::size_t>(any(1, 4))].get();
      for (EnvelopeHandler* handler : {&c.VolumeEnvelope, &c.PanningEnvelope}) {
        handler->Envelope =
            handler == &c.VolumeEnvelope ? &c.Instrument->VolumeEnvelope : &c.Instrument->PanningEnvelope;
        // The longest envelope ends at tick 8. A start between 0 and 12 followed by up to 12 steps
        // puts the handlers before, at and past their ends, with the key on or off.
        handler->SetPosition(any(0, 12));
        handler->KeyOn = chance(0.6);
        for (int k = any(0, 12); k > 0; --k) handler->NextValue();
      }
      // Mostly the values the handlers hold, so that many states are idle.
      int32_t held = 0;
      // Holds writes the value into held, and the condition is evaluated before the choice, so
      // held is read only after a true answer. In one such case in five another value is drawn,
      // which gives a handler at rest beside a channel value that has yet to follow it.
      c.EnvelopeVolume = c.VolumeEnvelope.Holds(held) && chance(0.8) ? held : pick({0, 64, 20});
      c.EnvelopePanning = c.PanningEnvelope.Holds(held) && chance(0.8) ? held : pick({32, 0, 60});
      // With the volume envelope switched off there is no envelope value to hold; 64 with the key
      // on and 0 with it off stand in for it, replacing the value just drawn.
      if (!c.VolumeEnvelope.Envelope->Enabled && chance(0.8)) c.EnvelopeVolume = c.VolumeEnvelope.KeyOn ? 64 : 0;
      c.FadeOutVolume = pick({0, 0, 65536, 500});
      c.KeyOff = chance(0.5);
      c.AutoVibratoSweep = pick({0, 2, 3, 6});
      c.AutoVibratoPosition = pick({0, 0, 64, 128, 200});
    }
    // Both deltas are zero in about 64 of 100 rounds (0.8 times 0.8). The others have an offset
    // left over, which an update may still have to act on.
    c.PeriodDelta = chance(0.8) ? 0 : pick({-3, 5});
    c.VolumeDelta = chance(0.8) ? 0 : pick({-2, 7});
    c.Note.Note = pick({0, 49, 97});
    c.Note.Instrument = pick({0, 1});
    // Several commands appear both with a zero amount and with a larger one, as 0x60 beside 0x65
    // or 0xB0 beside 0xB4, since the amount can decide whether a tick changes anything. The last
    // entry is drawn anew each round and can be any byte.
    c.Note.VolumeColumn = pick({0,    0x10, 0x40, 0x60, 0x65, 0x70, 0x7F, 0x80, 0x95, 0xA3,
                                0xB0, 0xB4, 0xC7, 0xD0, 0xD3, 0xE0, 0xE9, 0xF0, 0xF5, any(0, 255)});
    c.Note.Effect = chance(0.3) ? 0 : any(-1, 40);
    c.Note.EffectParameter = chance(0.3) ? 0 : any(0, 255);
    c.Period = pick({1000, 4000});
    // Equal periods in half the rounds stand for a slide that has reached its target, so a tone
    // portamento has nowhere left to go.
    c.TargetPeriod = chance(0.5) ? c.Period : 3000;
    c.Volume = pick({0, 30, 64});
    // The memories are zero in some rounds and set in others, because an effect with parameter 0
    // can go on with the remembered value. Looking at the parameter alone would not tell whether
    // the tick is idle.
    c.VolumeSlideMemory = pick({0, 2, -3});
    c.PanningSlideMemory = pick({0, 4});
    c.PortamentoUpMemory = pick({0, 3});
    c.PortamentoDownMemory = pick({0, 3});
    c.TonePortamentoSpeed = pick({0, 8});
    c.VibratoSpeed = pick({0, 4});
    c.VibratoDepth = pick({0, 6});
    c.TremoloSpeed = pick({0, 4});
    c.TremoloDepth = pick({0, 6});
    c.TremorOnTicks = pick({0, 1});
    c.TremorOffTicks = pick({0, 2});
    c.RetrigInterval = pick({0, 1, 2});
    c.RetrigVolumeMode = pick({0, 3});
    c.ArpeggioPeriodDelta[1] = pick({0, -64});
    c.GlobalVolumeSlideMemory = pick({0, 2});
    if (chance(0.1)) c.Note = PatternNote{};
    // Starts at 1 because the question asked below concerns the ticks after the first of a row.
    // The channel gets the same number as its module so that the two agree.
    m.CurrentTick = any(1, 9);
    c.Tick = m.CurrentTick;
    // The global volume belongs to the module, so comparing channels would miss a global volume
    // slide. It is kept here and checked separately after the tick.
    const int32_t globalVolume = m.GlobalVolume;

    // AtRest vouches for both the tick and the update, the second question for the tick alone.
    // Answers that were always false would skip the checks below, which is why the idle rounds are
    // counted.
    if (c.AtRest() || c.LaterTickChangesNothing()) {
      ++idleTicks;
      const Channel before = c;
      c.ProcessTick(c.Note);
      ASSERT_TRUE(c == before) << "round " << round << ": tick, effect " << c.Note.Effect << " "
                               << c.Note.EffectParameter << ", volume column " << c.Note.VolumeColumn;
      ASSERT_EQ(m.GlobalVolume, globalVolume);
    }
    // The channel still holds the state drawn for this round: the tick ran only if it was called
    // idle, and then the assertion above has shown that it changed nothing.
    if (c.AtRest() || c.UpdateChangesNothing()) {
      ++idleUpdates;
      const Channel before = c;
      c.Update();
      ASSERT_TRUE(c == before) << "round " << round << ": update";
    }
  }
  // Both answers came up often enough for the check to mean something.
  EXPECT_GT(idleTicks, 1000);
  EXPECT_GT(idleUpdates, 1000);
}

// The idle-channel mixing mixes only the listed pool channels: the test
// builds check, at every mixed block, that no sounding one is left out and
// that the list holds nothing but pool channels, each once, in pool order.
std::vector<std::string> failedChecks;
// Notes the rule and returns, so that mixing goes on after a failed check and the failures can be
// counted afterwards. The list lives outside the test because a plain function has no other place
// to keep it.
void RecordFailedCheck(const char* rule) { failedChecks.emplace_back(rule); }

TEST(IdleChannels, MixingABlockChecksThatEverySoundingPoolChannelIsListed) {
  if (!build::kChecks) GTEST_SKIP() << "built without the checks (-DNUVREL_CHECKS=OFF)";
  // A channel of the module's virtual, background or pattern channels, or a
  // virtual channel of another module.
  enum class From { Virtual, Background, Pattern, OtherModule };
  // Names a channel by pool and index instead of by pointer, because the table is filled before
  // the engine of each case exists.
  struct Ref {
    From Pool;
    int32_t Index;
  };
  struct Case {
    const char* Name;
    Ref Sounding;  // made active
    std::vector<Ref> Listed;
    bool SkipIdle;
    bool Fires;
  };
  const Ref v3{From::Virtual, 3}, v9{From::Virtual, 9}, b0{From::Background, 0}, b9{From::Background, 9};
  const Case cases[] = {
      {"virtual, not listed", v9, {}, true, true},
      {"background, not listed", b9, {}, true, true},
      {"virtual, listed", v9, {v9}, true, false},
      {"background, listed", b9, {b9}, true, false},
      {"listed among quiet channels, in pool order", v9, {v3, v9, b0}, true, false},
      {"listed twice", v9, {v9, v9}, true, true},
      {"an earlier channel listed after it", v9, {v9, v3}, true, true},
      {"background before virtual", v9, {b0, v9}, true, true},
      {"a pattern channel listed", v9, {v9, {From::Pattern, 0}}, true, true},
      {"another module's channel listed", v9, {v9, {From::OtherModule, 9}}, true, true},
      {"not listed, every channel walked", b9, {}, false, false},
      {"listed twice, every channel walked", v9, {v9, v9}, false, false},
  };
  EnginePtr other = HostEngine();
  ASSERT_TRUE(other);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    // A new engine for each case, so that a channel made active by one case does not sound in the
    // next.
    EnginePtr engine = HostEngine();
    ASSERT_TRUE(engine);
    Module& m = *engine->Module;
    GiveSong(m);
    engine->Play();
    std::vector<uint8_t> out(static_cast<std::size_t>(engine->MixBufferFrames) * 2 * 4);
    engine->RenderBuffer(out.data());  // a tick has made the list
    ASSERT_EQ(m.BusyPoolChannelCount, 0);

    const auto channel = [&](Ref ref) -> Channel* {
      switch (ref.Pool) {
        case From::Virtual:
          return m.VirtualChannels[ref.Index].get();
        case From::Background:
          return m.BackgroundChannels[ref.Index].get();
        case From::Pattern:
          return m.Channels[ref.Index].get();
        case From::OtherModule:
          return other->Module->VirtualChannels[ref.Index].get();
      }
      return nullptr;
    };
    // Set only after the tick above has made its own list, which the following lines overwrite. In
    // the other order the tick would replace the list under test.
    m.SkipIdleChannels = c.SkipIdle;
    channel(c.Sounding)->Active = true;  // no step: the driver only stops it
    m.BusyPoolChannelCount = 0;
    // The entries go in exactly as the case gives them, duplicates and wrong order included.
    for (const Ref& ref : c.Listed) m.BusyPoolChannels[m.BusyPoolChannelCount++] = channel(ref);
    failedChecks.clear();
    const CheckFailureHandler previous = SetCheckFailureHandler(RecordFailedCheck);
    // Mixes 64 frames directly. Rendering a whole buffer could run a tick, which would make the
    // list anew and wipe out the prepared one.
    engine->MixBlock(0, 64);
    SetCheckFailureHandler(previous);
    // A case that breaks a rule must report exactly one failure; the same bad list with every
    // channel walked must report none, since the list is not used then.
    EXPECT_EQ(failedChecks.size(), c.Fires ? 1u : 0u);
  }
}

}  // namespace
}  // namespace nuvrel
