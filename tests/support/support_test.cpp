// The test-support library itself: its directories, child processes and
// wire model, and the harness run against the stand-in server.
#include <signal.h>

#include <filesystem>
#include <string>

#include "gtest/gtest.h"
#include "tests/support/child_process.h"
#include "tests/support/server_process.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_client.h"
#include "tests/support/wire.h"

namespace support {
namespace {

using namespace std::chrono_literals;

constexpr auto kWait = 10s;

TEST(TempDirTest, WritesFilesAndGoesWithEverythingInIt) {
  std::string path;
  {
    TempDir dir("support-test");
    ASSERT_TRUE(dir.ok());
    path = dir.path();
    // rfind from position 0 gives 0 only when the name starts with the prefix.
    EXPECT_EQ(std::filesystem::path(path).filename().string().rfind(
                  "support-test-", 0),
              0u)
        << path;
    EXPECT_EQ(dir.File("a/b.txt"), path + "/a/b.txt");
    ASSERT_FALSE(dir.Write("a/b.txt", "one"));
    // The second write must replace the first rather than add to it.
    ASSERT_FALSE(dir.Write("a/b.txt", "two"));
    EXPECT_EQ(ReadFile(dir.File("a/b.txt")), "two");
    EXPECT_EQ(ReadFile(dir.File("missing")), std::nullopt);
    // a/b.txt is a file, so no directory can be made in its place and the write has to fail.
    EXPECT_TRUE(dir.Write("a/b.txt/c", "under a file"));
  }
  EXPECT_FALSE(std::filesystem::exists(path));

  {
    TempDir kept;
    path = kept.path();
    // The directory must outlast its object after Keep, so the test removes it itself.
    kept.Keep();
  }
  EXPECT_TRUE(std::filesystem::exists(path));
  std::filesystem::remove_all(path);
}

TEST(ChildProcessTest, RunsInItsDirectoryWithItsEnvironment) {
  TempDir dir;
  ChildProcess::Options options;
  options.argv = {"/bin/sh", "-c",
                  "pwd; echo \"$SUPPORT_NOTE\"; echo oops >&2; exit 3"};
  options.dir = dir.path();
  // RunToEnd takes over standard output only; standard error goes where the caller sends it.
  options.stderr_path = dir.File("err");
  options.env = {{"SUPPORT_NOTE", "set by the test"}};
  auto [finished, err] = RunToEnd(options);
  ASSERT_FALSE(err) << err.Message();
  // canonical resolves symbolic links on the way to the temporary directory, since pwd is expected
  // to print the path without them.
  EXPECT_EQ(finished.output, std::filesystem::canonical(dir.path()).string() +
                                 "\nset by the test\n");
  EXPECT_EQ(finished.status, 3);
  EXPECT_EQ(ReadFile(dir.File("err")), "oops\n");
}

TEST(ChildProcessTest, WaitsForLinesAndIsKilledWhenItGoes) {
  TempDir dir;
  ChildProcess child;
  ChildProcess::Options options;
  // exec puts sleep in the shell's place: one process with one thread, and the kill below leaves
  // no sleep behind. The last text printed has no LF.
  options.argv = {"/bin/sh", "-c",
                  "printf 'starting\\nlistening on 127.0.0.1:4321\\n"
                  "unfinished'; exec sleep 600"};
  options.stdout_path = dir.File("out");
  ASSERT_FALSE(child.Start(options));
  EXPECT_EQ(WaitForLine(child, dir.File("out"), "listening on ", kWait),
            "127.0.0.1:4321");
  EXPECT_EQ(
      CompleteLines(ReadFile(dir.File("out")).value_or("")),
      (std::vector<std::string>{"starting", "listening on 127.0.0.1:4321"}));
  // The text is in the file but its line is not complete, so this has to run out of time.
  EXPECT_EQ(WaitForLine(child, dir.File("out"), "unfinished", 100ms),
            std::nullopt);
  auto [sample, proc_err] = ReadProc(child.pid());
  ASSERT_FALSE(proc_err) << proc_err.Message();
  EXPECT_EQ(sample.threads, 1);
  EXPECT_GT(sample.rss_bytes, 0u);
  child.Kill();
  EXPECT_FALSE(child.Running());
  EXPECT_EQ(child.WaitExit(0s), 128 + SIGKILL);
  // Kill has reaped the child, so its /proc entry is gone and ReadProc must fail.
  EXPECT_TRUE(ReadProc(child.pid()).second);
}

TEST(ChildProcessTest, PortOfTakesTheDigitsAfterTheLastColon) {
  EXPECT_EQ(PortOf("127.0.0.1:4001"), 4001);
  EXPECT_EQ(PortOf("[::1]:65535"), 65535);
  // In turn: no colon, nothing after it, one above the range, and a letter among the digits.
  for (const char* bad : {"127.0.0.1", "127.0.0.1:", "h:65536", "h:40x1"}) {
    EXPECT_EQ(PortOf(bad), 0) << bad;
  }
}

TEST(WireTest, FoldWrapsAtSpacesAndCountsNoEscapes) {
  const struct {
    std::string in;
    std::string want;
  } cases[] = {
      {"aaaa bbbb cccc dddd", "aaaa bbbb\ncccc dddd"},
      {"aaaaa bbbbb ccccc", "aaaaa\nbbbbb\nccccc"},
      {"aaaaaaaaa bbbb", "aaaaaaaaa\nbbbb"},
      {"aaaaaaaaa ", "aaaaaaaaa\n"},
      {"aaaa bbbbbbbbbbbb cc", "aaaa\nbbbbbbbbbbbb\ncc"},
      {"aaaa\nbbbbbbbbbbbb cc dd", "aaaa\nbbbbbbbbbbbb\ncc dd"},
      {"\x1b[31maaaa \x1b[32mbbbb cccc", "\x1b[31maaaa \x1b[32mbbbb\ncccc"},
      {"aaaaaaaaaaaaaa", "aaaaaaaaaaaaaa"},
      {"aaaa bbbb", "aaaa bbbb"},
  };
  // At width 9, "aaaa bbbb" just fits; escape sequences take no room, and a word longer than the
  // width stays whole on a line of its own.
  for (const auto& c : cases) EXPECT_EQ(wire::Fold(c.in, 9), c.want) << c.in;
}

// The constants and the framing state the same bytes.
TEST(WireTest, ConstantsAreFramedMessages) {
  EXPECT_EQ(wire::kEh, wire::Frame(std::string(wire::kRed) + "Eh?"));
  // Fixed sizes catch a change that alters the constant and Frame in the same way.
  EXPECT_EQ(wire::kEh.size(), 21u);
  EXPECT_EQ(wire::kDistantSneeze, wire::Frame("\nYou hear a loud sneeze."));
  EXPECT_EQ(wire::kDistantSneeze.size(), 38u);
  EXPECT_EQ(wire::kEmpty, wire::Frame(""));
  EXPECT_EQ(wire::kBanner,
            wire::Frame("\n\n" + std::string(wire::kGreen) + "Tavrosk" +
                            std::string(wire::kWhite) + "\n\n",
                        "\n"));
  EXPECT_EQ(wire::Frame("\nhi").substr(0, wire::kBroadcastStart.size()),
            wire::kBroadcastStart);
  EXPECT_TRUE(wire::Frame("hi").ends_with(wire::kPrompt));
}

TEST(StripLogPrefixTest, RemovesDateTimeAndCallSite) {
  const struct {
    const char* line;
    const char* want;
  } cases[] = {
      {"2026/12/26 02:52:39 main.cpp:42: Starting Tavrosk server...",
       "Starting Tavrosk server..."},
      {"2026/12/26 02:52:39 client.cpp:7: Comms error for: Player 1, EOF",
       "Comms error for: Player 1, EOF"},
      {"2026/12/26 02:52:39 main.cpp:42: ", ""},
      {"not a log line", "not a log line"},
      {"2026/12/26 02:52:39 no line number here",
       "2026/12/26 02:52:39 no line number here"},
  };
  // Only the first colon after the timestamp is tried, so the later colon in "error for: Player 1"
  // stays in the message.
  for (const auto& c : cases) EXPECT_EQ(StripLogPrefix(c.line), c.want);
}

TEST(ServerProcessTest, StartsInItsOwnDirectoryWithFilesEnvAndLimits) {
  ServerProcess server;
  ASSERT_FALSE(server.WriteFile("config.trj", "listen.port: 0\n%%\n"));
  ASSERT_FALSE(server.WriteFile("data/zone.trj", "ref: here\n"));
  server.SetEnv("TAVROSK_FAKE_NOTE", "set by the test");
  server.SetOpenFileLimit(100, 200);
  ASSERT_FALSE(server.Start(TAVROSK_FAKE_SERVER));

  const int port = server.WaitForPort(kWait);
  ASSERT_GT(port, 0) << server.Log();
  EXPECT_TRUE(server.Running());
  EXPECT_TRUE(std::filesystem::exists(server.dir() + "/data/zone.trj"));

  const std::vector<std::string> messages = server.LogMessages();
  const std::vector<std::string> want = {
      "Starting fake server...",
      "config: listen.port: 0",
      "note: set by the test",
      "nofile limits: 100 200",
      "Accepting connections on: 127.0.0.1:" + std::to_string(port),
  };
  EXPECT_EQ(messages, want) << server.Log();
  for (const std::string& line : server.LogLines()) {
    // Date and time take 19 characters, and " fake_server.cpp:" is 17 long.
    EXPECT_EQ(line.substr(19, 17), " fake_server.cpp:") << line;
  }
}

TEST(ServerProcessTest, StartWithWritesTheTestConfigurationAndTheWorld) {
  ServerProcess server;
  const int port = server.StartWith(TAVROSK_FAKE_SERVER, "ref: here\n");
  ASSERT_GT(port, 0) << server.Log();
  EXPECT_EQ(ReadFile(server.dir() + "/config.trj"), kTestConfig);
  EXPECT_EQ(ReadFile(server.dir() + "/world.trj"), "ref: here\n");
  EXPECT_TRUE(server.WaitForLog("config: listen.address: 127.0.0.1", kWait));
}

TEST(ServerProcessTest, StopKillsAndTheDestructorCleansUp) {
  std::string dir;
  {
    ServerProcess server;
    dir = server.dir();
    ASSERT_FALSE(server.Start(TAVROSK_FAKE_SERVER));
    ASSERT_GT(server.WaitForPort(kWait), 0) << server.Log();
    EXPECT_FALSE(server.WaitExit(50ms).has_value());  // still running
    server.Stop();
    EXPECT_FALSE(server.Running());
    EXPECT_EQ(server.WaitExit(0s), 128 + SIGKILL);
    // The child has ended, so this returns at once rather than after a second.
    EXPECT_FALSE(server.WaitForLog("never logged", 1s));
    server.Stop();  // again: nothing happens
  }
  EXPECT_FALSE(std::filesystem::exists(dir));
}

TEST(ServerProcessTest, AMissingBinaryFailsToStart) {
  ServerProcess server;
  // The child's failed execve travels back as an errno, and Start turns it into this message.
  platform::Error err = server.Start(server.dir() + "/no-such-binary");
  ASSERT_TRUE(err);
  EXPECT_NE(err.Message().find("No such file or directory"), std::string::npos)
      << err.Message();
  EXPECT_FALSE(server.Running());
}

// Gives each test a server and a connected client of its own. The client is declared after the
// server, so it goes first; a failed ASSERT in SetUp keeps the test body from running.
class ClientTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(server_.Start(TAVROSK_FAKE_SERVER));
    port_ = server_.WaitForPort(kWait);
    ASSERT_GT(port_, 0) << server_.Log();
    ASSERT_FALSE(client_.Connect(port_));
  }

