/*
 * Uses POSIX calls; root reads files whatever their mode, so MakeUnreadable answers false for it.
 */
#include <sys/stat.h>
#include <unistd.h>

#include "support/test_files.h"

namespace nuvrel::test {

bool MakeFifo(const std::string& path) { return mkfifo(path.c_str(), 0600) == 0; }

bool MakeUnreadable(const std::string& path) { return chmod(path.c_str(), 0) == 0 && geteuid() != 0; }

const char* NullDevicePath() { return "/dev/null"; }

}  // namespace nuvrel::test
