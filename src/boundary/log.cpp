#include "boundary/log.h"

// The Android log's one entry point the library uses (from liblog).
extern "C" int __android_log_write(int priority, const char* tag, const char* text);

namespace nuvrel {

namespace {
constexpr int kLogDebug = 3;
constexpr const char* kLogTag = "libNuvrel";
}  // namespace

void LogDebug(const char* text) { __android_log_write(kLogDebug, kLogTag, text); }

}  // namespace nuvrel
