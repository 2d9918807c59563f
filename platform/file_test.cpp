// File and StringReader.
#include "platform/file.h"

#include <gtest/gtest.h>

#include "tests/support/temp_dir.h"

namespace platform::file {
namespace {

// Runs File against the real file system and StringReader against a short text. Together the tests
// fix which failures count as a missing file, that written bytes read back, and that the end of
// the data arrives as a separate result after the last bytes.
TEST(File, OpenFailuresTellNonExistenceApart) {
  auto [missing, err] = File::Open("/nonexistent-dir/config.trj");
  EXPECT_EQ(missing, nullptr);
  EXPECT_TRUE(err.IsNotExist());
  EXPECT_EQ(err.Message(),
            "open /nonexistent-dir/config.trj: No such file or directory");
  // The system reports ENOTDIR here rather than ENOENT, and SystemError maps both to kNotExist.
  auto [dir, dir_err] = File::Open("/etc/passwd/config.trj");
  EXPECT_TRUE(dir_err.IsNotExist());  // a path through a file
}

TEST(File, CreateWriteReadBack) {
  const support::TempDir dir("tavrosk-file");
  const std::string path = dir.File("created");
  ASSERT_FALSE(dir.Write("created", ""));
  {
    auto [f, err] = File::Create(path);
    ASSERT_FALSE(err);
    EXPECT_FALSE(f->Write("hello"));
    EXPECT_FALSE(f->Close());
    EXPECT_TRUE(f->Close());  // a second close is an error, not a crash
  }
  auto [f, err] = File::Open(path);
  ASSERT_FALSE(err);
  char buffer[16];
  auto [n, read_err] = f->Read(buffer, sizeof buffer);
  EXPECT_EQ(std::string(buffer, n), "hello");
  auto [end, end_err] = f->Read(buffer, sizeof buffer);
  EXPECT_EQ(end, 0u);
  EXPECT_TRUE(end_err.IsEOF());
  EXPECT_EQ(end_err.Message(), "EOF");
}

TEST(StringReader, ReadsInPiecesThenEOF) {
  StringReader reader("abcde");
  char buffer[2];
  std::string got;
  // The reads give "ab", "cd" and "e", then 0 bytes with EndOfFile, so appending before the error
  // check adds nothing on the last pass.
  while (true) {
    auto [n, err] = reader.Read(buffer, sizeof buffer);
    got.append(buffer, n);
    if (err) {
      EXPECT_TRUE(err.IsEOF());
      break;
    }
  }
  EXPECT_EQ(got, "abcde");
}

}  // namespace
}  // namespace platform::file
