// The platform's file interface: which paths open, reading, writing, seeking,
// sizes and what a file that is not open answers.
#include "base/platform_file.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "support/test_files.h"

namespace nuvrel {
namespace {

// The byte at offset i is i + 1, so a value read back tells the position it came from.
const std::vector<uint8_t> kBytes = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};

// Returns void because the ASSERT macros need it. A failed assertion leaves only this helper; the
// calling test goes on.
void WriteFileWith(const std::string& path, const std::vector<uint8_t>& bytes) {
  PlatformFile file = PlatformFile::CreateTruncate(path.c_str());
  ASSERT_TRUE(file.IsOpen());
  ASSERT_EQ(file.Write(bytes.data(), bytes.size()), static_cast<int64_t>(bytes.size()));
  ASSERT_TRUE(file.Close());
}

// Uses EXPECT since it returns a value. A single read into 64 bytes is enough for these small
// files; longer content would be cut off.
std::vector<uint8_t> ReadFileBack(const std::string& path) {
  PlatformFile file = PlatformFile::OpenRead(path.c_str());
  EXPECT_TRUE(file.IsOpen());
  std::vector<uint8_t> bytes(64);
  const int64_t n = file.Read(bytes.data(), bytes.size());
  EXPECT_GE(n, 0);
  // A failed read returns -1 and becomes an empty vector instead of a huge size.
  bytes.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
  return bytes;
}

class PlatformFileTest : public ::testing::Test {
 protected:
  // GoogleTest builds a new fixture object for each test, so the names reused below do not meet
  // across tests.
  test::TempDir dir_;
};

TEST_F(PlatformFileTest, OpenReadTakesOnlyExistingRegularFiles) {
  const std::string song = dir_ / "song.bin";
  WriteFileWith(song, kBytes);
  EXPECT_TRUE(PlatformFile::OpenRead(song.c_str()).IsOpen());

  const std::string fifo = dir_ / "fifo";
  std::vector<std::string> refused = {dir_ / "missing.bin", dir_.Path(), test::NullDevicePath()};
  // The FIFO joins the list only where one could be made.
  if (test::MakeFifo(fifo)) refused.push_back(fifo);  // must not wait for a writer either
  for (const std::string& path : refused) {
    SCOPED_TRACE(path);
    EXPECT_FALSE(PlatformFile::OpenRead(path.c_str()).IsOpen());
  }
}

TEST_F(PlatformFileTest, ReadOnlyFilesReadAndRefuseWrites) {
  const std::string path = dir_ / "song.bin";
  WriteFileWith(path, kBytes);
  PlatformFile file = PlatformFile::OpenRead(path.c_str());
  ASSERT_TRUE(file.IsOpen());
  EXPECT_EQ(file.Size(), 11);
  uint8_t buffer[8] = {};
  EXPECT_EQ(file.Read(buffer, 4), 4);
  EXPECT_EQ(buffer[3], 4);
  EXPECT_EQ(file.Position(), 4);
  // Four of the 11 bytes are consumed, so 7 remain and the last lands in buffer[6].
  EXPECT_EQ(file.Read(buffer, 8), 7);  // fewer at the end
  EXPECT_EQ(buffer[6], 11);
  // The end of the file is 0, distinct from the -1 of an error.
  EXPECT_EQ(file.Read(buffer, 8), 0);
  EXPECT_EQ(file.Read(buffer, 0), 0);
  EXPECT_EQ(file.Write(buffer, 1), -1);
  EXPECT_TRUE(file.Close());
  EXPECT_EQ(ReadFileBack(path), kBytes);
}

TEST_F(PlatformFileTest, CreateExclusiveNeverTouchesAnExistingPath) {
  const std::string path = dir_ / "song.bin";
  WriteFileWith(path, kBytes);
  EXPECT_FALSE(PlatformFile::CreateExclusive(path.c_str()).IsOpen());
  EXPECT_FALSE(PlatformFile::CreateExclusive(dir_.Path().c_str()).IsOpen());
  // The refused call must also leave the old content whole.
  EXPECT_EQ(ReadFileBack(path), kBytes);

  const std::string fresh = dir_ / "fresh.bin";
  PlatformFile file = PlatformFile::CreateExclusive(fresh.c_str());
  ASSERT_TRUE(file.IsOpen());
  EXPECT_EQ(file.Size(), 0);
  uint8_t byte = 0;
  EXPECT_EQ(file.Read(&byte, 1), 0);
  EXPECT_EQ(file.Write(kBytes.data(), 3), 3);
  // Reading and writing share one position, which stands at 3 after the write; without going back
  // the read would find the end.
  EXPECT_EQ(file.Seek(0, SeekOrigin::Begin), 0);
  EXPECT_EQ(file.Read(&byte, 1), 1);  // opened for reading too
  EXPECT_EQ(byte, 1);
  EXPECT_TRUE(file.Close());
  EXPECT_EQ(ReadFileBack(fresh), (std::vector<uint8_t>{1, 2, 3}));
}

TEST_F(PlatformFileTest, CreateTruncateEmptiesAnExistingFile) {
  const std::string path = dir_ / "song.bin";
  WriteFileWith(path, kBytes);
  PlatformFile file = PlatformFile::CreateTruncate(path.c_str());
  ASSERT_TRUE(file.IsOpen());
  EXPECT_EQ(file.Size(), 0);
  // Fewer bytes than the file held before, so any old tail left behind would show up in the
  // comparison.
  EXPECT_EQ(file.Write(kBytes.data() + 8, 3), 3);
  EXPECT_TRUE(file.Close());
  EXPECT_EQ(ReadFileBack(path), (std::vector<uint8_t>{9, 10, 11}));
  EXPECT_FALSE(PlatformFile::CreateTruncate(dir_.Path().c_str()).IsOpen());
}

TEST_F(PlatformFileTest, SeekMovesWithinAndPastTheEndButNotBeforeTheStart) {
  const std::string path = dir_ / "song.bin";
  PlatformFile file = PlatformFile::CreateTruncate(path.c_str());
  ASSERT_TRUE(file.IsOpen());
  ASSERT_EQ(file.Write(kBytes.data(), kBytes.size()), 11);
  EXPECT_EQ(file.Seek(3, SeekOrigin::Begin), 3);
  EXPECT_EQ(file.Seek(2, SeekOrigin::Current), 5);
  // Offsets from the end are negative to go back: 11 - 1 = 10, the last byte, whose value 11 is
  // read below.
  EXPECT_EQ(file.Seek(-1, SeekOrigin::End), 10);
  EXPECT_EQ(file.Seek(-1, SeekOrigin::Begin), -1);
  EXPECT_EQ(file.Position(), 10);  // unchanged by the failed seek
  uint8_t byte = 0;
  EXPECT_EQ(file.Read(&byte, 1), 1);
  EXPECT_EQ(byte, 11);
  // Past the end the position moves, the size only grows by a write there.
  EXPECT_EQ(file.Seek(20, SeekOrigin::Begin), 20);
  EXPECT_EQ(file.Size(), 11);
  // One byte written at offset 20 makes the size 21.
  EXPECT_EQ(file.Write(&byte, 1), 1);
  EXPECT_EQ(file.Size(), 21);
}

TEST_F(PlatformFileTest, SizesOf2To31BytesAndMoreAreReportedInFull) {
  const std::string path = dir_ / "sparse.bin";
  PlatformFile file = PlatformFile::CreateTruncate(path.c_str());
  ASSERT_TRUE(file.IsOpen());
  // The low 32 bits of this size are just 5, so a size cut to 32 bits anywhere on the way would be
  // noticed.
  const int64_t big = (int64_t{1} << 32) + 5;
  // Writing one byte there makes the file that long (sparse where the system
  // allows; a file system that cannot hold it is no fault of the seam).
  if (file.Seek(big - 1, SeekOrigin::Begin) != big - 1 || file.Write(kBytes.data(), 1) != 1) {
    GTEST_SKIP() << "the temporary directory cannot hold a file of 2^32 bytes";
  }
  EXPECT_EQ(file.Size(), big);
  EXPECT_EQ(file.Position(), big);
  EXPECT_TRUE(file.Close());
  // Opens the file anew, so the size is also checked through a read-only handle that did not write
  // it.
  PlatformFile again = PlatformFile::OpenRead(path.c_str());
  EXPECT_EQ(again.Size(), big);
}

TEST_F(PlatformFileTest, AFileThatIsNotOpenAnswersEveryCallWithAnError) {
  // Covers both ways to hold no file: element 0 is default-constructed, element 1 comes from a
  // failed open.
  PlatformFile files[2];
  files[1] = PlatformFile::OpenRead((dir_ / "missing.bin").c_str());
  for (PlatformFile& file : files) {
    EXPECT_FALSE(file.IsOpen());
    uint8_t byte = 0;
    EXPECT_EQ(file.Read(&byte, 1), -1);
    EXPECT_EQ(file.Write(&byte, 1), -1);
    EXPECT_EQ(file.Seek(0, SeekOrigin::Begin), -1);
    EXPECT_EQ(file.Size(), -1);
    EXPECT_FALSE(file.Close());
  }
  // A moved-from file is not open; closing twice reports the second time.
  const std::string path = dir_ / "song.bin";
  WriteFileWith(path, kBytes);
  PlatformFile first = PlatformFile::OpenRead(path.c_str());
  // The open file passes to second, which alone can report its size and close it successfully.
  PlatformFile second = std::move(first);
  EXPECT_FALSE(first.IsOpen());  // NOLINT(bugprone-use-after-move)
  EXPECT_EQ(second.Size(), 11);
  EXPECT_TRUE(second.Close());
  EXPECT_FALSE(second.Close());
}

}  // namespace
}  // namespace nuvrel
