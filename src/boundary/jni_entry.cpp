// The twelve native methods of com.pelk.multimedia.nuvrel.Nuvrel. They hold
// the library's one engine and translate between Java values and its values.
#include <jni.h>

#include <cstdint>
#include <string>

#include "base/build_traits.h"
#include "boundary/engine_instance.h"
#include "boundary/log.h"
#include "engine/engine.h"
#include "song/module.h"

namespace nuvrel {

namespace {

Engine* g_engine = nullptr;
JavaVM* g_javaVM = nullptr;

constexpr int64_t kHostRate = 44100;

// Title bytes are 8-bit text; bytes from 0x80 up become the Latin-1
// characters of the same value so the string is valid modified UTF-8.
std::string TitleAsModifiedUtf8(const std::string& title) {
  std::string out;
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

}  // namespace

Engine* EngineInstance() { return g_engine; }

jint RegisterJavaVM(JavaVM* vm, void* /*reserved*/) {
  g_javaVM = vm;
  return JNI_VERSION_1_6;
}

void UnregisterJavaVM(JavaVM* /*vm*/, void* /*reserved*/) {}

}  // namespace nuvrel

using nuvrel::g_engine;

extern "C" {

JNIEXPORT void JNICALL Java_com_pelk_multimedia_nuvrel_Nuvrel_nativeInit(JNIEnv*, jclass) {
  nuvrel::LogDebug("Entering nativeInit . . .");
  // A second init replaces the engine: the old one is destroyed first.
  delete g_engine;
  g_engine = nuvrel::Engine::Create(44100, 4096, 2, true, 0, 16, 0);
  if (g_engine != nullptr) g_engine->ResamplingMethod = nuvrel::ResamplingMethod::CubicSpline;
  nuvrel::LogDebug("Leaving nativeInit . . .");
}

JNIEXPORT void JNICALL Java_com_pelk_multimedia_nuvrel_Nuvrel_nativeDone(JNIEnv*, jclass) {
  nuvrel::LogDebug("Entering nativeDone . . .");
  delete g_engine;
  g_engine = nullptr;
  nuvrel::LogDebug("Leaving nativeDone . . .");
}

JNIEXPORT jboolean JNICALL Java_com_pelk_multimedia_nuvrel_Nuvrel_nativeLoad(JNIEnv* env, jclass, jstring path) {
  if (g_engine == nullptr) return JNI_FALSE;
  nuvrel::LogDebug("Entering nativeLoad . . .");
  bool result = false;
  const char* chars = path != nullptr ? env->GetStringUTFChars(path, nullptr) : nullptr;
  if (chars != nullptr) {
    std::string pathBytes(chars);
    env->ReleaseStringUTFChars(path, chars);
    nuvrel::ModuleLock lock(*g_engine);
    result = g_engine->Module->LoadFromFile(pathBytes);
  }
  nuvrel::LogDebug("Leaving nativeLoad . . .");
  return result ? JNI_TRUE : JNI_FALSE;
}

JNIEXPORT jstring JNICALL Java_com_pelk_multimedia_nuvrel_Nuvrel_nativeGetTitle(JNIEnv* env, jclass) {
  if (g_engine == nullptr) return env->NewStringUTF("");
  const std::string title = nuvrel::TitleAsModifiedUtf8(g_engine->Module->Title);
  return env->NewStringUTF(title.c_str());
}

JNIEXPORT jlong JNICALL Java_com_pelk_multimedia_nuvrel_Nuvrel_nativeGetDuration(JNIEnv*, jclass) {
  if (g_engine == nullptr) return 0;
  return g_engine->ScanSong(nuvrel::kHostRate, -1);
}

JNIEXPORT jlong JNICALL Java_com_pelk_multimedia_nuvrel_Nuvrel_nativeGetPosition(JNIEnv*, jclass) {
  if (g_engine == nullptr) return 0;
  return g_engine->PlayPosition;
}

JNIEXPORT jboolean JNICALL Java_com_pelk_multimedia_nuvrel_Nuvrel_nativeGetTrackEnd(JNIEnv*, jclass) {
  if (g_engine == nullptr) return JNI_FALSE;
  return g_engine->Module->TrackEnded ? JNI_TRUE : JNI_FALSE;
}

JNIEXPORT jboolean JNICALL Java_com_pelk_multimedia_nuvrel_Nuvrel_nativePlay(JNIEnv*, jclass) {
  if (g_engine == nullptr) return JNI_FALSE;
  {
    nuvrel::ModuleLock lock(*g_engine);
    g_engine->Module->Restart();
  }
  const bool result = g_engine->Play();
  nuvrel::ResetRingBuffer(g_engine->RingBuffer);
  return result ? JNI_TRUE : JNI_FALSE;
}

JNIEXPORT jlong JNICALL Java_com_pelk_multimedia_nuvrel_Nuvrel_nativeSeek(JNIEnv*, jclass, jlong frame) {
  if (g_engine == nullptr) return 0;
  int64_t result;
  {
    nuvrel::ModuleLock lock(*g_engine);
    // A frame before the start is the start: a negative target would ask the
    // scanner for the song's length instead.
    result = g_engine->Seek(nuvrel::kHostRate, frame < 0 ? 0 : frame);
  }
  nuvrel::ResetRingBuffer(g_engine->RingBuffer);
  return result;
}

JNIEXPORT void JNICALL Java_com_pelk_multimedia_nuvrel_Nuvrel_nativeSetLooping(JNIEnv*, jclass, jboolean flag) {
  if (g_engine == nullptr) return;
  g_engine->Looping = flag != 0;
}

JNIEXPORT jboolean JNICALL Java_com_pelk_multimedia_nuvrel_Nuvrel_nativeStop(JNIEnv*, jclass) {
  if (g_engine == nullptr) return JNI_FALSE;
  g_engine->Stop();
  return JNI_TRUE;
}

JNIEXPORT jint JNICALL Java_com_pelk_multimedia_nuvrel_Nuvrel_nativeFillBuffer(JNIEnv* env, jclass, jobject buffer,
                                                                               jint count) {
  if (g_engine == nullptr || buffer == nullptr || count < 1) return 0;
  void* address = env->GetDirectBufferAddress(buffer);
  if (address == nullptr) return 0;
  // Never write past the host's buffer.
  const jlong capacity = env->GetDirectBufferCapacity(buffer);
  if (capacity >= 0 && count > capacity) return 0;
  if constexpr (!nuvrel::build::kPullPathRenders) return 0;
  g_engine->FillBuffer(address, static_cast<uint32_t>(count));
  return count;
}

}  // extern "C"
