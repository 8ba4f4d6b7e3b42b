// Debug lines to the Android log, tag "libNuvrel".
#pragma once

namespace nuvrel {

void LogDebug(const char* text);

}  // namespace nuvrel
