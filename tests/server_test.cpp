// The real server binary over real TCP on loopback: exact bytes on the wire
// and exact log lines.
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "platform/net.h"
#include "platform/sanitizer.h"
#include "tests/support/server_process.h"
#include "tests/support/test_client.h"
#include "tests/support/wire.h"

namespace {

using namespace std::chrono_literals;
using support::ServerProcess;
using support::TestClient;
namespace wire = support::wire;

constexpr auto kWait = 10s;

constexpr std::string_view kConfig =
    "listen.address: 127.0.0.1\n"
    "listen.port: 0\n"
    "stats.rate: 0\n"
    "mem.profile.rate: 524288\n"
    "data.dir:\n";

constexpr std::string_view kWorld =
    "Ref: YARD\nType: start\nName: Courtyard\nAliases: YARD\nExits: N:HALL\n"
    "\nA quiet yard.\n"
    "%%\n"
    "Ref: HALL\nType: basic\nName: Great Hall\nAliases: HALL\nExits: S:YARD\n"
    "\nA long hall.\n"
    "%%\n"
    "Ref: LAMP\nType: item\nName: a brass lamp\nAliases: LAMP BRASS\n"
    "Weight: 16\nLocation: HALL\n"
    "\nAn old lamp.\n";

constexpr std::string_view kYard =
    "\x1b[37m\x1b[36mCourtyard\r\n\x1b[37mA quiet yard.\r\n\r\n"
    "\x1b[36mYou can see exits: \x1b[33mNorth\x1b[35m\r\n>";

std::string Cat(std::initializer_list<std::string_view> parts) {
  std::string out;
  for (std::string_view p : parts) out += p;
  return out;
}

class ServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(server_.WriteFile("config.trj", kConfig));
    ASSERT_FALSE(server_.WriteFile("world.trj", kWorld));
  }

  void StartServer() {
    ASSERT_FALSE(server_.Start(TAVROSK_BINARY));
    port_ = server_.WaitForPort(kWait);
    ASSERT_GT(port_, 0) << server_.Log();
  }

  // A connected player that has read its greeting and its first view of
  // the courtyard (which `view` receives when asked for).
  std::unique_ptr<TestClient> Join(std::string* view = nullptr) {
    auto client = std::make_unique<TestClient>();
    EXPECT_FALSE(client->Connect(port_));
    auto [banner, err] = client->ReadExactly(wire::kBanner.size(), kWait);
    EXPECT_EQ(banner, wire::kBanner) << err.Message();
    auto [first_view, view_err] = client->ReadUntil(wire::kPrompt, kWait);
    EXPECT_FALSE(view_err) << view_err.Message();
    if (view != nullptr) {
      *view = first_view;
    } else {
      EXPECT_EQ(first_view, kYard);
    }
    return client;
  }

  // Sends `line` and returns everything up to the next prompt.
  static std::string Ask(TestClient& client, std::string_view line) {
    EXPECT_FALSE(client.Send(line));
    auto [answer, err] = client.ReadUntil(wire::kPrompt, kWait);
    EXPECT_FALSE(err) << err.Message() << " after " << line;
    return answer;
  }

  // Sends `bytes` and checks that `answer` comes back and nothing after it
  // (nothing at all for an empty `answer`).
  static void ExpectOnly(TestClient& client, std::string_view bytes,
                         std::string_view answer) {
    ASSERT_FALSE(client.Send(bytes));
    if (!answer.empty()) {
      EXPECT_EQ(client.ReadExactly(answer.size(), kWait).first, answer);
    }
    EXPECT_EQ(client.ReadAvailable(300ms), "");
  }

  ServerProcess server_;
  int port_ = 0;
};

TEST_F(ServerTest, GreetingAndFirstLook) {
  StartServer();
  auto client = Join();
  // Part of the wire format: exactly 21 bytes for an unknown verb.
  EXPECT_EQ(Ask(*client, "xyzzy\n"), wire::kEh);
  EXPECT_EQ(wire::kEh.size(), 21u);
}