  ServerProcess server_;
  TestClient client_;
  int port_ = 0;
};

TEST_F(ClientTest, ExactBytesBothWays) {
  auto [banner, err] = client_.ReadUntil(wire::kPrompt, kWait);
  ASSERT_FALSE(err) << err.Message();
  EXPECT_EQ(banner, "\x1b[37mhello\x1b[35m\r\n>");
  EXPECT_TRUE(server_.WaitForLog(
      "Connection from " + client_.LocalAddr().String() + ".", kWait));

  // Two lines in one send; the answers are read piece by piece and nothing
  // after a match is lost.
  ASSERT_FALSE(client_.Send("LOOK\r\nsay hi\n"));
  // Four bytes of the first answer are taken; the next read must go on from the fifth.
  std::tie(banner, err) = client_.ReadExactly(4, kWait);
  EXPECT_EQ(banner, "echo");
  auto [rest, rest_err] = client_.ReadUntil(wire::kPrompt, kWait);
  EXPECT_FALSE(rest_err);
  EXPECT_EQ(rest, ": LOOK\x1b[35m\r\n>");
  auto [second, second_err] = client_.ReadUntil(wire::kPrompt, kWait);
  EXPECT_FALSE(second_err);
  EXPECT_EQ(second, "echo: say hi\x1b[35m\r\n>");

  // Nothing more is coming.
  EXPECT_EQ(client_.ReadAvailable(100ms), "");
  ASSERT_FALSE(client_.Send("a\nb\n"));
  EXPECT_EQ(client_.ReadAvailable(300ms),
            "echo: a\x1b[35m\r\n>echo: b\x1b[35m\r\n>");
}

