#include "liblog_standin/liblog_standin.h"
#include "support/log_recorder.h"

namespace nuvrel::test {

const std::vector<LogLine>& LoggedLines() {
  static std::vector<LogLine> lines;
  // Rebuilt on every call, which also changes what earlier returned references show.
  lines.clear();
  const int count = NuvrelStandInLogCount();
  for (int i = 0; i < count; ++i) {
    int priority = 0;
    const char* tag = "";
    const char* text = "";
    NuvrelStandInLogLine(i, &priority, &tag, &text);
    lines.push_back({priority, tag, text});
  }
  return lines;
}

void ClearLog() { NuvrelStandInLogClear(); }

}  // namespace nuvrel::test
