// The set-up and closing checks of the long runs.
#include "tests/longrun/long_test.h"

#include <chrono>
#include <cstdio>
#include <map>

#include "tests/longrun/session_log.h"

namespace longrun {
namespace {

using namespace std::chrono_literals;

// What "at once" is for a newcomer, however busy the run was.
constexpr auto kServedAtOnce = 5s;

}  // namespace

void LongTest::StartServer(const std::string& binary, const World& world) {
  const int port = server_.StartWith(binary, world.Trj());
  ASSERT_GT(port, 0) << server_.Log();
  run_.emplace(world, port);
  // Once every session has ended, the server must be back to this.
  idle_threads_ = IdleServerThreads(*run_, server_);
  ASSERT_GT(idle_threads_, 0) << run_->Failures();
}

void LongTest::JoinAtOnce(Bot& newcomer) {
  const auto start = std::chrono::steady_clock::now();
  ASSERT_TRUE(newcomer.Join()) << run_->Failures();
  EXPECT_LT(std::chrono::steady_clock::now() - start, kServedAtOnce);
}

::testing::AssertionResult LongTest::SessionsEnd(
    const std::vector<std::string>& names, platform::Duration timeout) {
  if (WaitForSessionEnds(server_, names, timeout)) {
    return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure()
         << DescribeUnendedSessions(server_, names);
}

void LongTest::CheckTheEnd() {
  EXPECT_TRUE(WaitForServerThreads(server_, idle_threads_, 10s))
      << ServerThreads(server_) << " threads left, " << idle_threads_
      << " at the start";
  std::map<std::string, long> errors;
  EXPECT_EQ(CheckSessionLog(server_.LogMessages(), run_->departures(), &errors),
            "");
  EXPECT_FALSE(run_->failed()) << run_->Failures();
  EXPECT_TRUE(server_.Running());
  std::printf("%s", run_->Summary().c_str());
  for (const auto& [what, n] : errors) {
    std::printf("  comms error %s: %ld\n", what.c_str(), n);
  }
}

}  // namespace longrun
