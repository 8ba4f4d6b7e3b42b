/*
 * Drives the JNI entry points as a Java host would, through a fake environment, and checks their
 * results, log lines and use of strings and buffers against the engine behind them. The entry
 * points share one engine, reached through EngineInstance: nativeInit creates it and nativeDone
 * destroys it. Tests that need it therefore call Init first, and the fixture calls Done before and
 * after each test so that no engine carries over. Where the Android and Windows builds differ, the
 * build traits choose the expected values.
 */
#include <gtest/gtest.h>
#include <jni.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "base/build_traits.h"
#include "base/memory.h"
#include "boundary/engine_instance.h"
#include "boundary/jni_entry.h"
#include "engine/engine.h"
#include "song/module.h"
#include "support/fake_jni.h"
#include "support/log_recorder.h"
#include "support/test_files.h"
#include "xm_builder.h"

namespace nuvrel {
namespace {

using test::ClearLog;
using test::FakeJni;
using test::LoggedLines;
using test::LogLine;

// Short names for the entry points; the class reference is never used.
struct Host {
  // Has to stay declared before env, which is initialised from it. The engine is not part of a
  // Host, so a second Host talks to the same engine but has call counters of its own.
  FakeJni jni;
  JNIEnv* env = jni.Env();
  void Init() { Java_com_pelk_multimedia_nuvrel_Nuvrel_nativeInit(env, nullptr); }
  void Done() { Java_com_pelk_multimedia_nuvrel_Nuvrel_nativeDone(env, nullptr); }
  jboolean Load(const std::string& path) {
    return Java_com_pelk_multimedia_nuvrel_Nuvrel_nativeLoad(env, nullptr, jni.NewJavaString(path));
  }
  std::string Title() { return jni.TextOf(Java_com_pelk_multimedia_nuvrel_Nuvrel_nativeGetTitle(env, nullptr)); }
  jlong Duration() { return Java_com_pelk_multimedia_nuvrel_Nuvrel_nativeGetDuration(env, nullptr); }
  jlong Position() { return Java_com_pelk_multimedia_nuvrel_Nuvrel_nativeGetPosition(env, nullptr); }
  jboolean TrackEnd() { return Java_com_pelk_multimedia_nuvrel_Nuvrel_nativeGetTrackEnd(env, nullptr); }
  jboolean Play() { return Java_com_pelk_multimedia_nuvrel_Nuvrel_nativePlay(env, nullptr); }
  jlong Seek(jlong frame) { return Java_com_pelk_multimedia_nuvrel_Nuvrel_nativeSeek(env, nullptr, frame); }
  void SetLooping(jboolean flag) { Java_com_pelk_multimedia_nuvrel_Nuvrel_nativeSetLooping(env, nullptr, flag); }
  jboolean Stop() { return Java_com_pelk_multimedia_nuvrel_Nuvrel_nativeStop(env, nullptr); }
  jint Fill(jobject buffer, jint count) {
    return Java_com_pelk_multimedia_nuvrel_Nuvrel_nativeFillBuffer(env, nullptr, buffer, count);
  }
};

class Jni : public ::testing::Test {
 protected:
  void SetUp() override {
    // Removes an engine that may be left from before. Done writes log lines itself, so the log is
    // cleared after it and not before.
    host.Done();
    ClearLog();
  }
  void TearDown() override { host.Done(); }
  Host host;
};

LogLine Line(const char* text) { return {3, "libNuvrel", text}; }

// The same expectations run twice, before any init and again after a done, which shows that
// nativeDone brings back the state without an engine.
TEST_F(Jni, WithoutAnEngineEveryEntryPointGivesItsNeutralResult) {
  auto expectNeutral = [](const char* when) {
    SCOPED_TRACE(when);
    // A Host of its own, so that the call counters checked below start at zero in both runs.
    Host h;
    ClearLog();
    // The filler value makes any write visible: a buffer cleared to silence would show as well as
    // one filled with sound.
    std::vector<uint8_t> bytes(64, 0x33);
    jobject buffer = h.jni.NewDirectBuffer(bytes.data(), 64);
    EXPECT_EQ(h.Load("/no/such/file.xm"), JNI_FALSE);
    EXPECT_EQ(h.Title(), "");
    EXPECT_EQ(h.Duration(), 0);
    EXPECT_EQ(h.Position(), 0);
    EXPECT_EQ(h.TrackEnd(), JNI_FALSE);
    EXPECT_EQ(h.Play(), JNI_FALSE);
    EXPECT_EQ(h.Seek(44100), 0);
    h.SetLooping(JNI_FALSE);
    EXPECT_EQ(h.Stop(), JNI_FALSE);
    EXPECT_EQ(h.Fill(buffer, 64), 0);
    EXPECT_TRUE(std::all_of(bytes.begin(), bytes.end(), [](uint8_t b) { return b == 0x33; }));
    // No path characters and no buffer address are asked for, so the entry points look for the
    // engine before they touch their arguments.
    EXPECT_EQ(h.jni.GetStringUTFCharsCalls, 0);
    EXPECT_EQ(h.jni.GetDirectBufferAddressCalls, 0);
    EXPECT_EQ(EngineInstance(), nullptr);
    // Without an engine nativeLoad stays silent too, although it logs two lines when there is one.
    EXPECT_TRUE(LoggedLines().empty());

    // Done without an engine only logs.
    h.Done();
    EXPECT_EQ(LoggedLines(),
              std::vector<LogLine>({Line("Entering nativeDone . . ."), Line("Leaving nativeDone . . .")}));
  };
  expectNeutral("before nativeInit");
  host.Init();
  ASSERT_NE(EngineInstance(), nullptr);
  host.Done();
  expectNeutral("after nativeDone");
}

TEST_F(Jni, InitCreatesTheHostEngine) {
  // Taken while no engine exists. The same count after two inits and one done shows that the
  // replaced engine was freed as well as the last one.
  const long blocks = LiveBlockCount();
  host.Init();
  Engine* engine = EngineInstance();
  ASSERT_NE(engine, nullptr);
  EXPECT_EQ(engine->ResamplingMethod, ResamplingMethod::CubicSpline);
  EXPECT_EQ(engine->SampleRate, 44100);
  EXPECT_EQ(engine->MixBufferFrames, 4096);
  EXPECT_EQ(engine->BufferCount, 2);
  EXPECT_EQ(engine->OutputChannels, 2);
  EXPECT_EQ(engine->Bits, 16);
  EXPECT_EQ(engine->SleepTime, 0);
  EXPECT_EQ(engine->PrefillCount, 0);
  EXPECT_EQ(LoggedLines(), std::vector<LogLine>({Line("Entering nativeInit . . ."), Line("Leaving nativeInit . . .")}));

  // A second init replaces the engine (the old one is destroyed) with a
  // fresh one.
  host.SetLooping(JNI_FALSE);
  // Looping was switched off just before, so reading 1 afterwards proves a new engine. Comparing
  // addresses would not do, as the new one may be given the memory of the old.
  host.Init();
  ASSERT_NE(EngineInstance(), nullptr);
  EXPECT_EQ(EngineInstance()->Looping, 1);
  host.Done();
  EXPECT_EQ(EngineInstance(), nullptr);
  EXPECT_EQ(LiveBlockCount(), blocks);
}

TEST_F(Jni, OnlyInitDoneAndLoadLog) {
  host.Init();
  // Loading fails here, yet both lines of nativeLoad are expected: leaving is logged on the
  // failing path as well.
  EXPECT_EQ(host.Load("/no/such/file.xm"), JNI_FALSE);
  std::vector<uint8_t> bytes(16);
  jobject buffer = host.jni.NewDirectBuffer(bytes.data(), 16);
  host.Title();
  host.Duration();
  host.Position();
  host.TrackEnd();
  host.Play();
  host.Seek(100);
  host.SetLooping(JNI_TRUE);
  host.Fill(buffer, 16);
  host.Stop();
  host.Done();
  const std::vector<LogLine> expected = {
      Line("Entering nativeInit . . ."), Line("Leaving nativeInit . . ."),  Line("Entering nativeLoad . . ."),
      Line("Leaving nativeLoad . . ."),  Line("Entering nativeDone . . ."), Line("Leaving nativeDone . . ."),
  };
  EXPECT_EQ(LoggedLines(), expected);
  // The path's chars were taken once and given back.
  EXPECT_EQ(host.jni.GetStringUTFCharsCalls, 1);
  EXPECT_EQ(host.jni.ReleaseStringUTFCharsCalls, 1);
  EXPECT_TRUE(host.jni.OutstandingChars.empty());
}

TEST_F(Jni, TitleBecomesModifiedUtf8UpToTheFirstZeroByte) {
  struct Case {
    std::string title;
    std::string text;
  };
  // Each title byte is taken as one character, and those from 0x80 up become two bytes. For 0xE9
  // the top two bits give 0xC0 + 3 = 0xC3 and the low six give 0x80 + 0x29 = 0xA9. The fourth
  // title needs its explicit length of 4, or the string would already end at the zero byte when it
  // is built.
  const Case cases[] = {
      {"Song 1", "Song 1"},
      {"A\xE9Z", "A\xC3\xA9Z"},
      {"\x80\xFF", "\xC2\x80\xC3\xBF"},
      {std::string("ab\0\xE9", 4), "ab"},
      {"", ""},
  };
  host.Init();
  for (const Case& c : cases) {
    EngineInstance()->Module->Title = c.title;
    EXPECT_EQ(host.Title(), c.text) << c.title;
  }
  // One call for each of the five cases: an empty title also becomes a Java string and not a null
  // reference.
  EXPECT_EQ(host.jni.NewStringUTFCalls, 5);
}

TEST_F(Jni, PlayStartsEvenWithoutASongAndPositionsCountRenderedBuffers) {
  host.Init();
  Engine& engine = *EngineInstance();
  // Looping off: the empty song never wraps to order 0 (which would set the
  // Android build's position back to 0), so the position only counts buffers.
  host.SetLooping(JNI_FALSE);
  EXPECT_EQ(engine.Looping, 0);
  // Room for two rendered buffers. One is 4096 frames of two 16-bit channels, so 4096 times 4 =
  // 16384 bytes.
  std::vector<uint8_t> bytes(2 * 16384, 0x33);
  jobject buffer = host.jni.NewDirectBuffer(bytes.data(), static_cast<jlong>(bytes.size()));

  // The result is false as no song is loaded, but the engine starts all the same, as the next line
  // checks.
  EXPECT_EQ(host.Play(), JNI_FALSE);
  EXPECT_EQ(engine.Playing, 1);
  EXPECT_EQ(host.Position(), 0);
  if constexpr (build::kPullPathRenders) {
    // Asking for one byte renders a whole buffer, so the position jumps to 4096. The next 16383
    // bytes use up that buffer without moving it, and one byte more renders the second, giving
    // 8192. The position counts frames rendered, not bytes handed over.
    EXPECT_EQ(host.Fill(buffer, 1), 1);
    EXPECT_EQ(host.Position(), 4096);
    EXPECT_EQ(host.Fill(buffer, 16383), 16383);
    EXPECT_EQ(host.Position(), 4096);
    EXPECT_EQ(host.Fill(buffer, 1), 1);
    EXPECT_EQ(host.Position(), 8192);
    EXPECT_EQ(host.TrackEnd(), JNI_TRUE);
    // Each call writes from the start of the buffer, so the longest one decides how far the filler
    // has been replaced: 16383 bytes.
    EXPECT_TRUE(std::all_of(bytes.begin(), bytes.begin() + 16383, [](uint8_t b) { return b == 0; }));

    // Stopped: silence for every byte asked, and the position stays.
    EXPECT_EQ(host.Stop(), JNI_TRUE);
    // The filler is put back so that the zeros found next can only come from this call. The count
    // of 101 is not a whole number of frames and must still be met exactly, leaving byte 101 as it
    // was.
    std::fill(bytes.begin(), bytes.end(), 0x33);
    EXPECT_EQ(host.Fill(buffer, 101), 101);
    EXPECT_TRUE(std::all_of(bytes.begin(), bytes.begin() + 101, [](uint8_t b) { return b == 0; }));
    EXPECT_EQ(bytes[101], 0x33);
    EXPECT_EQ(host.Position(), 8192);
  } else {
    // The Windows build plays through its own output: nothing is written.
    EXPECT_EQ(host.Fill(buffer, 1), 0);
    EXPECT_EQ(host.Fill(buffer, 20000), 0);
    EXPECT_EQ(host.Position(), 0);
    EXPECT_TRUE(std::all_of(bytes.begin(), bytes.end(), [](uint8_t b) { return b == 0x33; }));
  }
  EXPECT_EQ(host.Stop(), JNI_TRUE);  // also when nothing plays
}

TEST_F(Jni, FillBufferRefusesWhatItCannotServe) {
  host.Init();
  Engine& engine = *EngineInstance();
  host.Play();
  std::vector<uint8_t> bytes(100, 0x33);
  jobject direct = host.jni.NewDirectBuffer(bytes.data(), 100);
  jobject heap = host.jni.NewHeapBuffer();
  struct Case {
    const char* name;
    jobject buffer;
    jint count;
  };
  const Case cases[] = {
      {"count 0", direct, 0},          {"negative count", direct, -4},
      {"no direct address", heap, 16}, {"count beyond the capacity", direct, 101},
      {"null buffer", nullptr, 16},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(host.Fill(c.buffer, c.count), 0) << c.name;
    EXPECT_EQ(engine.PlayPosition, 0) << c.name;                            // nothing rendered
    // Equal offsets mean that no rendered bytes are waiting. A refused call that had rendered
    // first and failed afterwards would leave some behind.
    EXPECT_EQ(engine.OutputReadOffset, engine.OutputValidBytes) << c.name;  // nothing consumed
  }
  EXPECT_TRUE(std::all_of(bytes.begin(), bytes.end(), [](uint8_t b) { return b == 0x33; }));
  // The full capacity of 100 is accepted where 101 was refused, so the limit is exact, and the
  // refusals have not disturbed the engine.
  EXPECT_EQ(host.Fill(direct, 100), build::kPullPathRenders ? 100 : 0);
}

TEST_F(Jni, PlayAndSeekEmptyTheRingBuffer) {
  host.Init();
  RingBuffer& ring = EngineInstance()->RingBuffer;
  const uint8_t data[10] = {};
  for (int call = 0; call < 2; ++call) {
    // Written again for each round, as the first call has emptied the ring and the second would
    // otherwise have nothing to clear.
    ASSERT_EQ(WriteRingBuffer(ring, data, 10), 10u);
    if (call == 0) {
      host.Play();
    } else {
      host.Seek(0);
    }
    EXPECT_EQ(GetRingBufferUsed(ring), 0u) << call;
    // The write position is back at 0 and not merely caught up by the reader, which would also
    // give 0 bytes used but leave it at 10.
    EXPECT_EQ(ring.WritePosition.load(), 0u) << call;
  }
}

TEST_F(Jni, SetLoopingTakesAnyNonZeroAsTrue) {
  host.Init();
  host.SetLooping(JNI_FALSE);
  EXPECT_EQ(EngineInstance()->Looping, 0);
  // A jboolean is a whole byte and can arrive with values other than 0 and 1. The engine must hold
  // 1 afterwards, not 7.
  host.SetLooping(static_cast<jboolean>(7));
  EXPECT_EQ(EngineInstance()->Looping, 1);
}

// Memory that runs out inside an entry point gives the entry point's neutral
// result instead of an exception, and the path's chars always go back.
TEST_F(Jni, RunningOutOfMemoryGivesNeutralResults) {
  namespace fs = std::filesystem;
  const fs::path dir = fs::temp_directory_path() / "nuvrel_jni_out_of_memory";
  fs::create_directories(dir);
  const std::string path = (dir / "a song with a long name.xm").string();
  const std::string title = "twenty bytes a title";  // too long to be kept inside a string object
  xmbuild::Module song;
  song.Title = title;
  song.Channels = 2;
  song.Orders = {0};
  // The note, the instrument and its sample give the load several separate things to allocate, so
  // that the loop below can fail it at different stages.
  song.Patterns.emplace_back(16).Set(0, 0, 2, xmbuild::Cell{49, 1});
  xmbuild::Instrument instrument;
  instrument.Name = "lead";
  xmbuild::Sample sample;
  sample.Values.assign(100, 5);
  instrument.Samples.push_back(sample);
  song.Instruments.push_back(instrument);
  ASSERT_TRUE(xmbuild::WriteFile(path, xmbuild::Build(song)));

  host.Init();
  ASSERT_EQ(host.Load(path), JNI_TRUE);
  // With 0 the very next allocation fails, and the setting stays in force: both calls below fail
  // under it. A value of -1 switches the failures off.
  SetAllocationFailureCountdown(0);
  EXPECT_EQ(host.Title(), "");
  EXPECT_EQ(host.Load(path), JNI_FALSE);  // the path cannot be copied: the module stays as it was
  SetAllocationFailureCountdown(-1);
  EXPECT_EQ(host.Title(), title);
  EXPECT_TRUE(EngineInstance()->Module->Loaded);

  // Every later allocation of a load failing in turn: false, with the module
  // either as it was or cleared, until the load gets all it needs.
  long countdown = 1;
  // The countdown lets that many allocations succeed before one fails, so each round gets a little
  // further into the load. The first round that loads ends the loop.
  for (; countdown < 1000; ++countdown) {
    SetAllocationFailureCountdown(countdown);
    const jboolean loaded = host.Load(path);
    // Switched off before anything else runs, because reading the title and reporting a failed
    // assertion need memory themselves.
    SetAllocationFailureCountdown(-1);
    if (loaded == JNI_TRUE) break;
    const std::string now = host.Title();
    ASSERT_TRUE(now == title || now.empty()) << countdown;
    // The title shows which state the module is in, and Loaded has to agree with it: a cleared
    // module must not count as loaded, nor an untouched one as empty.
    ASSERT_EQ(EngineInstance()->Module->Loaded, now == title) << countdown;
  }
  // Still below 1000 only if the loop was left by a successful load and did not merely run out.
  EXPECT_LT(countdown, 1000);
  EXPECT_EQ(host.Title(), title);
  EXPECT_EQ(host.jni.GetStringUTFCharsCalls, host.jni.ReleaseStringUTFCharsCalls);
  EXPECT_TRUE(host.jni.OutstandingChars.empty());
  fs::remove_all(dir);
}

// After a load that reaches the module, read or refused, the position reads
// 0 until the next buffer is rendered; a file that cannot be opened leaves
// the song playing where it was.
TEST_F(Jni, ALoadThatReachesTheModuleStartsThePositionAtZero) {
  test::TempDir dir;
  xmbuild::Module song;
  song.Orders = {0};
  song.Patterns.emplace_back(64);
  const std::string good = dir / "song.xm";
  const std::string refused = dir / "refused.xm";
  ASSERT_TRUE(xmbuild::WriteFile(good, xmbuild::Build(song)));
  // This file can be opened and read but holds no module, so the load gets as far as the module
  // and is refused there.
  ASSERT_TRUE(xmbuild::WriteFile(refused, std::vector<uint8_t>(2000, 0x55)));
  struct Case {
    const char* name;
    std::string path;
    jboolean loads;
    jlong position;
  };
  const Case cases[] = {
      {"a song", good, JNI_TRUE, 0},
      {"a refused file", refused, JNI_FALSE, 0},
      {"a file that cannot be opened", dir / "missing.xm", JNI_FALSE, 8192},
  };
  host.Init();
  std::vector<uint8_t> bytes(24576);
  jobject buffer = host.jni.NewDirectBuffer(bytes.data(), static_cast<jlong>(bytes.size()));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from the same playing song, since the case before may have left the module
    // cleared.
    ASSERT_EQ(host.Load(good), JNI_TRUE);
    ASSERT_EQ(host.Play(), JNI_TRUE);
    // One and a half buffers; the Windows build's entry point renders
    // nothing, so its engine is asked directly.
    if constexpr (build::kPullPathRenders) {
      // 24576 bytes are one and a half buffers of 16384. Two buffers are rendered, so the position
      // is 2 times 4096 = 8192, and half of the second is still waiting when the next load comes.
      ASSERT_EQ(host.Fill(buffer, 24576), 24576);
    } else {
      EngineInstance()->FillBuffer(bytes.data(), 24576);
    }
    ASSERT_EQ(host.Position(), 8192);
    EXPECT_EQ(host.Load(c.path), c.loads);
    EXPECT_EQ(host.Position(), c.position);
  }
}

TEST_F(Jni, TheUnexportedBindingRoutinesAnswerTheJniVersion) {
  // The value is JNI version 1.6. Both routines are given null for the Java VM, so they have to
  // work without using it, and neither may create an engine.
  EXPECT_EQ(RegisterJavaVM(nullptr, nullptr), 0x00010006);
  UnregisterJavaVM(nullptr, nullptr);
  EXPECT_EQ(EngineInstance(), nullptr);
}

}  // namespace
}  // namespace nuvrel
