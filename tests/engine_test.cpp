/*
 * Checks an engine that renders a module's song into a byte buffer and hands those bytes out in
 * requests of any size. Two values carry the state between requests: OutputValidBytes, the size of
 * the rendered buffer, and OutputReadOffset, how much of it has been handed out. When the two are
 * equal the next request renders again, and PlayPosition moves on by a whole buffer at that
 * moment. Play has to come before FillBuffer for sound, since a stopped engine delivers silence.
 * Other tests cover creation and its limits, failed allocations, the millisecond clock and the
 * lock.
 */
#include "engine/engine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "base/build_traits.h"
#include "base/memory.h"
#include "mixer/cubic_spline.h"
#include "song/module.h"
#include "support/engine_fixtures.h"

namespace nuvrel {
namespace {

// The byte sizes follow from 4096 frames, 2 channels and 16 bits. A frame is 2 x 2 = 4 bytes, the
// output buffer 4096 x 4 = 16384, and the ring holds BufferCount = 2 of those, 32768. A mix value
// takes 4 bytes per channel, so the mix buffer needs 4096 x 2 x 4 = 32768.
TEST(Engine, CreateWithTheHostSettings) {
  EnginePtr engine = HostEngine();
  ASSERT_TRUE(engine);
  const Engine& e = *engine;
  EXPECT_EQ(e.SampleRate, 44100);
  EXPECT_EQ(e.OutputChannels, 2);
  EXPECT_EQ(e.Bits, 16);
  EXPECT_EQ(e.BytesPerFrame, 4);
  EXPECT_EQ(e.BufferFrames, 4096);
  EXPECT_EQ(e.MixBufferFrames, 4096);
  EXPECT_EQ(e.MixBufferBytes, 32768);
  EXPECT_EQ(e.OutputBufferBytes, 16384);
  EXPECT_EQ(e.RingBufferBytes, 32768);
  EXPECT_EQ(e.BufferCount, 2);
  EXPECT_EQ(e.PrefillCount, 0);
  EXPECT_EQ(e.SleepTime, 0);
  EXPECT_EQ(e.Playing, 0);
  EXPECT_EQ(e.PlayStarted, 0);
  EXPECT_EQ(e.PrefilledBuffers, 0);
  EXPECT_EQ(e.CurrentWaveHeader, 0);
  EXPECT_EQ(e.SamplesPerTick, 0);
  EXPECT_EQ(e.SamplesLeftInTick, 0);
  EXPECT_EQ(e.PlayPosition, 0);
  EXPECT_EQ(e.ResamplingMethod, ResamplingMethod::WindowedFIR);
  EXPECT_EQ(e.Saturate, 1);
  EXPECT_EQ(e.Looping, 1);
  EXPECT_EQ(e.SoundOutputMode, SoundOutputMode::RingBuffer);
  EXPECT_NE(e.MixBuffer.get(), nullptr);
  EXPECT_NE(e.CubicSpline, nullptr);
  // The rendered-bytes buffer counts as used up, so the first request renders.
  ASSERT_NE(e.OutputBuffer.get(), nullptr);
  EXPECT_EQ(e.OutputValidBytes, 16384u);
  EXPECT_EQ(e.OutputReadOffset, 16384u);
  EXPECT_TRUE(std::all_of(e.OutputBuffer.get(), e.OutputBuffer.get() + 16384, [](uint8_t b) { return b == 0; }));
  ASSERT_NE(e.RingBuffer.Data, nullptr);
  EXPECT_EQ(e.RingBuffer.Size, 32768u);
  EXPECT_EQ(e.RingBuffer.ReadPosition.load(), 0u);
  EXPECT_EQ(e.RingBuffer.WritePosition.load(), 0u);

  // The module it created plays through it (its defaults are the module
  // tests' table).
  EXPECT_EQ(e.Module->Engine, engine.get());
}

TEST(Engine, ConstructorArgumentsAndDerivedSizes) {
  struct Case {
    int32_t rate, frames, count;
    bool stereo;
    int32_t bits;
    // expected
    int32_t sampleRate, outBits, channels, bytesPerFrame, mixBytes, outputBytes, ringBytes, rampLength;
  };
  // A rate of 0 becomes 44100, and 24 or 0 bits become 16. With 3 buffers of 1000 stereo frames at
  // 8 bits, a frame is 2 bytes, so the output buffer is 2000 and the ring 6000, while the mix
  // buffer stays at 1000 x 2 x 4 = 8000 because mix values do not shrink with the output. The ramp
  // lengths fit 128 x rate / 44100 rounded down: 8000 gives 23.2, so 23, and 48000 gives 139.3, so
  // 139.
  const Case cases[] = {
      {0, 4096, 2, true, 16, 44100, 16, 2, 4, 32768, 16384, 32768, 128},
      {44100, 1024, 2, true, 24, 44100, 16, 2, 4, 8192, 4096, 8192, 128},
      {44100, 1000, 2, true, 0, 44100, 16, 2, 4, 8000, 4000, 8000, 128},
      {44100, 1000, 3, true, 8, 44100, 8, 2, 2, 8000, 2000, 6000, 128},
      {22050, 1000, 2, false, 16, 22050, 16, 1, 2, 4000, 2000, 4000, 64},
      {8000, 999, 4, false, 8, 8000, 8, 1, 1, 3996, 999, 3996, 23},
      {48000, 512, 1, true, 16, 48000, 16, 2, 4, 4096, 2048, 2048, 139},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "rate " << c.rate << " frames " << c.frames << " bits " << c.bits);
    // SleepTime and PrefillCount get values other than the 0 they have in the host settings, so a
    // setting that was dropped on the way would show.
    EnginePtr engine(Engine::Create({.SampleRate = c.rate,
                                     .BufferFrames = c.frames,
                                     .BufferCount = c.count,
                                     .Stereo = c.stereo,
                                     .SleepTime = 7,
                                     .Bits = c.bits,
                                     .PrefillCount = 3}));
    ASSERT_TRUE(engine);
    EXPECT_EQ(engine->SampleRate, c.sampleRate);
    EXPECT_EQ(engine->Module->SampleRate, c.sampleRate);
    EXPECT_EQ(engine->Bits, c.outBits);
    EXPECT_EQ(engine->OutputChannels, c.channels);
    EXPECT_EQ(engine->BytesPerFrame, c.bytesPerFrame);
    EXPECT_EQ(engine->BufferFrames, c.frames);
    EXPECT_EQ(engine->MixBufferFrames, c.frames);
    EXPECT_EQ(engine->Module->BufferFrames, c.frames);
    EXPECT_EQ(engine->MixBufferBytes, c.mixBytes);
    EXPECT_EQ(engine->OutputBufferBytes, c.outputBytes);
    EXPECT_EQ(engine->OutputValidBytes, static_cast<uint32_t>(c.outputBytes));
    EXPECT_EQ(engine->RingBufferBytes, c.ringBytes);
    EXPECT_EQ(engine->RingBuffer.Size, static_cast<uint32_t>(c.ringBytes));
    EXPECT_EQ(engine->Module->RampLength, c.rampLength);
    EXPECT_EQ(engine->Module->BackgroundRampLength, c.rampLength);
    EXPECT_EQ(engine->BufferCount, c.count);
    EXPECT_EQ(engine->SleepTime, 7);
    EXPECT_EQ(engine->PrefillCount, 3);
  }
}

// The filter table depends on the sample rate, so the replacement of rate 0 has to happen before
// the table is built. The third engine at 22050 proves that the comparison can tell two rates
// apart.
TEST(Engine, RateZeroBuildsTheFilterTableFor44100) {
  EnginePtr zero(Engine::Create({.SampleRate = 0, .BufferFrames = 256}));
  EnginePtr host(Engine::Create({.SampleRate = 44100, .BufferFrames = 256}));
  EnginePtr other(Engine::Create({.SampleRate = 22050, .BufferFrames = 256}));
  ASSERT_TRUE(zero && host && other);
  EXPECT_EQ(std::memcmp(zero->FilterCoefs, host->FilterCoefs, sizeof(FilterCoefTable)), 0);
  EXPECT_NE(std::memcmp(other->FilterCoefs, host->FilterCoefs, sizeof(FilterCoefTable)), 0);
}

TEST(Engine, CreateRefusesSettingsThatCannotRender) {
  struct Case {
    int32_t rate, frames;
    bool stereo;
  };
  // A tick lasts rate x 640 / (256 x tempo) frames in whole numbers. At tempo 255, rate 101 gives
  // 64640 / 65280 = 0. Rate 6710887 gives 4294967680, which is 384 past 2^32, so the wrapped
  // product is too small for a frame as well. The two large frame counts both come to exactly 2^31
  // bytes: 0x10000000 x 2 channels x 4, and 0x20000000 x 1 x 4.
  const Case refused[] = {
      {44100, 0, true},            // a buffer of no frames is never used up
      {44100, -1, true},           //
      {44100, 0x10000000, true},   // 2 GiB of mix values do not fit the 32-bit size
      {44100, 0x20000000, false},  //
      {101, 256, true},            // a tick of 0 frames at tempo 255: the render loop would never end
      {6710887, 256, true},        // rate x 640 wraps in 32 bits to below 255 x 256
  };
  for (const Case& c : refused) {
    EXPECT_EQ(Engine::Create({.SampleRate = c.rate, .BufferFrames = c.frames, .Stereo = c.stereo}), nullptr)
        << c.rate << " " << c.frames;
  }
  // The slowest rate that still gives every tick a frame.
  EnginePtr slow(Engine::Create({.SampleRate = 102, .BufferFrames = 256}));
  ASSERT_TRUE(slow);
  // 102 x 640 = 65280 = 255 x 256, exactly one frame. Setting the tempo does not change the tick
  // by itself, so the length is worked out again before it is checked.
  slow->Module->Tempo = 255;
  slow->UpdateTickLength();
  EXPECT_EQ(slow->SamplesPerTick, 1);
}

// Whatever was built before an allocation failed is freed, and the
// output-buffer failures leave a working engine.
TEST(Engine, AllocationFailuresDuringConstruction) {
  const long blocks = LiveBlockCount();
  // The countdown is the number of allocations that still succeed before one fails, and -1 turns
  // the failures off. It is switched off right after Create so that the checks below can allocate.
  SetAllocationFailureCountdown(0);  // the mix buffer
  const EnginePtr failed = Engine::Create({});
  SetAllocationFailureCountdown(-1);
  EXPECT_EQ(failed, nullptr);
  EXPECT_EQ(LiveBlockCount(), blocks);

  for (long countdown : {1L, 2L}) {  // the ring buffer, then the rendered-bytes buffer
    for (int32_t bits : {16, 8}) {
      SCOPED_TRACE(testing::Message() << "countdown " << countdown << " bits " << bits);
      SetAllocationFailureCountdown(countdown);
      EnginePtr engine(Engine::Create({.Bits = bits}));
      SetAllocationFailureCountdown(-1);
      ASSERT_TRUE(engine);
      EXPECT_EQ(engine->SoundOutputMode, SoundOutputMode::None);
      EXPECT_EQ(engine->OutputBuffer.get(), nullptr);
      // A failed ring buffer also leaves the rendered-bytes buffer unset, whereas with countdown 2
      // the ring already exists and stays.
      EXPECT_EQ(engine->RingBuffer.Data != nullptr, countdown == 2);
      EXPECT_EQ(engine->GetPositionMS(), 0);

      // Playing without a rendered-bytes buffer: silence, nothing rendered.
      GiveSong(*engine->Module);
      engine->Play();
      const int32_t tick = engine->Module->CurrentTick;
      std::vector<uint8_t> out(5000, 0x33);
      engine->FillBuffer(out.data(), 4999);
      // 8-bit output is unsigned with its middle at 0x80, while 16-bit silence is plain zero
      // bytes. That is why an odd length such as 4999 can be checked byte by byte in both formats.
      const uint8_t silence = bits == 8 ? 0x80 : 0;
      EXPECT_TRUE(std::all_of(out.begin(), out.begin() + 4999, [=](uint8_t b) { return b == silence; }));
      EXPECT_EQ(out[4999], 0x33);
      EXPECT_EQ(engine->PlayPosition, 0);
      EXPECT_EQ(engine->Module->CurrentTick, tick);
      // The engine has to be gone before the count, or its own blocks would be taken for a leak.
      engine.reset();
      EXPECT_EQ(LiveBlockCount(), blocks);
    }
  }
}

// The fields are first set to values that a fresh start cannot have, so each check below shows
// that Play itself reset them. The result of Play tells whether a song is loaded, not whether
// playing began: it is false here although Playing becomes 1.
TEST(Engine, PlayRestartsAndStartsEvenWithoutASong) {
  EnginePtr engine = HostEngine();
  Module& m = *engine->Module;
  m.InitialTempo = 255;
  m.OrderIndex = 9;
  m.Row = 17;
  engine->PlayPosition = 999;
  engine->CurrentWaveHeader = 5;
  engine->SamplesLeftInTick = 77;
  engine->OutputReadOffset = 12;

  EXPECT_FALSE(engine->Play());
  EXPECT_EQ(engine->Playing, 1);
  EXPECT_EQ(engine->PlayStarted, 1);
  EXPECT_EQ(engine->PlayPosition, 0);
  EXPECT_EQ(engine->CurrentWaveHeader, 0);
  EXPECT_EQ(engine->SamplesLeftInTick, 0);
  // 44100 x 640 / (256 x 255) = 432.35, cut to 432. InitialTempo is what was set above, so Play
  // must copy it to the running tempo before it computes the tick.
  EXPECT_EQ(engine->SamplesPerTick, 432);  // from the restarted tempo
  EXPECT_EQ(m.SamplesPerTick, 432);
  EXPECT_EQ(engine->OutputReadOffset, engine->OutputValidBytes);
  EXPECT_EQ(m.OrderIndex, 0);
  EXPECT_EQ(m.Row, 0);
  EXPECT_EQ(m.CurrentTick, m.Speed);

  m.Loaded = 1;
  EXPECT_TRUE(engine->Play());

  // An offset of 12 stands for a half-used buffer. Stop moves it to the end, which drops the rest,
  // but the song stays loaded and can be played again.
  engine->OutputReadOffset = 12;
  engine->Stop();
  EXPECT_EQ(engine->Playing, 0);
  EXPECT_EQ(engine->OutputReadOffset, engine->OutputValidBytes);
  EXPECT_EQ(m.Loaded, 1);
}

TEST(Engine, EachRenderedBufferCountsInFullWhenItIsRendered) {
  EnginePtr engine = HostEngine();
  GiveSong(*engine->Module);
  engine->Play();
  std::vector<uint8_t> out(3 * 16384);
  struct Step {
    uint32_t count;
    int64_t position;
    uint32_t readOffset;
  };
  // The first byte renders a buffer, so the position jumps to 4096 at once. Taking 16382 and 1
  // more empties it exactly, and a buffer that is just used up does not trigger the next render;
  // the following byte does. The last request of 16385 starts on an empty buffer and needs two:
  // 8192 + 2 x 4096 = 16384, with 1 byte used of the second.
  const Step steps[] = {
      {1, 4096, 1}, {16382, 4096, 16383}, {1, 4096, 16384}, {1, 8192, 1}, {16383, 8192, 16384}, {16385, 16384, 1},
  };
  EXPECT_EQ(engine->PlayPosition, 0);
  for (const Step& step : steps) {
    engine->FillBuffer(out.data(), step.count);
    EXPECT_EQ(engine->PlayPosition, step.position) << "after " << step.count;
    EXPECT_EQ(engine->OutputReadOffset, step.readOffset) << "after " << step.count;
  }
  engine->AdvancePosition();
  EXPECT_EQ(engine->PlayPosition, 16384 + 4096);
  engine->PlayPosition = INT32_MAX;  // a 64-bit sum
  engine->AdvancePosition();
  EXPECT_EQ(engine->PlayPosition, int64_t{INT32_MAX} + 4096);
}

// Declick residues give the first buffers content, so the order of the bytes
// across chunk and buffer boundaries can be checked.
EnginePtr ContentEngine() {
  EnginePtr engine(Engine::Create({.BufferFrames = 1000}));
  GiveSong(*engine->Module);
  engine->Play();
  // The residues are fixed-point values with 12 fraction bits, so 30000 x 4096 stands for the
  // sample value 30000. Different sizes and signs on the two sides make swapped channels or
  // shifted bytes visible.
  engine->Module->DeclickLeft = 30000 * 4096;
  engine->Module->DeclickRight = -20000 * 4096;
  return engine;
}

TEST(Engine, FillBufferDeliversTheSameBytesAtAnyGranularity) {
  // Three buffers of 1000 frames x 4 bytes and 5 bytes more, so that a fourth buffer is rendered
  // and left in the middle of a frame. This is why the position ends at 4000 frames.
  constexpr uint32_t kTotal = 3 * 4000 + 5;
  EnginePtr reference = ContentEngine();
  std::vector<uint8_t> expected(kTotal);
  reference->FillBuffer(expected.data(), kTotal);
  EXPECT_EQ(reference->PlayPosition, 4000);
  // The first frame holds the once-decayed residues.
  int16_t first[2];
  std::memcpy(first, expected.data(), 4);
  // A residue loses 1/256 of itself before it is first used: 30000 x 4080 / 4096 = 29882.8, cut to
  // 29882. The right side gives -19921.9, and the shift rounds down, so it is -19922.
  EXPECT_EQ(first[0], 29882);
  EXPECT_EQ(first[1], -19922);
  // The tail reaches past the first buffer boundary.
  EXPECT_NE(std::count(expected.begin() + 4000, expected.begin() + 8000, 0), 4000);

  // The sizes include parts of a frame, one buffer exactly, and one byte on either side of a
  // buffer, where an error in the copy loop would show first.
  for (uint32_t granularity : {1u, 3u, 4u, 999u, 3999u, 4000u, 4001u, 7000u}) {
    SCOPED_TRACE(testing::Message() << "granularity " << granularity);
    EnginePtr engine = ContentEngine();
    std::vector<uint8_t> got(kTotal + 1, 0xEE);
    uint32_t delivered = 0;
    while (delivered < kTotal) {
      const uint32_t n = std::min(granularity, kTotal - delivered);
      engine->FillBuffer(got.data() + delivered, n);
      delivered += n;
      // The position counts buffers begun, not bytes delivered: 4000 bytes give 1000, and 4001
      // give (4001 + 3999) / 4000 = 2 buffers, so 2000.
      ASSERT_EQ(engine->PlayPosition, 1000 * int64_t{(delivered + 3999) / 4000}) << "at " << delivered;
    }
    EXPECT_EQ(got.back(), 0xEE);
    got.pop_back();
    EXPECT_EQ(got, expected);
  }
}

TEST(Engine, StopMidBufferThenPlayDropsTheRest) {
  EnginePtr engine = HostEngine();
  GiveSong(*engine->Module);
  engine->Play();
  engine->Module->DeclickLeft = 1000 * 4096;
  std::vector<uint8_t> out(200);
  engine->FillBuffer(out.data(), 100);
  engine->Stop();
  engine->Play();
  engine->Module->DeclickLeft = 2000 * 4096;
  // One frame is enough to tell the buffers apart, because the second residue of 2000 gives 1992
  // where the old buffer was built from 1000.
  engine->FillBuffer(out.data(), 4);
  int16_t frame[2];
  std::memcpy(frame, out.data(), 4);
  EXPECT_EQ(frame[0], (2000 * 4096 - 2000 * 16) >> 12);  // a fresh buffer, not byte 100 of the old one
  EXPECT_EQ(engine->OutputReadOffset, 4u);
  EXPECT_EQ(engine->PlayPosition, 4096);
  // The song started over: five ticks of the first row, as in a first buffer.
  EXPECT_EQ(engine->Module->Row, 1);
  EXPECT_EQ(engine->Module->CurrentTick, 4);
}

TEST(Engine, AStoppedEngineFillsSilence) {
  for (int32_t bits : {16, 8}) {
    EnginePtr engine(Engine::Create({.Bits = bits}));
    GiveSong(*engine->Module);
    engine->Play();
    std::vector<uint8_t> out(100);
    // A single byte renders a whole buffer, which leaves 16-bit or 8-bit music pending when Stop
    // is called. The silence below therefore shows that pending bytes are not delivered, and the
    // unchanged position and tick show that nothing new was rendered.
    engine->FillBuffer(out.data(), 1);
    engine->Stop();
    const int32_t tick = engine->Module->CurrentTick;
    std::fill(out.begin(), out.end(), 0x33);
    engine->FillBuffer(out.data(), 99);
    const uint8_t silence = bits == 8 ? 0x80 : 0;
    EXPECT_TRUE(std::all_of(out.begin(), out.begin() + 99, [=](uint8_t b) { return b == silence; })) << bits;
    EXPECT_EQ(out[99], 0x33);
    EXPECT_EQ(engine->PlayPosition, 4096);
    EXPECT_EQ(engine->Module->CurrentTick, tick);
    EXPECT_EQ(engine->OutputReadOffset, engine->OutputValidBytes);

    std::fill(out.begin(), out.end(), 0x33);
    engine->FillFrames(out.data(), 3);  // frames x BytesPerFrame bytes
    const int32_t bytes = 3 * engine->BytesPerFrame;
    EXPECT_TRUE(std::all_of(out.begin(), out.begin() + bytes, [=](uint8_t b) { return b == silence; }));
    EXPECT_EQ(out[bytes], 0x33);
  }
}

TEST(Engine, PositionInMilliseconds) {
  struct Case {
    int32_t rate;
    int64_t position;
    int64_t ms;
  };
  // The result is rounded to the nearest millisecond, with a half going up: 22 frames at 44100 are
  // 0.499 ms, 23 are 0.522, and 24 at 48000 are exactly 0.5. The last row is a day of 4147200000
  // frames, more than a signed 32-bit value can hold.
  const Case cases[] = {
      {44100, 44100, 1000}, {44100, 1, 0},  {44100, 22, 0}, {44100, 23, 1},
      {44100, 0, 0},        {48000, 23, 0}, {48000, 24, 1}, {48000, int64_t{48000} * 3600 * 24, 86400000},
  };
  for (const Case& c : cases) {
    EnginePtr engine(Engine::Create({.SampleRate = c.rate, .BufferFrames = 256}));
    engine->PlayPosition = c.position;
    EXPECT_EQ(engine->GetPositionMS(), c.ms) << c.rate << " " << c.position;
  }
}

TEST(Engine, ClearModuleEmptiesTheSong) {
  EnginePtr engine = HostEngine();
  GiveSong(*engine->Module);
  engine->Module->Title = "song";
  engine->ClearModuleLocked();
  EXPECT_EQ(engine->Module->Loaded, 0);
  EXPECT_EQ(engine->Module->SongLength, 0);
  EXPECT_TRUE(engine->Module->Title.empty());

  // The lock is free again for another thread, and held while locked.
  auto freeForAnotherThread = [&engine] {
    bool taken = false;
    // The question is asked from another thread because a lock that its owner may enter again
    // would say yes on this one. The join comes before the return, so taken is written before it
    // is read.
    std::thread([&] {
      taken = engine->CriticalSection.TryEnter();
      if (taken) engine->CriticalSection.Leave();
    }).join();
    return taken;
  };
  EXPECT_TRUE(freeForAnotherThread());
  engine->Lock();
  EXPECT_FALSE(freeForAnotherThread());
  engine->Unlock();
  EXPECT_TRUE(freeForAnotherThread());
}

}  // namespace
}  // namespace nuvrel