TEST_F(ClientTest, TimeoutsReturnWhatCame) {
  // Taking the greeting away first leaves only the echo for the reads below.
  ASSERT_FALSE(client_.ReadUntil(wire::kPrompt, kWait).second);
  const auto start = std::chrono::steady_clock::now();
  ASSERT_FALSE(client_.Send("partial\n"));
  // The bytes that came are handed out along with the timeout, so the next read finds nothing.
  auto [got, err] = client_.ReadUntil("never sent", 200ms);
  EXPECT_TRUE(err.IsTimeout()) << err.Message();
  EXPECT_EQ(got, "echo: partial\x1b[35m\r\n>");
  EXPECT_GE(std::chrono::steady_clock::now() - start, 200ms);
  std::tie(got, err) = client_.ReadExactly(1, 50ms);
  EXPECT_TRUE(err.IsTimeout());
  EXPECT_EQ(got, "");
  EXPECT_FALSE(client_.WaitClosed(100ms));
}

TEST_F(ClientTest, ServerClosingIsSeen) {
  ASSERT_FALSE(client_.ReadUntil(wire::kPrompt, kWait).second);
  ASSERT_FALSE(client_.Send("bye\n"));
  EXPECT_TRUE(client_.WaitClosed(kWait));
  // What came before the close is still there to read.
  EXPECT_EQ(client_.ReadAvailable(10ms), "Bye\r\n");
  auto [got, err] = client_.ReadExactly(1, 1s);
  EXPECT_TRUE(err.IsEOF());

  // A reset is seen as a close too.
  TestClient second;
  ASSERT_FALSE(second.Connect(port_));
  ASSERT_FALSE(second.Send("reset\n"));
  EXPECT_TRUE(second.WaitClosed(kWait));
}

