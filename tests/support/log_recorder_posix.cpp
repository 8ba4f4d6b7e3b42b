#include "support/log_recorder.h"

namespace nuvrel::test {

namespace {
std::vector<TLogLine>& Lines() {
  static std::vector<TLogLine> lines;
  return lines;
}
}  // namespace

const std::vector<TLogLine>& LoggedLines() { return Lines(); }

void ClearLog() { Lines().clear(); }

}  // namespace nuvrel::test

extern "C" __attribute__((visibility("default"))) int __android_log_write(int priority, const char* tag,
                                                                          const char* text) {
  nuvrel::test::Lines().push_back({priority, tag != nullptr ? tag : "", text != nullptr ? text : ""});
  return 1;
}
