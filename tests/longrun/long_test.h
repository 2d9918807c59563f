// longrun::LongTest: the set-up and the closing checks that every long run
// of many players against the real server shares.
//
// StartServer starts the server binary on the test's world and lets one
// player come and go, which shows how many threads the server runs without
// sessions. The test then plays its players through run(). At the end, once
// every player has left, CheckTheEnd checks what must hold after any run:
// the session threads are gone, every session left its log lines whole, no
// player saw anything wrong, and the server still runs; and it prints the
// run's counts.
//
// The binary comes from the test's compile definition TAVROSK_BINARY.
#ifndef TAVROSK_TESTS_LONGRUN_LONG_TEST_H_
#define TAVROSK_TESTS_LONGRUN_LONG_TEST_H_

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/duration.h"
#include "tests/longrun/bot.h"
#include "tests/longrun/world_model.h"
#include "tests/support/server_process.h"

namespace longrun {

class LongTest : public ::testing::Test {
 protected:
  // Starts `binary` on `world`, which must outlive the test, and learns the
  // server's idle threads. Call it through ASSERT_NO_FATAL_FAILURE.
  void StartServer(const std::string& binary, const World& world);

  // The run of this test's players, and the server (after StartServer).
  // (Named in full: ::testing::Test has a Run of its own.)
  longrun::Run& run() { return *run_; }
  support::ServerProcess& server() { return server_; }

  // Joins `newcomer`, which must be served at once. Call it through
  // ASSERT_NO_FATAL_FAILURE.
  void JoinAtOnce(Bot& newcomer);

  // Success once "Spawn ending" is logged for every one of `names`; else,
  // after `timeout`, a failure that says what became of the others.
  ::testing::AssertionResult SessionsEnd(const std::vector<std::string>& names,
                                         platform::Duration timeout);

  // The closing checks, once every player has left and its session ended.
  void CheckTheEnd();

 private:
  support::ServerProcess server_;
  std::optional<longrun::Run> run_;  // made by StartServer
  int idle_threads_ = -1;
};

}  // namespace longrun

#endif  // TAVROSK_TESTS_LONGRUN_LONG_TEST_H_
