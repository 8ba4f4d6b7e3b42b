/*
 * Defines the Android log function and appends each line to one process-wide vector, which
 * LoggedLines returns by reference and ClearLog empties.
 */
#include "support/log_recorder.h"

namespace nuvrel::test {

namespace {
// Created on first use, so lines logged during static initialization are kept too.
std::vector<LogLine>& Lines() {
  static std::vector<LogLine> lines;
  return lines;
}
}  // namespace

const std::vector<LogLine>& LoggedLines() { return Lines(); }

void ClearLog() { Lines().clear(); }

}  // namespace nuvrel::test

extern "C" __attribute__((visibility("default"))) int __android_log_write(int priority, const char* tag,
                                                                          const char* text) {
  nuvrel::test::Lines().push_back({priority, tag != nullptr ? tag : "", text != nullptr ? text : ""});
  return 1;
}
