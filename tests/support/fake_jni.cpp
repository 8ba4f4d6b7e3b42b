/*
 * Fills a JNI function table with static functions that act on plain C++ objects, so native code
 * can be called without a Java VM. Env hands out a JNIEnv that points at the table, and each table
 * function finds its FakeJni again from that pointer before it counts the call. The jstring and
 * jobject handles are the addresses of entries in objects_, and they stay valid until the FakeJni
 * is destroyed.
 */
#include "support/fake_jni.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

namespace nuvrel::test {

FakeJni::FakeJni() {
  table_.GetStringUTFChars = &FakeJni::GetStringUTFChars;
  table_.ReleaseStringUTFChars = &FakeJni::ReleaseStringUTFChars;
  table_.NewStringUTF = &FakeJni::NewStringUTF;
  table_.GetDirectBufferAddress = &FakeJni::GetDirectBufferAddress;
  table_.GetDirectBufferCapacity = &FakeJni::GetDirectBufferCapacity;
  // The env points into this object, so it can be used only while the FakeJni lives.
  holder_.env.functions = &table_;
  holder_.self = this;
}

FakeJni::~FakeJni() {
  // Frees what was never released, so a missing release shows in OutstandingChars without also
  // leaking.
  for (const char* chars : OutstandingChars) delete[] chars;
}

jstring FakeJni::NewJavaString(const std::string& bytes) {
  // Adding at the end of a deque does not move its elements. Handles given out earlier would
  // dangle if a vector had to grow.
  objects_.push_back({false, bytes, nullptr, -1});
  return reinterpret_cast<jstring>(&objects_.back());
}

jobject FakeJni::NewDirectBuffer(void* address, jlong capacity) {
  objects_.push_back({true, {}, address, capacity});
  return reinterpret_cast<jobject>(&objects_.back());
}

jobject FakeJni::NewHeapBuffer() {
  objects_.push_back({false, {}, nullptr, -1});
  return reinterpret_cast<jobject>(&objects_.back());
}

std::string FakeJni::TextOf(jstring string) const { return string == nullptr ? std::string() : ObjectOf(string).Text; }

FakeJni& FakeJni::Of(JNIEnv* env) {
  // The cast below turns the address of env into that of its holder, which holds only while env is
  // the first member.
  static_assert(offsetof(EnvHolder, env) == 0);
  return *reinterpret_cast<EnvHolder*>(env)->self;
}

FakeJni::FakeObject& FakeJni::ObjectOf(jobject object) { return *reinterpret_cast<FakeObject*>(object); }

const char* JNICALL FakeJni::GetStringUTFChars(JNIEnv* env, jstring string, jboolean* isCopy) {
  FakeJni& self = Of(env);
  ++self.GetStringUTFCharsCalls;
  if (isCopy != nullptr) *isCopy = JNI_TRUE;
  // A separate copy, so a library that reads past the release is caught by
  // the sanitizer build.
  const std::string& text = ObjectOf(string).Text;
  // One byte more than the text, for the terminating zero.
  char* chars = new char[text.size() + 1];
  std::memcpy(chars, text.c_str(), text.size() + 1);
  self.OutstandingChars.push_back(chars);
  return chars;
}

void JNICALL FakeJni::ReleaseStringUTFChars(JNIEnv* env, jstring, const char* chars) {
  FakeJni& self = Of(env);
  ++self.ReleaseStringUTFCharsCalls;
  // Matches by address. An unknown or already released pointer is counted but not deleted, so a
  // double release cannot free memory twice.
  auto it = std::find(self.OutstandingChars.begin(), self.OutstandingChars.end(), chars);
  if (it != self.OutstandingChars.end()) {
    self.OutstandingChars.erase(it);
    delete[] chars;
  }
}

jstring JNICALL FakeJni::NewStringUTF(JNIEnv* env, const char* bytes) {
  FakeJni& self = Of(env);
  ++self.NewStringUTFCalls;
  return self.NewJavaString(bytes != nullptr ? bytes : "");
}

void* JNICALL FakeJni::GetDirectBufferAddress(JNIEnv* env, jobject buffer) {
  FakeJni& self = Of(env);
  ++self.GetDirectBufferAddressCalls;
  const FakeObject& object = ObjectOf(buffer);
  return object.Direct ? object.Address : nullptr;
}

jlong JNICALL FakeJni::GetDirectBufferCapacity(JNIEnv* env, jobject buffer) {
  FakeJni& self = Of(env);
  ++self.GetDirectBufferCapacityCalls;
  const FakeObject& object = ObjectOf(buffer);
  // JNI reports -1 as the capacity of a buffer that is not direct.
  return object.Direct ? object.Capacity : -1;
}

}  // namespace nuvrel::test
