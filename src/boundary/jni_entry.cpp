// The twelve native methods of com.pelk.multimedia.nuvrel.Nuvrel. They hold
// the library's one engine and translate between Java values and its values.
#include "boundary/jni_entry.h"

#include <jni.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "base/build_traits.h"
#include "base/memory.h"
#include "boundary/engine_instance.h"
#include "boundary/log.h"
#include "engine/engine.h"
#include "formats/module_io.h"
#include "song/module.h"

namespace nuvrel {

namespace {

std::unique_ptr<Engine> g_engine;
JavaVM* g_javaVM = nullptr;

constexpr int64_t kHostRate = 44100;

// Strings the entry points build go through the block allocator like every
// other allocation of the library.
using BlockString = std::basic_string<char, std::char_traits<char>, BlockAllocator<char>>;

// Title bytes are 8-bit text; bytes from 0x80 up become the Latin-1
// characters of the same value so the string is valid modified UTF-8.
BlockString TitleAsModifiedUtf8(const std::string& title) {
  BlockString out;
  for (char c : title) {
    const auto b = static_cast<uint8_t>(c);
    if (b == 0) break;
    if (b < 0x80) {
      out.push_back(c);
    } else {
      out.push_back(static_cast<char>(0xC0 | (b >> 6)));
      out.push_back(static_cast<char>(0x80 | (b & 0x3F)));
    }
  }
  return out;
}

// Serialises the host's changes to the module with the Windows build's output
// thread; the Android build renders on the host's thread and takes no lock.
class ModuleLock {
 public:
  explicit ModuleLock(Engine& engine) : engine_(engine) {
    if constexpr (build::kWindows) engine_.Lock();
  }
  ~ModuleLock() {
    if constexpr (build::kWindows) engine_.Unlock();
  }
  ModuleLock(const ModuleLock&) = delete;
  ModuleLock& operator=(const ModuleLock&) = delete;

 private:
  Engine& engine_;
};

// Runs an entry point's body; an exception becomes the neutral result.
template <class Result, class Body>
Result Guarded(Result neutral, Body body) noexcept {
  try {
    return body();
  } catch (...) {
    return neutral;
  }
}

template <class Body>
void Guarded(Body body) noexcept {
  try {
    body();
  } catch (...) {
  }
}

}  // namespace

Engine* EngineInstance() { return g_engine.get(); }

jint RegisterJavaVM(JavaVM* vm, void* /*reserved*/) {
  g_javaVM = vm;
  return JNI_VERSION_1_6;
}

void UnregisterJavaVM(JavaVM* /*vm*/, void* /*reserved*/) {}

}  // namespace nuvrel

using nuvrel::g_engine;
using nuvrel::Guarded;

