/*
 * Runs MIDI macros on the first channel of a module and checks the filter state they leave. A
 * macro gets there by one of three routes: directly through ExecuteMIDIMacro, through an effect
 * and parameter that pick a stored macro in ProcessMIDIMacro, or from pattern cells played tick by
 * tick. The smooth form depends on the channel's tick and the module's speed, because tick 0
 * captures a start and a step that later ticks reuse.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "base/build_traits.h"
#include "base/utility.h"
#include "song/channel.h"
#include "song/effect_codes.h"
#include "song/module.h"
#include "support/engine_fixtures.h"

namespace nuvrel {
namespace {

class MIDIMacros : public ::testing::Test {
 protected:
  void SetUp() override {
    if constexpr (!build::kMidiMacros) GTEST_SKIP() << "the Android build ignores effects 35 and 37";
    engine_ = HostEngine();
    ASSERT_TRUE(engine_);
  }
  Module& TheModule() { return *engine_->Module; }
  Channel& TheChannel() { return *TheModule().Channels[0]; }
  // A fresh channel: filter off, cutoff 127, resonance 0, low-pass.
  Channel& Fresh() {
    // The reset leaves the smooth macro's last start and step in place, so a test that needs known
    // ones sets them itself.
    TheChannel().Reset();
    return TheChannel();
  }
  static void Store(MIDIString& slot, const std::string& text) { StoreFixedString(slot, text); }

  EnginePtr engine_;
};

// A macro has the header F0F0 in places 0 to 3, a sub-command in 4 and 5 (00 cutoff, 01 resonance,
// 02 mode) and a value from place 6 on, in hex or as z for the value passed in. F0F0003C thus sets
// the cutoff to 0x3C = 60.
TEST_F(MIDIMacros, HowAMacroIsRead) {
  struct Case {
    const char* What;
    std::string Macro;
    int32_t Value;
    bool Acts;  // the filter update ran (the filter is on afterwards)
    int32_t Cutoff, Resonance, Mode;
  };
  // 0xB0 is the character 0 (0x30) with bit 7 set. The cast avoids a narrowing error inside the
  // braces where char is signed.
  const std::string highBits = {'F', char(0xB0), 'F', char(0xB0), '0', '0', 'z'};
  const Case cases[] = {
      {"cutoff from the value", "F0F000z", 40, true, 40, 0, 0},
      {"upper-case Z", "F0F000Z", 41, true, 41, 0, 0},
      {"lower-case header", "f0f000z", 42, true, 42, 0, 0},
      {"bit 7 of places 1 and 3 ignored", highBits, 43, true, 43, 0, 0},
      {"place 0 is not F", "E0F000z", 40, false, 127, 0, 0},
      {"place 1 is not 0", "F1F000z", 40, false, 127, 0, 0},
      {"two hex digits", "F0F0003C", 0, true, 60, 0, 0},
      {"lower-case hex letter adds nothing", "F0F000a4", 0, true, 4, 0, 0},
      {"characters after place 7 are not read", "F0F0001FFF", 0, true, 31, 0, 0},
      {"six characters: value 0", "F0F000", 99, true, 0, 0, 0},
      {"non-digit then 1: cutoff", "F0F0x120", 0, true, 32, 0, 0},
      {"non-digit then 0: nothing", "F0F0x020", 0, false, 127, 0, 0},
      {"no sub-command at all", "F0F0xx20", 0, false, 127, 0, 0},
      {"cutoff 80..FF: unchanged, filter on", "F0F00080", 0, true, 127, 0, 0},
      {"resonance", "F0F00140", 0, true, 127, 64, 0},
      {"resonance 128 or more: unchanged, filter on", "F0F00190", 0, true, 127, 0, 0},
      {"mode 0F: low-pass", "F0F0020F", 0, true, 127, 0, 0},
      {"mode 10: high-pass", "F0F00210", 0, true, 127, 0, 1},
      {"mode 1F: high-pass", "F0F0021F", 0, true, 127, 0, 1},
      {"mode 20: nothing", "F0F00220", 0, false, 127, 0, 0},
      {"another sub-command", "F0F00340", 0, false, 127, 0, 0},
      {"empty macro", "", 40, false, 127, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    // A macro that does nothing shows as the fresh channel's 127, 0 and low-pass with the filter
    // still off.
    Channel& ch = Fresh();
    MIDIString macro;
    Store(macro, c.Macro);
    ch.ExecuteMIDIMacro(macro, c.Value, false);
    EXPECT_EQ(ch.FilterActive, c.Acts);
    EXPECT_EQ(ch.FilterCutoff, c.Cutoff);
    EXPECT_EQ(ch.FilterResonance, c.Resonance);
    EXPECT_EQ(ch.FilterMode, c.Mode);
  }
}

// A parameter below 128 is the value for the SFx macro at the channel's index; from 128 on it
// picks a Zxx macro. By default only SFx[0] has text, so index 1 does nothing. Parameter 129 picks
// Zxx[1], F0F00108, for resonance 8, and 144 reaches the first empty Zxx slot.
TEST_F(MIDIMacros, DefaultConfigurationThroughTheEffects) {
  struct Case {
    int32_t Effect, Parameter, MacroIndex;
    bool Acts;
    int32_t Cutoff, Resonance;
  };
  const Case cases[] = {
      {fx::MidiMacro, 0, 0, true, 0, 0},          {fx::MidiMacro, 100, 0, true, 100, 0},
      {fx::MidiMacro, 127, 0, true, 127, 0},      {fx::MidiMacro, 100, 1, false, 127, 0},
      {fx::MidiMacro, 100, 15, false, 127, 0},    {fx::MidiMacro, 128, 0, true, 127, 0},
      {fx::MidiMacro, 129, 5, true, 127, 8},      {fx::MidiMacro, 143, 0, true, 127, 120},
      {fx::MidiMacro, 144, 0, false, 127, 0},     {fx::MidiMacro, 255, 0, false, 127, 0},
      {fx::MidiMacroSmooth, 64, 0, true, 116, 0},  // speed 6, tick 0: the first step only
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.Effect << " " << c.Parameter << " index " << c.MacroIndex);
    Channel& ch = Fresh();
    ch.MIDIMacroIndex = c.MacroIndex;
    ch.Tick = 0;
    ch.ProcessMIDIMacro(c.Effect, c.Parameter);
    EXPECT_EQ(ch.FilterActive, c.Acts);
    // The smooth case: 127 - 63 / 6 = 116.5, and halves go to the even integer.
    EXPECT_EQ(ch.FilterCutoff, c.Cutoff);
    EXPECT_EQ(ch.FilterResonance, c.Resonance);
  }
}

// Tick 0 captures the start and the step (target - start) / speed, and tick t stores start + (t +
// 1) * step, rounded. From 127 to 0 at speed 6 the step is about -21.17, so tick 0 gives 105.83,
// stored as 106, and tick 5 gives 0.
TEST_F(MIDIMacros, SmoothStepsOverTheRow) {
  struct Case {
    const char* What;
    std::string Macro;  // in Zxx[16]
    int32_t Start;
    bool Resonance;
    uint8_t Speed;
    std::vector<int32_t> Ticks;     // the channel's tick of each step
    std::vector<int32_t> Expected;  // the stored value after each step
  };
  const Case cases[] = {
      {"127 to 0 at speed 6", "F0F00000", 127, false, 6, {0, 1, 2, 3, 4, 5}, {106, 85, 64, 42, 21, 0}},
      {"64 to 32 at speed 3", "F0F00020", 64, false, 3, {0, 1, 2}, {53, 43, 32}},
      {"resonance 0 to 120 at speed 4", "F0F00178", 0, true, 4, {0, 1, 2, 3}, {30, 60, 90, 120}},
      {"speed 1: the target at tick 0", "F0F00000", 127, false, 1, {0}, {0}},
      {"speed 0 counts as 1", "F0F00000", 127, false, 0, {0}, {0}},
      // A pattern delay runs the tick past the row: the steps overshoot and
      // the filter update clamps them.
      {"past the target in a pattern delay", "F0F00178", 0, true, 2, {0, 1, 2, 3}, {60, 120, 127, 127}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    Channel& ch = Fresh();
    ch.Volume = 64;
    (c.Resonance ? ch.FilterResonance : ch.FilterCutoff) = c.Start;
    TheModule().Speed = c.Speed;
    // Parameter 128 + 16 = 144 below picks this slot, which is empty by default.
    Store(TheModule().MIDIConfig.Zxx[16], c.Macro);
    // The channel is not reset between steps, since later ticks need the capture made at tick 0.
    for (std::size_t i = 0; i < c.Ticks.size(); ++i) {
      ch.Tick = c.Ticks[i];
      ch.ProcessMIDIMacro(fx::MidiMacroSmooth, 128 + 16);
      EXPECT_EQ(c.Resonance ? ch.FilterResonance : ch.FilterCutoff, c.Expected[i]) << "tick " << c.Ticks[i];
    }
  }
}

TEST_F(MIDIMacros, ASmoothMacroThatNeverCapturedGoesToZero) {
  // With a note delay the macro never runs at tick 0: start and step are
  // those of the channel's last capture, 0 and 0 on a new channel.
  Channel& ch = Fresh();
  ch.MIDISmoothStart = 0.0f;
  ch.MIDISmoothStep = 0.0f;
  ch.Volume = 64;
  // Nothing is captured at tick 3, so the result is 0 + 4 * 0 = 0 and not the 90 asked for.
  ch.Tick = 3;
  ch.ProcessMIDIMacro(fx::MidiMacroSmooth, 90);
  EXPECT_EQ(ch.FilterCutoff, 0);
  // A reset keeps the last capture.
  ch.Tick = 0;
  TheModule().Speed = 4;
  ch.ProcessMIDIMacro(fx::MidiMacroSmooth, 27);  // from 0 towards 27: step 6.75
  ch.Reset();
  EXPECT_EQ(ch.MIDISmoothStart, 0.0f);
  EXPECT_EQ(ch.MIDISmoothStep, 6.75f);
}

// The coefficients stay only if the volume is 0, the cutoff jumps by at least 16, and the left
// ramp volume, and on stereo output the right one too, is not at 0. From 127, a new cutoff of 112
// is a jump of 15 and reloads them; 111 is a jump of 16 and does not.
TEST_F(MIDIMacros, ALargeCutoffJumpOnASilentRampingChannelKeepsTheCoefficients) {
  struct Case {
    const char* What;
    bool Stereo;
    int32_t Volume, RampLeft, RampRight, NewCutoff;
    bool Reloaded;
  };
  const Case cases[] = {
      {"silent, ramping, jump of 100", true, 0, 100, 100, 27, false},
      {"audible", true, 1, 100, 100, 27, true},
      {"jump of 15", true, 0, 100, 100, 112, true},
      {"jump of 16", true, 0, 100, 100, 111, false},
      {"left ramp at 0", true, 0, 0, 100, 27, true},
      {"right ramp at 0, stereo output", true, 0, 100, 0, 27, true},
      {"right ramp at 0, mono output", false, 0, 100, 0, 27, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    // Stereo output is chosen when an engine is created, so each case makes its own.
    EnginePtr engine = Engine::Create({.Stereo = c.Stereo});
    ASSERT_TRUE(engine);
    Channel& ch = *engine->Module->Channels[0];
    ch.Reset();
    ch.FilterCutoff = 127;
    ch.UpdateFilter(true);  // the filter is on, with the coefficients of cutoff 127
    const int32_t a = ch.FilterA, b = ch.FilterB, cc = ch.FilterC;
    ch.Volume = c.Volume;
    ch.RampVolumeLeft = c.RampLeft;
    ch.RampVolumeRight = c.RampRight;
    MIDIString macro;
    StoreFixedString(macro, "F0F000z");
    ch.ExecuteMIDIMacro(macro, c.NewCutoff, false);
    EXPECT_EQ(ch.FilterCutoff, c.NewCutoff);  // stored either way
    const bool same = ch.FilterA == a && ch.FilterB == b && ch.FilterC == cc;
    EXPECT_EQ(same, !c.Reloaded);
    if (c.Reloaded) {
      const FilterCoef& entry = engine->FilterCoefAt(0, c.NewCutoff);
      EXPECT_EQ(ch.FilterA, entry.A);
      EXPECT_EQ(ch.FilterB, entry.B);
      EXPECT_EQ(ch.FilterC, entry.C);
    }
  }
}

// The smooth cell moves the cutoff on each of its row's six ticks, while the plain one sets it at
// once. The expected values are ticks 0 to 5 of row 0 and then two ticks of row 1, where the
// cutoff goes from 0 straight to 100.
TEST_F(MIDIMacros, EffectsInAPatternStepOnEveryTickOfTheirRow) {
  Module& m = TheModule();
  GiveSong(m);
  PatternNote cell;
  cell.Effect = fx::MidiMacroSmooth;
  cell.EffectParameter = 0;  // SFx[0] with value 0: the cutoff towards 0
  m.Patterns[0]->SetNote(0, 0, cell);
  cell.Effect = fx::MidiMacro;
  cell.EffectParameter = 100;
  m.Patterns[0]->SetNote(1, 0, cell);
  m.Restart();
  Channel& ch = *m.Channels[0];
  ch.Volume = 64;
  std::vector<int32_t> cutoffs;
  for (int tick = 0; tick < 8; ++tick) {
    m.Tick();
    cutoffs.push_back(ch.FilterCutoff);
  }
  EXPECT_EQ(cutoffs, (std::vector<int32_t>{106, 85, 64, 42, 21, 0, 100, 100}));
  EXPECT_TRUE(ch.FilterActive);
}

}  // namespace
}  // namespace nuvrel
