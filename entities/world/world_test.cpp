// The accept loop: network trouble of a new connection is retried, with a
// back-off that doubles up to one second.
#include "entities/world/world.h"

#include <cerrno>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "platform/log.h"

namespace world {
namespace {

using namespace std::chrono_literals;
namespace net = platform::net;

// A step of a scripted accept: kConnect accepts a real loopback connection,
// any other value fails with that errno, as a listener's Accept would.
constexpr int kConnect = 0;
constexpr char kAcceptFailed[] = "accept tcp 127.0.0.1:4001";

// Runs AcceptLoop on a script of accept results and records what the loop
// did: the pauses it asked for, the peers of the sessions it started and
// its log lines.
class AcceptLoopTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto [listener, err] = net::Listener::Listen(net::Address{"127.0.0.1", 0});
    ASSERT_FALSE(err) << err.Message();
    listener_ = std::move(listener);
  }

  // Runs the loop until the script ends; the last step must be a failure
  // that ends the loop.
  void Run(std::deque<int> script) {
    AcceptLoop(
        [&] { return next(script); },
        [&](std::unique_ptr<net::Conn> conn) {
          sessions_.push_back(conn->RemoteAddr().String());
        },
        [&](std::chrono::milliseconds pause) { pauses_.push_back(pause); });
    EXPECT_TRUE(script.empty()) << "the loop ended early";
  }

  // The start of the log line of a failed accept.
  static std::string failure(int code) {
    return std::string("Error accepting connection: ") + kAcceptFailed + ": " +
           std::strerror(code);
  }

  platform::log::Capture log_;
  std::vector<std::chrono::milliseconds> pauses_;
  std::vector<std::string> sessions_;
  std::vector<std::string> peers_;  // the dialled ends, in order

 private:
  Accepted next(std::deque<int>& script) {
    if (script.empty()) {
      return {nullptr, platform::Error("the script has ended")};
    }
    const int step = script.front();
    script.pop_front();
    if (step != kConnect) {
      return {nullptr, platform::SystemError(kAcceptFailed, step)};
    }
    auto [client, dial_err] = net::DialTCP(listener_->Addr());
    EXPECT_FALSE(dial_err) << dial_err.Message();
    if (dial_err) return {nullptr, dial_err};
    peers_.push_back(client->LocalAddr().String());
    clients_.push_back(std::move(client));
    auto [conn, err] = listener_->Accept();
    return {std::move(conn), err};
  }

  std::unique_ptr<net::Listener> listener_;
  std::vector<std::unique_ptr<net::TCPConn>> clients_;
};

TEST_F(AcceptLoopTest, NetworkTroubleOfANewConnectionIsRetried) {
  // Each is followed by a connection, so each waits the first pause.
  const int kTrouble[] = {ENETDOWN, EPROTO,       ENOPROTOOPT, EHOSTDOWN,
                          ENONET,   EHOSTUNREACH, EOPNOTSUPP,  ENETUNREACH};
  std::deque<int> script;
  for (int code : kTrouble) script.insert(script.end(), {code, kConnect});
  script.push_back(EBADF);
  Run(script);

  EXPECT_EQ(pauses_, std::vector<std::chrono::milliseconds>(8, 5ms));
  EXPECT_EQ(sessions_, peers_);
  ASSERT_EQ(peers_.size(), 8u);
  std::vector<std::string> want;
  for (size_t i = 0; i < peers_.size(); ++i) {
    want.push_back(failure(kTrouble[i]) + ". Retrying in 5ms.");
    want.push_back("Connection from " + peers_[i] + ".");
  }
  want.push_back(failure(EBADF) + ". World is ending.");
  EXPECT_EQ(log_.Messages(), want);
}

TEST_F(AcceptLoopTest, BackOffDoublesUpToOneSecondAndStartsAgainAfterASuccess) {
  std::deque<int> script(10, EMFILE);
  script.insert(script.end(),
                {kConnect, kConnect, ENOBUFS, ECONNABORTED, kConnect, EINVAL});
  Run(script);
  const std::vector<std::chrono::milliseconds> want = {
      5ms, 10ms, 20ms, 40ms, 80ms, 160ms, 320ms, 640ms, 1s, 1s, 5ms, 10ms};
  EXPECT_EQ(pauses_, want);
  EXPECT_EQ(sessions_, peers_);
  EXPECT_EQ(sessions_.size(), 3u);

  const std::vector<std::string> lines = log_.Messages();
  ASSERT_EQ(lines.size(), 16u);
  EXPECT_EQ(lines[0], failure(EMFILE) + ". Retrying in 5ms.");
  EXPECT_EQ(lines[8], failure(EMFILE) + ". Retrying in 1s.");
  EXPECT_EQ(lines[12], failure(ENOBUFS) + ". Retrying in 5ms.");
  EXPECT_EQ(lines[13], failure(ECONNABORTED) + ". Retrying in 10ms.");
  EXPECT_EQ(lines[15], failure(EINVAL) + ". World is ending.");
}

}  // namespace
}  // namespace world
