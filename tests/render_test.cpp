/*
 * Checks how the engine turns ticks into output by setting its fields directly and comparing the
 * results with numbers worked out by hand. A buffer is mixed in runs that end at tick borders,
 * each run adds the fading declick residues to MixBuffer, and the finished mix is converted to 16
 * or 8 bits. Mix values carry 12 fraction bits, so an output step is 4096. Tests that call
 * ApplyDeclick or MixBlock without RenderBuffer first point MixPointer at the start of MixBuffer.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "engine/engine.h"
#include "song/effect_codes.h"
#include "song/module.h"
#include "support/engine_fixtures.h"

namespace nuvrel {
namespace {

// The buffer length is in frames, so MixBuffer has twice as many values in stereo as in mono.
EnginePtr Make(int32_t rate, int32_t frames, bool stereo, int32_t bits = 16) {
  return EnginePtr(Engine::Create({.SampleRate = rate, .BufferFrames = frames, .Stereo = stereo, .Bits = bits}));
}

// A tick lasts rate * 2.5 / tempo frames, rounded down: 44100 * 2.5 / 32 = 3445.3 gives 3445.
// Tempo 0 is replaced by 125, both for the length and in the module.
TEST(Render, TickLengthFromRateAndTempo) {
  struct Case {
    int32_t rate;
    uint8_t tempo;
    int32_t frames;
  };
  const Case cases[] = {
      {44100, 125, 882}, {44100, 255, 432}, {44100, 32, 3445}, {44100, 0, 882}, {48000, 125, 960}, {22050, 125, 441},
  };
  for (const Case& c : cases) {
    EnginePtr engine = Make(c.rate, 256, true);
    engine->Module->Tempo = c.tempo;
    // A leftover count that must be overwritten, as the new length applies to the running tick as
    // a whole.
    engine->SamplesLeftInTick = 5;
    engine->UpdateTickLength();
    EXPECT_EQ(engine->SamplesPerTick, c.frames) << c.rate << " " << int(c.tempo);
    EXPECT_EQ(engine->SamplesLeftInTick, c.frames);
    EXPECT_EQ(engine->Module->SamplesPerTick, c.frames);
    EXPECT_EQ(engine->Module->Tempo, c.tempo == 0 ? 125 : c.tempo);
  }
}

TEST(Render, TicksStraddleBuffers) {
  EnginePtr engine = Make(44100, 4096, true);
  GiveSong(*engine->Module);
  engine->Play();
  // 4096 frames of two 16-bit values each.
  std::vector<uint8_t> out(16384);

  // Four whole ticks and 568 frames of a fifth.
  engine->RenderBuffer(out.data());
  EXPECT_EQ(engine->Module->Row, 1);
  EXPECT_EQ(engine->Module->CurrentTick, 4);
  EXPECT_EQ(engine->SamplesLeftInTick, 314);

  // The next buffer first mixes the remaining 314 frames, then ticks at
  // 314, 1196, 2078, 2960 and 3842: the grid runs on, 628 frames are left.
  engine->RenderBuffer(out.data());
  // Ten ticks have run by now, and at six per row the tenth is tick 3 of the second row. Row
  // already names the row to be read next, hence 2.
  EXPECT_EQ(engine->Module->Row, 2);
  EXPECT_EQ(engine->Module->CurrentTick, 3);
  EXPECT_EQ(engine->SamplesLeftInTick, 628);
}

TEST(Render, ATempoChangeSetsTheLengthOfTheSameTick) {
  EnginePtr engine = Make(44100, 4096, true);
  Module& m = *engine->Module;
  GiveSong(m);
  m.Patterns[0]->SetNote(0, 0, {0, 0, 0, fx::SetSpeedTempo, 0x20});  // F20: tempo 32 on the first row
  engine->Play();
  std::vector<uint8_t> out(16384);
  engine->RenderBuffer(out.data());
  EXPECT_EQ(m.Tempo, 32);
  EXPECT_EQ(engine->SamplesPerTick, 3445);
  EXPECT_EQ(m.CurrentTick, 1);
  // The first tick already lasts 3445 frames, so the second starts inside the buffer and ends at
  // 6890, which leaves 2794 frames for the next one. With the old length of 882 the second tick
  // would have begun much earlier.
  EXPECT_EQ(engine->SamplesLeftInTick, 2 * 3445 - 4096);
}

// Play is not called here. The old mix values must not reach the output, and the tick count and
// the declick residue must stay as they are.
TEST(Render, AStoppedEngineRendersSilenceAndRunsNoTick) {
  for (int32_t bits : {16, 8}) {
    EnginePtr engine = Make(44100, 100, true, bits);
    Module& m = *engine->Module;
    GiveSong(m);
    std::fill(engine->MixBuffer.get(), engine->MixBuffer.get() + 200, 12345 << 12);  // left over from before
    m.DeclickLeft = 5000;
    const int32_t tick = m.CurrentTick;
    const std::size_t bytes = 200 * bits / 8;
    std::vector<uint8_t> out(bytes + 1, 0x33);
    engine->RenderBuffer(out.data());
    // 8-bit output is unsigned with its zero line at 128, while 16-bit silence is two zero bytes.
    const uint8_t silence = bits == 8 ? 128 : 0;
    EXPECT_TRUE(std::all_of(out.begin(), out.begin() + bytes, [=](uint8_t b) { return b == silence; })) << bits;
    EXPECT_EQ(out[bytes], 0x33);  // exactly frames x channels values
    EXPECT_EQ(m.CurrentTick, tick);
    EXPECT_EQ(m.DeclickLeft, 5000);
    EXPECT_EQ(engine->MixPointer, engine->MixBuffer.get());
  }
}

// The mix is shifted down by 12 bits, rounding toward minus infinity, so -4097 gives -2 and 4095
// gives 0. Saturation then clamps to the 16-bit range, and without it the low 16 bits are kept:
// INT32_MAX becomes 524287, which wraps to -1.
TEST(Render, OutputConversion) {
  struct Case {
    int32_t mix;
    int16_t saturated, wrapped;
    uint8_t eightBit;  // from the saturated result
  };
  const Case cases[] = {
      {(32768 + 100) * 4096, 32767, -32768 + 100, 255},
      {(-32768 - 101) * 4096, -32768, 32767 - 100, 0},
      {-1, -1, -1, 127},
      {0, 0, 0, 128},
      {4095, 0, 0, 128},
      {-4097, -2, -2, 127},
      {32767 * 4096, 32767, 32767, 255},
      {-32768 * 4096, -32768, -32768, 0},
      {INT32_MAX, 32767, -1, 255},
      {INT32_MIN, -32768, 0, 0},
      {1000 * 4096 + 4095, 1000, 1000, (1000 + 32768) >> 8},
  };
  constexpr int32_t n = sizeof cases / sizeof cases[0];  // two groups of four and three left over
  for (int32_t bits : {16, 8}) {
    for (uint8_t saturate : {1, 0}) {
      SCOPED_TRACE(testing::Message() << "bits " << bits << " saturate " << int(saturate));
      EnginePtr engine = Make(44100, n, false, bits);
      engine->Saturate = saturate;
      for (int32_t i = 0; i < n; ++i) engine->MixBuffer[i] = cases[i].mix;
      // Sized for 16 bits plus one guard byte. In 8-bit mode only the first n bytes may change, so
      // the guard is then byte n.
      std::vector<uint8_t> out(2 * n + 1, 0x33);
      engine->ConvertMix(out.data());
      for (int32_t i = 0; i < n; ++i) {
        const int16_t result = saturate ? cases[i].saturated : cases[i].wrapped;
        if (bits == 16) {
          int16_t value;
          std::memcpy(&value, out.data() + 2 * i, 2);
          EXPECT_EQ(value, result) << "mix " << cases[i].mix;
        } else {
          // The 8-bit value is the upper byte of the 16-bit result moved up by 32768, whether that
          // was clamped or wrapped: -1 gives 32767 >> 8 = 127.
          EXPECT_EQ(out[i], static_cast<uint8_t>(((result + 32768) >> 8) & 255)) << "mix " << cases[i].mix;
          if (saturate) {
            EXPECT_EQ(out[i], cases[i].eightBit) << "mix " << cases[i].mix;
          }
        }
      }
      EXPECT_EQ(out[bits == 16 ? 2 * n : n], 0x33);
    }
  }
}

// Each step takes off 1/256 of the residue, rounded away from zero, so that even 1 and -1 reach 0.
// 1000 loses 1255 >> 8 = 4 and becomes 996, while -257 loses -2 and becomes -255. For INT32_MAX
// the rounding sum no longer fits into 32 bits.
TEST(Render, DeclickResiduesDecayTowardZero) {
  struct Case {
    int32_t residue;
    int32_t first;
  };
  const Case cases[] = {{256, 255},
                        {1000, 996},
                        {-1000, -996},
                        {1, 0},
                        {-1, 0},
                        {255, 254},
                        {-256, -255},
                        {-257, -255},
                        {INT32_MAX, INT32_MAX - (1 << 23)},
                        {INT32_MIN, INT32_MIN + (1 << 23)}};
  for (const Case& c : cases) {
    EnginePtr engine = Make(44100, 4, true);
    engine->MixPointer = engine->MixBuffer.get();
    // A start value other than 0 shows that the residue is added to the mix and does not replace
    // it.
    std::fill(engine->MixBuffer.get(), engine->MixBuffer.get() + 8, 10);
    engine->Module->DeclickLeft = c.residue;
    engine->Module->DeclickRight = c.residue;
    engine->ApplyDeclick(0, 1);
    EXPECT_EQ(engine->MixBuffer[0], 10 + c.first) << c.residue;
    EXPECT_EQ(engine->MixBuffer[1], 10 + c.first) << c.residue;
    EXPECT_EQ(engine->Module->DeclickLeft, c.first) << c.residue;
    EXPECT_EQ(engine->Module->DeclickRight, c.first) << c.residue;
    EXPECT_EQ(engine->MixBuffer[2], 10) << "only the run's frames";
  }

  // 256 steps down by one each, then 0 for good.
  EnginePtr engine = Make(44100, 300, true);
  engine->MixPointer = engine->MixBuffer.get();
  std::fill(engine->MixBuffer.get(), engine->MixBuffer.get() + 600, 0);
  engine->Module->DeclickLeft = 256;
  engine->ApplyDeclick(0, 300);
  for (int32_t frame = 0; frame < 300; ++frame) {
    // The residue is stepped before it is added, so frame 0 gets 255 and not 256, and frame 255 is
    // the first to get 0.
    ASSERT_EQ(engine->MixBuffer[2 * frame], std::max(255 - frame, 0)) << frame;
    ASSERT_EQ(engine->MixBuffer[2 * frame + 1], 0) << frame;
  }
  EXPECT_EQ(engine->Module->DeclickLeft, 0);
}

// The residue left after one run is the start of the next: 123 and then 477 frames must give the
// same mix and the same remainder as 600 at once.
TEST(Render, DeclickCarriesAcrossRuns) {
  EnginePtr whole = Make(44100, 600, true);
  EnginePtr split = Make(44100, 600, true);
  for (Engine* e : {whole.get(), split.get()}) {
    e->MixPointer = e->MixBuffer.get();
    std::fill(e->MixBuffer.get(), e->MixBuffer.get() + 1200, 0);
    e->Module->DeclickLeft = 30000 * 4096;
    e->Module->DeclickRight = -7777 * 4096;
  }
  whole->ApplyDeclick(0, 600);
  split->ApplyDeclick(0, 123);
  split->ApplyDeclick(123, 477);
  EXPECT_TRUE(std::equal(whole->MixBuffer.get(), whole->MixBuffer.get() + 1200, split->MixBuffer.get()));
  EXPECT_EQ(whole->Module->DeclickLeft, split->Module->DeclickLeft);
  EXPECT_EQ(whole->Module->DeclickRight, split->Module->DeclickRight);
}

// Frame by frame against the step rule r - ((r + (255 if r > 0)) >> 8), with
// one side reaching 0 long before the other, and past the point where both
// are 0.
TEST(Render, DeclickFollowsTheStepRuleOnBothSidesToTheEnd) {
  const std::pair<int32_t, int32_t> residues[] = {
      {1000, 30000 * 4096}, {-5, INT32_MIN}, {INT32_MAX, 0}, {0, -300}, {-77777, 77777}};
  constexpr int32_t kFrames = 6000;
  for (const auto& [left, right] : residues) {
    EnginePtr engine = Make(44100, kFrames, true);
    engine->MixPointer = engine->MixBuffer.get();
    std::fill(engine->MixBuffer.get(), engine->MixBuffer.get() + 2 * kFrames, 3);
    engine->Module->DeclickLeft = left;
    engine->Module->DeclickRight = right;
    engine->ApplyDeclick(0, kFrames);
    // The reference runs in 64 bits, because adding 255 to INT32_MAX would overflow 32.
    int64_t l = left, r = right;
    for (int32_t frame = 0; frame < kFrames; ++frame) {
      l -= (l + (l > 0 ? 255 : 0)) >> 8;
      r -= (r + (r > 0 ? 255 : 0)) >> 8;
      ASSERT_EQ(engine->MixBuffer[2 * frame], 3 + l) << left << " frame " << frame;
      ASSERT_EQ(engine->MixBuffer[2 * frame + 1], 3 + r) << right << " frame " << frame;
    }
    EXPECT_EQ(engine->Module->DeclickLeft, l);
    EXPECT_EQ(engine->Module->DeclickRight, r);
  }
}

// In mono a frame is one value, so offset 2 and length 3 touch indexes 2 to 4 only. The right
// residue is neither used nor faded.
TEST(Render, MonoDeclickUsesOnlyTheLeftResidue) {
  EnginePtr engine = Make(44100, 8, false);
  engine->MixPointer = engine->MixBuffer.get();
  std::fill(engine->MixBuffer.get(), engine->MixBuffer.get() + 8, 0);
  engine->Module->DeclickLeft = 1000;
  engine->Module->DeclickRight = 500;
  engine->ApplyDeclick(2, 3);
  const int32_t expected[8] = {0, 0, 996, 992, 988, 0, 0, 0};
  EXPECT_TRUE(std::equal(expected, expected + 8, engine->MixBuffer.get()));
  EXPECT_EQ(engine->Module->DeclickLeft, 988);
  EXPECT_EQ(engine->Module->DeclickRight, 500);

  // Nothing to add: the mix stays as it is.
  engine->Module->DeclickLeft = 0;
  engine->ApplyDeclick(0, 8);
  EXPECT_TRUE(std::equal(expected, expected + 8, engine->MixBuffer.get()));
}

// A run is cut at the end of the 1000 frames: 300 from frame 900 mixes 100, and a start at or past
// the end mixes none. The returned count is also what the running tick loses.
TEST(Render, MixBlockStaysInsideTheBuffer) {
  struct Case {
    int32_t offset, request, mixed;
  };
  const Case cases[] = {{0, 300, 300}, {700, 300, 300}, {900, 300, 100}, {1000, 5, 0}, {1200, 5, 0}, {0, 0, 0}};
  for (const Case& c : cases) {
    EnginePtr engine = Make(44100, 1000, true);
    engine->MixPointer = engine->MixBuffer.get();
    std::fill(engine->MixBuffer.get(), engine->MixBuffer.get() + 2000, 0);
    engine->SamplesLeftInTick = 500;
    // With no song given, the left residue is the only thing mixed. It is still above 0 after 300
    // frames, so one nonzero value per mixed frame can be counted.
    engine->Module->DeclickLeft = 4096;
    EXPECT_EQ(engine->MixBlock(c.offset, c.request), c.mixed) << c.offset << " " << c.request;
    EXPECT_EQ(engine->SamplesLeftInTick, 500 - c.mixed);
    // The declick tail covers exactly the mixed run.
    const int32_t touched = static_cast<int32_t>(
        std::count_if(engine->MixBuffer.get(), engine->MixBuffer.get() + 2000, [](int32_t v) { return v != 0; }));
    EXPECT_EQ(touched, c.mixed) << c.offset << " " << c.request;
    if (c.mixed > 0) {
      // The first step is 4096 - ((4096 + 255) >> 8) = 4080, and it has to land on the left value
      // of the run's first frame.
      EXPECT_EQ(engine->MixBuffer[2 * c.offset], 4080);
    }
  }
}

}  // namespace
}  // namespace nuvrel
