/*
 * Makes a directory name from the clock and a counter shared by the process, and tries again until
 * the name is new.
 */
#include "support/test_files.h"

#include <atomic>
#include <chrono>
#include <filesystem>
#include <system_error>

namespace nuvrel::test {

TempDir::TempDir() {
  static std::atomic<unsigned> serial{0};
  const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
  const std::filesystem::path base = std::filesystem::temp_directory_path();
  for (;;) {
    const std::filesystem::path candidate =
        base / ("nuvrel_test_" + std::to_string(stamp) + "_" + std::to_string(serial++));
    std::error_code error;
    // False without an error means the name exists already: the loop goes on with the next serial.
    if (std::filesystem::create_directory(candidate, error)) {
      path_ = candidate.generic_string();
      return;
    }
    if (error) throw std::filesystem::filesystem_error("TempDir", candidate, error);
  }
}

TempDir::~TempDir() {
  std::error_code error;
  // A test may have taken the directory's own permissions, which would block the removal.
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all, error);
  std::filesystem::remove_all(path_, error);
}

}  // namespace nuvrel::test
