// Loads a built libNuvrel the way a host does (dlopen, or LoadLibrary on
// Windows), looks up its twelve native methods and plays a module through
// them with the tests' JNI stand-in (tests/support/fake_jni.h). Prints what
// every call answered and a hash of the bytes each run of nativeFillBuffer
// calls left in the buffer, so the report of a shipped library can be
// compared line for line with that of the tested build (scripts/build-release).
//
// Usage: library_host <library> <module> <seconds>
//   Plays <seconds> of the module from its start, two seconds from the middle
//   (a seek) and, with looping off, the last second up to the track end.
//   Exit status 0 when the library loaded and all twelve methods resolved.
#include <jni.h>

#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "support/fake_jni.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace {

// --- the library ---------------------------------------------------------------

using Plain = void(JNICALL*)(JNIEnv*, jclass);
using Flag = jboolean(JNICALL*)(JNIEnv*, jclass);
using Load = jboolean(JNICALL*)(JNIEnv*, jclass, jstring);
using Text = jstring(JNICALL*)(JNIEnv*, jclass);
using Frames = jlong(JNICALL*)(JNIEnv*, jclass);
using Seek = jlong(JNICALL*)(JNIEnv*, jclass, jlong);
using SetFlag = void(JNICALL*)(JNIEnv*, jclass, jboolean);
using Fill = jint(JNICALL*)(JNIEnv*, jclass, jobject, jint);

struct Methods {
  Plain Init;
  Plain Done;
  Load LoadModule;
  Text GetTitle;
  Frames GetDuration;
  Frames GetPosition;
  Flag GetTrackEnd;
  Flag Play;
  Seek SeekTo;
  SetFlag SetLooping;
  Flag Stop;
  Fill FillBuffer;
};

class Library {
 public:
  explicit Library(const char* path) {
#ifdef _WIN32
    handle_ = LoadLibraryA(path);
    if (handle_ == nullptr) std::fprintf(stderr, "LoadLibrary %s failed: error %lu\n", path, GetLastError());
#else
    handle_ = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (handle_ == nullptr) std::fprintf(stderr, "dlopen %s failed: %s\n", path, dlerror());
#endif
  }
  bool Loaded() const { return handle_ != nullptr; }

  // The native method `name`; prints what is missing and counts it.
  template <class Function>
  Function Method(const char* name) {
    const std::string symbol = std::string("Java_com_pelk_multimedia_nuvrel_Nuvrel_") + name;
#ifdef _WIN32
    const FARPROC address = GetProcAddress(handle_, symbol.c_str());
#else
    void* const address = dlsym(handle_, symbol.c_str());
#endif
    if (address == nullptr) {
      std::fprintf(stderr, "%s is not exported\n", symbol.c_str());
      ++missing_;
      return nullptr;
    }
    Function function;
    static_assert(sizeof function == sizeof address);
    std::memcpy(&function, &address, sizeof function);
    return function;
  }
  int Missing() const { return missing_; }

 private:
#ifdef _WIN32
  HMODULE handle_ = nullptr;
#else
  void* handle_ = nullptr;
#endif
  int missing_ = 0;
};

// FNV-1a over bytes, 64 bits.
uint64_t Hash(uint64_t hash, const std::vector<uint8_t>& bytes) {
  for (uint8_t b : bytes) hash = (hash ^ b) * 1099511628211ull;
  return hash;
}

constexpr jlong kRate = 44100;
constexpr jint kBufferBytes = 16384;  // 4096 frames

struct Host {
  nuvrel::test::FakeJni& jni;
  JNIEnv* env;
  const Methods& m;

  // Up to `seconds` of buffers, fewer once the track has ended: the calls,
  // the bytes they said they wrote, how many buffers they left untouched and
  // the hash of every buffer as the call left it (each filled beforehand
  // with a pattern, so untouched bytes count too).
  void Play(const char* what, double seconds) {
    std::vector<uint8_t> buffer(kBufferBytes);
    const std::vector<uint8_t> pattern(kBufferBytes, 0x5A);
    const jobject direct = jni.NewDirectBuffer(buffer.data(), kBufferBytes);
    const int calls = static_cast<int>(seconds * kRate / (kBufferBytes / 4)) + 1;
    uint64_t hash = 14695981039346656037ull;
    int64_t written = 0;
    int made = 0;
    int untouched = 0;
    while (made < calls && m.GetTrackEnd(env, nullptr) == JNI_FALSE) {
      std::memset(buffer.data(), 0x5A, buffer.size());
      written += m.FillBuffer(env, nullptr, direct, kBufferBytes);
      if (buffer == pattern) ++untouched;
      hash = Hash(hash, buffer);
      ++made;
    }
    std::printf("%s: %d calls, %" PRId64 " bytes, %d buffers untouched, hash %016" PRIx64
                ", track end %d, position %" PRId64 "\n",
                what, made, written, untouched, hash, static_cast<int>(m.GetTrackEnd(env, nullptr)),
                static_cast<int64_t>(m.GetPosition(env, nullptr)));
  }
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: library_host <library> <module> <seconds>\n");
    return 2;
  }
  const double seconds = std::atof(argv[3]);
  Library library(argv[1]);
  if (!library.Loaded()) return 1;
  const Methods m{library.Method<Plain>("nativeInit"),         library.Method<Plain>("nativeDone"),
                  library.Method<Load>("nativeLoad"),          library.Method<Text>("nativeGetTitle"),
                  library.Method<Frames>("nativeGetDuration"), library.Method<Frames>("nativeGetPosition"),
                  library.Method<Flag>("nativeGetTrackEnd"),   library.Method<Flag>("nativePlay"),
                  library.Method<Seek>("nativeSeek"),          library.Method<SetFlag>("nativeSetLooping"),
                  library.Method<Flag>("nativeStop"),          library.Method<Fill>("nativeFillBuffer")};
  if (library.Missing() != 0) return 1;
  std::printf("native methods: all twelve resolved\n");

  nuvrel::test::FakeJni jni;
  JNIEnv* env = jni.Env();
  Host host{jni, env, m};

  m.Init(env, nullptr);
  const jstring path = jni.NewJavaString(argv[2]);
  std::printf("load: %d\n", static_cast<int>(m.LoadModule(env, nullptr, path)));
  const jstring title = m.GetTitle(env, nullptr);
  std::printf("title: \"%s\"\n", title != nullptr ? jni.TextOf(title).c_str() : "(null)");
  const jlong duration = m.GetDuration(env, nullptr);
  std::printf("duration: %" PRId64 " frames\n", static_cast<int64_t>(duration));
  std::printf("play: %d\n", static_cast<int>(m.Play(env, nullptr)));
  host.Play("from the start", seconds);

  const jlong middle = duration / 2;
  std::printf("seek to %" PRId64 ": %" PRId64 "\n", static_cast<int64_t>(middle),
              static_cast<int64_t>(m.SeekTo(env, nullptr, middle)));
  host.Play("from the middle", 2);

  m.SetLooping(env, nullptr, JNI_FALSE);
  const jlong end = duration > kRate ? duration - kRate : 0;
  std::printf("looping off, seek to %" PRId64 ": %" PRId64 "\n", static_cast<int64_t>(end),
              static_cast<int64_t>(m.SeekTo(env, nullptr, end)));
  host.Play("to the end", 3);

  std::printf("stop: %d\n", static_cast<int>(m.Stop(env, nullptr)));
  std::printf("position: %" PRId64 "\n", static_cast<int64_t>(m.GetPosition(env, nullptr)));
  m.Done(env, nullptr);
  std::printf("done\n");
  return 0;
}
