// The loader over thousands of damaged versions of well-formed files: it must
// return, and whatever it keeps must hold together. The sanitizer build turns
// every stray read or write into a failure.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "base/stream.h"
#include "engine/engine.h"
#include "formats/module_io.h"
#include "mod_builder.h"
#include "song/module.h"
#include "support/engine_fixtures.h"
#include "support/reference_scanner.h"
#include "support/xm_checks.h"
#include "xm_builder.h"

namespace nuvrel {
namespace {

using xmbuild::Cell;

// One extension chunk: id, length, body.
void AddChunk(std::vector<uint8_t>& bytes, const char* id, const std::vector<uint8_t>& body) {
  bytes.insert(bytes.end(), id, id + 4);
  for (int k = 0; k < 4; ++k) bytes.push_back(static_cast<uint8_t>(body.size() >> (8 * k)));
  bytes.insert(bytes.end(), body.begin(), body.end());
}

// A tail with every kind of chunk the reader takes.
std::vector<uint8_t> ChunkTail() {
  std::vector<uint8_t> tail;
  AddChunk(tail, "text", {'h', 'i', 13, 10, 'x', 13});
  std::vector<uint8_t> names(2 * 32, 0);
  names[0] = 'a';
  names[32] = 'b';
  AddChunk(tail, "PNAM", names);
  std::vector<uint8_t> channels(3 * 20, ' ');
  channels[21] = 'c';
  AddChunk(tail, "CNAM", channels);
  AddChunk(tail, "FX03", {1, 2, 3, 4, 5});
  AddChunk(tail, "EQFX", std::vector<uint8_t>(40, 9));
  AddChunk(tail, "CHFX", {1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0, 4, 0, 0, 0});
  AddChunk(tail, "MODU", {7, 7});
  return tail;
}

// Seed files that between them use every part of the format.
std::vector<std::vector<uint8_t>> SeedFiles() {
  std::vector<std::vector<uint8_t>> seeds;
  for (uint16_t version : {0x0104, 0x0103, 0x0102}) {
    xmbuild::Module m;
    m.Title = "fuzz seed";
    m.Version = version;
    m.Channels = 4;
    m.Orders = {0, 1, 1, 0};
    xmbuild::Pattern a(16);
    xmbuild::Pattern b(8);
    b.CellPacking = xmbuild::Packing::Full;
    for (int r = 0; r < 16; r += 3) a.Set(r, r % 4, 4, Cell{static_cast<uint8_t>(40 + r), 1, 0x30, 0x0A, 0x12});
    for (int r = 0; r < 8; ++r) b.Set(r, 3, 4, Cell{97, 2, 0, 0x0E, 0x60});
    m.Patterns = {a, b};

    xmbuild::Instrument lead;
    lead.Name = "lead";
    lead.VolumeEnvelope.Points = {{0, 0}, {3, 64}, {20, 30}, {60, 0}};
    lead.VolumeEnvelope.Type = 7;
    lead.VolumeEnvelope.Sustain = 2;
    lead.VolumeEnvelope.LoopStart = 1;
    lead.VolumeEnvelope.LoopEnd = 2;
    lead.PanningEnvelope.Points = {{0, 32}, {10, 0}, {20, 64}};
    lead.PanningEnvelope.Type = 1;
    lead.FadeOut = 300;
    xmbuild::Sample s8;
    for (int i = 0; i < 64; ++i) s8.Values.push_back((i * 7) % 200 - 100);
    s8.LoopKind = xmbuild::Loop::Forward;
    s8.LoopStart = 8;
    s8.LoopLength = 40;
    xmbuild::Sample s16;
    s16.SixteenBit = true;
    s16.Stereo = true;
    for (int i = 0; i < 48; ++i) s16.Values.push_back((i * 1999) % 60000 - 30000);
    s16.LoopKind = xmbuild::Loop::PingPong;
    s16.LoopStart = 4;
    s16.LoopLength = 10;
    lead.Samples = {s8, s16};
    lead.SampleMap[40] = 1;

    xmbuild::Instrument drum;
    drum.Name = "drum";
    xmbuild::Sample adpcm;
    for (int i = 0; i < 33; ++i) adpcm.Values.push_back(i % 5 * 8 - 16);
    adpcm.ADPCM = true;
    drum.Samples = {adpcm};
    xmbuild::Instrument none;
    none.Name = "none";
    m.Instruments = {lead, drum, none};
    seeds.push_back(xmbuild::Build(m));
    m.Trailer = ChunkTail();
    seeds.push_back(xmbuild::Build(m));
  }
  return seeds;
}

// MOD seed files: every signature of the reader's table, a 15-sample file,
// plain and ADPCM-packed samples with loops, cells with every timing effect,
// with and without padding after the samples.
std::vector<std::vector<uint8_t>> ModSeedFiles() {
  struct Layout {
    const char* signature;
    int channels;
  };
  const Layout layouts[] = {{"M.K.", 4},  {"M!K!", 4},  {"M&K!", 4}, {"N.T.", 4}, {"OCTA", 8}, {"OKTA", 8},
                            {"CD81", 8},  {"WOW!", 8},  {"TDZ3", 3}, {"FLT8", 8}, {"EXO4", 4}, {"6CHN", 6},
                            {"10CH", 10}, {"12CN", 12}, {"EX05", 5}, {"", 4}};
  std::vector<std::vector<uint8_t>> seeds;
  for (const Layout& layout : layouts) {
    modbuild::Module m;
    m.Title = "mod seed";
    m.Signature = layout.signature;
    m.Channels = layout.channels;
    m.Orders = {0, 1, 2, 1};
    m.Restart = 1;
    m.Patterns.resize(3);
    const int c = layout.channels;
    for (int r = 0; r < 64; r += 5) {
      m.Patterns[0].Set(r, r % c, c,
                        modbuild::Cell{modbuild::NotePeriod(30 + r % 40), static_cast<uint8_t>(1 + r % 3), 0xA, 0x12});
    }
    m.Patterns[1].Set(4, 0, c, modbuild::Cell{0, 0, 0xE, 0x60});
    m.Patterns[1].Set(9, 0, c, modbuild::Cell{0, 0, 0xE, 0x62});
    m.Patterns[1].Set(9, c - 1, c, modbuild::Cell{0, 0, 0xE, 0xE1});
    m.Patterns[1].Set(20, c - 1, c, modbuild::Cell{0, 0, 0xF, 0x03});
    m.Patterns[1].Set(21, 0, c, modbuild::Cell{0, 0, 0xF, 0x7F});
    m.Patterns[2].Set(30, 0, c, modbuild::Cell{0, 0, 0xD, 0x10});
    m.Patterns[2].Set(12, c - 1, c, modbuild::Cell{0, 0, 0xB, 0x03});
    modbuild::Sample plain;
    for (int i = 0; i < 64; ++i) plain.Values.push_back(static_cast<int8_t>((i * 7) % 200 - 100));
    plain.LoopStartWords = 4;
    plain.LoopLengthWords = 20;
    plain.Finetune = 0x0B;
    modbuild::Sample packed;
    for (int i = 0; i < 50; ++i) packed.Values.push_back(static_cast<int8_t>(i % 5 * 8 - 16));
    packed.ADPCM = true;
    packed.LoopStartWords = 2;
    packed.LoopLengthWords = 30;  // beyond the end: cut
    modbuild::Sample tiny;
    tiny.Values = {5, -5};
    m.Samples = {plain, packed, modbuild::Sample{}, tiny};
    seeds.push_back(modbuild::Build(m));
    // Padding after the last sample, which files with a signature may carry.
    if (!m.Signature.empty()) {
      m.Trailer.assign(37, 'A');
      seeds.push_back(modbuild::Build(m));
    }
  }
  return seeds;
}

// Field values that hit the edges of the readers' arithmetic.
constexpr uint32_t kNastyWords[] = {0,       1,          0xFF,        0x100,       0xFFFF,
                                    0x10000, 0x7FFFFFFF, 0x80000000u, 0xFFFFFFF0u, 0xFFFFFFFFu};

std::vector<uint8_t> Mutate(const std::vector<uint8_t>& seed, std::mt19937& rng, bool mod = false) {
  std::vector<uint8_t> b = seed;
  auto at = [&](std::size_t width) { return std::uniform_int_distribution<std::size_t>(0, b.size() - width)(rng); };
  const int kind = std::uniform_int_distribution<int>(0, 5)(rng);
  const int edits = std::uniform_int_distribution<int>(1, 6)(rng);
  for (int e = 0; e < edits && b.size() >= 4; ++e) {
    switch (kind) {
      case 0:  // truncation
        b.resize(std::uniform_int_distribution<std::size_t>(0, b.size())(rng));
        break;
      case 1:  // random bytes
        b[at(1)] = static_cast<uint8_t>(rng());
        break;
      case 2: {  // a nasty 16- or 32-bit field
        const uint32_t v = kNastyWords[rng() % std::size(kNastyWords)];
        const std::size_t width = rng() % 2 != 0 ? 4 : 2;
        const std::size_t o = at(width);
        for (std::size_t k = 0; k < width; ++k) b[o + k] = static_cast<uint8_t>(v >> (8 * k));
        break;
      }
      case 3:  // bit flips
        b[at(1)] ^= static_cast<uint8_t>(1u << (rng() % 8));
        break;
      case 4: {  // a run of bytes copied elsewhere
        const std::size_t n = std::min<std::size_t>(b.size() / 4, 1 + rng() % 64);
        const std::size_t from = at(n);
        const std::size_t to = at(n);
        std::copy(b.begin() + from, b.begin() + from + n, b.begin() + to);
        break;
      }
      default:  // the header fields the readers lean on most
        if (mod) {
          // Song length, restart, orders and signature; or a sample header.
          const std::size_t o = rng() % 2 != 0 ? std::uniform_int_distribution<std::size_t>(950, 1083)(rng)
                                               : 20 + 30 * (rng() % 31) + 22 + rng() % 8;
          if (o < b.size()) b[o] = static_cast<uint8_t>(rng());
        } else {
          b[std::uniform_int_distribution<std::size_t>(58, 79)(rng)] = static_cast<uint8_t>(rng());
        }
        break;
    }
  }
  return b;
}

// Loads thousands of damaged versions of the seeds; whatever loads must hold
// together, and its duration and seeks must come out as the tick-by-tick
// walk has them (on the files that walk can do quickly).
void FuzzLoads(const std::vector<std::vector<uint8_t>>& seeds, uint32_t seed, bool mod) {
  const EnginePtr engine = HostEngine();
  ASSERT_TRUE(engine);
  Module& module = *engine->Module;
  std::mt19937 rng(seed);
  constexpr int kRounds = 20000;
  int loaded = 0;
  int scanned = 0;
  for (int round = 0; round < kRounds; ++round) {
    const std::vector<uint8_t> bytes = Mutate(seeds[round % seeds.size()], rng, mod);
    const bool result = LoadFromMemory(module, bytes.data(), static_cast<int32_t>(bytes.size()));
    ASSERT_EQ(module.Loaded, result ? 1 : 0) << "round " << round;
    const std::string fault = FindModuleFault(module, static_cast<uint32_t>(bytes.size()));
    ASSERT_TRUE(fault.empty()) << "round " << round << ": " << fault;
    if (!result) {
      // A refused file leaves no instrument behind, half read or not.
      for (int32_t i = 1; i < kModuleInstrumentSlots; ++i)
        ASSERT_EQ(module.Instruments[i], nullptr) << "round " << round;
    }
    loaded += result ? 1 : 0;
    if (result && round % 4 == 0) {
      engine->Looping = round % 8 == 0;
      const int64_t duration = engine->ScanSong(44100, -1);
      if (ReferenceCanWalk(duration, 100000)) {
        ++scanned;
        for (const int64_t target : {int64_t{-1}, int64_t{0}, duration / 2, duration + 1})
          ASSERT_EQ(CompareWithReference(*engine, target), "") << "round " << round;
      }
    }
  }
  // Most damage leaves a loadable file, and some of it does not.
  EXPECT_GT(loaded, kRounds / 4);
  EXPECT_LT(loaded, kRounds);
  EXPECT_GT(scanned, kRounds / 20);
}

TEST(LoaderFuzz, DamagedFilesLoadCleanlyOrNotAtAll) { FuzzLoads(SeedFiles(), 20240611u, false); }

TEST(LoaderFuzz, DamagedModFilesLoadCleanlyOrNotAtAll) { FuzzLoads(ModSeedFiles(), 20261221u, true); }

// Damage confined to the chunks after intact module data: the load always
// succeeds, and the chunk pass keeps no more than the image holds.
TEST(LoaderFuzz, DamagedChunkTailsLeaveTheModuleLoaded) {
  Module module(nullptr);
  const std::vector<std::vector<uint8_t>> seeds = SeedFiles();
  const std::vector<uint8_t> tail = ChunkTail();
  std::mt19937 rng(20261221u);
  for (int round = 0; round < 5000; ++round) {
    const std::vector<uint8_t>& seed = seeds[2 * (round % 3) + 1];
    const std::size_t dataEnd = seed.size() - tail.size();
    std::vector<uint8_t> bytes(seed.begin(), seed.begin() + static_cast<std::ptrdiff_t>(dataEnd));
    const std::vector<uint8_t> damaged = Mutate(tail, rng);
    bytes.insert(bytes.end(), damaged.begin(), damaged.end());
    ASSERT_TRUE(LoadFromMemory(module, bytes.data(), static_cast<int32_t>(bytes.size()))) << "round " << round;
    ASSERT_EQ(module.Loaded, 1);
    const std::string fault = FindModuleFault(module, static_cast<uint32_t>(bytes.size()));
    ASSERT_TRUE(fault.empty()) << "round " << round << ": " << fault;
    std::size_t held = static_cast<std::size_t>(module.EQFXData->GetSize() + module.MODUData->GetSize());
    for (const auto& stream : module.FXData) held += static_cast<std::size_t>(stream->GetSize());
    ASSERT_LE(held, damaged.size()) << "round " << round;
    ASSERT_LE(module.Message.size(), 2 * damaged.size()) << "round " << round;
    for (int32_t i = 0; i < module.ChannelCount; ++i) ASSERT_LE(module.Channels[i]->Name.size(), 20u);
    for (const auto& pattern : module.Patterns) ASSERT_LE(pattern->Name.size(), 32u);
  }
}

}  // namespace
}  // namespace nuvrel
