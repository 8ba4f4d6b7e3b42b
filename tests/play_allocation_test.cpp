// Rendering a real song allocates nothing: every operator new of the program
// and every block call is counted while the engine plays a built song with
// looped, ping-pong and stereo samples, envelopes, key-offs, cut notes handed
// to background channels and song wraps, to order 0 and to a later order
// (where the engine finds the song's pass at that order again). Clearing and
// restarting the module allocate nothing either, and a load that runs out of memory at any
// allocation, of either kind, leaves a module that can be played.
#include <gtest/gtest.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <set>
#include <string>
#include <vector>

#include "base/memory.h"
#include "formats/module_io.h"
#include "mixer/resampling_method.h"
#include "support/engine_fixtures.h"
#include "xm_builder.h"

namespace {

std::atomic<bool> g_counting{false};
std::atomic<long> g_news{0};
// After this many more successful operator new calls every further one
// fails, until it is set back to -1.
std::atomic<long> g_newsBeforeFailure{-1};

// Over-aligned blocks are carved out of a larger malloc block, with the
// malloc pointer kept just below the aligned one (std::aligned_alloc is not
// there on every target's C library).
bool OverAligned(std::size_t alignment) { return alignment > alignof(std::max_align_t); }

void* AlignedAlloc(std::size_t bytes, std::size_t alignment) noexcept {
  // The extra bytes cover the worst case: one pointer in front, then up to alignment - 1 bytes
  // lost to rounding. With alignment 64 and raw at address 16, start is 24, the block begins at 64
  // and raw is stored at 56.
  void* raw = std::malloc(bytes + alignment + sizeof(void*));
  if (raw == nullptr) return nullptr;
  const auto start = reinterpret_cast<std::uintptr_t>(raw) + sizeof(void*);
  auto* aligned = reinterpret_cast<void**>((start + alignment - 1) / alignment * alignment);
  aligned[-1] = raw;
  return aligned;
}

// Must be given the alignment the block was allocated with, since that alone tells whether a
// malloc pointer lies in front of it. A block of ordinary alignment came straight from malloc and
// goes straight back.
void FreeAligned(void* p, std::size_t alignment) noexcept {
  if (p != nullptr && OverAligned(alignment)) {
    std::free(static_cast<void**>(p)[-1]);
  } else {
    std::free(p);
  }
}

void* CountedNew(std::size_t bytes, std::size_t alignment = 0) noexcept {
  if (g_counting.load(std::memory_order_relaxed)) g_news.fetch_add(1, std::memory_order_relaxed);
  long left = g_newsBeforeFailure.load(std::memory_order_relaxed);
  if (left == 0) return nullptr;
  if (left > 0) g_newsBeforeFailure.store(left - 1, std::memory_order_relaxed);
  if (bytes == 0) bytes = 1;
  if (OverAligned(alignment)) return AlignedAlloc(bytes, alignment);
  return std::malloc(bytes);
}

void* CountedNewOrThrow(std::size_t bytes, std::size_t alignment = 0) {
  if (void* p = CountedNew(bytes, alignment)) return p;
  throw std::bad_alloc();
}

}  // namespace

// Every form of the global allocation functions, so that nothing allocated
// through another form is freed here.
void* operator new(std::size_t bytes) { return CountedNewOrThrow(bytes); }
void* operator new[](std::size_t bytes) { return CountedNewOrThrow(bytes); }
// The nothrow forms hand the null back instead of throwing.
void* operator new(std::size_t bytes, const std::nothrow_t&) noexcept { return CountedNew(bytes); }
void* operator new[](std::size_t bytes, const std::nothrow_t&) noexcept { return CountedNew(bytes); }
void* operator new(std::size_t bytes, std::align_val_t a) {
  return CountedNewOrThrow(bytes, static_cast<std::size_t>(a));
}
void* operator new[](std::size_t bytes, std::align_val_t a) {
  return CountedNewOrThrow(bytes, static_cast<std::size_t>(a));
}
void* operator new(std::size_t bytes, std::align_val_t a, const std::nothrow_t&) noexcept {
  return CountedNew(bytes, static_cast<std::size_t>(a));
}
void* operator new[](std::size_t bytes, std::align_val_t a, const std::nothrow_t&) noexcept {
  return CountedNew(bytes, static_cast<std::size_t>(a));
}
// The forms without an alignment are paired with the unaligned operator new, whose blocks come
// from malloc itself, so free takes them as they are.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t a) noexcept { FreeAligned(p, static_cast<std::size_t>(a)); }
void operator delete[](void* p, std::align_val_t a) noexcept { FreeAligned(p, static_cast<std::size_t>(a)); }
void operator delete(void* p, std::size_t, std::align_val_t a) noexcept { FreeAligned(p, static_cast<std::size_t>(a)); }
void operator delete[](void* p, std::size_t, std::align_val_t a) noexcept {
  FreeAligned(p, static_cast<std::size_t>(a));
}

