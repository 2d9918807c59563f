// A peer that reads a little now and then, against the real server binary.
//
// The slow peer has a small receive buffer and reads for a fifth of a second
// every six seconds, while another player in its location talks without a
// pause. Once the slow peer's socket buffers are full, every write to it
// waits for room until the peer reads again, and the talker waits with it:
// its next line runs only after the write, which holds the location's lock.
// Each such wait is short of any per-message deadline, but a session's
// writes may wait 60 seconds in total (a second of it coming back for every
// minute the session lives), so after about a dozen of them the
// slow peer's session is silenced: the talker is never held again, although
// the peer goes on as before. The peer's next line then ends its session,
// with the passed deadline logged.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "tests/support/server_process.h"
#include "tests/support/test_client.h"
#include "tests/support/wire.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using support::TestClient;
namespace wire = support::wire;

constexpr auto kWait = 10s;
constexpr auto kReadEvery = 6s;
constexpr auto kReadFor = 200ms;
// A talker that goes this long without being held has seen the slow peer
// silenced: it is more than one whole cycle of the peer's.
constexpr auto kFreeFor = 10s;
// Without a bound on a session's waiting, the talker would be held for ever.
constexpr auto kGiveUpAfter = 180s;

constexpr std::string_view kWorld =
    "Ref: YARD\nType: start\nName: Courtyard\nAliases: YARD\n\nA quiet yard.\n";

double Seconds(Clock::duration d) {
  return std::chrono::duration<double>(d).count();
}

bool Logged(const support::ServerProcess& server, const std::string& message) {
  for (const std::string& m : server.LogMessages()) {
    if (m == message) return true;
  }
  return false;
}

TEST(SlowPeerTest, ASessionsWritesWaitAMinuteInAllThenItIsSilenced) {
  support::ServerProcess server;
  const int port = server.StartWith(TAVROSK_BINARY, kWorld);
  ASSERT_GT(port, 0) << server.Log();

  TestClient talker;
  ASSERT_FALSE(talker.Connect(port));
  ASSERT_FALSE(talker.ReadUntil(wire::kPrompt, kWait).second);  // first view
  TestClient slow;
  ASSERT_FALSE(slow.Connect(port));
  slow.conn()->SetReadBuffer(4096);
  ASSERT_FALSE(slow.ReadUntil(wire::kPrompt, kWait).second);
  ASSERT_FALSE(talker.ReadUntil(wire::kPrompt, kWait).second);  // its arrival

  std::atomic<bool> stop{false};
  std::thread reader([&] {
    while (!stop.load()) {
      for (auto until = Clock::now() + kReadEvery;
           !stop.load() && Clock::now() < until;) {
        std::this_thread::sleep_for(10ms);
      }
      slow.ReadAvailable(kReadFor, kReadFor);
    }
  });

  // The talker's SAYs, each answered before the next; an answer that comes
  // late was held behind a write to the slow peer.
  const std::string filler = std::string(70, 'x') + " " +
                             std::string(70, 'y') + " " + std::string(70, 'z');
  const auto start = Clock::now();
  auto last_held = start;
  Clock::duration held{};
  int holdups = 0;
  long said = 0;
  bool failed = false;
  while (!(holdups > 0 && Clock::now() - last_held > kFreeFor) &&
         Clock::now() - start < kGiveUpAfter) {
    // The answer is wrapped at 80 columns; its last word is the count.
    const std::string count = "t" + std::to_string(++said);
    const auto asked = Clock::now();
    if (talker.Send("say " + filler + " " + count + "\n")) failed = true;
    auto [answer, err] =
        talker.ReadUntil(count + std::string(wire::kPrompt), 30s);
    if (failed || err) {
      ADD_FAILURE() << "the talker got no answer: " << err.Message();
      break;
    }
    const auto took = Clock::now() - asked;
    if (took > 500ms) {
      held += took;
      ++holdups;
      last_held = Clock::now();
    }
  }
  stop.store(true);
  reader.join();
  std::printf(
      "talker held %d times, %.1fs in all, over %.1fs; %ld SAYs\n", holdups,
      Seconds(held), Seconds(last_held - start), said);
  ASSERT_LT(Clock::now() - start, kGiveUpAfter)
      << "the slow peer was never silenced: the talker was held " << holdups
      << " times, " << Seconds(held) << "s in all";
  // The minute was spent over many waits, each shorter than the peer's
  // cycle; the talker's own round trips add a little to what it saw.
  EXPECT_GE(holdups, 5);
  EXPECT_GE(held, 55s);
  EXPECT_LE(held, 70s);

  // Silenced, the session ends at its next read.
  const std::string name = "Player 2";
  EXPECT_FALSE(Logged(server, "Spawn ending for " + name));
  ASSERT_FALSE(slow.Send("look\n"));
  ASSERT_TRUE(server.WaitForLog("Spawn ending for " + name, kWait))
      << server.Log();
  EXPECT_TRUE(
      Logged(server, "Comms error for: " + name +
                         ", write tcp 127.0.0.1:" + std::to_string(port) +
                         "->" + slow.LocalAddr().String() + ": i/o timeout"))
      << server.Log();
}

}  // namespace
