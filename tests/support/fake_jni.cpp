#include "support/fake_jni.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

namespace nuvrel::test {

TFakeJni::TFakeJni() {
  table_.GetStringUTFChars = &TFakeJni::GetStringUTFChars;
  table_.ReleaseStringUTFChars = &TFakeJni::ReleaseStringUTFChars;
  table_.NewStringUTF = &TFakeJni::NewStringUTF;
  table_.GetDirectBufferAddress = &TFakeJni::GetDirectBufferAddress;
  table_.GetDirectBufferCapacity = &TFakeJni::GetDirectBufferCapacity;
  holder_.env.functions = &table_;
  holder_.self = this;
}

TFakeJni::~TFakeJni() {
  for (const char* chars : OutstandingChars) delete[] chars;
}

jstring TFakeJni::NewJavaString(const std::string& bytes) {
  objects_.push_back({false, bytes, nullptr, -1});
  return reinterpret_cast<jstring>(&objects_.back());
}

jobject TFakeJni::NewDirectBuffer(void* address, jlong capacity) {
  objects_.push_back({true, {}, address, capacity});
  return reinterpret_cast<jobject>(&objects_.back());
}

jobject TFakeJni::NewHeapBuffer() {
  objects_.push_back({false, {}, nullptr, -1});
  return reinterpret_cast<jobject>(&objects_.back());
}

std::string TFakeJni::TextOf(jstring string) const {
  return string == nullptr ? std::string() : ObjectOf(string).Text;
}

TFakeJni& TFakeJni::Of(JNIEnv* env) {
  static_assert(offsetof(THolder, env) == 0);
  return *reinterpret_cast<THolder*>(env)->self;
}

TFakeJni::TObject& TFakeJni::ObjectOf(jobject object) { return *reinterpret_cast<TObject*>(object); }

const char* JNICALL TFakeJni::GetStringUTFChars(JNIEnv* env, jstring string, jboolean* isCopy) {
  TFakeJni& self = Of(env);
  ++self.GetStringUTFCharsCalls;
  if (isCopy != nullptr) *isCopy = JNI_TRUE;
  // A separate copy, so a library that reads past the release is caught by
  // the sanitizer build.
  const std::string& text = ObjectOf(string).Text;
  char* chars = new char[text.size() + 1];
  std::memcpy(chars, text.c_str(), text.size() + 1);
  self.OutstandingChars.push_back(chars);
  return chars;
}

void JNICALL TFakeJni::ReleaseStringUTFChars(JNIEnv* env, jstring, const char* chars) {
  TFakeJni& self = Of(env);
  ++self.ReleaseStringUTFCharsCalls;
  auto it = std::find(self.OutstandingChars.begin(), self.OutstandingChars.end(), chars);
  if (it != self.OutstandingChars.end()) {
    self.OutstandingChars.erase(it);
    delete[] chars;
  }
}

jstring JNICALL TFakeJni::NewStringUTF(JNIEnv* env, const char* bytes) {
  TFakeJni& self = Of(env);
  ++self.NewStringUTFCalls;
  return self.NewJavaString(bytes != nullptr ? bytes : "");
}

void* JNICALL TFakeJni::GetDirectBufferAddress(JNIEnv* env, jobject buffer) {
  TFakeJni& self = Of(env);
  ++self.GetDirectBufferAddressCalls;
  const TObject& object = ObjectOf(buffer);
  return object.Direct ? object.Address : nullptr;
}

jlong JNICALL TFakeJni::GetDirectBufferCapacity(JNIEnv* env, jobject buffer) {
  TFakeJni& self = Of(env);
  ++self.GetDirectBufferCapacityCalls;
  const TObject& object = ObjectOf(buffer);
  return object.Direct ? object.Capacity : -1;
}

}  // namespace nuvrel::test
