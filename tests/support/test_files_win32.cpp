/*
 * Answers false for both special files and names the NUL device.
 */
#include "support/test_files.h"

namespace nuvrel::test {

bool MakeFifo(const std::string&) { return false; }

bool MakeUnreadable(const std::string&) { return false; }

const char* NullDevicePath() { return "NUL"; }

}  // namespace nuvrel::test