TEST_F(ServerTest, LinesAreCutTrimmedAndRunInOrder) {
  StartServer();
  auto client = Join();
  EXPECT_EQ(Ask(*client, "\n"), wire::kEmpty);
  EXPECT_EQ(Ask(*client, " \t\r\n"), wire::kEmpty);
  // CR LF and trailing blanks go; leading blanks stay (and the verb is
  // still found, as words are split at white space).
  EXPECT_EQ(Ask(*client, "  look \t\r\n"), kYard);
  // Two lines in one read, run in order.
  ASSERT_FALSE(client->Send("xyzzy\nlook\n"));
  auto [both, err] =
      client->ReadExactly(wire::kEh.size() + kYard.size(), kWait);
  EXPECT_EQ(both, Cat({wire::kEh, kYard}));
  // A line split across reads.
  ASSERT_FALSE(client->Send("lo"));
  EXPECT_EQ(client->ReadAvailable(200ms), "");
  EXPECT_EQ(Ask(*client, "ok\n"), kYard);
}

TEST_F(ServerTest, FullInputBufferIsDiscarded) {
  StartServer();
  auto client = Join();
  // 256 pending bytes without a line end are thrown away whole; the rest of
  // the line is a line of its own.
  ASSERT_FALSE(client->Send(std::string(256, 'x')));
  EXPECT_EQ(client->ReadAvailable(300ms), "");
  EXPECT_EQ(Ask(*client, "yy\n"), wire::kEh);
  // A line of 254 bytes and its LF is run.
  EXPECT_EQ(Ask(*client, std::string(254, 'q') + "\n"), wire::kEh);
}

TEST_F(ServerTest, WhatPlayersTypeIsNeverAFormat) {
  StartServer();
  auto client = Join();
  EXPECT_EQ(Ask(*client, "say %s %d %% [RED]red\n"),
            "\x1b[37m\x1b[33mYou say: %s %d %% \x1b[31mred\x1b[35m\r\n>");
  // Bytes that are not UTF-8 go through as they came.
  EXPECT_EQ(Ask(*client, "say \xfe\xc0\xe2\x28\n"),
            "\x1b[37m\x1b[33mYou say: \xfe\xc0\xe2\x28\x1b[35m\r\n>");
}

TEST_F(ServerTest, ControlBytesAndTelnetCommandsNeverReachAnotherPlayer) {
  StartServer();
  auto listener = Join();
  std::string view;
  auto speaker = Join(&view);
  listener->ReadUntil(wire::kPrompt, kWait);  // the speaker's puff of smoke
  // A clear screen, a terminal title ended by BEL, a clipboard write, an
  // 8-bit CSI in UTF-8 and telnet's IAC WILL ECHO, which is taken out
  // whole and refused (IAC DONT ECHO) before the line runs.
  ASSERT_FALSE(speaker->Send(
      "say hi\x1b[2J\x1b]0;owned\x07 \xff\xfb\x01there"
      "\x1b]52;c;aGk=\x07 \xc2\x9b" "2J\x7f\r\n"));
  const std::string said = "hi[2J]0;owned there]52;c;aGk= 2J";
  EXPECT_EQ(speaker->ReadUntil(wire::kPrompt, kWait).first,
            Cat({"\xff\xfe\x01\x1b[37m\x1b[33mYou say: ", said,
                 wire::kPrompt}));
  EXPECT_EQ(listener->ReadUntil(wire::kPrompt, kWait).first,
            Cat({"\x1b[37m\r\n\x1b[36mPlayer 2 says: ", said, wire::kPrompt}));
  // IAC BRK cut between two reads, then a window size subnegotiation
  // holding a LF and IAC IAC (a width of 255), all inside one SAY.
  ExpectOnly(*speaker, "say a\xff", "");
  ASSERT_FALSE(speaker->Send(std::string(
      "\xf3" "b\xff\xfa\x1f\x00\xff\xff\x00\x0a\xff\xf0" "c\n", 14)));
  EXPECT_EQ(speaker->ReadUntil(wire::kPrompt, kWait).first,
            "\x1b[37m\x1b[33mYou say: abc\x1b[35m\r\n>");
  EXPECT_EQ(listener->ReadUntil(wire::kPrompt, kWait).first,
            "\x1b[37m\r\n\x1b[36mPlayer 2 says: abc\x1b[35m\r\n>");
  // A line of nothing but control bytes is an empty line.
  EXPECT_EQ(Ask(*speaker, "\x1b\x07\xff\xc2\x85\r\n"), wire::kEmpty);
  // Colour tags typed in words still become colour.
  EXPECT_EQ(Ask(*speaker, "' [RED]red\x1b\n"),
            "\x1b[37m\x1b[33mYou say: \x1b[31mred\x1b[35m\r\n>");
}

