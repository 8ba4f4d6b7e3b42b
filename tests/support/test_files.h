// Scratch files for tests: a fresh directory that is removed again, and the
// special files the platform offers (test_files_posix.cpp,
// test_files_win32.cpp).
#pragma once

#include <string>

namespace nuvrel::test {

// A new empty directory under the system's temporary directory, removed with
// everything in it when the object goes.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& Path() const { return path_; }
  // The path of an entry of the directory.
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// Creates a FIFO at path; false where the platform has none.
bool MakeFifo(const std::string& path);
// Takes every permission from the file; false where that does not keep this
// process from reading it (a root process, or a platform without modes).
bool MakeUnreadable(const std::string& path);
// A character device any process can open for reading.
const char* NullDevicePath();

}  // namespace nuvrel::test