extern "C" {

JNIEXPORT void JNICALL Java_com_pelk_multimedia_nuvrel_Nuvrel_nativeInit(JNIEnv*, jclass) noexcept {
  nuvrel::LogDebug("Entering nativeInit . . .");
  Guarded([] {
    // A second init replaces the engine: the old one is destroyed first.
    g_engine.reset();
    g_engine = nuvrel::Engine::Create({.SampleRate = 44100,
                                       .BufferFrames = 4096,
                                       .BufferCount = 2,
                                       .Stereo = true,
                                       .SleepTime = 0,
                                       .Bits = 16,
                                       .PrefillCount = 0});
    if (g_engine != nullptr) g_engine->ResamplingMethod = nuvrel::ResamplingMethod::CubicSpline;
  });
  nuvrel::LogDebug("Leaving nativeInit . . .");
}

JNIEXPORT void JNICALL Java_com_pelk_multimedia_nuvrel_Nuvrel_nativeDone(JNIEnv*, jclass) noexcept {
  nuvrel::LogDebug("Entering nativeDone . . .");
  g_engine.reset();
  nuvrel::LogDebug("Leaving nativeDone . . .");
}

JNIEXPORT jboolean JNICALL Java_com_pelk_multimedia_nuvrel_Nuvrel_nativeLoad(JNIEnv* env, jclass,
                                                                             jstring path) noexcept {
  if (g_engine == nullptr) return JNI_FALSE;
  nuvrel::LogDebug("Entering nativeLoad . . .");
  bool result = false;
  const char* chars = path != nullptr ? env->GetStringUTFChars(path, nullptr) : nullptr;
  if (chars != nullptr) {
    // The chars go back to the JVM whether or not the copy could be made.
    nuvrel::BlockString pathBytes;
    const bool copied = Guarded(false, [&] {
      pathBytes = chars;
      return true;
    });
    env->ReleaseStringUTFChars(path, chars);
    if (copied) {
      result = Guarded(false, [&] {
        nuvrel::ModuleLock lock(*g_engine);
        return g_engine->Load(std::string_view(pathBytes.data(), pathBytes.size()));
      });
    }
  }
  nuvrel::LogDebug("Leaving nativeLoad . . .");
  return result ? JNI_TRUE : JNI_FALSE;
}

JNIEXPORT jstring JNICALL Java_com_pelk_multimedia_nuvrel_Nuvrel_nativeGetTitle(JNIEnv* env, jclass) noexcept {
  if (g_engine == nullptr) return env->NewStringUTF("");
  nuvrel::BlockString title;
  const bool converted = Guarded(false, [&title] {
    title = nuvrel::TitleAsModifiedUtf8(g_engine->Module->Title);
    return true;
  });
  return env->NewStringUTF(converted ? title.c_str() : "");
}

JNIEXPORT jlong JNICALL Java_com_pelk_multimedia_nuvrel_Nuvrel_nativeGetDuration(JNIEnv*, jclass) noexcept {
  if (g_engine == nullptr) return 0;
  return Guarded(jlong{0}, [] { return static_cast<jlong>(g_engine->ScanSong(nuvrel::kHostRate, -1)); });
}

JNIEXPORT jlong JNICALL Java_com_pelk_multimedia_nuvrel_Nuvrel_nativeGetPosition(JNIEnv*, jclass) noexcept {
  if (g_engine == nullptr) return 0;
  // The Windows build's output thread adds to it meanwhile: one atomic read.
  return std::atomic_ref<int64_t>(g_engine->PlayPosition).load();
}

JNIEXPORT jboolean JNICALL Java_com_pelk_multimedia_nuvrel_Nuvrel_nativeGetTrackEnd(JNIEnv*, jclass) noexcept {
  if (g_engine == nullptr) return JNI_FALSE;
  return g_engine->Module->TrackEnded ? JNI_TRUE : JNI_FALSE;
}

JNIEXPORT jboolean JNICALL Java_com_pelk_multimedia_nuvrel_Nuvrel_nativePlay(JNIEnv*, jclass) noexcept {
  if (g_engine == nullptr) return JNI_FALSE;
  const bool result = Guarded(false, [] {
    {
      nuvrel::ModuleLock lock(*g_engine);
      g_engine->Module->Restart();
    }
    return g_engine->Play();
  });
  nuvrel::ResetRingBuffer(g_engine->RingBuffer);
  return result ? JNI_TRUE : JNI_FALSE;
}

JNIEXPORT jlong JNICALL Java_com_pelk_multimedia_nuvrel_Nuvrel_nativeSeek(JNIEnv*, jclass, jlong frame) noexcept {
  if (g_engine == nullptr) return 0;
  const jlong result = Guarded(jlong{0}, [frame] {
    nuvrel::ModuleLock lock(*g_engine);
    // A frame before the start is the start: a negative target would ask the
    // scanner for the song's length instead.
    return static_cast<jlong>(g_engine->Seek(nuvrel::kHostRate, frame < 0 ? 0 : frame));
  });
  nuvrel::ResetRingBuffer(g_engine->RingBuffer);
  return result;
}

JNIEXPORT void JNICALL Java_com_pelk_multimedia_nuvrel_Nuvrel_nativeSetLooping(JNIEnv*, jclass,
                                                                               jboolean flag) noexcept {
  if (g_engine == nullptr) return;
  g_engine->Looping = flag != 0;
}

JNIEXPORT jboolean JNICALL Java_com_pelk_multimedia_nuvrel_Nuvrel_nativeStop(JNIEnv*, jclass) noexcept {
  if (g_engine == nullptr) return JNI_FALSE;
  Guarded([] { g_engine->Stop(); });
  return JNI_TRUE;
}

JNIEXPORT jint JNICALL Java_com_pelk_multimedia_nuvrel_Nuvrel_nativeFillBuffer(JNIEnv* env, jclass, jobject buffer,
                                                                               jint count) noexcept {
  if (g_engine == nullptr || buffer == nullptr || count < 1) return 0;
  void* address = env->GetDirectBufferAddress(buffer);
  if (address == nullptr) return 0;
  // Never write past the host's buffer.
  const jlong capacity = env->GetDirectBufferCapacity(buffer);
  if (capacity >= 0 && count > capacity) return 0;
  if constexpr (!nuvrel::build::kPullPathRenders) return 0;
  return Guarded(jint{0}, [address, count] {
    g_engine->FillBuffer(address, static_cast<uint32_t>(count));
    return count;
  });
}

}  // extern "C"