// A control that is white space where the command is split into words
// keeps the words around it apart; one that is not goes without a trace.
TEST_F(ServerTest, ControlsThatAreWhiteSpaceStillSeparateWords) {
  StartServer();
  auto client = Join();
  for (std::string_view between : {"\x0b", "\x0c", "\xc2\x85", "\r"}) {
    EXPECT_EQ(Ask(*client, Cat({"look", between, "lamp\n"})), kYard)
        << ::testing::PrintToString(std::string(between));
  }
  EXPECT_EQ(Ask(*client, "lo\rok\n"), wire::kEh);
  EXPECT_EQ(Ask(*client, "lo\x1bok\n"), kYard);
}

// Telnet commands: a peer's requests are refused at once, as raw bytes;
// every command goes whole, whatever read it comes in; a peer that sends no
// command receives none.
TEST_F(ServerTest, CtrlCInTelnetIsRefusedAndTheSessionGoesOn) {
  StartServer();
  auto client = Join();
  // IAC IP IAC DO TIMING-MARK: refused with IAC WONT TIMING-MARK alone.
  ExpectOnly(*client, "\xff\xf4\xff\xfd\x06", "\xff\xfc\x06");
  EXPECT_EQ(Ask(*client, "look\n"), kYard);
}

TEST_F(ServerTest, TelnetRequestsAreRefusedAndRefusalsNeverAnswered) {
  StartServer();
  auto client = Join();
  // WILL NAWS gets DONT NAWS; WONT and DONT get nothing.
  ExpectOnly(*client, "\xff\xfb\x1f", "\xff\xfe\x1f");
  ExpectOnly(*client, "\xff\xfc\x01\xff\xfe\x01", "");
  // A DO inside a line is refused at once; the line runs without it.
  ExpectOnly(*client, "lo\xff\xfd\x18", "\xff\xfc\x18");
  EXPECT_EQ(Ask(*client, "ok\n"), kYard);
  // A request and the line it comes with in one read: the refusal first.
  EXPECT_EQ(Ask(*client, "lo\xff\xfd\x01ok\n"), Cat({"\xff\xfc\x01", kYard}));
}

TEST_F(ServerTest, APeerThatSendsNoTelnetCommandReceivesNone) {
  StartServer();
  std::string view;
  auto client = Join(&view);
  EXPECT_EQ(view, kYard);
  EXPECT_EQ(client->ReadAvailable(300ms), "");
  // High bytes, controls and an empty line bring no command either.
  const std::string answers =
      Cat({Ask(*client, "say \xc3\x9c\xfe\x1b\n"), Ask(*client, "\n")});
  EXPECT_EQ(answers, Cat({"\x1b[37m\x1b[33mYou say: \xc3\x9c\xfe\x1b[35m\r\n>",
                          wire::kEmpty}));
  EXPECT_EQ(client->ReadAvailable(300ms), "");
}

TEST_F(ServerTest, QuitRunsTheLinesAlreadyReceived) {
  StartServer();
  auto watcher = Join();
  std::string view;
  auto quitter = Join(&view);
  watcher->ReadUntil(wire::kPrompt, kWait);  // the quitter's puff of smoke
  // The line after QUIT still runs: the watcher hears it, then the
  // quitter's departure.
  ASSERT_FALSE(quitter->Send("quit\nsay still here\n"));
  auto [heard, err] = watcher->ReadUntil("gone.\x1b[35m\r\n>", kWait);
  EXPECT_FALSE(err) << err.Message();
  EXPECT_EQ(heard,
            "\x1b[37m\r\n\x1b[36mPlayer 2 says: still here\x1b[35m\r\n>"
            "\x1b[37m\r\nPlayer 2 gives a strangled cry of 'Bye Bye', and "
            "then slowly fades away and is\r\ngone.\x1b[35m\r\n>");
  // The quitter gets the farewell and its own answer, without a prompt, as
  // far as they arrive before the connection is reset (linger 0).
  const std::string bye = "\x1b[37m\r\n\x1b[33mBye Bye\x1b[37m\r\n"
                          "\x1b[37m\x1b[33mYou say: still here";
  const std::string got = quitter->ReadAvailable(300ms);
  EXPECT_EQ(bye.substr(0, got.size()), got);
  EXPECT_TRUE(quitter->WaitClosed(kWait));
}

