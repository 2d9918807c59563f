// The log line's form, and whole lines from many threads at once.
#include "platform/log.h"

#include <gtest/gtest.h>

#include <regex>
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

}  // namespace
}  // namespace platform::log
