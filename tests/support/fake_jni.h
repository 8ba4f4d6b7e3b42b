// A JNI environment for calling the entry points from C++: only the five
// functions the library may use are in its table (any other call would go
// through a null slot), and it counts what was called.
#pragma once

#include <jni.h>

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

namespace nuvrel::test {

class FakeJni {
 public:
  FakeJni();
  ~FakeJni();
  FakeJni(const FakeJni&) = delete;
  FakeJni& operator=(const FakeJni&) = delete;

  JNIEnv* Env() { return &holder_.env; }

  // A Java string whose modified UTF-8 form is `bytes`.
  jstring NewJavaString(const std::string& bytes);
  // A direct byte buffer over `address` with `capacity` bytes.
  jobject NewDirectBuffer(void* address, jlong capacity);
  // A heap byte buffer: it has no direct address.
  jobject NewHeapBuffer();
  // The bytes of a string the library created with NewStringUTF.
  std::string TextOf(jstring string) const;

  // Calls seen, by function.
  int GetStringUTFCharsCalls = 0;
  int ReleaseStringUTFCharsCalls = 0;
  int NewStringUTFCalls = 0;
  int GetDirectBufferAddressCalls = 0;
  int GetDirectBufferCapacityCalls = 0;
  // Chars handed out by GetStringUTFChars and not released yet.
  std::vector<const char*> OutstandingChars;

 private:
  struct FakeObject {
    bool Direct = false;
    std::string Text;
    void* Address = nullptr;
    jlong Capacity = -1;
  };
  struct EnvHolder {
    JNIEnv env;
    FakeJni* self;
  };

  static FakeJni& Of(JNIEnv* env);
  static FakeObject& ObjectOf(jobject object);
  static const char* JNICALL GetStringUTFChars(JNIEnv* env, jstring string, jboolean* isCopy);
  static void JNICALL ReleaseStringUTFChars(JNIEnv* env, jstring string, const char* chars);
  static jstring JNICALL NewStringUTF(JNIEnv* env, const char* bytes);
  static void* JNICALL GetDirectBufferAddress(JNIEnv* env, jobject buffer);
  static jlong JNICALL GetDirectBufferCapacity(JNIEnv* env, jobject buffer);

  JNINativeInterface_ table_{};
  EnvHolder holder_{};
  std::deque<FakeObject> objects_;
};

}  // namespace nuvrel::test