TEST_F(ServerTest, WhatIsPickedUpAfterQuitStaysBehind) {
  StartServer();
  auto watcher = Join();
  const std::string hall = Ask(*watcher, "n\n");
  std::string view;
  auto quitter = Join(&view);
  EXPECT_NE(Ask(*quitter, "n\n").find("a brass lamp"), std::string::npos);
  EXPECT_EQ(watcher->ReadUntil(wire::kPrompt, kWait).first,
            "\x1b[37m\r\n\x1b[33mYou see Player 2 walk in.\x1b[35m\r\n>");
  // The GET that came with the QUIT still runs; the lamp is dropped again
  // as the quitter leaves.
  ASSERT_FALSE(quitter->Send("quit\nget lamp\n"));
  auto [seen, err] = watcher->ReadUntil("gone.\x1b[35m\r\n>", kWait);
  EXPECT_FALSE(err) << err.Message();
  EXPECT_EQ(seen,
            "\x1b[37m\r\nYou see Player 2 pick up a brass lamp.\x1b[35m\r\n>"
            "\x1b[37m\r\nYou see Player 2 drop a brass lamp.\x1b[35m\r\n>"
            "\x1b[37m\r\nPlayer 2 gives a strangled cry of 'Bye Bye', and "
            "then slowly fades away and is\r\ngone.\x1b[35m\r\n>");
  EXPECT_EQ(Ask(*watcher, "look\n"), hall);
  // The quitter is told of its drop too, as far as the bytes arrive before
  // the connection is reset.
  const std::string told = "\x1b[37m\r\n\x1b[33mBye Bye\x1b[37m\r\n"
                           "\x1b[37mYou pickup a brass lamp."
                           "\x1b[37mYou drop a brass lamp.";
  const std::string got = quitter->ReadAvailable(300ms);
  EXPECT_EQ(told.substr(0, got.size()), got);
  EXPECT_TRUE(quitter->WaitClosed(kWait));
}

// What start-up logs from finding kConfig in `config_dir` up to loading the
// data files in that directory.
std::vector<std::string> ConfigFoundLines(const std::string& config_dir) {
  return {"Using: " + config_dir + "/config.trj",
          "listen.address: 127.0.0.1",
          "listen.port: 0",
          "mem.profile.rate: 524288",
          "stats.rate: 0",
          "data.dir: " + config_dir + "/",
          "Stats collection disabled"};
}

// What loading kWorld as world.trj logs.
constexpr std::string_view kWorldLoadedLines[] = {
    "Loading data file: world.trj", "Loaded: Courtyard (start)",
    "Loaded: Great Hall (basic)", "Loaded: a brass lamp (item)",
    "Added a brass lamp to HALL"};

// `lines` with `more` added at the end.
template <typename Lines>
void Append(std::vector<std::string>& lines, const Lines& more) {
  lines.insert(lines.end(), std::begin(more), std::end(more));
}

TEST_F(ServerTest, StartUpAndSessionLogLinesInOrder) {
  StartServer();
  auto client = Join();
  const std::string peer = client->LocalAddr().String();
  Ask(*client, "look\n");
  ASSERT_FALSE(client->Send("quit\n"));
  ASSERT_TRUE(client->WaitClosed(kWait));
  ASSERT_TRUE(server_.WaitForLog("Spawn ending for Player 1", kWait)) << server_.Log();

  const std::string dir = server_.dir();
  std::vector<std::string> want = {"Starting Tavrosk server...",
                                   "Checking for config.trj in: " + dir};
  Append(want, ConfigFoundLines(dir));
  Append(want, kWorldLoadedLines);
  Append(want, std::vector<std::string>{
                   "Accepting connections on: 127.0.0.1:" +
                       std::to_string(port_),
                   "Connection from " + peer + ".",
                   "Client created: Player 1",
                   "Player 1 is quitting",
                   "receiver ending for Player 1",
                   "Spawn ending for Player 1"});
  EXPECT_EQ(server_.LogMessages(), want) << server_.Log();
}

