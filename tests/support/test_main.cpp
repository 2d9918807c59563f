// The main function of every test binary: GoogleTest's, with a watchdog.
//
// A test that hangs would hold its binary until CTest's timeout ends it,
// minutes later and without a word of where. The watchdog thread follows
// each test from its start to its end; once one has run longer than the
// time limit, it writes the test's name and how long it has run to standard
// error and aborts the process.
//
// The limit is TAVROSK_TEST_TIME_LIMIT from the environment, in whole
// seconds (0: none), or else the one this library was built with,
// TAVROSK_TEST_TIME_LIMIT_SECONDS (the root CMakeLists.txt: a longer one for
// the long runs and in sanitizer builds).
//
// Only GoogleTest and the standard library are used, so that every test
// binary, the platform layer's own among them, may link this.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <utility>

#ifndef TAVROSK_TEST_TIME_LIMIT_SECONDS
#error "TAVROSK_TEST_TIME_LIMIT_SECONDS must be defined by the build"
#endif

namespace {

using Clock = std::chrono::steady_clock;

// The limit from the environment, or the built-in one; zero: no limit.
std::chrono::seconds timeLimit() {
  const char* text = std::getenv("TAVROSK_TEST_TIME_LIMIT");
  if (text != nullptr && *text != '\0') {
    char* end = nullptr;
    const long long seconds = std::strtoll(text, &end, 10);
    if (*end == '\0' && seconds >= 0) return std::chrono::seconds(seconds);
    std::fprintf(stderr,
                 "TAVROSK_TEST_TIME_LIMIT=%s is not a number of seconds; "
                 "the limit stays %d s\n",
                 text, TAVROSK_TEST_TIME_LIMIT_SECONDS);
  }
  return std::chrono::seconds(TAVROSK_TEST_TIME_LIMIT_SECONDS);
}

// The test running now, if any, and the thread that aborts the process when
// one runs past the limit. Made once and never destroyed, so the detached
// thread may use it to the end of the process, exit included.
class Watchdog {
 public:
  // Starts the watchdog thread.
  explicit Watchdog(std::chrono::seconds limit) : limit_(limit) {
    std::thread([this] { watch(); }).detach();
  }

  // `name` ("Suite.Name") starts: its time runs from now.
  void Started(std::string name) {
    std::lock_guard<std::mutex> lock(mu_);
    name_ = std::move(name);
    started_ = Clock::now();
    running_ = true;
    changed_.notify_one();
  }

  // The test has ended: nothing runs.
  void Ended() {
    std::lock_guard<std::mutex> lock(mu_);
    running_ = false;
    changed_.notify_one();
  }

 private:
  [[noreturn]] void watch() {
    std::unique_lock<std::mutex> lock(mu_);
    while (true) {
      if (!running_) {
        changed_.wait(lock);
      } else if (const Clock::time_point due = started_ + limit_;
                 Clock::now() < due) {
        changed_.wait_until(lock, due);
      } else {
        const auto ran = std::chrono::duration_cast<std::chrono::seconds>(
            Clock::now() - started_);
        const std::string message =
            "\nwatchdog: " + name_ + " has run for " +
            std::to_string(ran.count()) + " s, longer than its limit of " +
            std::to_string(limit_.count()) +
            " s (TAVROSK_TEST_TIME_LIMIT); aborting\n";
        writeAll(stderr_, message);
        std::abort();
      }
    }
  }

  // Writes `text` to `fd`, as much of it as the descriptor takes.
  static void writeAll(int fd, std::string_view text) {
    while (!text.empty()) {
      const ssize_t n = ::write(fd, text.data(), text.size());
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return;
      text.remove_prefix(static_cast<size_t>(n));
    }
  }

  const std::chrono::seconds limit_;
  // The standard error the process started with, kept: a death test sends
  // the descriptor 2 elsewhere while it runs. Descriptor 2 itself when it
  // cannot be kept.
  const int stderr_ = [] {
    const int kept = ::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 0);
    return kept >= 0 ? kept : STDERR_FILENO;
  }();
  std::mutex mu_;
  std::condition_variable changed_;  // notified when a test starts or ends
  std::string name_;                 // guarded by mu_: "Suite.Name"
  Clock::time_point started_;        // guarded by mu_
  bool running_ = false;             // guarded by mu_
};

// Tells the watchdog when each test starts and ends.
class Listener : public ::testing::EmptyTestEventListener {
 public:
  explicit Listener(Watchdog& watchdog) : watchdog_(watchdog) {}
  void OnTestStart(const ::testing::TestInfo& test) override {
    watchdog_.Started(std::string(test.test_suite_name()) + "." + test.name());
  }
  void OnTestEnd(const ::testing::TestInfo&) override { watchdog_.Ended(); }

 private:
  Watchdog& watchdog_;
};

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  const std::chrono::seconds limit = timeLimit();
  if (limit > std::chrono::seconds::zero()) {
    auto* watchdog = new Watchdog(limit);  // never destroyed, see Watchdog
    ::testing::UnitTest::GetInstance()->listeners().Append(new Listener(*watchdog));
    // The child of a death test runs the one test its filter names, whose
    // events GoogleTest keeps from the listeners: it is watched from now.
    if (!GTEST_FLAG_GET(internal_run_death_test).empty()) {
      watchdog->Started(GTEST_FLAG_GET(filter));
    }
  }
  return RUN_ALL_TESTS();
}
