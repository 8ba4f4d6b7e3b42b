/*
 * Log calls append a copy of their priority and texts to one process-wide queue, which the other
 * exported functions count, read by index and empty.
 */
#include "liblog_standin/liblog_standin.h"

#include <deque>
#include <string>

namespace {

struct Line {
  int Priority;
  std::string Tag;
  std::string Text;
};

// A deque keeps the texts in place while lines are added.
std::deque<Line>& Lines() {
  static std::deque<Line> lines;
  return lines;
}

}  // namespace

extern "C" {

int __android_log_write(int priority, const char* tag, const char* text) {
  // A null tag or text is kept as an empty string, since building a std::string from a null
  // pointer is undefined.
  Lines().push_back({priority, tag != nullptr ? tag : "", text != nullptr ? text : ""});
  return 1;
}

int NuvrelStandInLogCount() { return static_cast<int>(Lines().size()); }

void NuvrelStandInLogLine(int index, int* priority, const char** tag, const char** text) {
  const Line& line = Lines().at(static_cast<std::size_t>(index));
  *priority = line.Priority;
  *tag = line.Tag.c_str();
  *text = line.Text.c_str();
}

void NuvrelStandInLogClear() { Lines().clear(); }
}