TEST_F(ServerTest, DataFilesThatAreNotRegularFilesAreSkipped) {
  // A FIFO before world.trj and /dev/zero after it. A server that waited for
  // the FIFO's writer would not listen in time; one that read /dev/zero
  // would grow without end, so its address space is limited and it fails
  // at once instead of taking the machine's memory.
  const std::string dir = server_.dir();
  ASSERT_EQ(::mkfifo((dir + "/a-fifo.trj").c_str(), 0600), 0);
  ASSERT_EQ(::symlink("/dev/zero", (dir + "/zero.trj").c_str()), 0);
  ASSERT_FALSE(server_.WriteFile(
      "zz.trj", "Ref: KEY\nType: item\nName: a key\nAliases: KEY\n"
                "Weight: 1\nLocation: HALL\n\nA small key.\n"));
#ifndef TAVROSK_SANITIZER_BUILD
  server_.SetAddressSpaceLimit(uint64_t{1} << 30);
#endif
  ASSERT_NO_FATAL_FAILURE(StartServer());
  std::vector<std::string> want = {"Starting Tavrosk server...",
                                   "Checking for config.trj in: " + dir};
  Append(want, ConfigFoundLines(dir));
  want.push_back("Failed to load data file: open " + dir +
                 "/a-fifo.trj: not a regular file");
  Append(want, kWorldLoadedLines);
  Append(want, std::vector<std::string>{
                   "Failed to load data file: open " + dir +
                       "/zero.trj: not a regular file",
                   "Loading data file: zz.trj", "Loaded: a key (item)",
                   "Added a key to HALL",
                   "Accepting connections on: 127.0.0.1:" +
                       std::to_string(port_)});
  EXPECT_EQ(server_.LogMessages(), want) << server_.Log();
  auto client = Join();
  EXPECT_EQ(Ask(*client, "north\n"),
            "\x1b[37m\x1b[36mGreat Hall\r\n\x1b[37mA long hall.\r\n"
            "\x1b[32mYou can see a brass lamp here.\r\n"
            "You can see a key here.\r\n\r\n"
            "\x1b[36mYou can see exits: \x1b[33mSouth\x1b[35m\r\n>");
}

TEST_F(ServerTest, AConfigurationFileThatIsAFifoIsPassedOver) {
  // A server that waited for the FIFO's writer would not listen in time.
  // The search goes on to the working directory's "data" subdirectory,
  // which then is the data directory too.
  const std::string dir = server_.dir();
  ASSERT_EQ(::unlink((dir + "/config.trj").c_str()), 0);
  ASSERT_EQ(::mkfifo((dir + "/config.trj").c_str(), 0600), 0);
  ASSERT_FALSE(server_.WriteFile("data/config.trj", kConfig));
  ASSERT_FALSE(server_.WriteFile("data/world.trj", kWorld));
  ASSERT_NO_FATAL_FAILURE(StartServer());
  std::vector<std::string> want = {
      "Starting Tavrosk server...",
      "Checking for config.trj in: " + dir,
      "Error checking for config.trj: open " + dir +
          "/config.trj: not a regular file",
      "Checking for config.trj in: " + dir + "/data"};
  Append(want, ConfigFoundLines(dir + "/data"));
  Append(want, kWorldLoadedLines);
  want.push_back("Accepting connections on: 127.0.0.1:" +
                 std::to_string(port_));
  EXPECT_EQ(server_.LogMessages(), want) << server_.Log();
  Join();
}

// The CPU profiler reports its figures on standard error as it stops: they
// reach the log as a line of the log's form like every other.
TEST_F(ServerTest, EveryLogLineHasTheLogFormAfterProfiling) {
#ifdef TAVROSK_SANITIZER_BUILD
  GTEST_SKIP() << "needs a build with the profilers";
#endif
  StartServer();
  auto client = Join();
  EXPECT_EQ(Ask(*client, "cpustart\n"), wire::Frame("CPU profile started"));
  EXPECT_EQ(Ask(*client, "cpustop\n"), wire::Frame("CPU profile stopped"));
  EXPECT_EQ(Ask(*client, "memprof\n"), wire::Frame("Memory profile dumped"));
  ASSERT_FALSE(client->Send("quit\n"));
  ASSERT_TRUE(client->WaitClosed(kWait));
  ASSERT_TRUE(server_.WaitForLog("Spawn ending for Player 1", kWait))
      << server_.Log();

  for (const std::string& line : server_.LogLines()) {
    // A line without the prefix comes back whole.
    EXPECT_NE(support::StripLogPrefix(line), line) << server_.Log();
  }
  const std::vector<std::string> log = server_.LogMessages();
  EXPECT_NE(std::find_if(log.begin(), log.end(),
                         [](const std::string& m) {
                           return m.starts_with(
                               "PROFILE: interrupts/evictions/bytes = ");
                         }),
            log.end())
      << server_.Log();
}

