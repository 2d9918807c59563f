// File and StringReader.
#include "platform/file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <string>

#include "tests/support/temp_dir.h"

namespace platform::file {
namespace {

// Checks that both ways a path can lead nowhere, ENOENT and ENOTDIR, reach the caller as
// IsNotExist(), with the system's reason in the text.
TEST(File, OpenFailuresTellNonExistenceApart) {
  auto [missing, err] = File::Open("/nonexistent-dir/config.trj");
  EXPECT_EQ(missing, nullptr);
  EXPECT_TRUE(err.IsNotExist());
  EXPECT_EQ(err.Message(),
            "open /nonexistent-dir/config.trj: No such file or directory");
  // /etc/passwd is a regular file, so looking up a name below it fails with ENOTDIR instead of
  // ENOENT.
  auto [dir, dir_err] = File::Open("/etc/passwd/config.trj");
  EXPECT_TRUE(dir_err.IsNotExist());  // a path through a file
}

// File::Open(path), failing the test rather than hanging when the open
// waits: after a while the FIFO at `path`, if it is one, gets a writer, which
// lets a waiting open return.
std::pair<std::unique_ptr<File>, Error> OpenWithoutWaiting(
    const std::string& path) {
  // The lambda may hold `path` by reference because get() below waits for the thread before this
  // function returns.
  auto opening =
      std::async(std::launch::async, [&path] { return File::Open(path); });
  if (opening.wait_for(std::chrono::seconds(5)) ==
      std::future_status::timeout) {
    ADD_FAILURE() << "opening " << path << " waits";
    // O_NONBLOCK keeps this rescue from hanging too: with no reader on the FIFO, the open fails at
    // once instead of waiting for one.
    const int writer = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (writer >= 0) ::close(writer);
  }
  return opening.get();
}

TEST(File, OpensOnlyWhatIsARegularFileOnceLinksAreFollowed) {
  const support::TempDir dir("tavrosk-file");
  ASSERT_FALSE(dir.Write("regular", "text"));
  ASSERT_EQ(::mkfifo(dir.File("fifo").c_str(), 0600), 0);
  ASSERT_EQ(::mkdir(dir.File("dir").c_str(), 0700), 0);
  const auto link = [&dir](const std::string& target, const char* name) {
    return ::symlink(target.c_str(), dir.File(name).c_str());
  };
  ASSERT_EQ(link(dir.File("regular"), "link"), 0);
  ASSERT_EQ(link(dir.File("fifo"), "fifo-link"), 0);
  ASSERT_EQ(link("/dev/zero", "zero"), 0);
  ASSERT_EQ(link("/dev/urandom", "urandom"), 0);
  ASSERT_EQ(link("/dev/null", "null"), 0);
  ASSERT_EQ(link(dir.File("dir"), "dir-link"), 0);
  // symlink() does not look at its target, so this succeeds although "nowhere" is never created;
  // the open then fails with ENOENT.
  ASSERT_EQ(link(dir.File("nowhere"), "dangling"), 0);

  // Through a link, a regular file opens and reads as itself.
  {
    auto [f, err] = OpenWithoutWaiting(dir.File("link"));
    ASSERT_FALSE(err) << err.Message();
    char buffer[16];
    auto [n, read_err] = f->Read(buffer, sizeof buffer);
    EXPECT_FALSE(read_err);
    EXPECT_EQ(std::string(buffer, n), "text");
    // The file keeps the path it was given, not the one the link resolves to, so error texts name
    // what the caller asked for.
    EXPECT_EQ(f->path(), dir.File("link"));
  }

  const std::string not_regular = ": not a regular file";
  // Directories have their own message because readableFile tests S_ISDIR before S_ISREG and
  // reports EISDIR; the other existing targets fail the S_ISREG test.
  const struct {
    std::string name;
    std::string message;  // after "open <path>"
    bool not_exist;
  } cases[] = {
      {"fifo", not_regular, false},
      {"fifo-link", not_regular, false},
      {"zero", not_regular, false},
      {"urandom", not_regular, false},
      {"null", not_regular, false},
      {"dir", ": Is a directory", false},
      {"dir-link", ": Is a directory", false},
      {"dangling", ": No such file or directory", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir.File(c.name);
    auto [f, err] = OpenWithoutWaiting(path);
    EXPECT_EQ(f, nullptr);
    EXPECT_EQ(err.Message(), "open " + path + c.message);
    EXPECT_EQ(err.IsNotExist(), c.not_exist);
  }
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
    // The first Close set fd_ to -1, so this call returns before ::close, and so does the
    // destructor; a descriptor number reused in between is not closed by mistake.
    EXPECT_TRUE(f->Close());  // a second close is an error, not a crash
  }
  auto [f, err] = File::Open(path);
  ASSERT_FALSE(err);
  char buffer[16];
  auto [n, read_err] = f->Read(buffer, sizeof buffer);
  EXPECT_EQ(std::string(buffer, n), "hello");
  // The first read took all 5 bytes, so ::read now gives 0 for a non-empty buffer, which Read
  // turns into EndOfFile.
  auto [end, end_err] = f->Read(buffer, sizeof buffer);
  EXPECT_EQ(end, 0u);
  EXPECT_TRUE(end_err.IsEOF());
  EXPECT_EQ(end_err.Message(), "EOF");
}

// With a 2-byte buffer the five characters arrive as 2, 2 and 1; EOF comes only from a fourth
// call, which carries no bytes.
TEST(StringReader, ReadsInPiecesThenEOF) {
  StringReader reader("abcde");
  char buffer[2];
  std::string got;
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
