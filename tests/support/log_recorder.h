// Records what the library writes to the Android log. On Linux the test
// executable defines __android_log_write itself, which takes precedence over
// liblog's (log_recorder_posix.cpp); a Windows test program imports it from
// the stand-in "liblog.so" DLL next to it, which keeps the lines
// (log_recorder_win32.cpp, liblog_standin/).
#pragma once

#include <string>
#include <vector>

namespace nuvrel::test {

struct LogLine {
  int Priority = 0;
  std::string Tag;
  std::string Text;

  bool operator==(const LogLine&) const = default;
};

// The lines logged since the last ClearLog, oldest first.
const std::vector<LogLine>& LoggedLines();
void ClearLog();

}  // namespace nuvrel::test
