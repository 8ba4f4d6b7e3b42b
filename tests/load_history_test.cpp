// One engine, song after song: a song plays, scans and saves the same
// whether it is the engine's first or comes after another file, loaded and
// played or refused.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "base/stream.h"
#include "formats/module_io.h"
#include "mixer/resampling_method.h"
#include "mod_builder.h"
#include "support/engine_fixtures.h"
#include "xm_builder.h"

namespace nuvrel {
namespace {

using Bytes = std::vector<uint8_t>;
constexpr int32_t kRate = 44100;

// What a loaded song shows of itself: the size of every pattern, the scanned
// duration, its bytes saved as an Extended Module and a hash of its first
// seconds of PCM.
struct Fingerprint {
  std::array<std::pair<int32_t, int32_t>, kModulePatterns> PatternSizes{};
  int64_t Duration = 0;
  Bytes Saved;
  uint64_t PCMHash = 0;

  bool operator==(const Fingerprint&) const = default;
};

uint64_t HashPCM(Engine& engine, int32_t buffers) {
  uint64_t hash = 14695981039346656037ull;
  std::vector<uint8_t> out(static_cast<std::size_t>(4096 * engine.BytesPerFrame));
  for (int32_t i = 0; i < buffers; ++i) {
    engine.FillBuffer(out.data(), static_cast<uint32_t>(out.size()));
    for (uint8_t b : out) hash = (hash ^ b) * 1099511628211ull;
  }
  return hash;
}

bool Load(Engine& engine, const Bytes& bytes) {
  return LoadFromMemory(*engine.Module, bytes.data(), static_cast<int32_t>(bytes.size()));
}

Fingerprint Take(Engine& engine) {
  Fingerprint f;
  const Module& m = *engine.Module;
  for (int32_t p = 0; p < kModulePatterns; ++p) f.PatternSizes[p] = {m.Patterns[p]->Rows, m.Patterns[p]->Channels};
  f.Duration = engine.ScanSong(kRate, -1);
  Stream saved;
  EXPECT_TRUE(SaveToStream(m, saved));
  f.Saved.resize(static_cast<std::size_t>(saved.GetSize()));
  saved.ReadAt(0, f.Saved.data(), static_cast<int32_t>(f.Saved.size()));
  engine.Play();
  f.PCMHash = HashPCM(engine, 24);  // about 2.2 s
  return f;
}

EnginePtr NewEngine() {
  EnginePtr engine = HostEngine();
  engine->ResamplingMethod = ResamplingMethod::CubicSpline;
  return engine;
}

std::vector<int32_t> Tone(int frames) {
  std::vector<int32_t> values;
  for (int i = 0; i < frames; ++i) values.push_back(static_cast<int32_t>(std::lround(90 * std::sin(i * 0.3))));
  return values;
}

xmbuild::Instrument LoopingInstrument() {
  xmbuild::Instrument instrument;
  xmbuild::Sample sample;
  sample.Values = Tone(256);
  sample.LoopKind = xmbuild::Loop::Forward;
  sample.LoopLength = 256;
  instrument.Samples.push_back(sample);
  return instrument;
}

// An Extended Module of `patterns` patterns of `rows` rows; channel 0 plays a
// note with a portamento that uses its memory (100), so a memory left from an
// earlier song would slide it.
xmbuild::Module XMSong(int patterns, uint16_t rows, std::vector<uint8_t> orders) {
  xmbuild::Module m;
  m.Channels = 4;
  m.Orders = std::move(orders);
  for (int p = 0; p < patterns; ++p) {
    xmbuild::Pattern pattern(rows);
    pattern.Set(0, 0, m.Channels, {49, 1, 0, 1, 0x00});
    pattern.Set(1, 0, m.Channels, {0, 0, 0, 1, 0x00});
    m.Patterns.push_back(pattern);
  }
  m.Instruments.push_back(LoopingInstrument());
  return m;
}

// An earlier song that leaves traces: many long patterns, channel names,
// panning, a portamento memory, a vibrato waveform and a global volume.
xmbuild::Module BusyXMSong() {
  xmbuild::Module m = XMSong(6, 64, {0, 1, 2, 3, 4, 5});
  m.Channels = 8;
  for (xmbuild::Pattern& pattern : m.Patterns) {
    pattern.Cells.clear();
    for (int ch = 0; ch < 8; ++ch) {
      pattern.Set(0, ch, 8, {61, 1, static_cast<uint8_t>(0xC0 | (ch * 2)), 1, 0x20});
      pattern.Set(1, ch, 8, {0, 0, 0, 14, 0x42});
      pattern.Set(2, ch, 8, {0, 0, 0, 16, 0x20});
    }
  }
  m.Trailer = xmbuild::ChannelNamesChunk({"lead", "bass"});
  return m;
}

// A MOD of `patterns` patterns, played in order; every channel plays a note
// with a portamento from its memory.
modbuild::Module MODSong(const std::string& signature, int channels, int patterns = 1) {
  modbuild::Module m;
  m.Signature = signature;
  m.Channels = channels;
  m.Patterns.resize(static_cast<std::size_t>(patterns));
  for (int p = 0; p < patterns; ++p) {
    m.Orders.push_back(static_cast<uint8_t>(p));
    for (int ch = 0; ch < channels; ++ch) {
      m.Patterns[p].Set(0, ch, channels, {modbuild::NotePeriod(37 + ch), 1, 0, 0});
      m.Patterns[p].Set(1, ch, channels, {0, 0, 1, 0x00});
    }
  }
  modbuild::Sample sample;
  for (int32_t v : Tone(512)) sample.Values.push_back(static_cast<int8_t>(v));
  sample.LoopLengthWords = 256;
  m.Samples.push_back(sample);
  return m;
}

// The image of an Extended Module whose patterns load and whose instruments
// do not: the reader refuses it after sizing its patterns.
Bytes RefusedXM() {
  xmbuild::Layout layout;
  Bytes bytes = xmbuild::Build(XMSong(5, 64, {0, 1, 2, 3, 4}), &layout);
  bytes.resize(layout.Instruments.at(0) + 10);
  return bytes;
}

struct HistoryCase {
  const char* name;
  Bytes before;  // loaded (and played when it loads) before the song
  Bytes song;
};

TEST(LoadHistory, ASongIsTheSameAfterAnyEarlierFile) {
  const Bytes shortXM = xmbuild::Build(XMSong(1, 16, {0, 1, 2, 3}));  // orders name patterns it lacks
  xmbuild::Module sliding = XMSong(1, 16, {0, 1, 2, 3});              // the same song with a portamento memory
  sliding.Patterns[0].Set(0, 0, sliding.Channels, {49, 1, 0, 1, 0x20});
  xmbuild::Module unnamed = BusyXMSong();
  unnamed.Trailer.clear();
  const HistoryCase cases[] = {
      {"orders naming patterns the file lacks, after a file that has them", xmbuild::Build(BusyXMSong()), shortXM},
      {"a 6-channel MOD after an 8-channel one", modbuild::Build(MODSong("OCTA", 8)),
       modbuild::Build(MODSong("6CHN", 6))},
      {"an Extended Module without channel names after one with them", xmbuild::Build(BusyXMSong()),
       xmbuild::Build(unnamed)},
      {"after a song that left effect memories", xmbuild::Build(sliding), shortXM},
      {"after a refused file", RefusedXM(), shortXM},
      {"after an image no reader takes", Bytes(2000, 0x55), shortXM},
      {"an Extended Module after a MOD", modbuild::Build(MODSong("OCTA", 8, 4)), shortXM},
      {"a MOD after an Extended Module", xmbuild::Build(BusyXMSong()), modbuild::Build(MODSong("M.K.", 4))},
  };
  for (const HistoryCase& c : cases) {
    SCOPED_TRACE(c.name);
    EnginePtr fresh = NewEngine();
    ASSERT_TRUE(Load(*fresh, c.song));
    const Fingerprint first = Take(*fresh);

    EnginePtr used = NewEngine();
    if (Load(*used, c.before)) {
      used->Play();
      HashPCM(*used, 11);  // about a second
    }
    ASSERT_TRUE(Load(*used, c.song));
    const Fingerprint after = Take(*used);
    EXPECT_EQ(after.PatternSizes, first.PatternSizes);
    EXPECT_EQ(after.Duration, first.Duration);
    EXPECT_EQ(after.Saved, first.Saved);
    EXPECT_EQ(after.PCMHash, first.PCMHash);
  }
}

}  // namespace
}  // namespace nuvrel
