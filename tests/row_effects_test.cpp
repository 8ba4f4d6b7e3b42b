// The first tick of a cell: volume column and first-tick effects, and the
// jump, break and loop requests as the sequencer follows them.
#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <utility>
#include <vector>

#include "base/build_traits.h"
#include "formats/module_io.h"
#include "mod_builder.h"
#include "support/effect_song.h"

namespace nuvrel {
namespace {

using Setup = void (*)(Channel&, Module&);
using Check = void (*)(const Channel&, const Module&);

// One row of the first-tick table. The two hooks are plain function pointers, which captureless
// lambdas convert to, so the table can be a constant array. The first hook prepares the channel
// before the cell is processed, the second compares the fields the cell should have changed or
// left alone.
struct FirstTickCase {
  const char* name;
  PatternNote cell;
  Setup before;
  Check after;
};

// For cells that bring their own note and instrument, or that act on the module rather than on a
// sounding channel: they start from the state Restart left.
void Nothing(Channel&, Module&) {}

// Volume 20, period 4608 (C-4 in the linear scale), some memories set.
void Playing(Channel& c, Module&) {
  // 20 lies away from both ends of 0 to 64, so a step up or down shows in full and is not hidden
  // by clamping.
  c.Volume = 20;
  // A linear period falls by 64 units per semitone: 7680 - 48 * 64 = 4608 for the 0-based note 48.
  c.Period = 4608;
  // Period and target start equal, so the fine portamento cases can tell whether a step moved both
  // or left the target behind.
  c.TargetPeriod = 4608;
  c.BaseNote = 48;
  // The memories start at values other than zero, so a parameter of 0 that keeps them can be told
  // apart from one that stores 0.
  c.PortamentoUpMemory = 5;
  c.VolumeSlideMemory = 7;
}

// The effect's parameter counts blocks of 256 frames: 0x10 gives frame 4096, which lies inside the
// sample.
constexpr int32_t kOffset16 = 16 * 256;  // frames of 910

// Each entry is read against the state its hook sets up. In the volume column the values 0x10 to
// 0x50 set volume 0 to 64, so 0x30 gives 48 - 16 = 32 and 0x50 gives 64, while 0x51 is one past
// the range and leaves the 20. Higher values carry a command in the high nibble and its amount in
// the low one: 0x85 takes 5 off 20, 0x93 adds 3.
const FirstTickCase kFirstTickCases[] = {
    // Volume column.
    {"set volume 0x30", VolumeCell(0x30), Playing, [](const Channel& c, const Module&) { EXPECT_EQ(c.Volume, 32); }},
    {"set volume 0x50", VolumeCell(0x50), Playing, [](const Channel& c, const Module&) { EXPECT_EQ(c.Volume, 64); }},
    {"0x51 does nothing", VolumeCell(0x51), Playing, [](const Channel& c, const Module&) { EXPECT_EQ(c.Volume, 20); }},
    {"fine volume down 0x85", VolumeCell(0x85), Playing,
     [](const Channel& c, const Module&) { EXPECT_EQ(c.Volume, 15); }},
    {"fine volume up 0x93", VolumeCell(0x93), Playing,
     [](const Channel& c, const Module&) { EXPECT_EQ(c.Volume, 23); }},
    {"slide 0x65 waits for later ticks", VolumeCell(0x65), Playing,
     [](const Channel& c, const Module&) { EXPECT_EQ(c.Volume, 20); }},
    {"vibrato speed 0xA7", VolumeCell(0xA7), Playing,
     [](const Channel& c, const Module&) { EXPECT_EQ(c.VibratoSpeed, 7); }},
    {"vibrato depth 0xB9, no step yet", VolumeCell(0xB9), Playing,
     [](const Channel& c, const Module&) {
       // Unlike effect 4xy further down, the volume column's depth takes no vibrato step on this
       // tick: neither the period offset nor the position in the wave moves.
       EXPECT_EQ(c.VibratoDepth, 9);
       EXPECT_EQ(c.PeriodDelta, 0);
       EXPECT_EQ(c.VibratoPosition, 0);
     }},
    {"panning 0xC8", VolumeCell(0xC8), Playing, [](const Channel& c, const Module&) { EXPECT_EQ(c.Panning, 128); }},
    {"panning slide 0xD3 waits", VolumeCell(0xD3), Playing,
     [](const Channel& c, const Module&) { EXPECT_EQ(c.Panning, 128); }},
    {"tone portamento 0xF4 keeps the nibble", VolumeCell(0xF4), Playing,
     [](const Channel& c, const Module&) {
       // The nibble is stored as it stands, 4 and not 4 times 16, in the same unit as the speed of
       // effect 3xx.
       EXPECT_EQ(c.TonePortamentoSpeed, 4);
       EXPECT_EQ(c.Period, 4608);
     }},
    {"Cxx overrides the volume column", Cell(fx::SetVolume, 0x10, 0x30), Playing,
     [](const Channel& c, const Module&) { EXPECT_EQ(c.Volume, 16); }},
    {"instrument's default volume, then the volume column", Cell(0, 0, 0x30, 49, 1), Nothing,
     [](const Channel& c, const Module&) {
       // The instrument's default volume is applied first and the volume column second; in the
       // other order the default would overwrite the 32. The next case adds the third stage, where
       // effect Cxx has the last word.
       EXPECT_EQ(c.Volume, 32);
       EXPECT_TRUE(c.Active);
     }},
    {"instrument's default volume, then Cxx", Cell(fx::SetVolume, 0x08, 0x30, 49, 1), Nothing,
     [](const Channel& c, const Module&) { EXPECT_EQ(c.Volume, 8); }},

    // Arpeggio, portamentos, vibrato and slides: memories and first-tick steps.
    {"arpeggio 037, linear", Cell(fx::Arpeggio, 0x37), Playing,
     [](const Channel& c, const Module&) {
       // Offsets are per tick of the arpeggio: the plain note, then x, then y semitones up. A
       // higher pitch is a smaller period, so 3 semitones are -3 * 64 = -192 and 7 are -7 * 64 =
       // -448.
       EXPECT_EQ(c.ArpeggioPeriodDelta[0], 0);
       EXPECT_EQ(c.ArpeggioPeriodDelta[1], -192);
       EXPECT_EQ(c.ArpeggioPeriodDelta[2], -448);
       EXPECT_EQ(c.PeriodDelta, 0);  // tick 0 plays the plain note
     }},
    {"arpeggio 037, Amiga periods of C-4", Cell(fx::Arpeggio, 0x37),
     [](Channel& c, Module& m) {
       // The period stays at 4608, which is not C-4 in the Amiga scale. The expected offsets start
       // from 1712 all the same, so they have to be worked out from the base note and not from the
       // current period.
       Playing(c, m);
       m.LinearFrequencies = false;
     },
     [](const Channel& c, const Module&) {
       // Amiga periods are not evenly spaced, so an offset is the difference of two notes'
       // periods: 1440 - 1712 = -272 for three semitones, where the linear scale has a fixed -192.
       EXPECT_EQ(c.ArpeggioPeriodDelta[1], 1440 - 1712);  // D#-4
       EXPECT_EQ(c.ArpeggioPeriodDelta[2], 1140 - 1712);  // G-4
     }},
    {"arpeggio 000 keeps the old offsets", Cell(fx::Arpeggio, 0),
     [](Channel& c, Module& m) {
       Playing(c, m);
       // No whole number of semitones gives -5, so the value survives only if the effect leaves
       // the offsets unwritten. Treating 000 as an arpeggio of 0 and 0 would write 0.
       c.ArpeggioPeriodDelta[1] = -5;
     },
     [](const Channel& c, const Module&) { EXPECT_EQ(c.ArpeggioPeriodDelta[1], -5); }},
    {"1xx stores its memory, moves nothing yet", Cell(fx::PortamentoUp, 0x09), Playing,
     [](const Channel& c, const Module&) {
       // The first tick replaces the memory of 5 with 9; the sliding itself belongs to the later
       // ticks of the row.
       EXPECT_EQ(c.PortamentoUpMemory, 9);
       EXPECT_EQ(c.Period, 4608);
     }},
    {"100 keeps the memory", Cell(fx::PortamentoUp, 0), Playing,
     [](const Channel& c, const Module&) { EXPECT_EQ(c.PortamentoUpMemory, 5); }},
    {"2xx stores its memory", Cell(fx::PortamentoDown, 0x21), Playing,
     [](const Channel& c, const Module&) { EXPECT_EQ(c.PortamentoDownMemory, 0x21); }},
    {"3xx sets the speed", Cell(fx::TonePortamento, 0x10), Playing,
     [](const Channel& c, const Module&) { EXPECT_EQ(c.TonePortamentoSpeed, 16); }},
    {"300 keeps the speed the volume column set", Cell(fx::TonePortamento, 0, 0xF3), Playing,
     [](const Channel& c, const Module&) { EXPECT_EQ(c.TonePortamentoSpeed, 3); }},
    {"4xy sets speed and depth and takes one step", Cell(fx::Vibrato, 0x4F),
     [](Channel& c, Module& m) {
       // A vibrato cycle has 64 positions, so the sine peaks at 16 and bottoms out at 48.
       Playing(c, m);
       c.VibratoPosition = 16;  // the sine's top
     },
     [](const Channel& c, const Module&) {
       EXPECT_EQ(c.VibratoSpeed, 4);
       EXPECT_EQ(c.VibratoDepth, 15);
       // The wave is read at the old position, and the speed is added afterwards: 16 + 4 = 20.
       EXPECT_EQ(c.PeriodDelta, 116);
       EXPECT_EQ(c.VibratoPosition, 20);
     }},
    {"400 steps with the old speed and depth", Cell(fx::Vibrato, 0),
     [](Channel& c, Module& m) {
       Playing(c, m);
       c.VibratoSpeed = 3;
       c.VibratoDepth = 15;
       c.VibratoPosition = 48;  // the sine's bottom
     },
     [](const Channel& c, const Module&) {
       // This is not the mirror of the 116 above: 116 is 29 * 4 and -120 is -30 * 4, as a swing
       // between the two gives when it is rounded downwards and not towards zero. A change of the
       // rounding would show here first.
       EXPECT_EQ(c.PeriodDelta, -120);
       EXPECT_EQ(c.VibratoPosition, 51);
     }},
    {"5xy: volume slide memory x - y", Cell(fx::TonePortaVolumeSlide, 0x37), Playing,
     [](const Channel& c, const Module&) {
       // Both nibbles count here, 3 - 7 = -4, so a parameter with x and y set slides by the
       // difference instead of letting x win.
       EXPECT_EQ(c.VolumeSlideMemory, -4);
       EXPECT_EQ(c.Volume, 20);
     }},
    {"6xy: memory and one vibrato step", Cell(fx::VibratoVolumeSlide, 0x30),
     [](Channel& c, Module& m) {
       Playing(c, m);
       c.VibratoSpeed = 4;
       c.VibratoDepth = 15;
       // Near the start of the wave the result depends strongly on which position is read. The 44
       // belongs to position 4; reading after the advance to 8 would give a much larger offset.
       c.VibratoPosition = 4;
     },
     [](const Channel& c, const Module&) {
       EXPECT_EQ(c.VolumeSlideMemory, 3);
       EXPECT_EQ(c.PeriodDelta, 44);
       EXPECT_EQ(c.VibratoPosition, 8);
     }},
    {"A30 slides up by 3", Cell(fx::VolumeSlide, 0x30), Playing,
     [](const Channel& c, const Module&) { EXPECT_EQ(c.VolumeSlideMemory, 3); }},
    {"A03 slides down by 3", Cell(fx::VolumeSlide, 0x03), Playing,
     [](const Channel& c, const Module&) { EXPECT_EQ(c.VolumeSlideMemory, -3); }},
    {"A00 keeps the memory", Cell(fx::VolumeSlide, 0), Playing,
     [](const Channel& c, const Module&) { EXPECT_EQ(c.VolumeSlideMemory, 7); }},
    {"7xy sets speed and depth, no tremolo yet", Cell(fx::Tremolo, 0x4F),
     [](Channel& c, Module& m) {
       Playing(c, m);
       // At the top of the wave a tremolo step would change the volume and move the position to
       // 20, so the two checks for 0 and 16 show that no step was taken. Vibrato differs: it does
       // step on the first tick.
       c.TremoloPosition = 16;
     },
     [](const Channel& c, const Module&) {
       EXPECT_EQ(c.TremoloSpeed, 4);
       EXPECT_EQ(c.TremoloDepth, 15);
       EXPECT_EQ(c.VolumeDelta, 0);
       EXPECT_EQ(c.TremoloPosition, 16);
     }},

    // Direct settings.
    {"8xx panning", Cell(fx::SetPanning, 0x40), Playing,
     [](const Channel& c, const Module&) { EXPECT_EQ(c.Panning, 0x40); }},
    {"910 sample offset, direction kept", Cell(fx::SampleOffset, 0x10),
     [](Channel& c, Module& m) {
       Playing(c, m);
       // A start position other than the target, together with the backward flag, shows that the
       // offset replaces the position but leaves the direction alone.
       c.Position = 77;
       c.Backward = true;
     },
     [](const Channel& c, const Module&) {
       // Positions are fixed-point, with kStepOne for a whole frame. The cast comes before the
       // multiplication so that the product is formed in the build's own position type.
       EXPECT_EQ(c.Position, static_cast<build::SamplePosition>(kOffset16) * build::kStepOne);
       EXPECT_TRUE(c.Backward);
     }},
    {"900 goes back to frame 0", Cell(fx::SampleOffset, 0),
     [](Channel& c, Module& m) {
       Playing(c, m);
       // Frame 300 and a small fraction: the jump has to clear the fraction too. Parameter 0 means
       // frame 0 here and does not recall an earlier offset.
       c.Position = build::kStepOne * 300 + 5;
     },
     [](const Channel& c, const Module&) { EXPECT_EQ(c.Position, 0); }},
    {"F00 stores speed 0", Cell(fx::SetSpeedTempo, 0x00), Nothing,
     [](const Channel&, const Module& m) { EXPECT_EQ(m.Speed, 0); }},
    {"F1F sets speed 31", Cell(fx::SetSpeedTempo, 0x1F), Nothing,
     [](const Channel&, const Module& m) {
       // Parameters below 0x20 are speeds and the rest are tempos. 0x1F and 0x20 sit on either
       // side of the border, and each case also checks that the other setting kept its value.
       EXPECT_EQ(m.Speed, 31);
       EXPECT_EQ(m.Tempo, 125);
     }},
    {"F20 sets tempo 32", Cell(fx::SetSpeedTempo, 0x20), Nothing,
     [](const Channel&, const Module& m) {
       EXPECT_EQ(m.Tempo, 32);
       EXPECT_EQ(m.Speed, 6);
     }},
    {"Gxx global volume", Cell(fx::SetGlobalVolume, 0x20), Nothing,
     [](const Channel&, const Module& m) { EXPECT_EQ(m.GlobalVolume, 32); }},
    {"H12 stores -1, slides nothing yet", Cell(fx::GlobalVolumeSlide, 0x12), Nothing,
     [](const Channel& c, const Module& m) {
       // The slide amount x - y = 1 - 2 = -1 is remembered by the channel, although the volume it
       // will move belongs to the module.
       EXPECT_EQ(c.GlobalVolumeSlideMemory, -1);
       EXPECT_EQ(m.GlobalVolume, 64);
     }},
    {"K00 keys off on the first tick, without a volume envelope to volume 0", Cell(fx::KeyOff, 0), Playing,
     [](const Channel& c, const Module&) {
       // A key-off releases the channel and both envelopes. With no volume envelope to fade the
       // sound, the volume itself goes to 0; otherwise the looped note would go on sounding.
       EXPECT_TRUE(c.KeyOff);
       EXPECT_FALSE(c.VolumeEnvelope.KeyOn);
       EXPECT_FALSE(c.PanningEnvelope.KeyOn);
       EXPECT_EQ(c.Volume, 0);
     }},
    {"K03 waits for its tick", Cell(fx::KeyOff, 0x03), Playing,
     [](const Channel& c, const Module&) {
       // The parameter names the tick of the key-off, so on tick 0 the note is still held in each
       // of its flags.
       EXPECT_FALSE(c.KeyOff);
       EXPECT_TRUE(c.VolumeEnvelope.KeyOn);
       EXPECT_EQ(c.Volume, 20);
     }},
    {"Lxx envelope position", Cell(fx::SetEnvelopePosition, 0x10), Playing,
     [](const Channel& c, const Module&) {
       // One parameter moves both envelopes: 0x10 is tick 16.
       EXPECT_EQ(c.VolumeEnvelope.TickPosition, 16);
       EXPECT_EQ(c.PanningEnvelope.TickPosition, 16);
     }},
    {"P21 panning slide memory", Cell(fx::PanningSlide, 0x21), Playing,
     [](const Channel& c, const Module&) { EXPECT_EQ(c.PanningSlideMemory, 1); }},
    {"Qxx with the filter off resets the histories", Cell(fx::SetFilterResonance, 0x40),
     [](Channel& c, Module& m) {
       Playing(c, m);
       // One slot on each side gets a leftover value, so clearing just one side, or just the first
       // slot, would be noticed.
       c.FilterHistoryLeft[0] = 5;
       c.FilterHistoryRight[1] = 6;
     },
     [](const Channel& c, const Module&) {
       EXPECT_EQ(c.FilterResonance, 64);
       // Setting a resonance is enough to switch the filter on. A filter that starts running
       // begins with empty histories, while one that already runs keeps them, as the next case
       // shows; clearing them in mid-sound would make a jump in the output.
       EXPECT_TRUE(c.FilterActive);
       EXPECT_EQ(c.FilterHistoryLeft[0], 0);
       EXPECT_EQ(c.FilterHistoryRight[1], 0);
     }},
    {"Qxx with the filter on keeps the histories", Cell(fx::SetFilterResonance, 0x40),
     [](Channel& c, Module& m) {
       Playing(c, m);
       c.FilterActive = true;
       c.FilterHistoryLeft[0] = 5;
     },
     [](const Channel& c, const Module&) { EXPECT_EQ(c.FilterHistoryLeft[0], 5); }},
    {"R72 stores mode and interval", Cell(fx::MultiRetrigger, 0x72), Playing,
     [](const Channel& c, const Module&) {
       // The high nibble is how a retrigger changes the volume, the low one the number of ticks
       // between retriggers. The volume stays at 20 because the first tick does not retrigger.
       EXPECT_EQ(c.RetrigVolumeMode, 7);
       EXPECT_EQ(c.RetrigInterval, 2);
       EXPECT_EQ(c.Volume, 20);
     }},
    {"R00 keeps them", Cell(fx::MultiRetrigger, 0),
     [](Channel& c, Module& m) {
       Playing(c, m);
       // Both fields hold values other than 0, so a parameter of 0 that overwrote either of them
       // would be seen.
       c.RetrigVolumeMode = 6;
       c.RetrigInterval = 3;
     },
     [](const Channel& c, const Module&) {
       EXPECT_EQ(c.RetrigVolumeMode, 6);
       EXPECT_EQ(c.RetrigInterval, 3);
     }},
    {"T21 sets the tremor and counts the first tick", Cell(fx::Tremor, 0x21), Playing,
     [](const Channel& c, const Module&) {
       // The nibbles are taken as they are, with no 1 added: two sounding ticks and one muted tick
       // make a cycle of three. The counter has moved to 1 because the first tick is already part
       // of the cycle.
       EXPECT_EQ(c.TremorOnTicks, 2);
       EXPECT_EQ(c.TremorOffTicks, 1);
       EXPECT_EQ(c.TremorCounter, 1);
       EXPECT_EQ(c.VolumeDelta, 0);
     }},
    {"T00 in the muted phase mutes the first tick", Cell(fx::Tremor, 0),
     [](Channel& c, Module& m) {
       Playing(c, m);
       c.TremorOnTicks = 2;
       c.TremorOffTicks = 1;
       // With two sounding ticks, counts 0 and 1 sound and count 2 is the muted one. Processing it
       // mutes the tick and wraps the counter from 2 to 0.
       c.TremorCounter = 2;
     },
     [](const Channel& c, const Module&) {
       // Muting works through the offset, -20 against a volume of 20, so the volume itself is
       // intact when the sounding phase returns.
       EXPECT_EQ(c.VolumeDelta, -20);
       EXPECT_EQ(c.TremorCounter, 0);
     }},

    // Extended effects.
    {"E13 fine portamento up drags the target", Cell(fx::Extended, 0x13), Playing,
     [](const Channel& c, const Module&) {
       // A fine step is four period units: 4608 - 3 * 4 = 4596. The target moves by the same
       // amount, so a later tone portamento without a note does not pull the pitch back.
       EXPECT_EQ(c.Period, 4596);
       EXPECT_EQ(c.TargetPeriod, 4596);
       EXPECT_EQ(c.FinePortamentoUpMemory, 3);
     }},
    {"E10 reuses the memory", Cell(fx::Extended, 0x10),
     [](Channel& c, Module& m) {
       Playing(c, m);
       // A memory of 2 gives 2 * 4 = 8 units, from 4608 to 4600.
       c.FinePortamentoUpMemory = 2;
     },
     [](const Channel& c, const Module&) { EXPECT_EQ(c.Period, 4600); }},
    {"E22 fine portamento down", Cell(fx::Extended, 0x22), Playing,
     [](const Channel& c, const Module&) {
       // Down means a longer period: 4608 + 2 * 4 = 4616, with the target dragged along as before.
       EXPECT_EQ(c.Period, 4616);
       EXPECT_EQ(c.TargetPeriod, 4616);
     }},
    {"E31 glissando on", Cell(fx::Extended, 0x31), Playing,
     [](const Channel& c, const Module&) { EXPECT_TRUE(c.Glissando); }},
    {"E30 glissando off", Cell(fx::Extended, 0x30),
     [](Channel& c, Module& m) {
       Playing(c, m);
       c.Glissando = true;
     },
     [](const Channel& c, const Module&) { EXPECT_FALSE(c.Glissando); }},
    {"E4F vibrato waveform 7", Cell(fx::Extended, 0x4F), Playing,
     [](const Channel& c, const Module&) { EXPECT_EQ(c.VibratoWaveform, 7); }},
    {"E72 tremolo waveform", Cell(fx::Extended, 0x72), Playing,
     [](const Channel& c, const Module&) { EXPECT_EQ(c.TremoloWaveform, 2); }},
    {"E93 does nothing on the first tick", Cell(fx::Extended, 0x93), Playing,
     [](const Channel& c, const Module&) { EXPECT_EQ(c.Volume, 20); }},
    {"EA3 fine volume up", Cell(fx::Extended, 0xA3), Playing,
     [](const Channel& c, const Module&) {
       // The step happens at once, 20 + 3 = 23, and the amount is kept for a later EA0. EA and EB
       // have separate memories.
       EXPECT_EQ(c.Volume, 23);
       EXPECT_EQ(c.FineVolumeUpMemory, 3);
     }},
    {"EB0 reuses the memory", Cell(fx::Extended, 0xB0),
     [](Channel& c, Module& m) {
       Playing(c, m);
       c.FineVolumeDownMemory = 6;
     },
     [](const Channel& c, const Module&) { EXPECT_EQ(c.Volume, 14); }},
    {"EC0 cuts on the first tick", Cell(fx::Extended, 0xC0, 0x30), Playing,
     [](const Channel& c, const Module&) { EXPECT_EQ(c.Volume, 0); }},
    {"EC1 cuts nothing on the first tick", Cell(fx::Extended, 0xC1), Playing,
     [](const Channel& c, const Module&) { EXPECT_EQ(c.Volume, 20); }},
    {"ED2 delays the volume column", Cell(fx::Extended, 0xD2, 0x30), Playing,
     [](const Channel& c, const Module&) { EXPECT_EQ(c.Volume, 20); }},
    {"ED2 still takes the vibrato speed", Cell(fx::Extended, 0xD2, 0xA5), Playing,
     [](const Channel& c, const Module&) { EXPECT_EQ(c.VibratoSpeed, 5); }},
    {"ED0 is no delay", Cell(fx::Extended, 0xD0, 0x30), Playing,
     [](const Channel& c, const Module&) { EXPECT_EQ(c.Volume, 32); }},
    {"EE3 pattern delay", Cell(fx::Extended, 0xE3), Playing,
     [](const Channel&, const Module& m) { EXPECT_EQ(m.PatternDelay, 3); }},
    {"EF5 macro select", Cell(fx::Extended, 0xF5), Playing,
     [](const Channel& c, const Module&) { EXPECT_EQ(c.MIDIMacroIndex, 5); }},

    // Extra-fine portamento and the channel switches.
    {"X13 moves the period by 3 units", Cell(fx::ExtraFine, 0x13), Playing,
     [](const Channel& c, const Module&) {
       // The extra-fine unit is a quarter of the fine one: 3 units here, where E13 moves 12.
       EXPECT_EQ(c.Period, 4605);
       EXPECT_EQ(c.TargetPeriod, 4605);
       EXPECT_EQ(c.ExtraFinePortamentoUpMemory, 3);
     }},
    {"X20 reuses the memory", Cell(fx::ExtraFine, 0x20),
     [](Channel& c, Module& m) {
       Playing(c, m);
       // The memory for down is separate from the one for up: 4608 + 2 = 4610.
       c.ExtraFinePortamentoDownMemory = 2;
     },
     [](const Channel& c, const Module&) { EXPECT_EQ(c.Period, 4610); }},
    {"X90 surround on", Cell(fx::ExtraFine, 0x90), Playing,
     [](const Channel& c, const Module&) { EXPECT_TRUE(c.Surround); }},
    {"X91 surround off", Cell(fx::ExtraFine, 0x91),
     [](Channel& c, Module& m) {
       Playing(c, m);
       // The cases that switch something off first switch it on, as a restarted channel has it off
       // and the check would pass without the effect.
       c.Surround = true;
     },
     [](const Channel& c, const Module&) { EXPECT_FALSE(c.Surround); }},
    {"X9D filter reset on note", Cell(fx::ExtraFine, 0x9D), Playing,
     [](const Channel& c, const Module&) { EXPECT_TRUE(c.FilterResetOnNote); }},
    {"X9C no filter reset", Cell(fx::ExtraFine, 0x9C),
     [](Channel& c, Module& m) {
       Playing(c, m);
       c.FilterResetOnNote = true;
     },
     [](const Channel& c, const Module&) { EXPECT_FALSE(c.FilterResetOnNote); }},
    {"X9F plays backward", Cell(fx::ExtraFine, 0x9F), Playing,
     [](const Channel& c, const Module&) { EXPECT_TRUE(c.Backward); }},
    {"X9E plays forward", Cell(fx::ExtraFine, 0x9E),
     [](Channel& c, Module& m) {
       Playing(c, m);
       c.Backward = true;
     },
     [](const Channel& c, const Module&) { EXPECT_FALSE(c.Backward); }},
    {"X95 does nothing", Cell(fx::ExtraFine, 0x95), Playing,
     [](const Channel& c, const Module&) {
       // Low nibbles without a meaning must not fall through to a neighbouring switch, such as
       // surround or direction.
       EXPECT_FALSE(c.Surround);
       EXPECT_FALSE(c.Backward);
     }},
};

// GoogleTest finds this overload through the argument's namespace and prints the name; without it
// a failure would show the raw bytes of the struct.
void PrintTo(const FirstTickCase& c, std::ostream* os) { *os << c.name; }

class FirstTick : public testing::TestWithParam<FirstTickCase> {};

// Runs a single cell through ProcessRow alone, without the sequencer. No ProcessTick follows, so
// whatever a case sees has happened on the first tick, and what it sees unchanged is left to later
// ones.
TEST_P(FirstTick, SetsTheExpectedFields) {
  const FirstTickCase& c = GetParam();
  EffectSong song;
  // Arguments: the order list, rows per pattern, channels, and the speed, here 6.
  song.Song({0}, 4, 1, 6);
  song.Restart();
  Channel& channel = song.Ch(0);
  // The hook has to come after Restart, which would otherwise wipe the state it prepares.
  c.before(channel, *song.m);
  channel.Tick = 0;
  channel.Note = c.cell;
  channel.ProcessRow(channel.Note);
  c.after(channel, *song.m);
}

INSTANTIATE_TEST_SUITE_P(Cells, FirstTick, testing::ValuesIn(kFirstTickCases), CaseName<FirstTickCase>);

// E5x on a note's cell sets the finetune the note plays with, in both
// scales: in a MOD the nibble is signed as in its sample headers (E58 one
// semitone down, E57 up by 7/8), in an Extended Module it counts from 8 (E58
// the plain note, E50 one semitone down, E5F up by 7/8).
TEST(SetFinetune, TheNibbleIsReadAsTheFileFormatReadsIt) {
  // The finetune is counted in 128ths of a semitone, so semitones is finetune / 128: 112 / 128 = 7
  // / 8.
  struct Step {
    ModuleFormat format;
    int32_t y, finetune;
    double semitones;
  };
  // An Extended Module reads (y - 8) * 16: 15 gives 112, 7 gives -16. A MOD reads y as a signed
  // four-bit number times 16: 15 is -1 and gives -16, 8 is -8 and gives -128. The same nibble
  // therefore means different pitches in the two formats, 0 being the plain note in one and a
  // semitone down in the other.
  const Step steps[] = {
      {ModuleFormat::ExtendedModule, 8, 0, 0.0},
      {ModuleFormat::ExtendedModule, 0, -128, -1.0},
      {ModuleFormat::ExtendedModule, 15, 112, 7.0 / 8},
      {ModuleFormat::ExtendedModule, 9, 16, 1.0 / 8},
      {ModuleFormat::ExtendedModule, 7, -16, -1.0 / 8},
      {ModuleFormat::Mod, 8, -128, -1.0},
      {ModuleFormat::Mod, 7, 112, 7.0 / 8},
      {ModuleFormat::Mod, 15, -16, -1.0 / 8},
      {ModuleFormat::Mod, 1, 16, 1.0 / 8},
      {ModuleFormat::Mod, 0, 0, 0.0},
  };
  for (bool linear : {true, false}) {
    for (const Step& step : steps) {
      SCOPED_TRACE(testing::Message() << (linear ? "linear " : "Amiga ")
                                      << (step.format == ModuleFormat::Mod ? "MOD E5" : "XM E5") << step.y);
      // A new song per step, so no finetune from the step before is left on the channel.
      EffectSong song;
      Module& m = *song.m;
      m.LinearFrequencies = linear;
      m.Format = step.format;
      song.Song({0}, 4, 1, 6);
      song.Restart();
      Channel& channel = song.Ch(0);
      // GetPeriod counts notes from 0, while a cell counts from 1 because 0 means no note; hence
      // the note + 1 in the cell below.
      const int32_t note = 50;  // D-4, away from an octave's ends
      const double before = m.GetFrequency(m.GetPeriod(note, 0));
      channel.Tick = 0;
      channel.Note = Cell(fx::Extended, 0x50 + step.y, 0, note + 1, 1);
      channel.ProcessRow(channel.Note);
      EXPECT_EQ(channel.Finetune, step.finetune);
      // The finetune has to be in place before the note's period is worked out; set afterwards it
      // would not be heard until the next note.
      EXPECT_EQ(channel.Period, m.GetPeriod(note, step.finetune));
      if (step.finetune == -128) {
        EXPECT_EQ(channel.Period, m.GetPeriod(note - 1, 0));  // exactly the semitone below
      }
      const double ratio = m.GetFrequency(channel.Period) / before;
      // A semitone is a factor of 2^(1/12), so 7/8 up is about 1.0518 and 1/8 up about 1.0072. The
      // tolerance leaves room for periods being whole numbers and still separates these small
      // steps.
      EXPECT_NEAR(ratio, std::pow(2.0, step.semitones / 12), 0.001);
    }
  }
}

// The finetune a note plays with, row by row (speed 3, the sample's own
// finetune +32). An Extended Module's note takes its sample's finetune and
// then its own E5x; E5x without a note does nothing. A MOD channel keeps its
// finetune: an instrument number sets it to the sample's, E5x to its own on
// any cell (without a note, for the next note), a note alone keeps it. In
// both, a tone portamento's target is reached with the finetune the channel
// plays with, so a glide to the same note holds the pitch, and E5x on a note
// tunes the target with the note, so a glide without a note holds it too.
TEST(Finetune, TheNotesPlayWithRowByRow) {
  // Neither 0 nor the 112 that the E5x cells set, so the period tells which of the sources the
  // note took.
  constexpr int32_t kSampleFinetune = 32;
  constexpr int32_t kC5 = 61, kD5 = 63;
  constexpr int32_t kC2 = 49;  // a MOD's C-2, period 428
  struct Pitch {
    int32_t note, finetune;  // 0-based note; -1: not looked at
  };
  // For a row that ends in mid-glide. The volume column's 0xFF moves 15 * 4 = 60 units a tick, and
  // speed 3 leaves two sliding ticks, so a row covers 120 of the 128 units from C-5 to D-5. The
  // next row completes it.
  const Pitch kOnTheWay{-1, 0};
  struct Case {
    const char* name;
    ModuleFormat format;
    std::vector<PatternNote> rows;
    // Indexed in step with rows, so both lists need the same length.
    std::vector<Pitch> periods;  // at the end of each row
  };
  // Two cells for one pitch: (15 - 8) * 16 and 7 * 16 are both 112, so the two formats can share
  // the expected numbers.
  const PatternNote c5Fine = Cell(fx::Extended, 0x5F, 0, kC5, 1);  // XM: +112
  const PatternNote c5Mod7 = Cell(fx::Extended, 0x57, 0, kC5, 1);  // MOD: +112
  const Case cases[] = {
      {"XM: E5x without a note leaves the pitch",
       ModuleFormat::ExtendedModule,
       {c5Fine, Cell(fx::Extended, 0x50), Cell(0, 0, 0, kD5)},
       {{60, 112}, {60, 112}, {62, kSampleFinetune}}},
      {"XM: a glide to the same note holds it",
       ModuleFormat::ExtendedModule,
       {c5Fine, Cell(fx::TonePortamento, 0x10, 0, kC5)},
       {{60, 112}, {60, 112}}},
      {"XM: a glide without a note holds it",
       ModuleFormat::ExtendedModule,
       {c5Fine, Cell(fx::TonePortamento, 0x10), Cell(fx::TonePortamento, 0)},
       {{60, 112}, {60, 112}, {60, 112}}},
      {"XM: the volume column's glide without a note holds it",
       ModuleFormat::ExtendedModule,
       {c5Fine, Cell(0, 0, 0xFF)},
       {{60, 112}, {60, 112}}},
      {"XM: a glide with an instrument number holds it",
       ModuleFormat::ExtendedModule,
       {c5Fine, Cell(fx::TonePortamento, 0x10, 0, kC5, 1)},
       {{60, 112}, {60, 112}}},
      {"XM: a glide to another note keeps the channel's finetune",
       ModuleFormat::ExtendedModule,
       {c5Fine, Cell(fx::TonePortamento, 0xFF, 0, kD5)},
       {{60, 112}, {62, 112}}},
      {"XM: the volume column's glide too",
       ModuleFormat::ExtendedModule,
       {c5Fine, Cell(0, 0, 0xFF, kD5), Cell(0, 0, 0xFF)},
       {{60, 112}, kOnTheWay, {62, 112}}},
      {"XM: a note takes its sample's finetune",
       ModuleFormat::ExtendedModule,
       {c5Fine, Cell(0, 0, 0, kD5)},
       {{60, 112}, {62, kSampleFinetune}}},
      {"MOD: a note alone keeps the channel's finetune",
       ModuleFormat::Mod,
       {c5Mod7, Cell(0, 0, 0, kD5)},
       {{60, 112}, {62, 112}}},
      {"MOD: E5x without a note tunes the next note",
       ModuleFormat::Mod,
       {Cell(0, 0, 0, kC5, 1), Cell(fx::Extended, 0x57), Cell(0, 0, 0, kD5)},
       {{60, kSampleFinetune}, {60, kSampleFinetune}, {62, 112}}},
      {"MOD: an instrument number with a note takes the sample's",
       ModuleFormat::Mod,
       {c5Mod7, Cell(0, 0, 0, kD5, 1)},
       {{60, 112}, {62, kSampleFinetune}}},
      {"MOD: an instrument number alone takes it too",
       ModuleFormat::Mod,
       {c5Mod7, Cell(0, 0, 0, 0, 1), Cell(0, 0, 0, kD5)},
       {{60, 112}, {60, 112}, {62, kSampleFinetune}}},
      {"MOD: a glide to the same note holds it",
       ModuleFormat::Mod,
       {c5Mod7, Cell(fx::TonePortamento, 0x10, 0, kC5)},
       {{60, 112}, {60, 112}}},
      {"MOD: C-2 01 E57, then a glide without a note holds it",
       ModuleFormat::Mod,
       {Cell(fx::Extended, 0x57, 0, kC2, 1), Cell(fx::TonePortamento, 0x10), Cell(fx::TonePortamento, 0)},
       {{48, 112}, {48, 112}, {48, 112}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EffectSong song;
    Module& m = *song.m;
    m.Format = c.format;
    // Each format runs in its usual scale here: linear for the Extended Module, Amiga periods for
    // the MOD.
    m.LinearFrequencies = c.format == ModuleFormat::ExtendedModule;
    // Slot 1 is what instrument number 1 in a cell refers to. The finetune has to be set before
    // the first note reads it.
    m.Instruments[1]->Samples[0]->Finetune = kSampleFinetune;
    const auto rows = static_cast<int32_t>(c.rows.size());
    song.Song({0}, rows, 1, 3);
    for (int32_t row = 0; row < rows; ++row) song.Put(0, row, 0, c.rows[row]);
    song.Restart();
    for (int32_t row = 0; row < rows; ++row) {
      // Three ticks at speed 3 are one whole row, so the period is read after the row's last slide
      // step.
      for (int32_t tick = 0; tick < 3; ++tick) m.Tick();
      const Pitch& want = c.periods[row];
      if (want.note < 0) continue;
      EXPECT_EQ(song.Ch(0).Period, m.GetPeriod(want.note, want.finetune)) << "row " << row;
    }
  }
}

// Through the sequencer: on a fresh channel a row with only
// an instrument (... 01) and then a note without instrument (C-5 ..) starts
// the note at the sample's default volume, and it is heard.
TEST(InstrumentBeforeTheNote, TheNoteStartsAtTheDefaultVolume) {
  EffectSong song;
  song.Song({0}, 4, 1, 1);
  // The fields in braces run note, instrument, volume column, effect, parameter, unlike the Cell
  // helper, which takes the effect and its parameter first and the note and instrument last.
  song.Put(0, 0, 0, PatternNote{0, 1, 0, 0, 0});
  song.Put(0, 1, 0, PatternNote{61, 0, 0, 0, 0});
  song.Restart();
  const Channel& channel = song.Ch(0);
  song.m->Tick();  // row 0
  // An instrument without a note starts no sound; it is remembered for the note on the next row.
  EXPECT_FALSE(channel.Active);
  song.m->Tick();  // row 1
  EXPECT_TRUE(channel.Active);
  EXPECT_EQ(channel.Volume, EffectSong::kSampleVolume);
  // Full volume is 2048 at volume 64. Multiplying before dividing keeps the integer division from
  // turning a volume below 64 into 0.
  EXPECT_EQ(channel.FinalVolume, 2048 * EffectSong::kSampleVolume / 64);
}

// An instrument number without a note, then a note without one: in a MOD
// the instrument sets its sample's volume at its own cell, before the row's
// effects, whether or not the channel plays a sample; in an Extended Module
// the defaults of an instrument given before the channel's first sample wait
// for the note. Watched through the sequencer on the note's row.
TEST(InstrumentWithoutANote, SetsTheVolumeWhereTheFileFormatSetsIt) {
  struct Case {
    const char* name;
    ModuleFormat format;
    PatternNote row0, row1, row2;
    int32_t volume;  // on the last row
  };
  const PatternNote none{};
  // Where the default lands decides the result. For "01 C00, then a note" a MOD sets 64 and then 0
  // on row 1, and the note keeps the 0. An Extended Module on an unused channel holds the defaults
  // back until the note, so they replace that 0. Once the channel plays, the defaults apply at the
  // instrument's own cell and C00 follows them, which gives 0 again.
  const Case cases[] = {
      {"MOD ... 01 C00 then a note", ModuleFormat::Mod, none, Cell(fx::SetVolume, 0, 0, 0, 1), Cell(0, 0, 0, 37), 0},
      {"MOD ... 01 then a note", ModuleFormat::Mod, none, Cell(0, 0, 0, 0, 1), Cell(0, 0, 0, 37), 64},
      {"MOD ... 02 C10 then a note", ModuleFormat::Mod, none, Cell(fx::SetVolume, 0x10, 0, 0, 2), Cell(0, 0, 0, 37),
       16},
      {"MOD ... 02 while instrument 1 plays", ModuleFormat::Mod, Cell(0, 0, 0, 37, 1), Cell(0, 0, 0, 0, 2), none, 20},
      {"XM ... 01 C00 then a note", ModuleFormat::ExtendedModule, none, Cell(fx::SetVolume, 0, 0, 0, 1),
       Cell(0, 0, 0, 61), EffectSong::kSampleVolume},
      {"XM ... 01 while the channel plays", ModuleFormat::ExtendedModule, Cell(0, 0, 0, 61, 1),
       Cell(fx::SetVolume, 0, 0, 0, 1), none, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const PatternNote rows[3] = {c.row0, c.row1, c.row2};
    EnginePtr engine = HostEngine();
    EffectSong song;
    // Points at whichever module the case uses. The engine and the song both live to the end of
    // the iteration, so the plain pointer stays valid.
    Module* m = song.m;
    if (c.format == ModuleFormat::Mod) {
      // Instrument 1 at volume 64, instrument 2 at volume 20.
      modbuild::Module mod;
      mod.Orders = {0};
      mod.Patterns.resize(1);
      for (int32_t row = 0; row < 3; ++row) {
        const PatternNote& cell = rows[row];
        mod.Patterns[0].Set(
            row, 0, 4,
            modbuild::Cell{modbuild::NotePeriod(cell.Note), static_cast<uint8_t>(cell.Instrument),
                           static_cast<uint8_t>(cell.Effect), static_cast<uint8_t>(cell.EffectParameter)});
      }
      mod.Samples.resize(2);
      // Silence will do as sample data, because the test compares volumes and renders no audio.
      mod.Samples[0].Values.assign(64, 0);
      mod.Samples[1].Values.assign(64, 0);
      mod.Samples[1].Volume = 20;
      const std::vector<uint8_t> bytes = modbuild::Build(mod);
      m = engine->Module.get();
      ASSERT_TRUE(LoadFromMemory(*m, bytes.data(), static_cast<int32_t>(bytes.size())));
      ASSERT_EQ(m->Format, ModuleFormat::Mod);
      // Has to come after the load and before Restart, which starts the song at this speed. With
      // one tick per row the three ticks below reach row 2.
      m->InitialSpeed = 1;
    } else {
      song.Song({0}, 4, 1, 1);
      for (int32_t row = 0; row < 3; ++row) song.Put(0, row, 0, rows[row]);
    }
    m->Restart();
    for (int32_t row = 0; row < 3; ++row) m->Tick();
    const Channel& channel = *m->Channels[0];
    EXPECT_TRUE(channel.Active);
    EXPECT_EQ(channel.Volume, c.volume);
    EXPECT_EQ(channel.FinalVolume, 2048 * c.volume / 64);
    // Defaults that waited for a note must be used up by it, or they would be applied a second
    // time later.
    EXPECT_FALSE(channel.DefaultsPending);
  }
}

// Effects 35 and 37 leave the Android build's channel as it was; the Windows
// build hands them to its macro interpreter.
TEST(FirstTickMacros, TheAndroidBuildIgnoresThem) {
  // The skip returns from the test at run time, so the rest is compiled in both builds.
  if constexpr (!build::kAndroid) GTEST_SKIP() << "the Windows build interprets them";
  for (int32_t effect : {fx::MidiMacro, fx::MidiMacroSmooth}) {
    EffectSong song;
    song.Song({0}, 4, 1, 6);
    song.Restart();
    Channel& channel = song.Ch(0);
    Playing(channel, *song.m);
    channel.Note = Cell(effect, 0x7F);
    channel.ProcessRow(channel.Note);
    // Plays ticks 1 to 5 of a row at speed 6 by hand. The channel and the module each keep a tick
    // number, and both are set because the sequencer, which would advance them, is not running.
    for (int32_t t = 1; t < 6; ++t) {
      channel.Tick = t;
      song.m->CurrentTick = t;
      channel.ProcessTick(channel.Note);
    }
    EXPECT_EQ(channel.FilterCutoff, 127);
    EXPECT_EQ(channel.FilterResonance, 0);
    EXPECT_FALSE(channel.FilterActive);
    EXPECT_EQ(channel.Volume, 20);
    EXPECT_EQ(channel.Period, 4608);
  }
}

// Jumps, breaks and loops from two channels, as the sequencer follows them.
// Channel 2 marks every row (note = row + 1, volume column = pattern), so
// the rows played can be read off it.
struct JumpCase {
  const char* name;
  struct Put {
    uint8_t pattern;
    int32_t row, channel;
    int32_t effect, parameter;
  };
  std::vector<Put> cells;
  // Also sets the length of the run: the test makes one tick per entry, so a case ends where its
  // list does.
  std::vector<std::pair<int32_t, int32_t>> played;  // (pattern, row) of the first row starts
};

// Orders 0, 1 and 2 play patterns of four rows. B picks the order and D the row, whichever channel
// comes first, so B2 with D3 reaches (2, 3), the song's last row, and wraps to (0, 0). D10 asks
// for row 16 of order 1, past its end, and play goes on at (2, 0). E62 repeats twice after the
// first pass, three in all. Loop counts belong to their channel, so an inner loop runs afresh in
// each outer pass.
const JumpCase kJumpCases[] = {
    {"B alone", {{0, 0, 0, fx::PositionJump, 2}}, {{0, 0}, {2, 0}, {2, 1}}},
    {"D alone", {{0, 0, 0, fx::PatternBreak, 2}}, {{0, 0}, {1, 2}, {1, 3}}},
    {"B then D", {{0, 0, 0, fx::PositionJump, 2}, {0, 0, 1, fx::PatternBreak, 3}}, {{0, 0}, {2, 3}, {0, 0}}},
    {"D then B", {{0, 0, 0, fx::PatternBreak, 3}, {0, 0, 1, fx::PositionJump, 2}}, {{0, 0}, {2, 3}, {0, 0}}},
    {"D takes the raw byte as the row", {{0, 0, 0, fx::PatternBreak, 0x10}}, {{0, 0}, {2, 0}}},
    {"E60 E62 plays the rows three times",
     {{0, 1, 0, fx::Extended, 0x60}, {0, 2, 0, fx::Extended, 0x62}},
     {{0, 0}, {0, 1}, {0, 2}, {0, 1}, {0, 2}, {0, 1}, {0, 2}, {0, 3}, {1, 0}}},
    {"E61 on the row after E60 plays two rows twice",
     {{0, 0, 1, fx::Extended, 0x60}, {0, 1, 1, fx::Extended, 0x61}},
     {{0, 0}, {0, 1}, {0, 0}, {0, 1}, {0, 2}}},
    {"the loop overrides a jump until it is done",
     {{0, 0, 1, fx::Extended, 0x60}, {0, 1, 0, fx::PositionJump, 2}, {0, 1, 1, fx::Extended, 0x61}},
     {{0, 0}, {0, 1}, {0, 0}, {0, 1}, {2, 0}}},
    {"loops in two channels nest",
     {{0, 0, 0, fx::Extended, 0x60},
      {0, 1, 1, fx::Extended, 0x60},
      {0, 2, 1, fx::Extended, 0x61},
      {0, 3, 0, fx::Extended, 0x61}},
     {{0, 0}, {0, 1}, {0, 2}, {0, 1}, {0, 2}, {0, 3}, {0, 0}, {0, 1}, {0, 2}, {0, 1}, {0, 2}, {0, 3}, {1, 0}}},
};

void PrintTo(const JumpCase& c, std::ostream* os) { *os << c.name; }

class JumpsAndLoops : public testing::TestWithParam<JumpCase> {};

TEST_P(JumpsAndLoops, PlayTheExpectedRows) {
  const JumpCase& c = GetParam();
  EffectSong song;
  song.Song({0, 1, 2}, 4, 3, 1);
  for (uint8_t pattern = 0; pattern < 3; ++pattern) {
    // The note is row + 1 because 0 would be an empty cell. The pattern numbers 0 to 2 lie below
    // 0x10, where the volume column does nothing, so the marks do not disturb playback.
    for (int32_t row = 0; row < 4; ++row) song.Put(pattern, row, 2, PatternNote{row + 1, 0, pattern, 0, 0});
  }
  // The cases use channels 0 and 1, so their cells do not overwrite the marks.
  for (const auto& put : c.cells) song.Put(put.pattern, put.row, put.channel, Cell(put.effect, put.parameter));
  song.Restart();
  std::vector<std::pair<int32_t, int32_t>> played;
  for (std::size_t i = 0; i < c.played.size(); ++i) {
    song.m->Tick();  // speed 1: every tick starts a row
    // Starting a row copies its cell into the channel, so the marker shows the row that has just
    // begun, even when a loop plays the same row again.
    const PatternNote& marker = song.Ch(2).Note;
    played.emplace_back(marker.VolumeColumn, marker.Note - 1);
  }
  EXPECT_EQ(played, c.played);
}

INSTANTIATE_TEST_SUITE_P(TwoChannels, JumpsAndLoops, testing::ValuesIn(kJumpCases), CaseName<JumpCase>);

}  // namespace
}  // namespace nuvrel
