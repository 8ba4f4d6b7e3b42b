// A stand-in for the Android log library as a Windows DLL named "liblog.so",
// so that Windows test programs load without the real one. It exports the
// log call the library imports and keeps every line it is given, for the
// tests to read back.
#pragma once

#ifdef NUVREL_BUILDING_LIBLOG_STANDIN
#define NUVREL_STANDIN_API __declspec(dllexport)
#else
#define NUVREL_STANDIN_API __declspec(dllimport)
#endif

extern "C" {

NUVREL_STANDIN_API int __android_log_write(int priority, const char* tag, const char* text);

// The number of lines kept since the last clear.
NUVREL_STANDIN_API int NuvrelStandInLogCount();
// Line index (0 the oldest) of those kept; the texts live until the next clear.
NUVREL_STANDIN_API void NuvrelStandInLogLine(int index, int* priority, const char** tag, const char** text);
NUVREL_STANDIN_API void NuvrelStandInLogClear();
}