namespace nuvrel {
namespace {

// Makes a repeatable sawtooth-like wave from -peak to just under peak: for 16 bits, i = 1 gives
// (37 - 100) * 20000 / 100 = -12600. Stereo doubles the number of values, but the loop is counted
// in frames and covers the middle half, from one quarter to three quarters.
xmbuild::Sample Looped(bool sixteenBit, bool stereo, xmbuild::Loop loop, int frames) {
  xmbuild::Sample s;
  s.SixteenBit = sixteenBit;
  s.Stereo = stereo;
  const int peak = sixteenBit ? 20000 : 90;
  for (int i = 0; i < frames * (stereo ? 2 : 1); ++i) s.Values.push_back((i * 37 % 200 - 100) * peak / 100);
  s.LoopKind = loop;
  s.LoopStart = static_cast<uint32_t>(frames / 4);
  s.LoopLength = static_cast<uint32_t>(frames / 2);
  return s;
}

std::vector<uint8_t> RealSong(uint8_t restart = 0, bool channelNames = false) {
  xmbuild::Module m;
  m.Restart = restart;
  m.Channels = 6;
  m.Speed = 3;
  m.Tempo = 150;
  const xmbuild::Loop loops[] = {xmbuild::Loop::Forward, xmbuild::Loop::PingPong, xmbuild::Loop::None};
  for (int k = 0; k < 3; ++k) {
    xmbuild::Instrument inst;
    inst.Samples.push_back(Looped(k != 1, k == 2, loops[k], 3000 + 1000 * k));
    inst.VolumeEnvelope.Points = {{0, 64}, {10, 40}, {40, 20}};
    inst.VolumeEnvelope.Sustain = 1;
    inst.VolumeEnvelope.Type = xmbuild::Envelope::kOn | xmbuild::Envelope::kSustain;
    inst.FadeOut = 2000;
    inst.VibratoDepth = 4;
    inst.VibratoRate = 10;
    m.Instruments.push_back(std::move(inst));
  }
  xmbuild::Pattern p(32);
  for (int row = 0; row < 32; ++row) {
    for (int c = 0; c < 6; ++c) {
      xmbuild::Cell cell;
      if ((row + c) % 3 == 0) {
        cell.Note = static_cast<uint8_t>(30 + (row * 7 + c * 5) % 40);
        cell.Instrument = static_cast<uint8_t>(1 + (row + c) % 3);
      } else if ((row + c) % 7 == 1) {
        cell.Note = 97;  // key off
      }
      cell.Effect = static_cast<uint8_t>(c == 1 ? 0x4 : c == 2 ? 0xA : c == 3 ? 0x0 : 0);
      cell.Parameter = static_cast<uint8_t>(c == 1 ? 0x58 : c == 2 ? 0x0F : c == 3 ? 0x37 : 0);
      p.Set(row, c, 6, cell);
    }
  }
  m.Patterns = {p};
  m.Orders = {0, 0};
  if (channelNames) m.Trailer = xmbuild::ChannelNamesChunk({"lead", "bass"});
  return xmbuild::Build(m);
}

// Block calls the body makes, counted off an allowance.
template <class Body>
long BlockCallsOf(Body body) {
  constexpr long kAllowance = 1000;
  SetAllocationFailureCountdown(kAllowance);
  body();
  long left = 0;
  while (left <= kAllowance) {
    void* probe = AllocateBlock(1);
    if (probe == nullptr) break;
    FreeBlock(probe);
    ++left;
  }
  SetAllocationFailureCountdown(-1);
  return kAllowance - left;
}

// Operator new calls the body makes.
template <class Body>
long NewsOf(Body body) {
  g_news = 0;
  g_counting = true;
  body();
  g_counting = false;
  return g_news;
}

bool Load(Engine& engine, const std::vector<uint8_t>& song) {
  return LoadFromMemory(*engine.Module, song.data(), static_cast<int32_t>(song.size()));
}

void PlayAWhile(Engine& engine, int buffers) {
  std::vector<uint8_t> out(16384);
  engine.Play();
  for (int b = 0; b < buffers; ++b) engine.FillBuffer(out.data(), static_cast<uint32_t>(out.size()));
}

TEST(PlayPath, RenderingARealSongAllocatesNothing) {
  for (const uint8_t restart : {0, 1}) {
    SCOPED_TRACE(restart);
    EnginePtr engine = HostEngine();
    ASSERT_TRUE(engine);
    ASSERT_TRUE(Load(*engine, RealSong(restart)));
    engine->ResamplingMethod = ResamplingMethod::CubicSpline;
    std::vector<uint8_t> out(16384);
    long peak = 0;
    bool played = false;
    long news = -1;
    const long blocks = BlockCallsOf([&] {
      news = NewsOf([&] {
        played = engine->Play();
        // 120 buffers: about 11 s, several passes through the song.
        for (int b = 0; b < 120; ++b) {
          engine->FillBuffer(out.data(), static_cast<uint32_t>(out.size()));
          for (std::size_t i = 0; i + 1 < out.size(); i += 2) {
            const long v = static_cast<int16_t>(out[i] | (out[i + 1] << 8));
            peak = std::max(peak, std::labs(v));
          }
        }
      });
    });
    EXPECT_TRUE(played);
    EXPECT_EQ(news, 0);
    EXPECT_EQ(blocks, 0);
    EXPECT_GT(peak, 1000) << "the song should be heard";
  }
}

// What a song with named channels leaves after some playing (notes on
// pattern and background channels, names) costs a clear and a restart no
// allocation of either kind.
TEST(PlayPath, ClearAndRestartAllocateNothing) {
  EnginePtr engine = HostEngine();
  ASSERT_TRUE(engine);
  engine->ResamplingMethod = ResamplingMethod::CubicSpline;
  ASSERT_TRUE(Load(*engine, RealSong(0, true)));
  ASSERT_EQ(engine->Module->Channels[1]->Name, "bass");
  PlayAWhile(*engine, 10);
  struct Step {
    const char* name;
    void (*run)(Engine&);
  };
  const Step steps[] = {
      {"Restart", [](Engine& e) { e.Module->Restart(); }},
      {"Play", [](Engine& e) { e.Play(); }},
      {"Clear", [](Engine& e) { e.Module->Clear(); }},
  };
  for (const Step& step : steps) {
    long news = 0;
    const long blocks = BlockCallsOf([&] { news = NewsOf([&] { step.run(*engine); }); });
    EXPECT_EQ(news, 0) << step.name;
    EXPECT_EQ(blocks, 0) << step.name;
    PlayAWhile(*engine, 2);
  }
}

// Every reference a channel holds leads into the module's own instruments.
std::string StaleReference(const Module& module) {
  std::set<const void*> held = {nullptr};
  for (const auto& instrument : module.Instruments) {
    if (!instrument) continue;
    held.insert(instrument.get());
    held.insert(&instrument->VolumeEnvelope);
    held.insert(&instrument->PanningEnvelope);
    for (const auto& sample : instrument->Samples) held.insert(sample.get());
  }
  for (const ChannelPool* pool : {&module.Channels, &module.VirtualChannels, &module.BackgroundChannels}) {
    for (const auto& channel : *pool) {
      for (const void* reference :
           {static_cast<const void*>(channel->Instrument), static_cast<const void*>(channel->Sample),
            static_cast<const void*>(channel->VolumeEnvelope.Envelope),
            static_cast<const void*>(channel->PanningEnvelope.Envelope)}) {
        if (held.count(reference) == 0) return "channel " + std::to_string(channel->Index) + " of a pool";
      }
    }
  }
  return "";
}

// A load into a module that plays a song, with every allocation in turn
// failing from some point on (blocks or operator new): the load returns
// false, throws nothing, leaves no channel referring to a freed instrument
// or sample and the module not loaded, and the engine plays on, until the
// load gets all it needs.
TEST(PlayPath, ALoadThatRunsOutOfMemoryLeavesAConsistentModule) {
  const std::vector<uint8_t> before = RealSong(0, true);
  const std::vector<uint8_t> song = RealSong();
  struct Kind {
    const char* name;
    void (*failAfter)(long successes);
  };
  const Kind kinds[] = {
      {"blocks", [](long successes) { SetAllocationFailureCountdown(successes); }},
      {"operator new", [](long successes) { g_newsBeforeFailure = successes; }},
  };
  for (const Kind& kind : kinds) {
    SCOPED_TRACE(kind.name);
    EnginePtr engine = HostEngine();
    ASSERT_TRUE(engine);
    engine->ResamplingMethod = ResamplingMethod::CubicSpline;
    long successes = 0;
    for (;; ++successes) {
      ASSERT_TRUE(Load(*engine, before));
      PlayAWhile(*engine, 3);
      bool loaded = false;
      bool threw = false;
      kind.failAfter(successes);
      try {
        loaded = Load(*engine, song);
      } catch (...) {
        threw = true;
      }
      kind.failAfter(-1);
      ASSERT_FALSE(threw) << successes;
      ASSERT_EQ(StaleReference(*engine->Module), "") << successes;
      ASSERT_EQ(engine->Module->Loaded, loaded) << successes;
      PlayAWhile(*engine, 2);
      if (loaded) break;
      ASSERT_LT(successes, 10000);
    }
    EXPECT_GT(successes, 0);
  }
}

}  // namespace
}  // namespace nuvrel
