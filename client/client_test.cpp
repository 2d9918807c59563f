#include "client/client.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "entities/location/location.h"
#include "platform/log.h"
#include "utils/recordjar/recordjar.h"

namespace client {
namespace {

using platform::Error;

// A connection whose reads follow a script and whose writes are recorded in
// a Wire that outlives it (the session destroys its connection when it ends).
// Once the script is used up, reads report the end of the stream.
struct Wire {
  std::mutex mu;
  std::string written;  // guarded by mu
  bool fail_writes = false;  // guarded by mu

  std::string Written() {
    std::lock_guard<std::mutex> guard(mu);
    return written;
  }
};

class ScriptedConn : public platform::net::Conn {
 public:
  struct Step {
    std::string bytes;
    Error err;
  };
  ScriptedConn(std::deque<Step> script, std::shared_ptr<Wire> wire)
      : script_(std::move(script)), wire_(std::move(wire)) {}

  Error SetKeepAlive(bool) override { return Error(); }
  Error SetLinger(int) override { return Error(); }
  Error SetNoDelay(bool) override { return Error(); }
  Error SetReadDeadline(platform::net::TimePoint) override { return Error(); }
  Error SetWriteDeadline(platform::net::TimePoint) override { return Error(); }

  // Only the session thread reads.
  std::pair<size_t, Error> Read(char* buffer, size_t size) override {
    if (script_.empty()) return {0, Error::EndOfFile()};
    Step& step = script_.front();
    const size_t n = std::min(size, step.bytes.size());
    std::copy_n(step.bytes.data(), n, buffer);
    step.bytes.erase(0, n);
    if (!step.bytes.empty()) return {n, Error()};
    Error err = step.err;
    script_.pop_front();
    return {n, err};
  }

  std::pair<size_t, Error> Write(std::string_view data) override {
    std::lock_guard<std::mutex> guard(wire_->mu);
    if (wire_->fail_writes) return {0, Error("write: broken pipe")};
    wire_->written += data;
    return {data.size(), Error()};
  }

  Error Close() override { return Error(); }
  platform::net::Address LocalAddr() const override { return {"127.0.0.1", 4001}; }
  platform::net::Address RemoteAddr() const override { return {"127.0.0.1", 5555}; }

 private:
  std::deque<Step> script_;
  std::shared_ptr<Wire> wire_;
};

constexpr std::string_view kBanner =
    "\x1b[37m\r\n\r\n\x1b[32mTavrosk\x1b[37m\r\n\r\n\r\n";
constexpr std::string_view kLook =
    "\x1b[37m\x1b[36mCourtyard\r\n\x1b[37mA quiet yard.\r\n\r\n"
    "\x1b[36mYou can see no immediate exits from here.\x1b[35m\r\n>";
constexpr std::string_view kPrompt = "\x1b[37m\x1b[35m\r\n>";
constexpr std::string_view kEh = "\x1b[37m\x1b[31mEh?\x1b[35m\r\n>";

// One start location for the whole binary: players arrive there, alone.
class ClientTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    auto yard = std::make_shared<location::Start>();
    yard->Unmarshal(recordjar::Record{{"name", "Courtyard"},
                                      {":data:", "A quiet yard."},
                                      {"aliases", "YARD"}});
  }

  // Runs a whole session over `script`; returns what the peer received.
  static std::string Run(std::deque<ScriptedConn::Step> script,
                         bool fail_writes = false) {
    auto wire = std::make_shared<Wire>();
    wire->fail_writes = fail_writes;
    Spawn(std::make_unique<ScriptedConn>(std::move(script), wire));
    return wire->Written();
  }
};

TEST_F(ClientTest, InputIsCutIntoLines) {
  platform::log::Capture capture;
  // Two lines in one read, one split across reads, CR LF and trailing white
  // space, an empty line and a line of white space only.
  const std::string received = Run({
      {"xyzzy\r\nfoo \t\r\nfro", Error()},
      {"b\n\n \t\r\n", Error()},
  });
  const std::string want = std::string(kBanner) + std::string(kLook) +
                           std::string(kEh) + std::string(kEh) +
                           std::string(kEh) + std::string(kPrompt) +
                           std::string(kPrompt);
  EXPECT_EQ(received, want);
  const std::vector<std::string> messages = capture.Messages();
  ASSERT_GE(messages.size(), 4u);
  const std::string name = messages[0].substr(16);  // "Client created: "
  EXPECT_EQ(messages[0], "Client created: " + name);
  EXPECT_EQ(messages[1], "receiver ending for " + name);
  EXPECT_EQ(messages[2], "Comms error for: " + name + ", EOF");
  EXPECT_EQ(messages[3], "Spawn ending for " + name);
}

TEST_F(ClientTest, AFullBufferIsThrownAway) {
  // 255 bytes of a line, then its end: the next read can take one byte
  // only, which fills the buffer, and all 256 bytes are discarded; what
  // follows of the line is handled as a line of its own.
  const std::string received = Run({
      {std::string(255, 'x'), Error()},
      {"yz\nlook\n", Error()},
  });
  EXPECT_EQ(received, std::string(kBanner) + std::string(kLook) +
                          std::string(kEh) + std::string(kLook));

  // A line of 254 bytes and its LF is run.
  const std::string run = Run({{std::string(254, 'q') + "\n", Error()}});
  EXPECT_EQ(run, std::string(kBanner) + std::string(kLook) + std::string(kEh));
}