TEST_F(ClientTest, CloseAndResetAsTheServerSeesThem) {
  ASSERT_FALSE(client_.ReadUntil(wire::kPrompt, kWait).second);
  EXPECT_FALSE(client_.Close());
  // Close reaches the server as an orderly end of stream, Reset further down as a connection
  // error.
  EXPECT_TRUE(server_.WaitForLog("read error: EOF", kWait)) << server_.Log();

  TestClient second;
  ASSERT_FALSE(second.Connect(port_));
  ASSERT_FALSE(second.ReadUntil(wire::kPrompt, kWait).second);
  EXPECT_FALSE(second.Reset());
  EXPECT_TRUE(server_.WaitForLog("Connection reset by peer", kWait))
      << server_.Log();
  // Both clients' lines count, as the log is searched from its start.
  EXPECT_TRUE(server_.WaitForLog("Connection from", kWait, 2));
}

TEST_F(ClientTest, WaitExitGivesTheExitStatus) {
  ASSERT_FALSE(client_.Send("exit\n"));
  EXPECT_EQ(server_.WaitExit(kWait), 0) << server_.Log();
  EXPECT_EQ(server_.LogMessages().back(), "fake server ending");
  // Returns as soon as the process is seen to have ended; the ten seconds are not used up.
  EXPECT_FALSE(server_.WaitForLog("never logged", kWait));
}

}  // namespace
}  // namespace support
