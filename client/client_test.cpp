// Sessions over a scripted connection: lines in, bytes out, the idle
// timeout, QUIT, write failures and the write budget, and senders on many
// threads.
#include "client/client.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "entities/location/location.h"
#include "platform/log.h"
#include "platform/net.h"
#include "tests/support/wire.h"
#include "utils/recordjar/recordjar.h"

namespace client {
namespace {

using platform::Error;

using platform::net::Clock;
using platform::net::TimePoint;
using platform::net::WriteResult;
using support::wire::kBanner;
using support::wire::kEh;
using support::wire::kEmpty;
using namespace std::chrono_literals;

// The far end of a ScriptedConn, which outlives it (the session destroys
// its connection when it ends): what was written, how the writes are to go,
// and every deadline the connection was given, less the time it was given.
struct Wire {
  // The clock the deadlines are read against: the session's, set before
  // the connection is used.
  NowFunc now = Clock::now;
  std::mutex mu;
  std::condition_variable changed;
  std::string written;                       // guarded by mu
  bool fail_writes = false;                  // guarded by mu
  // How long each write in turn waits for the peer, as it reports it (no
  // real time passes); a write that would wait past its deadline waits
  // until then and fails as a passed deadline. Later writes wait nothing.
  std::deque<Clock::duration> waits;         // guarded by mu
  // Real time each write takes without waiting for the peer.
  Clock::duration write_time{};              // guarded by mu
  // While set, a write blocks until it is cleared and then fails as a
  // passed deadline.
  bool stall = false;                        // guarded by mu
  int writes_under_way = 0;                  // guarded by mu
  int writes = 0;                            // guarded by mu
  bool overlapped = false;                   // guarded by mu
  std::vector<Clock::duration> read_deadlines;   // guarded by mu
  std::vector<Clock::duration> write_deadlines;  // guarded by mu

  std::string Written() {
    std::lock_guard<std::mutex> guard(mu);
    return written;
  }
  std::vector<Clock::duration> WriteDeadlines() {
    std::lock_guard<std::mutex> guard(mu);
    return write_deadlines;
  }
  std::vector<Clock::duration> ReadDeadlines() {
    std::lock_guard<std::mutex> guard(mu);
    return read_deadlines;
  }
  void WaitUntilWriting() {
    std::unique_lock<std::mutex> lock(mu);
    changed.wait(lock, [this] { return writes_under_way > 0; });
  }
  void Unstall() {
    std::lock_guard<std::mutex> guard(mu);
    stall = false;
    changed.notify_all();
  }
};

// A connection whose reads follow a script and whose writes go to a Wire.
// Once the script is used up, reads report the end of the stream.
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
  Error SetReadDeadline(TimePoint deadline) override {
    std::lock_guard<std::mutex> guard(wire_->mu);
    wire_->read_deadlines.push_back(deadline - wire_->now());
    return Error();
  }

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

  WriteResult Write(std::string_view data, TimePoint deadline) override {
    std::unique_lock<std::mutex> lock(wire_->mu);
    Wire& w = *wire_;
    const Clock::duration left = deadline - w.now();
    w.write_deadlines.push_back(left);
    w.overlapped = w.overlapped || w.writes_under_way > 0;
    ++w.writes;
    ++w.writes_under_way;
    w.changed.notify_all();
    const WriteResult result = write(lock, data, left);
    --w.writes_under_way;
    return result;
  }

  Error Close() override {
    std::lock_guard<std::mutex> guard(wire_->mu);
    wire_->overlapped = wire_->overlapped || wire_->writes_under_way > 0;
    return Error();
  }
  platform::net::Address LocalAddr() const override { return {"127.0.0.1", 4001}; }
  platform::net::Address RemoteAddr() const override { return {"127.0.0.1", 5555}; }

 private:
  WriteResult write(std::unique_lock<std::mutex>& lock, std::string_view data,
                    Clock::duration left) {
    Wire& w = *wire_;
    const Error timeout("write tcp: i/o timeout", Error::Kind::kTimeout);
    if (w.stall) {
      w.changed.wait(lock, [&w] { return !w.stall; });
      return {0, timeout, left};
    }
    if (w.fail_writes) return {0, Error("write: broken pipe"), {}};
    if (w.write_time > Clock::duration::zero()) {
      lock.unlock();
      std::this_thread::sleep_for(w.write_time);
      lock.lock();
    }
    Clock::duration wait{};
    if (!w.waits.empty()) {
      wait = w.waits.front();
      w.waits.pop_front();
    }
    if (wait > Clock::duration::zero() && wait >= left) {
      return {0, timeout, std::max(left, Clock::duration::zero())};
    }
    w.written += data;
    return {data.size(), Error(), wait};
  }