TEST_F(ServerTest, APeerThatResetBeforeItWasAcceptedIsLoggedByItsAddress) {
  StartServer();
  // A stopped server accepts nothing, but the system still completes the
  // connection, so the peer's reset arrives before the accept.
  ASSERT_EQ(kill(server_.pid(), SIGSTOP), 0);
  int status = 0;
  ASSERT_EQ(waitpid(server_.pid(), &status, WUNTRACED), server_.pid());
  ASSERT_TRUE(WIFSTOPPED(status));
  TestClient peer;
  ASSERT_FALSE(peer.Connect(port_));
  const std::string address = peer.LocalAddr().String();
  ASSERT_FALSE(peer.Reset());
  ASSERT_EQ(kill(server_.pid(), SIGCONT), 0);

  ASSERT_TRUE(server_.WaitForLog("Spawn ending for Player 1", kWait))
      << server_.Log();
  const std::vector<std::string> log = server_.LogMessages();
  for (const std::string& line : {
           "Connection from " + address + ".",
           "Comms error for: Player 1, write tcp 127.0.0.1:" +
               std::to_string(port_) + "->" + address +
               ": Connection reset by peer",
       }) {
    EXPECT_NE(std::find(log.begin(), log.end(), line), log.end())
        << line << "\n"
        << server_.Log();
  }
}

TEST_F(ServerTest, APeerThatClosesTakesItsItemsAlong) {
  StartServer();
  auto carrier = Join();
  std::string view;
  auto watcher = Join(&view);
  // The carrier sees the watcher arrive; both go north.
  EXPECT_EQ(carrier->ReadUntil(wire::kPrompt, kWait).first,
            "\x1b[37m\r\nThere is a puff of smoke and Player 2 appears "
            "spluttering and coughing.\x1b[35m\r\n>");
  EXPECT_NE(Ask(*carrier, "n\n").find("Great Hall"), std::string::npos);
  EXPECT_EQ(Ask(*carrier, "get lamp\n"),
            "\x1b[37mYou pickup a brass lamp.\x1b[35m\r\n>");
  EXPECT_EQ(watcher->ReadUntil(wire::kPrompt, kWait).first,
            "\x1b[37m\r\n\x1b[33mYou see Player 1 go North.\x1b[35m\r\n>");
  EXPECT_NE(Ask(*watcher, "n\n").find("You can see Player 1 here."),
            std::string::npos);
  // Everything sent to the carrier has been read, so closing sends an
  // orderly end of stream, not a reset.
  EXPECT_EQ(carrier->ReadUntil(wire::kPrompt, kWait).first,
            "\x1b[37m\r\n\x1b[33mYou see Player 2 walk in.\x1b[35m\r\n>");
  ASSERT_FALSE(carrier->Close());
  auto [gone, err] = watcher->ReadUntil(wire::kPrompt, kWait);
  EXPECT_EQ(gone,
            "\x1b[37m\r\nPlayer 1 gives a strangled cry of 'Bye Bye', and "
            "then slowly fades away and is\r\ngone.\x1b[35m\r\n>");
  // The lamp left the world with its carrier.
  const std::string hall = Ask(*watcher, "look\n");
  EXPECT_EQ(hall.find("lamp"), std::string::npos) << hall;
  ASSERT_TRUE(server_.WaitForLog("Spawn ending for Player 1", kWait));
  const std::vector<std::string> log = server_.LogMessages();
  EXPECT_NE(std::find(log.begin(), log.end(), "Comms error for: Player 1, EOF"),
            log.end())
      << server_.Log();
}