TEST_F(ClientTest, IdlePeerIsMadeToQuit) {
  platform::log::Capture capture;
  const std::string received = Run({
      {"", Error("i/o timeout", Error::Kind::kTimeout)},
  });
  EXPECT_EQ(received,
            std::string(kBanner) + std::string(kLook) + "\x1b[37m \r\n" +
                "\x1b[37m\r\n\x1b[33mBye Bye\x1b[37m\r\n" +
                "\x1b[37m\x1b[31mIdle connection terminated by server.\x1b[37m\r\n");
  const std::vector<std::string> messages = capture.Messages();
  ASSERT_EQ(messages.size(), 5u);
  const std::string name = messages[0].substr(16);
  EXPECT_EQ(messages[1], name + " is quitting");
  EXPECT_EQ(messages[2], "Closing idle connection for: " + name);
  EXPECT_EQ(messages[3], "receiver ending for " + name);
  EXPECT_EQ(messages[4], "Spawn ending for " + name);  // no Comms error
}

TEST_F(ClientTest, QuitEndsTheSessionAfterTheLinesAlreadyRead) {
  platform::log::Capture capture;
  const std::string received = Run({{"quit\nlook\nmore", Error()}});
  EXPECT_EQ(received,
            std::string(kBanner) + std::string(kLook) +
                "\x1b[37m\r\n\x1b[33mBye Bye\x1b[37m\r\n" +
                // LOOK still runs, now without a prompt.
                "\x1b[37m\x1b[36mCourtyard\r\n\x1b[37mA quiet yard.\r\n\r\n"
                "\x1b[36mYou can see no immediate exits from here.");
  for (const std::string& m : capture.Messages()) {
    EXPECT_EQ(m.find("Comms error"), std::string::npos) << m;
  }
}

TEST_F(ClientTest, AFailedWriteSilencesTheSessionAndIsLogged) {
  platform::log::Capture capture;
  EXPECT_EQ(Run({{"look\n", Error()}, {"look\n", Error()}}, true), "");
  const std::vector<std::string> messages = capture.Messages();
  ASSERT_GE(messages.size(), 3u);
  const std::string name = messages[0].substr(16);
  // The first read's line ran (its output dropped); then the loop saw the
  // error and ended without reading again.
  EXPECT_EQ(messages[messages.size() - 2],
            "Comms error for: " + name + ", write: broken pipe");
}

TEST_F(ClientTest, SendFormatsOnlyWithArguments) {
  auto wire = std::make_shared<Wire>();
  Client session(std::make_unique<ScriptedConn>(std::deque<ScriptedConn::Step>{}, wire));
  session.Prompt("\x1b[35m\n>");
  session.Send("100%% [RED]%s\r\n");
  session.Send("%s said %d%%", {"[RED]Ann", 5});
  EXPECT_EQ(wire->Written(),
            "\x1b[37m100%% \x1b[31m%s\r\r\n\x1b[35m\r\n>"
            "\x1b[37m\x1b[31mAnn said 5%\x1b[35m\r\n>");
}

// A connection whose first write blocks until the test lets it fail, and
// which notes any deadline set while a write is under way.
class StalledConn : public platform::net::Conn {
 public:
  Error SetKeepAlive(bool) override { return Error(); }
  Error SetLinger(int) override { return Error(); }
  Error SetNoDelay(bool) override { return Error(); }
  Error SetReadDeadline(platform::net::TimePoint) override { return Error(); }
  Error SetWriteDeadline(platform::net::TimePoint) override {
    std::lock_guard<std::mutex> guard(mu_);
    if (writing_) moved_deadline_ = true;
    return Error();
  }
  std::pair<size_t, Error> Read(char*, size_t) override {
    return {0, Error::EndOfFile()};
  }
  std::pair<size_t, Error> Write(std::string_view) override {
    std::unique_lock<std::mutex> lock(mu_);
    ++writes_;
    writing_ = true;
    changed_.notify_all();
    changed_.wait(lock, [this] { return released_; });
    writing_ = false;
    return {0, Error("write tcp: i/o timeout", Error::Kind::kTimeout)};
  }
  Error Close() override { return Error(); }
  platform::net::Address LocalAddr() const override { return {}; }
  platform::net::Address RemoteAddr() const override { return {}; }

  void WaitUntilWriting() {
    std::unique_lock<std::mutex> lock(mu_);
    changed_.wait(lock, [this] { return writing_; });
  }
  void Release() {
    std::lock_guard<std::mutex> guard(mu_);
    released_ = true;
    changed_.notify_all();
  }
  bool moved_deadline() {
    std::lock_guard<std::mutex> guard(mu_);
    return moved_deadline_;
  }
  int writes() {
    std::lock_guard<std::mutex> guard(mu_);
    return writes_;
  }

 private:
  std::mutex mu_;
  std::condition_variable changed_;
  bool writing_ = false;
  bool released_ = false;
  bool moved_deadline_ = false;
  int writes_ = 0;
};

TEST(ClientSend, AStalledWriteKeepsItsOwnDeadlineAndSilencesTheRest) {
  auto conn = std::make_unique<StalledConn>();
  StalledConn* stalled = conn.get();
  Client session(std::move(conn));
  std::thread first([&] { session.Send("first"); });
  stalled->WaitUntilWriting();
  // A second sender comes while the first message is stuck.
  std::thread second([&] { session.Send("second"); });
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  stalled->Release();
  first.join();
  second.join();
  // The second sender neither moved the first write's deadline nor wrote
  // after the first write had failed.
  EXPECT_FALSE(stalled->moved_deadline());
  EXPECT_EQ(stalled->writes(), 1);
}

}  // namespace
}  // namespace client
