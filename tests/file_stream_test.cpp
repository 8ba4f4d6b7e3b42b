// The file stream on real files in a scratch directory: which files it opens
// or creates, how it seeks, and that every failure reads as 0.
#include "formats/file_stream.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "support/test_files.h"
#include "xm_builder.h"

namespace nuvrel {
namespace {

using Bytes = std::vector<uint8_t>;

// Create makes a file that does not exist, so a wrong path gives an empty result here and leaves
// an empty file behind. Callers close their own stream first, so that the check sees what is
// really in the file.
Bytes FileBytes(const std::string& path) {
  auto stream = FileStream::Create(path);
  Bytes bytes(static_cast<std::size_t>(stream->GetSize()));
  if (!bytes.empty()) stream->Read(bytes.data(), static_cast<int32_t>(bytes.size()));
  return bytes;
}

class FileStreamTest : public ::testing::Test {
 protected:
  std::string Existing(const Bytes& bytes, const std::string& name = "existing") {
    const std::string path = dir_ / name;
    // The fatal ASSERT form needs a function that returns void, so a failed write is reported here
    // and the test runs on.
    EXPECT_TRUE(xmbuild::WriteFile(path, bytes));
    return path;
  }
  // Googletest builds a new fixture for each test, so the tests do not see one another's files.
  test::TempDir dir_;
};

TEST_F(FileStreamTest, CreateOpensAnExistingFileForReadingOnly) {
  const std::string path = Existing({1, 2, 3, 4});
  auto stream = FileStream::Create(path);
  ASSERT_TRUE(stream->IsOpen());
  EXPECT_EQ(stream->GetSize(), 4);
  uint8_t buffer[8] = {};
  EXPECT_EQ(stream->Read(buffer, 3), 3);
  EXPECT_EQ(buffer[2], 3);
  EXPECT_EQ(stream->Position, 3);
  EXPECT_EQ(stream->GetPosition(), 3);
  // The refused write must not move the position: of the 4 bytes 3 were read, and the next read
  // still finds the last one. Asking for 8 then gives the 1 that is left.
  EXPECT_EQ(stream->Write(buffer, 2), 0);
  EXPECT_EQ(stream->Read(buffer, 8), 1);
  EXPECT_EQ(stream->Read(buffer, 8), 0);  // at the end
  stream.reset();
  EXPECT_EQ(FileBytes(path), (Bytes{1, 2, 3, 4}));
}

// The same call that opens existing files for reading gives a writable stream when there was no
// file. An empty new file reads as 0 bytes, which looks the same as the end of any file.
TEST_F(FileStreamTest, CreateMakesAMissingFileForReadingAndWriting) {
  const std::string path = dir_ / "new";
  auto stream = FileStream::Create(path);
  ASSERT_TRUE(stream->IsOpen());
  EXPECT_TRUE(std::filesystem::exists(path));
  uint8_t byte = 0;
  EXPECT_EQ(stream->Read(&byte, 1), 0);
  EXPECT_EQ(stream->Write("abc", 3), 3);
  EXPECT_EQ(stream->Position, 3);
  EXPECT_EQ(stream->GetSize(), 3);
  stream.reset();
  EXPECT_EQ(FileBytes(path), (Bytes{'a', 'b', 'c'}));
}

TEST_F(FileStreamTest, CreateNewEmptiesAnExistingFile) {
  const std::string path = Existing({9, 9, 9});
  auto stream = FileStream::CreateNew(path);
  ASSERT_TRUE(stream->IsOpen());
  EXPECT_EQ(stream->GetSize(), 0);
  EXPECT_EQ(stream->Write("xy", 2), 2);
  stream.reset();
  EXPECT_EQ(FileBytes(path), (Bytes{'x', 'y'}));
}

// Seek returns the position it arrives at, and the end itself, 10 in a file of 10 bytes, is a
// valid target. A target past the end returns the old position.
TEST_F(FileStreamTest, SeekMovesInsideTheFileOnly) {
  auto stream = FileStream::Create(Existing(Bytes(10, 7)));
  EXPECT_EQ(stream->Seek(4), 4);
  EXPECT_EQ(stream->Seek(10), 10);
  EXPECT_EQ(stream->Seek(4), 4);
  EXPECT_EQ(stream->Seek(11), 4);  // past the end: nothing moves, nothing grows
  EXPECT_EQ(stream->GetSize(), 10);
  // A negative target returns 0, yet the position stays at 4. The 0 therefore does not mean that
  // the stream is at its start.
  EXPECT_EQ(stream->Seek(-1), 0);
  EXPECT_EQ(stream->GetPosition(), 4);
  uint8_t buffer[4] = {};
  // ReadAt past the end gives nothing. At 8 only 2 of the 4 bytes asked for exist, and the count
  // says so.
  EXPECT_EQ(stream->ReadAt(20, buffer, 4), 0);
  EXPECT_EQ(stream->ReadAt(8, buffer, 4), 2);
  // The memory block stays empty: Clear leaves the file alone.
  stream->Clear();
  EXPECT_EQ(stream->Capacity, 0);
  EXPECT_EQ(stream->GetSize(), 10);
}

TEST_F(FileStreamTest, AStreamWhoseOpenFailedAnswersZero) {
  const std::string longName(300, 'n');
  struct Case {
    const char* name;
    std::string path;
    bool createNew;
  };
  const std::string directory = dir_ / "sub";
  std::filesystem::create_directory(directory);
  const Case cases[] = {
      {"a missing directory, Create", dir_ / "missing/file", false},
      {"a missing directory, CreateNew", dir_ / "missing/file", true},
      {"a path over 255 bytes, Create", dir_ / longName, false},
      {"a path over 255 bytes, CreateNew", dir_ / longName, true},
      {"a directory, Create", directory, false},
      {"an empty path", "", true},
      {"a path with a zero byte", std::string(dir_ / "a") + std::string(1, '\0') + "b", true},
  };
  // A stream object comes back even when the open fails, and its calls can still be made. Since 0
  // is also a normal answer, such as a zero byte or an empty file, IsOpen is what tells the two
  // apart.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto stream = c.createNew ? FileStream::CreateNew(c.path) : FileStream::Create(c.path);
    EXPECT_FALSE(stream->IsOpen());
    uint8_t buffer[4] = {1, 2, 3, 4};
    EXPECT_EQ(stream->Read(buffer, 4), 0);
    EXPECT_EQ(stream->Write(buffer, 4), 0);
    EXPECT_EQ(stream->Seek(2), 0);
    EXPECT_EQ(stream->GetSize(), 0);
    EXPECT_EQ(stream->GetPosition(), 0);
    EXPECT_EQ(stream->ReadByte(), 0);
  }
  // A failed open must not leave anything behind, neither the directory nor a file.
  EXPECT_FALSE(std::filesystem::exists(dir_ / "missing"));
  // The system ends a path at its first zero byte, so passing the case above straight on would
  // have created a file named "a". That it does not exist shows that the path was refused as a
  // whole.
  EXPECT_FALSE(std::filesystem::exists(std::string(dir_ / "a")));
}

TEST_F(FileStreamTest, A255BytePathIsTaken) {
  const std::string prefix = dir_.Path() + "/";
  // The subtraction below is unsigned, so a longer scratch path would wrap to a huge name length.
  ASSERT_LT(prefix.size(), 255u);
  const std::string path = prefix + std::string(255 - prefix.size(), 'p');
  ASSERT_EQ(path.size(), 255u);
  auto stream = FileStream::Create(path);
  if (!stream->IsOpen()) GTEST_SKIP() << "the file system refuses a name of this length";
  EXPECT_EQ(stream->Write("a", 1), 1);
}

// Create makes files that do not exist, so it has to tell those from files that exist but cannot
// be opened. Taking the second for the first would empty the file.
TEST_F(FileStreamTest, CreateLeavesAnExistingUnreadableFileUntouched) {
  const std::string path = Existing({5, 6, 7});
  if (!test::MakeUnreadable(path)) GTEST_SKIP() << "this process can read any file";
  auto stream = FileStream::Create(path);
  EXPECT_FALSE(stream->IsOpen());
  EXPECT_EQ(stream->Write("x", 1), 0);
  stream.reset();
  // The size comes from the directory entry, because this process cannot read the content to
  // compare it.
  EXPECT_EQ(std::filesystem::file_size(path), 3u);
}

TEST_F(FileStreamTest, AReadOnlyFileCannotBeRecreated) {
  const std::string path = Existing({5, 6, 7});
  std::filesystem::permissions(path, std::filesystem::perms::owner_read);
  auto probe = FileStream::CreateNew(path);
  // A process with full rights ignores the permission bits, and then there is no refusal to
  // observe.
  if (probe->IsOpen()) GTEST_SKIP() << "this process can write any file";
  EXPECT_EQ(probe->Write("x", 1), 0);
  probe.reset();
  auto stream = FileStream::Create(path);  // reading still works
  EXPECT_EQ(stream->GetSize(), 3);
  EXPECT_EQ(stream->Write("x", 1), 0);
}

// A device that refuses every write, as a full disk does.
TEST_F(FileStreamTest, AWriteThatFailsGivesZero) {
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no device that is always full";
  auto stream = FileStream::CreateNew("/dev/full");
  ASSERT_TRUE(stream->IsOpen());
  // The failure has to show in the result of this very call. A write that was buffered and failed
  // later, at closing, would have reported 3 here.
  EXPECT_EQ(stream->Write("abc", 3), 0);
  stream->WriteDWord(7);  // the value writes go the same way and report nothing
  EXPECT_EQ(stream->GetPosition(), 0);
}

TEST_F(FileStreamTest, AFileOf2GiBOrMoreIsAnError) {
  const std::string path = dir_ / "big";
  {
    // The inner scope closes the new file before its size is changed from outside.
    auto stream = FileStream::CreateNew(path);
    ASSERT_TRUE(stream->IsOpen());
  }
  std::error_code error;
  // 2^31 bytes is one more than the largest int32_t, the type in which sizes and positions are
  // given. The file is extended without writing data, so it takes little room where sparse files
  // are supported.
  std::filesystem::resize_file(path, uint64_t{1} << 31, error);
  if (error) GTEST_SKIP() << "no room for a sparse file of 2 GiB";
  auto stream = FileStream::Create(path);
  ASSERT_TRUE(stream->IsOpen());
  EXPECT_EQ(stream->GetSize(), 0);
  EXPECT_EQ(stream->Seek(100), 0);  // the size reads as 0, so nothing lies inside it

  // A write that would carry a file to 2^31 bytes is refused as a whole.
  std::filesystem::resize_file(path, (uint64_t{1} << 31) - 2, error);
  ASSERT_FALSE(error);
  auto writable = FileStream::CreateNew(dir_ / "writable");
  // The file grows behind the open stream, and the seek below depends on the stream asking for the
  // current size instead of remembering 0.
  std::filesystem::resize_file(dir_ / "writable", (uint64_t{1} << 31) - 2, error);
  ASSERT_FALSE(error);
  ASSERT_EQ(writable->Seek(INT32_MAX - 1), INT32_MAX - 1);
  // From 2^31 - 2, two bytes would end at 2^31, so nothing is written, not even the one byte that
  // fits. A single byte ends at INT32_MAX, which is still a valid size.
  EXPECT_EQ(writable->Write("ab", 2), 0);
  EXPECT_EQ(writable->Write("a", 1), 1);
  EXPECT_EQ(writable->GetSize(), INT32_MAX);
}

}  // namespace
}  // namespace nuvrel
