// The Windows build's wave-out output path against the simulated device:
// what the engine asks of the device, in which order, and how the host and
// the output thread hand over.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <vector>

#include "base/build_traits.h"
#include "base/memory.h"
#include "boundary/engine_instance.h"
#include "boundary/jni_entry.h"
#include "engine/engine.h"
#include "song/module.h"
#include "support/engine_fixtures.h"
#include "support/simulated_wave_out.h"
#include "windows/platform.h"

namespace nuvrel {
namespace {

using Op = SimulatedWaveOut::Op;
using namespace std::chrono_literals;

struct Settings {
  int32_t BufferCount = 2;
  int32_t PrefillCount = 0;
  int32_t SleepTime = 0;
  bool Stereo = true;
  int32_t Bits = 16;
};

// An engine whose pull buffers cannot be had: the allocation of the ring
// (and only that one) fails, so the constructor turns to the device.
EnginePtr CreateWithoutPullBuffers(const Settings& s) {
  for (long k = 0; k < 64; ++k) {
    SetAllocationFailureWindow(k, 1);
    EnginePtr engine = Engine::Create({.BufferCount = s.BufferCount,
                                       .Stereo = s.Stereo,
                                       .SleepTime = s.SleepTime,
                                       .Bits = s.Bits,
                                       .PrefillCount = s.PrefillCount});
    SetAllocationFailureCountdown(-1);
    if (engine && engine->SoundOutputMode != SoundOutputMode::RingBuffer) return engine;
  }
  return nullptr;
}

std::vector<Op> Ops(const std::vector<SimulatedWaveOut::Call>& calls) {
  std::vector<Op> ops;
  for (const auto& c : calls) ops.push_back(c.What);
  return ops;
}

class WaveOut : public ::testing::Test {
 protected:
  void SetUp() override {
    if constexpr (!build::kWindows) GTEST_SKIP() << "the Android build has no wave-out path";
  }
  void TearDown() override {
    engine_.reset();
    SetAllocationFailureCountdown(-1);
    platform::SetCreationFailures(-1, false);
  }
  Engine& Make(const Settings& s = {}) {
    engine_ = CreateWithoutPullBuffers(s);
    EXPECT_TRUE(engine_);
    return *engine_;
  }
  // Whatever the thread does next happens within this long.
  static void Settle() { std::this_thread::sleep_for(60ms); }