  std::deque<Step> script_;
  std::shared_ptr<Wire> wire_;
};

constexpr std::string_view kLook =
    "\x1b[37m\x1b[36mCourtyard\r\n\x1b[37mA quiet yard.\r\n\r\n"
    "\x1b[36mYou can see no immediate exits from here.\x1b[35m\r\n>";

// One start location for the whole binary: players arrive there, alone.
// What a session logged of its kept error as it ended: the text after
// "Comms error for: NAME, " in the line before the last one; the whole of
// that line in brackets when it is another.
std::string LoggedError(const std::vector<std::string>& messages) {
  if (messages.size() < 2) return "(no such line)";
  const std::string name = messages[0].substr(16);  // "Client created: "
  const std::string prefix = "Comms error for: " + name + ", ";
  const std::string& line = messages[messages.size() - 2];
  if (!line.starts_with(prefix)) return "(" + line + ")";
  return line.substr(prefix.size());
}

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
    return Run(std::move(script), wire);
  }
  static std::string Run(std::deque<ScriptedConn::Step> script,
                         const std::shared_ptr<Wire>& wire) {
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
                           std::string(kEh) + std::string(kEmpty) +
                           std::string(kEmpty);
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

TEST_F(ClientTest, TelnetCommandsGoBeforeTheBufferAndRequestsAreRefusedFirst) {
  const std::string received = Run({
      // A DO split across reads is refused with the read that completes
      // it, before that read's line runs.
      {"lo\xff", Error()},
      {"\xfd\x06ok\n", Error()},
      // 250 bytes pending, and a read of the 6 bytes of room left: its
      // commands take no room, so the line of 251 bytes runs.
      {std::string(250, 'x'), Error()},
      {"\xff\xf1\xff\xfb\x1f\n", Error()},
  });
  EXPECT_EQ(received, std::string(kBanner) + std::string(kLook) +
                          "\xff\xfc\x06" + std::string(kLook) +
                          "\xff\xfe\x1f" + std::string(kEh));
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
  // The first read's line ran (its output dropped); then the loop saw the
  // error and ended without reading again.
  EXPECT_EQ(LoggedError(capture.Messages()), "write: broken pipe");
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

// Each message without arguments, framed as the wire model frames it: the
// short and the long, with and without tags and brackets, with more line
// ends than a short message has, and after the prompt has been emptied.
TEST_F(ClientTest, SendFramesEveryMessageAsTheWireModelDoes) {
  namespace wire = support::wire;
  const std::string words =
      "the quick brown fox jumps over the lazy dog and runs off into the "
      "woods beyond the river";
  const struct {
    std::string sent;     // what Send is given
    std::string colored;  // the same with its tags as escape sequences
    std::string_view prompt;
  } cases[] = {
      {"", "", wire::kPromptText},
      {"\nYou hear a loud sneeze.", "\nYou hear a loud sneeze.",
       wire::kPromptText},
      {"\n\x1b[36mAnn says: [x] marks the spot",
       "\n\x1b[36mAnn says: [x] marks the spot", wire::kPromptText},
      // 80 bytes with white and prompt, then 81: only the second folds.
      {std::string(66, 'a') + " b", std::string(66, 'a') + " b",
       wire::kPromptText},
      {std::string(67, 'a') + " b", std::string(67, 'a') + " b",
       wire::kPromptText},
      {"[RED]" + words + "[WHITE]",
       std::string(wire::kRed) + words + std::string(wire::kWhite),
       wire::kPromptText},
      {"a\nb\nc\nd\ne\nf\ng\nh\ni\nj\nk\nl\n",
       "a\nb\nc\nd\ne\nf\ng\nh\ni\nj\nk\nl\n", wire::kPromptText},
      {"\n[YELLOW]Bye Bye[WHITE]\n\r\n",
       "\n" + std::string(wire::kYellow) + "Bye Bye" +
           std::string(wire::kWhite) + "\n\r\n",
       ""},
      {"[RED" + words + "]", "[RED" + words + "]", ""},
  };
  for (const auto& c : cases) {
    auto out = std::make_shared<Wire>();
    Client session(
        std::make_unique<ScriptedConn>(std::deque<ScriptedConn::Step>{}, out));
    session.Prompt(std::string(c.prompt));
    session.Send(c.sent);
    EXPECT_EQ(out->Written(), wire::Frame(c.colored, c.prompt)) << c.sent;
  }
}

// Whether every duration of `got` lies within `tolerance` below `want`, or
// above it by what a write budget gets back over `tolerance` (a sixtieth).
::testing::AssertionResult AllNear(const std::vector<Clock::duration>& got,
                                   std::vector<Clock::duration> want,
                                   Clock::duration tolerance = 200ms) {
  if (got.size() != want.size()) {
    return ::testing::AssertionFailure()
           << got.size() << " deadlines, not " << want.size();
  }
  for (size_t i = 0; i < got.size(); ++i) {
    if (got[i] > want[i] + tolerance / 60 || got[i] < want[i] - tolerance) {
      return ::testing::AssertionFailure()
             << "deadline " << i << " was "
             << std::chrono::duration<double>(got[i]).count() << "s ahead, not "
             << std::chrono::duration<double>(want[i]).count() << "s";
    }
  }
  return ::testing::AssertionSuccess();
}

TEST_F(ClientTest, EveryReadWaitsTenMinutesAndWritesStartWithAMinute) {
  auto wire = std::make_shared<Wire>();
  Run({{"look\n", Error()}, {"\n", Error()}, {"lo", Error()}}, wire);
  // Before every read, the idle deadline is set 10 minutes ahead; the
  // fourth read finds the script's end.
  EXPECT_TRUE(AllNear(wire->ReadDeadlines(), {10min, 10min, 10min, 10min}));
  // Banner, first view, LOOK, the empty line's prompt: none of them waited,
  // so each found the whole budget of 60 seconds.
  EXPECT_TRUE(AllNear(wire->WriteDeadlines(), {60s, 60s, 60s, 60s}));
}

TEST_F(ClientTest, WritesShareOneBudgetOfAMinuteOverTheSession) {
  platform::log::Capture capture;
  auto wire = std::make_shared<Wire>();
  // Banner and first view go at once; then a peer that takes 25 s to make
  // room for each LOOK. The empty line's prompt goes at once and costs
  // nothing; the third LOOK finds 10 s left, waits them out and fails.
  wire->waits = {0s, 0s, 25s, 0s, 25s, 25s};
  const std::string received =
      Run({{"look\n", Error()}, {"\n", Error()}, {"look\n", Error()},
           {"look\n", Error()}, {"look\n", Error()}},
          wire);
  EXPECT_TRUE(AllNear(wire->WriteDeadlines(), {60s, 60s, 60s, 35s, 35s, 10s}));
  EXPECT_EQ(received, std::string(kBanner) + std::string(kLook) +
                          std::string(kLook) + std::string(kEmpty) +
                          std::string(kLook));
  // The session ended at its next look at the error slot: the last read of
  // the script never happened, and the timeout is the error logged.
  EXPECT_EQ(wire->ReadDeadlines().size(), 4u);
  EXPECT_EQ(LoggedError(capture.Messages()), "write tcp: i/o timeout");
}

TEST_F(ClientTest, OnlyTimeSpentWaitingCostsBudget) {
  auto wire = std::make_shared<Wire>();
  // Every write takes half a second of real time without waiting for the
  // peer: the budget stays whole.
  wire->write_time = 500ms;
  Run({{"look\n", Error()}}, wire);
  EXPECT_TRUE(AllNear(wire->WriteDeadlines(), {60s, 60s, 60s}, 100ms));
}

// A clock that moves only when the test moves it; one thread reads it.
struct ManualClock {
  TimePoint now = Clock::now();
  NowFunc Func() {
    return [this] { return now; };
  }
};

// A session of Sends alone, over a wire whose writes wait as scripted
// (taking no time of the clock), both on `clock`.
struct BudgetSession {
  explicit BudgetSession(ManualClock& clock)
      : wire(WireOn(clock)),
        session(std::make_unique<ScriptedConn>(
                    std::deque<ScriptedConn::Step>{}, wire),
                clock.Func()) {}
  static std::shared_ptr<Wire> WireOn(ManualClock& clock) {
    auto wire = std::make_shared<Wire>();
    wire->now = clock.Func();
    return wire;
  }
  std::shared_ptr<Wire> wire;
  Client session;
};

TEST(ClientSend, TheWriteBudgetComesBackASecondAMinute) {
  ManualClock clock;
  BudgetSession s(clock);
  // 50 s spent; ten minutes later 10 s have come back: a write may wait
  // 19 s and go, and then 1 s is left, which the next write waits out.
  s.wire->waits = {50s, 19s, 1s};
  s.session.Send("a");
  clock.now += 10min;
  s.session.Send("b");
  s.session.Send("c");
  EXPECT_EQ(s.wire->WriteDeadlines(),
            (std::vector<Clock::duration>{60s, 20s, 1s}));
  EXPECT_EQ(s.wire->Written(), "\x1b[37ma\x1b[37mb");

  // The same ten minutes in steps of a second, with a write in each, give
  // back the same: nothing is lost to rounding.
  BudgetSession often(clock);
  often.wire->waits = {50s};
  often.session.Send("a");
  for (int i = 0; i < 600; ++i) {
    clock.now += 1s;
    often.session.Send("b");
  }
  EXPECT_EQ(often.wire->WriteDeadlines().back(), 20s);
}

TEST(ClientSend, TheWriteBudgetNeverGrowsPastAMinute) {
  ManualClock clock;
  BudgetSession s(clock);
  // Ten idle hours bank nothing: after 30 s spent, 30 s are left.
  s.wire->waits = {30s};
  clock.now += 10h;
  s.session.Send("a");
  s.session.Send("b");
  // 29 minutes give 29 s back; ten more hours fill the budget, no more.
  clock.now += 29min;
  s.session.Send("c");
  clock.now += 10h;
  s.session.Send("d");
  EXPECT_EQ(s.wire->WriteDeadlines(),
            (std::vector<Clock::duration>{60s, 30s, 59s, 60s}));
}

TEST(ClientSend, AStalledWriteHoldsTheOthersAndSilencesThem) {
  auto wire = std::make_shared<Wire>();
  wire->stall = true;
  Client session(std::make_unique<ScriptedConn>(
      std::deque<ScriptedConn::Step>{}, wire));
  std::thread first([&] { session.Send("first"); });
  wire->WaitUntilWriting();
  // A second sender comes while the first message is stuck.
  std::thread second([&] { session.Send("second"); });
  std::this_thread::sleep_for(50ms);
  wire->Unstall();
  first.join();
  second.join();
  // The second sender waited for the first write to end, then saw its
  // error and wrote nothing.
  std::lock_guard<std::mutex> guard(wire->mu);
  EXPECT_FALSE(wire->overlapped);
  EXPECT_EQ(wire->writes, 1);
}

TEST(ClientSend, SendersOnManyThreadsWriteWholeMessages) {
  auto [listener, listen_err] =
      platform::net::Listener::Listen({"127.0.0.1", 0});
  ASSERT_FALSE(listen_err) << listen_err.Message();
  auto [peer, dial_err] = platform::net::DialTCP(listener->Addr());
  ASSERT_FALSE(dial_err) << dial_err.Message();
  auto [conn, accept_err] = listener->Accept();
  ASSERT_FALSE(accept_err) << accept_err.Message();
  // Small buffers make the writes partial, so unguarded writers would mix.
  conn->SetWriteBuffer(8192);
  Client session(std::move(conn));

  constexpr int kSenders = 8;
  constexpr int kMessages = 40;
  std::vector<std::thread> senders;
  for (int w = 0; w < kSenders; ++w) {
    senders.emplace_back([&session, w] {
      for (int m = 0; m < kMessages; ++m) {
        // "<sender>.<message>.<length>:" then a body without blanks, so
        // nothing is wrapped; the LF arrives as CR LF.
        const size_t length =
            1000 + static_cast<size_t>(w * 997 + m * 131) % 20000;
        session.Send(std::to_string(w) + "." + std::to_string(m) + "." +
                     std::to_string(length) + ":" +
                     std::string(length, static_cast<char>('a' + w)) + "\n");
      }
    });
  }

  // Each message as it arrives: whole, and in its sender's order.
  std::map<int, int> next;  // sender -> its next message number
  const auto check = [&next](const std::string& message) {
    int w = -1, m = -1;
    size_t length = 0;
    int used = 0;
    if (std::sscanf(message.c_str(), "\x1b[37m%d.%d.%zu:%n", &w, &m, &length,
                    &used) != 3 ||
        w < 0 || w >= kSenders || m != next[w]++ ||
        message.substr(static_cast<size_t>(used)) !=
            std::string(length, static_cast<char>('a' + w))) {
      ADD_FAILURE() << "not a whole message in order: "
                    << message.substr(0, 40);
      return false;
    }
    return true;
  };
  std::string pending;
  int received = 0;
  bool whole = true;
  char buffer[4096];
  for (int reads = 0; whole && received < kSenders * kMessages; ++reads) {
    // Now and then the peer falls behind, so that writers wait for room
    // with their messages half written.
    if (reads % 64 == 0) std::this_thread::sleep_for(2ms);
    auto [n, err] = peer->Read(buffer, sizeof buffer);
    if (err) {
      ADD_FAILURE() << err.Message();
      break;
    }
    pending.append(buffer, n);
    for (size_t end;
         whole && (end = pending.find("\r\n")) != std::string::npos;) {
      whole = check(pending.substr(0, end));
      pending.erase(0, end + 2);
      ++received;
    }
  }
  // On a failure the peer goes, so that the senders' writes fail at once.
  peer->SetLinger(0);
  peer->Close();
  for (auto& t : senders) t.join();
}

}  // namespace
}  // namespace client
