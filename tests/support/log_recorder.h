// Records what the library writes to the Android log. The test executable
// defines __android_log_write itself, which takes precedence over liblog's,
// so every line the entry points log ends up here instead.
#pragma once

#include <string>
#include <vector>

namespace nuvrel::test {

struct TLogLine {
  int Priority = 0;
  std::string Tag;
  std::string Text;

  bool operator==(const TLogLine&) const = default;
};

// The lines logged since the last ClearLog, oldest first.
const std::vector<TLogLine>& LoggedLines();
void ClearLog();

}  // namespace nuvrel::test
