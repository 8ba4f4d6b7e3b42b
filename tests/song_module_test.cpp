/*
 * Checks the state of a song module at four points: after creation, after Clear, after Restart and
 * after destruction. A table gives each listed scalar field its expected value per event, and
 * fields are scrambled beforehand so that a reset field and an untouched one read differently.
 * FillSong and Play put a loaded, half-played song into the module, and the tests then compare its
 * channels with freshly constructed ones. The fixture takes its module from an engine, while the
 * last test also builds one without an engine and counts live memory blocks.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

#include "base/memory.h"
#include "base/stream.h"
#include "chains/audio_process_chain.h"
#include "engine/engine.h"
#include "song/module.h"

namespace nuvrel {
namespace {

// The three markers stand for values known only at run time. They lie far outside the real
// expectations (0 to 44100) and the scrambled numbers (200 and up), so they can't be mistaken for
// either.
constexpr int64_t kKept = -1000001;          // the value the field held before
constexpr int64_t kInitialSpeed = -1000002;  // the InitialSpeed it held before
constexpr int64_t kInitialTempo = -1000003;  // the InitialTempo it held before

// One table row. Get and Set pass values as int64_t, so a single loop can handle fields of
// different types.
struct ModuleField {
  const char* Name;
  bool Flag;  // a true/false field
  int64_t (*Get)(const Module&);
  void (*Set)(Module&, int64_t);
  // The last two columns describe a module that was scrambled just before the call, not one fresh
  // from creation.
  int64_t AfterCreate, AfterClear, AfterRestart;
};

// The atomic form is listed too because decltype of a member gives its declared type, not bool.
template <class T>
constexpr bool kIsFlag = std::is_same_v<T, bool> || std::is_same_v<T, std::atomic<bool>>;

template <class T>
void Store(T& field, int64_t value) {
  // The branch must be chosen at compile time: a cast to std::atomic<bool> yields a temporary that
  // can't be assigned, so the other branch wouldn't compile for such a field.
  if constexpr (kIsFlag<T>) {
    field = value != 0;
  } else {
    field = static_cast<T>(value);
  }
}

// The lambdas capture nothing, which lets them convert to the plain function pointers of
// ModuleField. The stringized name serves failure messages and the lookup in ScrambledOf.
#define MODULE_FIELD(field, created, cleared, restarted)                                                              \
  ModuleField {                                                                                                       \
#field, kIsFlag < decltype(Module::field)>,                                                                       \
        [](const Module& m) { return static_cast<int64_t>(m.field); }, [](Module & m,                                 \
                                                                          int64_t v) { Store(m.field, v); }, created, \
                                                                                                          cleared,    \
                                                                                                          restarted   \
  }

// A row's position sets its scrambled value, so inserting a row shifts the values after it. A
// number field at row 56 or beyond would get 256 or more and no longer fit a byte.
const ModuleField kFields[] = {
    MODULE_FIELD(GlobalVolume, 64, 64, 64),
    MODULE_FIELD(MasterVolume, 128, kKept, kKept),
    MODULE_FIELD(CurrentTick, 6, 6, kInitialSpeed),
    MODULE_FIELD(PatternDelay, 0, 0, 0),
    MODULE_FIELD(Speed, 6, 6, kInitialSpeed),
    MODULE_FIELD(Tempo, 125, 125, kInitialTempo),
    MODULE_FIELD(InitialSpeed, 6, 6, kKept),
    MODULE_FIELD(InitialTempo, 125, 125, kKept),
    MODULE_FIELD(JumpOrder, 0, 0, 0),
    MODULE_FIELD(JumpRow, 1, 1, 1),
    MODULE_FIELD(TrackEnded, 0, 0, 0),
    MODULE_FIELD(JumpPending, 0, kKept, kKept),
    MODULE_FIELD(SampleRate, 44100, kKept, kKept),
    MODULE_FIELD(OrderIndex, 0, 0, 0),
    MODULE_FIELD(Row, 0, 0, 0),
    MODULE_FIELD(CurrentPattern, 0, kKept, kKept),
    MODULE_FIELD(SongLength, 0, 0, kKept),
    MODULE_FIELD(RestartPosition, 0, 0, kKept),
    MODULE_FIELD(LinearFrequencies, 1, 1, kKept),
    MODULE_FIELD(ExtendedFilterRange, 0, 0, kKept),
    MODULE_FIELD(ChannelCount, 0, kKept, kKept),
    MODULE_FIELD(Loaded, 0, 0, kKept),
    MODULE_FIELD(DeclickLeft, 0, 0, 0),
    MODULE_FIELD(DeclickRight, 0, 0, 0),
    MODULE_FIELD(SamplesPerTick, 0, kKept, kKept),
    MODULE_FIELD(RampLength, 128, kKept, kKept),
    MODULE_FIELD(BackgroundRampLength, 128, kKept, kKept),
    MODULE_FIELD(BufferFrames, 4096, kKept, kKept),
};

#undef MODULE_FIELD

// A distinct value for every number field, none of them a default (all fit a
// byte); a flag takes the opposite of its value after construction.
int64_t Scrambled(std::size_t row) {
  // A flag has just two values, so it can't be distinct from other flags; the opposite of its
  // created value still shows whether a call reset it.
  if (kFields[row].Flag) return kFields[row].AfterCreate == 0 ? 1 : 0;
  return 200 + static_cast<int64_t>(row);
}

void Scramble(Module& module) {
  for (std::size_t i = 0; i < std::size(kFields); ++i) kFields[i].Set(module, Scrambled(i));
}

// Compares the text of the names, not their pointers. A name that matches no row gives 0, which no
// number field is scrambled to, so a renamed field makes the comparison fail instead of passing
// unnoticed.
int64_t ScrambledOf(const char* name) {
  for (std::size_t i = 0; i < std::size(kFields); ++i) {
    if (std::string(kFields[i].Name) == name) return Scrambled(i);
  }
  return 0;
}

// The member pointer picks the column to check. A mismatch doesn't end the loop, so one run
// reports all fields that differ.
void ExpectFields(const Module& module, int64_t ModuleField::*column, const char* when) {
  for (std::size_t i = 0; i < std::size(kFields); ++i) {
    const ModuleField& field = kFields[i];
    int64_t expected = field.*column;
    // Markers become the values Scramble wrote. After Restart, for example, Speed holds
    // kInitialSpeed; InitialSpeed is row 6, so 206 is expected, and Tempo likewise expects 207
    // from row 7.
    if (expected == kKept) expected = Scrambled(i);
    if (expected == kInitialSpeed) expected = ScrambledOf("InitialSpeed");
    if (expected == kInitialTempo) expected = ScrambledOf("InitialTempo");
    EXPECT_EQ(field.Get(module), expected) << field.Name << " after " << when;
  }
}

class SongModule : public testing::Test {
 protected:
  void SetUp() override {
    engine = Engine::Create({});
    // A fatal failure in SetUp keeps the test body from running, so the tests never see a null
    // engine.
    ASSERT_NE(engine, nullptr);
    module = engine->Module.get();
  }

  std::unique_ptr<Engine> engine;
  // Borrowed from the engine, and valid only while the engine lives.
  Module* module = nullptr;
};

TEST_F(SongModule, FieldsAfterCreateClearAndRestart) {
  ExpectFields(*module, &ModuleField::AfterCreate, "Create");
  EXPECT_EQ(module->Engine, engine.get());
  Scramble(*module);
  module->Clear();
  ExpectFields(*module, &ModuleField::AfterClear, "Clear");
  EXPECT_EQ(module->Engine, engine.get());
  // Clear has just overwritten many of the fields, so they need scrambling again before the
  // Restart column can apply.
  Scramble(*module);
  module->Restart();
  ExpectFields(*module, &ModuleField::AfterRestart, "Restart");
}

TEST_F(SongModule, CreateBuildsEveryPoolPatternAndStream) {
  for (int32_t i = 0; i < kModuleChannels; ++i) {
    ASSERT_NE(module->Channels[i], nullptr);
    ASSERT_NE(module->VirtualChannels[i], nullptr);
    ASSERT_NE(module->BackgroundChannels[i], nullptr);
    EXPECT_EQ(module->VirtualChannels[i]->Virtual, 1);
    EXPECT_EQ(module->BackgroundChannels[i]->Background, 1);
  }
  // Patterns exist from the start as objects of zero size, whereas instrument and chain slots
  // start null. FillSong relies on this: it resizes patterns in place but creates instruments and
  // chains.
  for (const auto& pattern : module->Patterns) {
    ASSERT_NE(pattern, nullptr);
    EXPECT_EQ(pattern->Rows, 0);
    EXPECT_EQ(pattern->Channels, 0);
  }
  for (const auto& instrument : module->Instruments) EXPECT_EQ(instrument, nullptr);
  for (const auto& chain : module->ProcessChains) EXPECT_EQ(chain, nullptr);
  ASSERT_NE(module->EQFXData, nullptr);
  ASSERT_NE(module->MODUData, nullptr);
  for (const auto& stream : module->FXData) ASSERT_NE(stream, nullptr);
  EXPECT_TRUE(module->Title.empty());
  for (uint8_t order : module->Orders) EXPECT_EQ(order, 0);
}

// A song as a reader leaves it, with channels still playing its parts.
void FillSong(Module& module) {
  module.Title = "song";
  module.Message = "message";
  for (int32_t slot : {1, 128, 255}) {
    auto instrument = std::make_unique<Instrument>();
    for (int32_t s = 0; s < 3; ++s) {
      instrument->Samples[s] = std::make_unique<Sample>();
      // A failed ASSERT returns from this helper only, not from the calling test, and requires the
      // helper to return void.
      ASSERT_TRUE(instrument->Samples[s]->AllocateData(1000));
    }
    instrument->VolumeEnvelope.Enabled = 1;
    module.Instruments[slot] = std::move(instrument);
  }
  for (int32_t p = 0; p < 40; ++p) {
    module.Patterns[p]->Name = "pattern";
    module.Patterns[p]->Resize(64, 8);
    // Pattern p has its note at row p, so pattern 3 holds it at row 3, channel 3, where the
    // Restart test looks. With 40 patterns, p stays inside the 64 rows.
    module.Patterns[p]->SetNote(p, 3, PatternNote{49, 1, 0, 0, 0});
  }
  module.Orders[0] = 7;
  module.Orders[255] = 9;
  for (ChannelPool* pool : {&module.Channels, &module.VirtualChannels, &module.BackgroundChannels}) {
    for (int32_t i = 0; i < kModuleChannels; ++i) {
      Channel& channel = *(*pool)[i];
      channel.CHFXValue = 5;
      channel.ProcessChain = 3;
      channel.Active = 1;
      // These are raw pointers into an instrument the module owns. Once Clear drops the
      // instruments they would dangle, which is why ExpectChannelsIdle wants them null.
      channel.Instrument = module.Instruments[1].get();
      channel.Sample = module.Instruments[1]->Samples[0].get();
      channel.VolumeEnvelope.Envelope = &module.Instruments[1]->VolumeEnvelope;
      channel.PanningEnvelope.Envelope = &module.Instruments[1]->PanningEnvelope;
      channel.LastLeft = 4;
    }
  }
  module.Channels[2]->Name = "bass";
  const uint8_t bytes[] = {1, 2, 3, 4};
  module.EQFXData->Write(bytes, 4);
  module.MODUData->Write(bytes, 4);
  module.FXData[0]->Write(bytes, 4);
  module.FXData[99]->Write(bytes, 4);
  module.ProcessChains[3] = std::make_unique<AudioProcessChain>(&module, 256, 2);
  // Nonzero, so that the Restart test can tell a reset chain from an untouched one.
  module.ProcessChains[3]->DeclickLeft = 77;
  module.ChannelCount = 8;
}

// A channel after some playing: a note on a sample, with slides, memories,
// a pattern loop and a retrigger count under way, ramping, and the settings
// a module file gives a channel.
void Play(Channel& channel, int32_t i) {
  // Values that depend on i reveal a mix-up between channels. Panning is 77, unlike either default
  // (0 for even, 255 for odd), so taking it from the default shows. Name and CHFXValue replace
  // what FillSong set.
  channel.Name = "lead";
  channel.CHFXValue = 5 + i;
  channel.DefaultPanning = i % 2 == 0 ? 0 : 255;
  channel.Panning = 77;
  channel.Period = 1712;
  channel.TargetPeriod = 1600;
  channel.Finetune = -16;
  channel.Volume = 40;
  channel.Position = 5000;
  channel.Step = 3000;
  channel.Backward = true;
  channel.PortamentoUpMemory = 9;
  channel.VolumeSlideMemory = -3;
  channel.GlobalVolumeSlideMemory = -15;
  channel.TonePortamentoSpeed = 32;
  channel.VibratoPosition = 20;
  channel.VibratoWaveform = 4;
  channel.RetrigCounter = 3;
  channel.RetrigInterval = 2;
  channel.PatternLoopRow = 8;
  channel.PatternLoopCounter = 2;
  channel.PatternLoopActive = true;
  channel.RampFrames = 100;
  channel.RampDeltaLeft = 7;
  channel.FilterHistoryLeft[0] = 1234;
  channel.KeyOff = true;
  channel.FadeOutVolume = 3000;
  channel.Note = PatternNote{49, 1, 0x40, 3, 0x20};
}

void ExpectChannelsIdle(const Module& module) {
  for (const ChannelPool* pool : {&module.Channels, &module.VirtualChannels, &module.BackgroundChannels}) {
    for (int32_t i = 0; i < kModuleChannels; ++i) {
      const Channel& channel = *(*pool)[i];
      ASSERT_EQ(channel.Active, 0);
      ASSERT_EQ(channel.Instrument, nullptr);
      ASSERT_EQ(channel.Sample, nullptr);
      ASSERT_EQ(channel.VolumeEnvelope.Envelope, nullptr);
      ASSERT_EQ(channel.PanningEnvelope.Envelope, nullptr);
      ASSERT_EQ(channel.LastLeft, 0);
    }
  }
}

// A clear leaves nothing of the song that a later one could inherit: every
// pattern and every channel is as new. Only the channel count stays until a
// reader sets it.
TEST_F(SongModule, ClearLeavesTheModuleAsNewButForTheChannelCount) {
  FillSong(*module);
  for (ChannelPool* pool : {&module->Channels, &module->VirtualChannels, &module->BackgroundChannels}) {
    for (int32_t i = 0; i < kModuleChannels; ++i) Play(*(*pool)[i], i);
  }
  module->Clear();

  EXPECT_TRUE(module->Title.empty());
  EXPECT_TRUE(module->Message.empty());
  for (const auto& instrument : module->Instruments) EXPECT_EQ(instrument, nullptr);
  for (const auto& chain : module->ProcessChains) EXPECT_EQ(chain, nullptr);
  for (uint8_t order : module->Orders) EXPECT_EQ(order, 0);
  EXPECT_EQ(module->EQFXData->GetSize(), 0);
  EXPECT_EQ(module->MODUData->GetSize(), 0);
  EXPECT_EQ(module->FXData[0]->GetSize(), 0);
  EXPECT_EQ(module->FXData[99]->GetSize(), 0);
  ExpectChannelsIdle(*module);
  // The flags are the Virtual and Background constructor arguments for each pool; background
  // channels carry both.
  const std::pair<const ChannelPool*, std::pair<bool, bool>> pools[] = {
      {&module->Channels, {false, false}},
      {&module->VirtualChannels, {true, false}},
      {&module->BackgroundChannels, {true, true}},
  };
  for (const auto& [pool, flags] : pools) {
    for (int32_t i = 0; i < kModuleChannels; ++i) {
      ASSERT_EQ(*(*pool)[i], Channel(module, i, flags.first, flags.second)) << i;
    }
  }
  for (int32_t p = 0; p < kModulePatterns; ++p) {
    // Rows and channels must be zero as well. Pattern::Clear alone keeps those counts, so emptying
    // the cells isn't enough here.
    const Pattern& pattern = *module->Patterns[p];
    EXPECT_TRUE(pattern.Name.empty());
    EXPECT_FALSE(pattern.HasNoteData());
    EXPECT_EQ(pattern.Rows, 0) << p;
    EXPECT_EQ(pattern.Channels, 0) << p;
  }
  EXPECT_EQ(module->ChannelCount, 8);

  module->Clear();  // a second Clear finds nothing to release
  EXPECT_EQ(module->Patterns[5]->Rows, 0);
}

// Every play starts as the first after the load: the module's play state and
// every channel of the three pools as new, but for what the file gave the
// channels (name, default panning, CHFX value) and the panning from the
// default panning. The song itself stays.
TEST_F(SongModule, RestartPutsThePlayStateAndEveryChannelBackAsTheLoadLeftThem) {
  FillSong(*module);
  const std::pair<ChannelPool*, std::pair<bool, bool>> pools[] = {
      {&module->Channels, {false, false}},
      {&module->VirtualChannels, {true, false}},
      {&module->BackgroundChannels, {true, true}},
  };
  for (const auto& [pool, flags] : pools) {
    for (int32_t i = 0; i < kModuleChannels; ++i) Play(*(*pool)[i], i);
  }
  module->GlobalVolume = 0;
  module->DeclickLeft = 300;
  module->DeclickRight = -300;
  module->SongLength = 3;
  module->Restart();

  for (const auto& [pool, flags] : pools) {
    for (int32_t i = 0; i < kModuleChannels; ++i) {
      // Starts from a new channel and adds back only what must survive, so anything else that Play
      // or FillSong left, such as the period, sample pointer or loop state, makes the comparison
      // fail.
      Channel expected(module, i, flags.first, flags.second);
      expected.Name = "lead";
      expected.CHFXValue = 5 + i;
      expected.DefaultPanning = i % 2 == 0 ? 0 : 255;
      expected.Panning = expected.DefaultPanning;
      ASSERT_EQ(*(*pool)[i], expected) << i;
    }
  }
  EXPECT_EQ(module->ProcessChains[3]->DeclickLeft, 0);  // chains are reset, not dropped
  EXPECT_EQ(module->GlobalVolume, 64);
  EXPECT_EQ(module->DeclickLeft, 0);
  EXPECT_EQ(module->DeclickRight, 0);
  EXPECT_EQ(module->SongLength, 3);
  EXPECT_NE(module->Instruments[128], nullptr);
  EXPECT_EQ(module->Patterns[3]->GetNote(3, 3).Note, 49);
  EXPECT_EQ(module->Orders[0], 7);
  EXPECT_EQ(module->Title, "song");
}

// Destroying a module (with or without an engine) gives back every block it
// holds.
TEST(SongModuleLife, DestroyReleasesEverything) {
  // Counts are compared with this baseline, so blocks already live elsewhere don't matter.
  const long start = LiveBlockCount();
  auto module = std::make_unique<Module>(nullptr);
  FillSong(*module);
  // Proves that the counter moves at all; without it, the equality after the reset could hold for
  // a counter that never changes.
  EXPECT_GT(LiveBlockCount(), start);
  module.reset();
  EXPECT_EQ(LiveBlockCount(), start);

  std::unique_ptr<Engine> engine(Engine::Create({}));
  ASSERT_NE(engine, nullptr);
  FillSong(*engine->Module);
  // The engine owns this module, so destroying the engine must release the song too.
  engine.reset();
  EXPECT_EQ(LiveBlockCount(), start);
}

}  // namespace
}  // namespace nuvrel