  SimulatedWaveOut device_;  // outlives the engine
  EnginePtr engine_;
};

TEST_F(WaveOut, ConstructionOpensTheMapperAndParksTheThread) {
  struct Case {
    bool Stereo;
    int32_t Bits;
    uint16_t BlockAlign;
    uint32_t Support;
    bool SampleAccurate;
  };
  const Case cases[] = {{true, 16, 4, platform::kWaveCapsSampleAccurate, true},
                        {false, 8, 1, 0, false},
                        {true, 8, 2, 0xFF & ~platform::kWaveCapsSampleAccurate, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Bits);
    engine_.reset();
    device_.SetSupport(c.Support);
    Engine& e = Make({.Stereo = c.Stereo, .Bits = c.Bits});
    ASSERT_EQ(e.SoundOutputMode, SoundOutputMode::WaveOut);
    EXPECT_TRUE(e.Threaded);
    EXPECT_NE(e.ThreadHandle, nullptr);
    EXPECT_EQ(e.WaveFormat.wFormatTag, 1);
    EXPECT_EQ(e.WaveFormat.nChannels, c.Stereo ? 2 : 1);
    EXPECT_EQ(e.WaveFormat.nSamplesPerSec, 44100u);
    EXPECT_EQ(e.WaveFormat.nBlockAlign, c.BlockAlign);
    EXPECT_EQ(e.WaveFormat.nAvgBytesPerSec, 44100u * c.BlockAlign);
    EXPECT_EQ(e.WaveFormat.wBitsPerSample, c.Bits);
    EXPECT_EQ(e.WaveFormat.cbSize, 0);
    EXPECT_EQ(e.SampleAccurate, c.SampleAccurate);
    EXPECT_EQ(e.StartTime, -1);
    ASSERT_EQ(e.WaveHeaders.size(), 2u);
    for (const platform::WaveHeader* h : e.WaveHeaders) {
      EXPECT_EQ(h->dwFlags, platform::kWhdrDone);
      EXPECT_EQ(h->dwBufferLength, static_cast<uint32_t>(e.OutputBufferBytes));
      EXPECT_EQ(h->dwBytesRecorded, 0u);
      EXPECT_EQ(h->dwUser, 0u);
      EXPECT_EQ(h->dwLoops, 0u);
      EXPECT_TRUE(std::all_of(h->lpData, h->lpData + e.OutputBufferBytes, [](char b) { return b == 0; }));
    }
    // A fresh engine renders nothing until Play.
    e.Stop();
    EXPECT_TRUE(e.Paused);
  }
  const auto calls = device_.Calls();
  ASSERT_GE(calls.size(), 2u);
  EXPECT_EQ(calls[0].What, Op::Open);
  EXPECT_EQ(calls[0].Device, platform::kWaveMapper);
  EXPECT_EQ(calls[0].Format.nChannels, 2);
  EXPECT_EQ(calls[1].What, Op::GetDevCaps);
  EXPECT_EQ(calls[1].Device, 0u);  // the first device, not the mapper
  EXPECT_EQ(device_.Count(Op::Write), 0);
}

TEST_F(WaveOut, WithThePullBuffersThereIsNoDeviceAndNoThread) {
  engine_ = HostEngine();
  ASSERT_TRUE(engine_);
  Engine& e = *engine_;
  EXPECT_EQ(e.SoundOutputMode, SoundOutputMode::RingBuffer);
  EXPECT_FALSE(e.Threaded);
  EXPECT_EQ(e.ThreadHandle, nullptr);
  EXPECT_FALSE(e.Play());
  GiveSong(*e.Module);
  EXPECT_TRUE(e.Play());
  Settle();
  e.Stop();
  EXPECT_EQ(e.PlayPosition, 0);
  engine_.reset();
  EXPECT_TRUE(device_.Calls().empty());
}

TEST_F(WaveOut, FailuresOnTheWayFallBackToNoOutput) {
  struct Case {
    const char* What;
    bool FailOpen;
    int EventSuccesses;
    bool FailThread;
  };
  const Case cases[] = {{"device does not open", true, -1, false},
                        {"first event", false, 0, false},
                        {"second event", false, 1, false},
                        {"third event", false, 2, false},
                        {"thread", false, -1, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    engine_.reset();
    const long blocks = LiveBlockCount();
    SimulatedWaveOut device;
    device.SetFailOpen(c.FailOpen);
    platform::SetCreationFailures(c.EventSuccesses, c.FailThread);
    engine_ = CreateWithoutPullBuffers({});
    platform::SetCreationFailures(-1, false);
    ASSERT_TRUE(engine_);
    Engine& e = *engine_;
    EXPECT_EQ(e.SoundOutputMode, SoundOutputMode::None);
    EXPECT_FALSE(e.Threaded);
    EXPECT_EQ(e.ThreadHandle, nullptr);
    EXPECT_EQ(e.ThreadID, 0u);
    EXPECT_TRUE(e.WaveHeaders.empty());
    // Play and Stop touch no thread and no device.
    GiveSong(*e.Module);
    EXPECT_TRUE(e.Play());
    e.Stop();
    engine_.reset();
    EXPECT_EQ(LiveBlockCount(), blocks);  // headers, data blocks and event cells all given back
    const std::vector<Op> opened = {Op::Open,      Op::GetDevCaps, Op::Reset, Op::Unprepare,
                                    Op::Unprepare, Op::Reset,      Op::Close};
    EXPECT_EQ(Ops(device.Calls()), c.FailOpen ? std::vector<Op>{Op::Open} : opened);
  }
}

TEST_F(WaveOut, PlayWithoutASongLeavesTheThreadParked) {
  Engine& e = Make();
  EXPECT_FALSE(e.Play());
  EXPECT_EQ(e.Playing, 1);
  Settle();
  EXPECT_TRUE(e.Paused);
  EXPECT_EQ(device_.Count(Op::Write), 0);
  EXPECT_EQ(e.PlayPosition, 0);
}

TEST_F(WaveOut, EachPassRefillsOnlyTheCurrentHeader) {
  Engine& e = Make({.BufferCount = 3});
  GiveSong(*e.Module);
  ASSERT_TRUE(e.Play());
  ASSERT_TRUE(device_.WaitForWrites(7));
  e.Stop();
  EXPECT_TRUE(e.Paused);
  const auto calls = device_.Calls();
  // Every write is of the header after the one before, and is preceded by
  // an unprepare (answered 0) and a prepare of that same header.
  int writes = 0;
  for (std::size_t i = 0; i < calls.size(); ++i) {
    if (calls[i].What != Op::Write) continue;
    ASSERT_GE(i, 2u);
    EXPECT_EQ(calls[i].Header, e.WaveHeaders[writes % 3]) << writes;
    EXPECT_EQ(calls[i].Size, sizeof(platform::WaveHeader));
    EXPECT_EQ(calls[i - 1].What, Op::Prepare);
    EXPECT_EQ(calls[i - 1].Header, calls[i].Header);
    EXPECT_EQ(calls[i - 2].What, Op::Unprepare);
    EXPECT_EQ(calls[i - 2].Header, calls[i].Header);
    EXPECT_EQ(calls[i - 2].Result, 0u);
    ++writes;
  }
  // Each queued buffer counted its frames when it was queued.
  EXPECT_EQ(e.PlayPosition, int64_t{writes} * 4096);
  EXPECT_EQ(calls.back().What, Op::Reset);
}

TEST_F(WaveOut, AHeaderGoesOutAgainOnlyOnceTheDeviceGaveItBack) {
  device_.SetPlayTime(-1ms);  // hold every buffer
  Engine& e = Make({.BufferCount = 2});
  GiveSong(*e.Module);
  ASSERT_TRUE(e.Play());
  ASSERT_TRUE(device_.WaitForWrites(2));
  Settle();
  // Header 0 is queued without its done flag: not even unprepared.
  EXPECT_EQ(device_.Count(Op::Write), 2);
  EXPECT_EQ(device_.Count(Op::Unprepare), 2);
  EXPECT_EQ(device_.Calls().back().What, Op::Write);
  // Done, but the device still answers still-playing: the pass leaves it.
  device_.SetStillPlayingUnprepares(3);
  device_.Release(1);
  Settle();
  const auto calls = device_.Calls();
  ASSERT_EQ(device_.Count(Op::Write), 3);
  std::vector<uint32_t> unprepares;
  // After the open, the device query and two unprepare-prepare-write runs.
  for (std::size_t i = 8; i < calls.size(); ++i) {
    if (calls[i].What == Op::Unprepare) {
      EXPECT_EQ(calls[i].Header, e.WaveHeaders[0]);
      unprepares.push_back(calls[i].Result);
    }
  }
  EXPECT_EQ(unprepares, (std::vector<uint32_t>{33, 33, 33, 0}));
  device_.Release(1);  // header 1: refilled at once
  ASSERT_TRUE(device_.WaitForWrites(4));
  Settle();
  EXPECT_EQ(device_.Count(Op::Write), 4);
  e.Stop();
  EXPECT_EQ(e.PlayPosition, 4 * 4096);
}

TEST_F(WaveOut, PlayStopPlayRestartsAtHeaderZeroWithoutASecondPrefill) {
  device_.SetPlayTime(-1ms);
  Engine& e = Make({.BufferCount = 3, .PrefillCount = 3});
  GiveSong(*e.Module);
  ASSERT_TRUE(e.Play());
  ASSERT_TRUE(device_.WaitForWrites(3));
  Settle();
  EXPECT_EQ(device_.Count(Op::Write), 3);  // the three in a row, then header 0 is still playing
  e.Stop();
  EXPECT_EQ(e.PrefilledBuffers, 3);
  const std::size_t stopCalls = device_.Calls().size();
  EXPECT_EQ(device_.Calls().back().What, Op::Reset);
  EXPECT_EQ(e.StartTime, -1);
  Settle();
  EXPECT_EQ(device_.Calls().size(), stopCalls);  // parked: no pass after Stop

  ASSERT_TRUE(e.Play());
  ASSERT_TRUE(device_.WaitForWrites(4));
  Settle();
  const auto calls = device_.Calls();
  std::vector<const platform::WaveHeader*> written;
  for (std::size_t i = stopCalls; i < calls.size(); ++i) {
    if (calls[i].What == Op::Write) written.push_back(calls[i].Header);
  }
  // The reset gave every header back; without a second prefill only one
  // buffer goes out per pass, the first one header 0 again. The held device
  // lets the refill go on to headers 1 and 2, then waits for header 0.
  ASSERT_EQ(written.size(), 3u);
  EXPECT_EQ(written[0], e.WaveHeaders[0]);
  EXPECT_EQ(written[1], e.WaveHeaders[1]);
  EXPECT_EQ(written[2], e.WaveHeaders[2]);
  e.Stop();
  EXPECT_EQ(e.PrefilledBuffers, 3);
  EXPECT_EQ(e.PlayPosition, 3 * 4096);
}

TEST_F(WaveOut, PlayWhilePlayingRestartsAndAStopStillWaitsForThePark) {
  Engine& e = Make();
  GiveSong(*e.Module);
  ASSERT_TRUE(e.Play());
  ASSERT_TRUE(device_.WaitForWrites(3));
  for (int i = 0; i < 20; ++i) {
    ASSERT_TRUE(e.Play());  // leaves a resume signal behind each time
    EXPECT_FALSE(e.Paused);
  }
  const int before = device_.Count(Op::Write);
  ASSERT_TRUE(device_.WaitForWrites(before + 2));
  e.Stop();
  EXPECT_TRUE(e.Paused);
  const std::size_t stopCalls = device_.Calls().size();
  Settle();
  EXPECT_EQ(device_.Calls().size(), stopCalls);
}

TEST_F(WaveOut, ARefusedBufferStallsOutputAndEverythingStillReturns) {
  device_.RefuseWrite(2);
  Engine& e = Make({.BufferCount = 2});
  GiveSong(*e.Module);
  ASSERT_TRUE(e.Play());
  ASSERT_TRUE(device_.WaitForWrites(1));
  Settle();
  // Header 1 was refused: header 0 is refilled once it has played, then
  // output stays at header 1, which never comes back.
  EXPECT_EQ(device_.Count(Op::Write), 3);
  e.Lock();  // the thread is still passing
  EXPECT_EQ(e.CurrentWaveHeader, 1);
  e.Unlock();
  e.Stop();
  ASSERT_TRUE(e.Play());
  Settle();
  e.Stop();
  ASSERT_TRUE(e.Play());
}

TEST_F(WaveOut, DestructorRetriesUnprepareUntilTheDeviceLetsGo) {
  Engine& e = Make();
  GiveSong(*e.Module);
  ASSERT_TRUE(e.Play());
  ASSERT_TRUE(device_.WaitForWrites(2));
  e.Stop();
  const std::size_t before = device_.Calls().size();
  device_.SetStillPlayingUnprepares(2);
  const platform::WaveHeader* h0 = e.WaveHeaders[0];
  const platform::WaveHeader* h1 = e.WaveHeaders[1];
  engine_.reset();
  const auto all = device_.Calls();
  const std::vector<SimulatedWaveOut::Call> calls(all.begin() + static_cast<std::ptrdiff_t>(before), all.end());
  ASSERT_EQ(Ops(calls), (std::vector<Op>{Op::Reset, Op::Unprepare, Op::Unprepare, Op::Unprepare, Op::Unprepare,
                                         Op::Reset, Op::Close}));
  EXPECT_EQ(calls[1].Header, h0);
  EXPECT_EQ(calls[1].Result, platform::kWaveErrStillPlaying);
  EXPECT_EQ(calls[2].Header, h0);
  EXPECT_EQ(calls[2].Result, platform::kWaveErrStillPlaying);
  EXPECT_EQ(calls[3].Header, h0);
  EXPECT_EQ(calls[3].Result, 0u);
  EXPECT_EQ(calls[4].Header, h1);
}

TEST_F(WaveOut, DestroyingEndsAThreadWhateverItIsDoing) {
  struct Case {
    const char* What;
    Settings Engine;
    bool Play;
    bool Hold;
  };
  const Case cases[] = {
      {"parked", {}, false, false},
      {"running", {}, true, false},
      {"running with sleeps", {.SleepTime = 5}, true, false},
      // The first pass waits, under the lock, for buffers the device never
      // gives back.
      {"stuck in the prefill", {.BufferCount = 2, .PrefillCount = 4}, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    device_.SetPlayTime(c.Hold ? -1ms : 1ms);
    const long blocks = LiveBlockCount();
    Engine& e = Make(c.Engine);
    GiveSong(*e.Module);
    if (c.Play) {
      // Counted before the thread starts: held, the device takes only two.
      const int writes = device_.Count(Op::Write);
      ASSERT_TRUE(e.Play());
      ASSERT_TRUE(device_.WaitForWrites(writes + 2));
    }
    engine_.reset();  // returns
    EXPECT_EQ(LiveBlockCount(), blocks);
  }
}

TEST_F(WaveOut, StopOrDestroyRightAfterConstructionAlwaysReturns) {
  for (int i = 0; i < 100; ++i) {
    Make();
    switch (i % 4) {
      case 0:
        break;
      case 1:
        engine_->Stop();
        break;
      case 2:
        GiveSong(*engine_->Module);
        engine_->Play();
        break;
      case 3:
        GiveSong(*engine_->Module);
        engine_->Play();
        engine_->Stop();
        break;
    }
    engine_.reset();
  }
}

TEST_F(WaveOut, TheHostPlaysSeeksAndReadsThePositionWhileTheThreadRuns) {
  for (long k = 0; k < 64; ++k) {
    SetAllocationFailureWindow(k, 1);
    Java_com_pelk_multimedia_nuvrel_Nuvrel_nativeInit(nullptr, nullptr);
    SetAllocationFailureCountdown(-1);
    if (EngineInstance() != nullptr && EngineInstance()->SoundOutputMode == SoundOutputMode::WaveOut) break;
  }
  ASSERT_NE(EngineInstance(), nullptr);
  ASSERT_EQ(EngineInstance()->SoundOutputMode, SoundOutputMode::WaveOut);
  GiveSong(*EngineInstance()->Module);
  int64_t last = 0;
  for (int round = 0; round < 5; ++round) {
    ASSERT_TRUE(Java_com_pelk_multimedia_nuvrel_Nuvrel_nativePlay(nullptr, nullptr));
    for (int i = 0; i < 200; ++i) {
      const int64_t position = Java_com_pelk_multimedia_nuvrel_Nuvrel_nativeGetPosition(nullptr, nullptr);
      EXPECT_EQ(position % 4096, 0);
      if (i > 0) {
        EXPECT_GE(position, last);
      }
      last = position;
      if (i % 50 == 0) Java_com_pelk_multimedia_nuvrel_Nuvrel_nativeSeek(nullptr, nullptr, 44100);
    }
    if (round % 2 == 1) {
      EXPECT_TRUE(Java_com_pelk_multimedia_nuvrel_Nuvrel_nativeStop(nullptr, nullptr));
    }
  }
  EXPECT_GT(device_.Count(Op::Write), 0);
  Java_com_pelk_multimedia_nuvrel_Nuvrel_nativeDone(nullptr, nullptr);
}

}  // namespace
}  // namespace nuvrel