TEST_F(ServerTest, StatisticsLines) {
  // A short interval: the first sample comes before the world is loaded,
  // later ones count the players.
  ASSERT_FALSE(server_.WriteFile(
      "config.trj", "listen.address: 127.0.0.1\nlisten.port: 0\n"
                    "stats.rate: 100ms\nmem.profile.rate: 524288\n"));
  StartServer();
  auto client = Join();
  ASSERT_TRUE(server_.WaitForLog("PL 1/1", kWait)) << server_.Log();
  const std::vector<std::string> log = server_.LogMessages();
  const auto at = [&log](std::string_view prefix) {
    for (size_t i = 0; i < log.size(); ++i) {
      if (log[i].starts_with(prefix)) return i;
    }
    return log.size();
  };
  const size_t first_sample = at("A[");
  ASSERT_LT(first_sample, log.size());
  EXPECT_TRUE(log[first_sample].ends_with("] PL 0/0")) << log[first_sample];
  EXPECT_EQ(log[first_sample + 1], "Stats collection started, frequency: 100ms");
  EXPECT_LT(first_sample, at("Loading data file: "));
  const std::regex line(
      R"(A\[ {0,3}\d{1,4}(b |kb|Mb|Gb) {0,4}[+-]\d{1,4}(b |kb|Mb|Gb)\] )"
      R"(HO\[ *\d+ +[+-]\d+\] GO\[ *\d+ +[+-]\d+\] PL \d+/\d+)");
  for (const std::string& m : log) {
    if (m.starts_with("A[")) {
      EXPECT_TRUE(std::regex_match(m, line)) << m;
    }
  }
}

// Each tick is due one interval after the last, so a second at 100ms holds
// about ten samples: none piled up, none lost. The bounds leave room for a
// slow or loaded machine, which may drop ticks but never adds any.
TEST_F(ServerTest, StatisticsComeOncePerInterval) {
  ASSERT_FALSE(server_.WriteFile(
      "config.trj", "listen.address: 127.0.0.1\nlisten.port: 0\n"
                    "stats.rate: 100ms\nmem.profile.rate: 524288\n"));
  StartServer();
  const auto samples = [this] {
    int count = 0;
    for (const std::string& m : server_.LogMessages()) count += m.starts_with("A[");
    return count;
  };
  const auto from = std::chrono::steady_clock::now();
  const int before = samples();
  std::this_thread::sleep_for(1s);
  const int after = samples();
  const auto elapsed = std::chrono::steady_clock::now() - from;
  // A sample taken just before the first count may be logged just after it.
  const int most = static_cast<int>(elapsed / 100ms) + 2;
  EXPECT_GE(after - before, 4) << server_.Log();
  EXPECT_LE(after - before, most);
}

TEST_F(ServerTest, AnIntervalPastTheEndOfTheClockSamplesOnce) {
  // Close to the longest duration: one interval after the first sample lies
  // past the end of the clock, so no further sample is ever due.
  ASSERT_FALSE(server_.WriteFile(
      "config.trj", "listen.address: 127.0.0.1\nlisten.port: 0\n"
                    "stats.rate: 2562047h47m16s\nmem.profile.rate: 524288\n"));
  StartServer();
  ASSERT_TRUE(server_.WaitForLog(
      "Stats collection started, frequency: 2562047h47m16s", kWait));
  std::this_thread::sleep_for(1s);
  std::vector<std::string> samples;
  for (const std::string& m : server_.LogMessages()) {
    if (m.starts_with("A[")) samples.push_back(m);
  }
  ASSERT_EQ(samples.size(), 1u);
  // The first sample, before the world is loaded, counts the main thread
  // and the id generator; ThreadSanitizer's runtime starts a thread of its
  // own with the process's first thread.
#ifdef TAVROSK_THREAD_SANITIZER
  constexpr bool kRuntimeThread = true;
#else
  constexpr bool kRuntimeThread = false;
#endif
  EXPECT_TRUE(samples[0].ends_with(kRuntimeThread ? "] GO[     3     +3] PL 0/0"
                                                  : "] GO[     2     +2] PL 0/0"))
      << samples[0];
}

