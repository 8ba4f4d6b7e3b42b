// One sound per channel: a cell that starts no note of its own (an
// instrument number alone, a key-off with one, a glide naming one) goes on
// with the sound on its pattern channel, so nothing doubles it for the
// length of a background ramp. Watched in the rendered output of small
// songs of a steady looped sine, in both formats.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "formats/module_io.h"
#include "mixer/resampling_method.h"
#include "mod_builder.h"
#include "song/module.h"
#include "support/effect_song.h"
#include "xm_builder.h"

namespace nuvrel {
namespace {

constexpr int kSpeed = 3;
constexpr int kTickFrames = 882;  // tempo 125 at 44100 Hz
constexpr int kRowFrames = kSpeed * kTickFrames;
constexpr int kCellRow = 3;          // row 0 starts the note, row 3 holds the cell
constexpr int kBufferFrames = 64;    // the background pool is looked at after every 64 frames
constexpr int kWatchedFrames = 441;  // 10 ms after the cell

// 600 cycles of a sine of 16 frames, looped whole: played at C-5 a cycle
// lasts about 84 output frames, less than a volume ramp, so every ramp
// shows its peak.
std::vector<int32_t> Sine(int32_t peak) {
  std::vector<int32_t> values;
  for (int i = 0; i < 9600; ++i) {
    values.push_back(static_cast<int32_t>(std::lround(peak * std::sin(i * 3.14159265358979 / 8))));
  }
  return values;
}

enum class Format { XM, MOD };

struct PeakCase {
  const char* name;
  Format format;
  bool volumeEnvelope;  // XM only: a flat envelope at 64, on
  // The cell on row 3: note (0 none, 97 key-off), instrument, volume column,
  // effect, parameter. Row 0 holds C-5 01 (XM) or C-2 01 (MOD).
  PatternNote cell;
  bool handsOver;  // a fresh start: the old sound fades on a background channel
};

void PrintTo(const PeakCase& c, std::ostream* os) { *os << c.name; }

constexpr int32_t kXMNote = 61;   // C-5
constexpr int32_t kMODNote = 49;  // C-2, period 428

std::vector<uint8_t> XMSong(const PeakCase& c) {
  xmbuild::Module m;
  m.Channels = 1;
  m.Speed = kSpeed;
  m.Tempo = 125;
  xmbuild::Instrument instrument;
  xmbuild::Sample sample;
  sample.SixteenBit = true;
  sample.Values = Sine(20000);
  sample.LoopKind = xmbuild::Loop::Forward;
  sample.LoopStart = 0;
  sample.LoopLength = static_cast<uint32_t>(sample.Values.size());
  instrument.Samples.push_back(sample);
  if (c.volumeEnvelope) {
    instrument.VolumeEnvelope.Points = {{0, 64}, {10, 64}};
    instrument.VolumeEnvelope.Type = xmbuild::Envelope::kOn;
  }
  m.Instruments.push_back(instrument);
  xmbuild::Pattern pattern(8);
  pattern.Set(0, 0, 1, xmbuild::Cell{kXMNote, 1, 0, 0, 0});
  const PatternNote& k = c.cell;
  pattern.Set(kCellRow, 0, 1,
              xmbuild::Cell{static_cast<uint8_t>(k.Note), static_cast<uint8_t>(k.Instrument),
                            static_cast<uint8_t>(k.VolumeColumn), static_cast<uint8_t>(k.Effect),
                            static_cast<uint8_t>(k.EffectParameter)});
  m.Patterns.push_back(pattern);
  m.Orders = {0};
  return xmbuild::Build(m);
}

std::vector<uint8_t> MODSong(const PeakCase& c) {
  modbuild::Module m;
  modbuild::Sample sample;
  for (int32_t v : Sine(100)) sample.Values.push_back(static_cast<int8_t>(v));
  sample.LoopStartWords = 0;
  sample.LoopLengthWords = sample.Words();
  m.Samples.push_back(sample);
  modbuild::Pattern pattern;
  pattern.Set(0, 0, 4, modbuild::Cell{modbuild::NotePeriod(kMODNote), 1, 0xF, kSpeed});
  const PatternNote& k = c.cell;
  pattern.Set(kCellRow, 0, 4,
              modbuild::Cell{modbuild::NotePeriod(k.Note), static_cast<uint8_t>(k.Instrument),
                             static_cast<uint8_t>(k.Effect), static_cast<uint8_t>(k.EffectParameter)});
  m.Patterns.push_back(pattern);
  m.Orders = {0};
  return modbuild::Build(m);
}

const PeakCase kPeakCases[] = {
    {"XM instrument alone", Format::XM, false, Cell(0, 0, 0, 0, 1), false},
    {"XM key-off with an instrument", Format::XM, false, Cell(0, 0, 0, kKeyOffNote, 1), false},
    {"XM 3xx naming an instrument", Format::XM, false, Cell(fx::TonePortamento, 0x10, 0, kXMNote, 1), false},
    {"XM 5xy naming an instrument", Format::XM, false, Cell(fx::TonePortaVolumeSlide, 0, 0, kXMNote, 1), false},
    {"XM volume-column Fx naming an instrument", Format::XM, false, Cell(0, 0, 0xF4, kXMNote, 1), false},
    {"XM note and instrument", Format::XM, false, Cell(0, 0, 0, kXMNote, 1), true},
    {"XM envelope, instrument alone", Format::XM, true, Cell(0, 0, 0, 0, 1), false},
    {"XM envelope, key-off with an instrument", Format::XM, true, Cell(0, 0, 0, kKeyOffNote, 1), false},
    {"XM envelope, 3xx naming an instrument", Format::XM, true, Cell(fx::TonePortamento, 0x10, 0, kXMNote, 1), false},
    {"XM envelope, 5xy naming an instrument", Format::XM, true, Cell(fx::TonePortaVolumeSlide, 0, 0, kXMNote, 1),
     false},
    {"XM envelope, volume-column Fx naming an instrument", Format::XM, true, Cell(0, 0, 0xF4, kXMNote, 1), false},
    {"XM envelope, note and instrument", Format::XM, true, Cell(0, 0, 0, kXMNote, 1), true},
    {"MOD instrument alone", Format::MOD, false, Cell(0, 0, 0, 0, 1), false},
    {"MOD 3xx naming an instrument", Format::MOD, false, Cell(fx::TonePortamento, 0x10, 0, kMODNote, 1), false},
    {"MOD 5xy naming an instrument", Format::MOD, false, Cell(fx::TonePortaVolumeSlide, 0, 0, kMODNote, 1), false},
    {"MOD note and instrument", Format::MOD, false, Cell(0, 0, 0, kMODNote, 1), true},
};

class CellPeaks : public testing::TestWithParam<PeakCase> {};

// The peak of the first 10 ms after the cell stays at the steady peak of the
// row before it; only a fresh start puts a sound on a background channel.
TEST_P(CellPeaks, StayAtTheSteadyPeak) {
  const PeakCase& c = GetParam();
  const std::vector<uint8_t> bytes = c.format == Format::XM ? XMSong(c) : MODSong(c);
  EnginePtr engine(Engine::Create(EngineSettings{.BufferFrames = kBufferFrames}));
  ASSERT_TRUE(engine);
  Module& m = *engine->Module;
  ASSERT_TRUE(LoadFromMemory(m, bytes.data(), static_cast<int32_t>(bytes.size())));
  engine->ResamplingMethod = ResamplingMethod::CubicSpline;
  engine->Play();
  const int cellFrame = kCellRow * kRowFrames;
  int steadyPeak = 0, cellPeak = 0;
  bool backgroundBusy = false;
  std::vector<int16_t> pcm(2 * kBufferFrames);
  for (int frame = 0; frame < cellFrame + kWatchedFrames; frame += kBufferFrames) {
    engine->FillBuffer(pcm.data(), static_cast<uint32_t>(pcm.size() * sizeof(int16_t)));
    for (int i = 0; i < kBufferFrames; ++i) {
      const int at = frame + i;
      const int peak = std::max(std::abs(int{pcm[2 * i]}), std::abs(int{pcm[2 * i + 1]}));
      if (at >= cellFrame - kRowFrames && at < cellFrame) steadyPeak = std::max(steadyPeak, peak);
      if (at >= cellFrame && at < cellFrame + kWatchedFrames) cellPeak = std::max(cellPeak, peak);
    }
    if (frame + kBufferFrames > cellFrame) {
      for (const auto& channel : m.BackgroundChannels) backgroundBusy = backgroundBusy || channel->Active;
    }
  }
  ASSERT_GT(steadyPeak, 1000);
  EXPECT_LE(cellPeak, steadyPeak * 102 / 100);
  EXPECT_EQ(backgroundBusy, c.handsOver);
}

INSTANTIATE_TEST_SUITE_P(Cells, CellPeaks, testing::ValuesIn(kPeakCases), CaseName<PeakCase>);

}  // namespace
}  // namespace nuvrel
