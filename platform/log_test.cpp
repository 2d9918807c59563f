// The log line's form, whole lines from many threads at once, and what a
// call writes on standard error made log lines.
#include "platform/log.h"

#include <sys/mman.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <regex>
#include <sstream>
#include <thread>

namespace platform::log {
namespace {

TEST(Log, LineForm) {
  Capture capture;
  LOGF("Client created: %s", "Player 1");
  // The call sits on the line just above, so its number is __LINE__ - 1; a line put between the
  // two would break the check of m[1].
  const int line = __LINE__ - 1;
  LOGF("ends in a newline\n");
  const std::vector<std::string> lines = capture.Lines();
  ASSERT_EQ(lines.size(), 2u);
  const std::regex form(
      R"(\d{4}/\d{2}/\d{2} \d{2}:\d{2}:\d{2} log_test\.cpp:(\d+): Client created: Player 1\n)");
  std::smatch m;
  ASSERT_TRUE(std::regex_match(lines[0], m, form)) << lines[0];
  EXPECT_EQ(m[1], std::to_string(line));
  // An LF is added only when the message lacks one.
  EXPECT_TRUE(lines[1].ends_with(": ends in a newline\n")) << lines[1];
  EXPECT_EQ(capture.Messages(),
            (std::vector<std::string>{"Client created: Player 1",
                                      "ends in a newline"}));
}

TEST(Log, LinesFromManyThreadsStayWhole) {
  Capture capture;
  std::vector<std::thread> threads;
  const std::string long_text(10000, 'x');
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 100; ++i) LOGF("%d %s", t, long_text);
    });
  }
  for (std::thread& t : threads) t.join();
  const std::vector<std::string> messages = capture.Messages();
  // 8 threads times 100 calls each; a smaller count would mean that a line was lost.
  ASSERT_EQ(messages.size(), 800u);
  for (const std::string& m : messages) {
    // t runs from 0 to 7, so a message is one digit, a space and the 10000 x's: 10002 characters.
    // More than ten threads would make some messages one longer.
    EXPECT_EQ(m.size(), 2 + long_text.size());
  }
}

// Standard error sent to an in-memory file of the test's own while the
// object lives, so that the test reads what reached it.
class StandardErrorFile {
 public:
  StandardErrorFile()
      : file_(::memfd_create("test-stderr", MFD_CLOEXEC)),
        saved_(::dup(STDERR_FILENO)) {
    ::dup2(file_, STDERR_FILENO);
  }
  ~StandardErrorFile() {
    ::dup2(saved_, STDERR_FILENO);
    ::close(saved_);
    ::close(file_);
  }
  StandardErrorFile(const StandardErrorFile&) = delete;
  StandardErrorFile& operator=(const StandardErrorFile&) = delete;

  bool ok() const { return file_ >= 0 && saved_ >= 0; }
  std::string Text() const {
    std::string text;
    char buf[4096];
    ssize_t n;
    while ((n = ::pread(file_, buf, sizeof buf,
                        static_cast<off_t>(text.size()))) > 0) {
      text.append(buf, static_cast<size_t>(n));
    }
    return text;
  }

 private:
  int file_;
  int saved_;
};

// What the call writes, by write(2) and by stdio, comes out as log lines of
// the call site, a last line without LF included; another thread logging
// all the while never gets between or into them, and standard error is
// back in place afterwards.
TEST(Log, WhatACallWritesOnStandardErrorBecomesLogLines) {
  constexpr int kCalls = 20;
  StandardErrorFile stderr_file;
  ASSERT_TRUE(stderr_file.ok());
  std::atomic<bool> done{false};
  std::thread ticker([&done] {
    while (!done.load()) LOGF("tick");
  });
  for (int i = 0; i < kCalls; ++i) {
    LOG_STDERR_OF([] {
      ::write(STDERR_FILENO, "PROFILE: ", 9);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      ::write(STDERR_FILENO, "1/2/3\n", 6);
      std::fputs("no line end", stderr);
    });
    LOG_STDERR_OF([] {});  // writes nothing: logs nothing
  }
  done = true;
  ticker.join();
  LOGF("after");

  const std::regex form(
      R"(\d{4}/\d{2}/\d{2} \d{2}:\d{2}:\d{2} log_test\.cpp:\d+: )"
      R"((tick|PROFILE: 1/2/3|no line end|after))");
  std::istringstream lines(stderr_file.Text());
  std::string line, last;
  int profile = 0, unended = 0;
  while (std::getline(lines, line)) {
    ASSERT_TRUE(std::regex_match(line, form)) << line;
    profile += line.ends_with(": PROFILE: 1/2/3");
    unended += line.ends_with(": no line end");
    last = line;
  }
  EXPECT_EQ(profile, kCalls);
  EXPECT_EQ(unended, kCalls);
  EXPECT_TRUE(last.ends_with(": after")) << last;
}

}  // namespace
}  // namespace platform::log