TEST_F(ServerTest, ANegativeStatisticsIntervalSamplesOnce) {
  ASSERT_FALSE(server_.WriteFile(
      "config.trj", "listen.address: 127.0.0.1\nlisten.port: 0\n"
                    "stats.rate: -5m\nmem.profile.rate: 524288\n"));
  StartServer();
  std::this_thread::sleep_for(300ms);
  int samples = 0;
  for (const std::string& m : server_.LogMessages()) samples += m.starts_with("A[");
  EXPECT_EQ(samples, 1);
  EXPECT_TRUE(server_.WaitForLog("Stats collection started, frequency: -5m0s", kWait));
}

TEST_F(ServerTest, AnAddressInUseEndsTheServer) {
  auto [taken, listen_err] =
      platform::net::Listener::Listen({"127.0.0.1", 0});
  ASSERT_FALSE(listen_err);
  const int port = taken->Addr().port;
  ASSERT_FALSE(server_.WriteFile(
      "config.trj", "listen.address: 127.0.0.1\nlisten.port: " +
                        std::to_string(port) + "\nstats.rate: 0\n"));
  ASSERT_FALSE(server_.Start(TAVROSK_BINARY));
  EXPECT_EQ(server_.WaitExit(kWait), 0) << server_.Log();
  const std::vector<std::string> log = server_.LogMessages();
  ASSERT_GE(log.size(), 2u);
  EXPECT_EQ(log[log.size() - 2],
            "Error setting up listener, listen tcp 127.0.0.1:" +
                std::to_string(port) +
                ": bind: Address already in use. World is ending.");
  EXPECT_EQ(log.back(), "Tavrosk server ending");
}

TEST_F(ServerTest, AWorldWithoutStartLocationRefusesPlayers) {
  ASSERT_FALSE(server_.WriteFile(
      "world.trj", "Ref: HALL\nType: basic\nName: Hall\nAliases: HALL\n\nA hall.\n"));
  StartServer();
  TestClient client;
  ASSERT_FALSE(client.Connect(port_));
  auto [got, err] = client.ReadUntil("Goodbye.\x1b[37m\r\n", kWait);
  EXPECT_EQ(got, Cat({wire::kBanner,
                      "\x1b[37m\x1b[31mThis world has no place to put you "
                      "yet. Goodbye.\x1b[37m\r\n"}));
  EXPECT_TRUE(client.WaitClosed(kWait));
  EXPECT_TRUE(server_.WaitForLog(
      "Refusing connection from " + client.LocalAddr().String() +
          ": the world has no start location",
      kWait))
      << server_.Log();
  // The server goes on: the next peer is greeted the same way.
  TestClient next;
  ASSERT_FALSE(next.Connect(port_));
  auto [banner, next_err] = next.ReadExactly(wire::kBanner.size(), kWait);
  EXPECT_EQ(banner, wire::kBanner);
}

TEST_F(ServerTest, RunningOutOfFileDescriptorsDoesNotStopTheGame) {
#ifdef TAVROSK_SANITIZER_BUILD
  // The sanitizers' own checks need spare descriptors (they probe memory
  // through a pipe), so they report errors of their own when none are left.
  GTEST_SKIP() << "needs a build without sanitizers";
#endif
  // Few descriptors: accepting fails for lack of them once some peers are
  // connected; the server must wait and go on once they close.
  server_.SetOpenFileLimit(24, 24);
  StartServer();
  std::vector<std::unique_ptr<TestClient>> peers;
  for (int i = 0; i < 30; ++i) {
    auto peer = std::make_unique<TestClient>();
    if (peer->Connect(port_)) break;
    peers.push_back(std::move(peer));
  }
  ASSERT_TRUE(server_.WaitForLog("Error accepting connection: ", kWait))
      << server_.Log();
  EXPECT_TRUE(server_.Running());
  peers.clear();  // the descriptors free up
  // Wait until every session that was accepted has ended.
  for (int tries = 0; tries < 100; ++tries) {
    std::this_thread::sleep_for(100ms);
    int created = 0, ended = 0;
    for (const std::string& m : server_.LogMessages()) {
      created += m.starts_with("Client created: ");
      ended += m.starts_with("Spawn ending for ");
    }
    if (created > 0 && created == ended) break;
  }
  auto client = Join();
  EXPECT_EQ(Ask(*client, "xyzzy\n"), wire::kEh);
  for (const std::string& m : server_.LogMessages()) {
    EXPECT_EQ(m.find("World is ending"), std::string::npos) << m;
  }
}

}  // namespace
