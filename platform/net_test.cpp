// Addresses, resolution, the listener and connections over loopback.
#include "platform/net.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <thread>

#include "gtest/gtest.h"

namespace platform::net {
namespace {

using namespace std::chrono_literals;

// Both ends of one loopback connection.
struct Pair {
  // Declared first, so it is destroyed last, after both connections. Tests keep it to ask for the
  // bound address with Addr().
  std::unique_ptr<Listener> listener;
  std::unique_ptr<TCPConn> server;  // the accepted end
  std::unique_ptr<TCPConn> client;  // the dialled end
};

// One thread can do both halves because the kernel completes the handshake while the connection
// sits in the listener's backlog, so DialTCP returns before Accept is called. ASSERT macros need a
// void function, so a failure is recorded with EXPECT and the pair comes back with its server
// still null. Each caller must check the pointers before using them.
Pair Connect() {
  Pair pair;
  Error err;
  std::tie(pair.listener, err) = Listener::Listen(Address{"127.0.0.1", 0});
  EXPECT_FALSE(err) << err.Message();
  if (err) return pair;
  std::tie(pair.client, err) = DialTCP(pair.listener->Addr());
  EXPECT_FALSE(err) << err.Message();
  if (err) return pair;
  std::tie(pair.server, err) = pair.listener->Accept();
  EXPECT_FALSE(err) << err.Message();
  return pair;
}

// Reads exactly `size` bytes, or fewer when the read fails.
std::string ReadFull(Conn& conn, size_t size) {
  // TCP keeps no message boundaries, so one Write may arrive in several pieces and the loop asks
  // for the rest each time. With size 6 and a first read of 4, the second asks for 2 bytes at
  // offset 4.
  std::string data(size, '\0');
  size_t done = 0;
  while (done < size) {
    auto [n, err] = conn.Read(data.data() + done, size - done);
    // The count is added before the error is looked at, so bytes returned together with an error
    // are kept.
    done += n;
    if (err) break;
  }
  // Cuts off the unfilled tail, so a short read compares as a shorter string and not as one padded
  // with NUL bytes.
  data.resize(done);
  return data;
}

// "host%zone" has a percent but no colon, so it shows that either character alone brings the
// brackets. An empty port still leaves the colon in place.
TEST(JoinHostPortTest, BracketsHostsWithColonOrPercent) {
  const struct {
    const char* host;
    const char* port;
    const char* want;
  } cases[] = {
      {"127.0.0.1", "4001", "127.0.0.1:4001"},
      {"localhost", "4001", "localhost:4001"},
      {"::1", "4001", "[::1]:4001"},
      {"fe80::1%eth0", "80", "[fe80::1%eth0]:80"},
      {"host%zone", "80", "[host%zone]:80"},
      {"", "4001", ":4001"},
      {"127.0.0.1", "", "127.0.0.1:"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(JoinHostPort(c.host, c.port), c.want) << c.host;
  }
  // The extra parentheses are needed: the preprocessor does not treat braces as grouping, so the
  // comma inside Address{...} would otherwise split the macro's arguments.
  EXPECT_EQ((Address{"127.0.0.1", 4001}).String(), "127.0.0.1:4001");
  EXPECT_EQ((Address{"::1", 4001}).String(), "[::1]:4001");
  EXPECT_EQ((Address{"", 0}).String(), ":0");
}

// The port cases cover both ends of the range, 0 and 65535, and leading zeros: "00080" is decimal
// 80, not octal. An empty host stays empty in the result, with or without brackets, and is not
// turned into a loopback or wildcard address.
TEST(ResolveTCPAddrTest, Resolves) {
  const struct {
    const char* hostport;
    Address want;
  } cases[] = {
      {"127.0.0.1:4001", {"127.0.0.1", 4001}},
      {"[::1]:80", {"::1", 80}},
      {"localhost:80", {"127.0.0.1", 80}},  // IPv4 preferred
      {":4001", {"", 4001}},                // every local address
      {"[]:4001", {"", 4001}},
      {"127.0.0.1:", {"127.0.0.1", 0}},  // the system picks the port
      {":", {"", 0}},
      {"127.0.0.1:00080", {"127.0.0.1", 80}},
      {"127.0.0.1:65535", {"127.0.0.1", 65535}},
  };
  for (const auto& c : cases) {
    auto [addr, err] = ResolveTCPAddr(c.hostport);
    EXPECT_FALSE(err) << c.hostport << ": " << err.Message();
    EXPECT_EQ(addr, c.want) << c.hostport << " gave " << addr.String();
  }
}

// The port cases keep two failures apart. A number out of range is "invalid": 65536 is one past
// the top, and the twenty nines do not fit in 64 bits, so an overflow must not wrap into a valid
// port. Text that is neither plain digits nor a service name is "unknown", and "-1" falls there
// because of its sign.
TEST(ResolveTCPAddrTest, FailsWithClearTexts) {
  const struct {
    const char* hostport;
    const char* want;  // the whole text, or its start when `prefix`
    bool prefix;
  } cases[] = {
      {"127.0.0.1", "missing port in address \"127.0.0.1\"", false},
      {"", "missing port in address \"\"", false},
      {"::1:80", "too many colons in address \"::1:80\"", false},
      {"[::1:80", "missing ']' in address \"[::1:80\"", false},
      {"[::1]", "missing port in address \"[::1]\"", false},
      {"[::1]x:80", "unexpected text after ']' in address \"[::1]x:80\"",
       false},
      {"127.0.0.1:65536",
       "invalid port \"65536\" in address \"127.0.0.1:65536\"", false},
      {"127.0.0.1:99999999999999999999",
       "invalid port \"99999999999999999999\" in address "
       "\"127.0.0.1:99999999999999999999\"",
       false},
      {"127.0.0.1:-1", "unknown port \"-1\" in address \"127.0.0.1:-1\"",
       false},
      {"127.0.0.1:no-such-service",
       "unknown port \"no-such-service\" in address "
       "\"127.0.0.1:no-such-service\"",
       false},
      {"no-such-host.invalid:80", "lookup \"no-such-host.invalid\": ", true},
      {"256.1.1.1:80", "lookup \"256.1.1.1\": ", true},
  };
  for (const auto& c : cases) {
    auto [addr, err] = ResolveTCPAddr(c.hostport);
    // ASSERT ends the whole test at the first input that resolves by mistake, so the rows after it
    // are not tried.
    ASSERT_TRUE(err) << c.hostport << " gave " << addr.String();
    if (c.prefix) {
      // A reverse search limited to position 0 can match only at the start, so this is a prefix
      // test. The rest of a lookup error is the resolver's own wording, which differs between
      // systems; the next check asks only that there is some.
      EXPECT_EQ(err.Message().rfind(c.want, 0), 0u) << err.Message();
      EXPECT_GT(err.Message().size(), std::string(c.want).size());
    } else {
      EXPECT_EQ(err.Message(), c.want);
    }
  }
}

TEST(ListenerTest, PortZeroPicksAPortAndBytesGoBothWays) {
  Pair pair = Connect();
  ASSERT_TRUE(pair.server && pair.client);
  const Address bound = pair.listener->Addr();
  EXPECT_EQ(bound.host, "127.0.0.1");
  EXPECT_NE(bound.port, 0);
  // The two ends must mirror each other: the client's remote address is the listener's bound
  // address, which is also the server's local one, and the client's own port is what the server
  // sees as remote.
  EXPECT_EQ(pair.client->RemoteAddr(), bound);
  EXPECT_EQ(pair.server->LocalAddr(), bound);
  EXPECT_EQ(pair.server->RemoteAddr(), pair.client->LocalAddr());

  WriteResult sent = pair.client->Write("LOOK\r\n", kNoDeadline);
  EXPECT_FALSE(sent.err);
  EXPECT_EQ(sent.written, 6u);
  EXPECT_EQ(sent.waited, Clock::duration::zero());
  EXPECT_EQ(ReadFull(*pair.server, 6), "LOOK\r\n");
  // The length is given because the data holds a NUL byte, at which a plain literal would end. The
  // seven bytes are ESC, "[37m" (four), NUL and ">".
  sent = pair.server->Write(std::string("\x1b[37m\0>", 7), kNoDeadline);
  EXPECT_FALSE(sent.err);
  EXPECT_EQ(ReadFull(*pair.client, 7), std::string("\x1b[37m\0>", 7));

  // A read of nothing returns at once, without an error.
  char byte;
  auto [n, err] = pair.server->Read(&byte, 0);
  EXPECT_EQ(n, 0u);
  EXPECT_FALSE(err);
}

TEST(ListenerTest, AcceptKnowsAPeerThatResetBeforeItWasAccepted) {
  auto [listener, err] = Listener::Listen(Address{"127.0.0.1", 0});
  ASSERT_FALSE(err) << err.Message();
  auto [client, dial_err] = DialTCP(listener->Addr());
  ASSERT_FALSE(dial_err) << dial_err.Message();
  const Address peer = client->LocalAddr();
  // The reset reaches the waiting connection within Close on loopback.
  client->SetLinger(0);
  client->Close();

  // Linux leaves a connection that was reset in the accept queue, so Accept still succeeds here
  // and the reset shows only at the first Read.
  auto [server, accept_err] = listener->Accept();
  ASSERT_FALSE(accept_err) << accept_err.Message();
  EXPECT_EQ(server->RemoteAddr().String(), peer.String());
  EXPECT_EQ(server->LocalAddr().String(), listener->Addr().String());
  // The error texts of the connection name the peer too.
  char byte;
  auto [n, read_err] = server->Read(&byte, 1);
  EXPECT_EQ(read_err.system_code(), ECONNRESET) << read_err.Message();
  EXPECT_EQ(read_err.Message(), "read tcp " + listener->Addr().String() +
                                    "->" + peer.String() +
                                    ": Connection reset by peer");
}

TEST(ListenerTest, EmptyHostListensOnEveryAddressIPv4Included) {
  auto [listener, err] = Listener::Listen(Address{"", 0});
  ASSERT_FALSE(err) << err.Message();
  const Address bound = listener->Addr();
  EXPECT_TRUE(bound.host == "::" || bound.host == "0.0.0.0") << bound.String();
  EXPECT_NE(bound.port, 0);

  auto [client, dial_err] = DialTCP(Address{"127.0.0.1", bound.port});
  ASSERT_FALSE(dial_err) << dial_err.Message();
  auto [server, accept_err] = listener->Accept();
  ASSERT_FALSE(accept_err) << accept_err.Message();
  // An IPv4 peer on the dual-stack socket shows as plain IPv4.
  EXPECT_EQ(server->RemoteAddr(), client->LocalAddr());
  EXPECT_EQ(server->RemoteAddr().host, "127.0.0.1");
}

TEST(ListenerTest, IPv6Loopback) {
  auto [listener, err] = Listener::Listen(Address{"::1", 0});
  // A machine without IPv6 cannot bind "::1", so a failed Listen skips the test. This also means
  // that a Listen broken for IPv6 alone shows up as a skip, not as a failure.
  if (err) GTEST_SKIP() << "no IPv6 loopback: " << err.Message();
  const std::string text = listener->Addr().String();
  EXPECT_EQ(text.rfind("[::1]:", 0), 0u) << text;
  auto [client, dial_err] = DialTCP(listener->Addr());
  ASSERT_FALSE(dial_err) << dial_err.Message();
  auto [server, accept_err] = listener->Accept();
  ASSERT_FALSE(accept_err) << accept_err.Message();
  EXPECT_EQ(server->RemoteAddr().host, "::1");
}

TEST(ListenerTest, PortInUseFails) {
  auto [first, err] = Listener::Listen(Address{"127.0.0.1", 0});
  ASSERT_FALSE(err) << err.Message();
  const Address bound = first->Addr();
  // On Linux SO_REUSEADDR does not let a second socket bind a port that still has a listener, so
  // this must fail as long as `first` is alive.
  auto [second, again] = Listener::Listen(bound);
  ASSERT_TRUE(again);
  EXPECT_EQ(second, nullptr);
  EXPECT_EQ(again.system_code(), EADDRINUSE);
  EXPECT_EQ(again.Message(),
            "listen tcp " + bound.String() + ": bind: Address already in use");
  // The wildcard form of the same port is taken too.
  auto [third, wildcard] = Listener::Listen(Address{"", bound.port});
  EXPECT_TRUE(wildcard);
  EXPECT_EQ(third, nullptr);
}

TEST(ListenerTest, ClosedListenerAndRefusedDial) {
  auto [listener, err] = Listener::Listen(Address{"127.0.0.1", 0});
  ASSERT_FALSE(err) << err.Message();
  const Address bound = listener->Addr();
  // An Error converts to true when it holds a failure, so EXPECT_FALSE means that Close succeeded.
  // The second Close below must report an error.
  EXPECT_FALSE(listener->Close());
  auto [conn, accept_err] = listener->Accept();
  EXPECT_EQ(accept_err.Message(), "accept tcp " + bound.String() +
                                      ": use of closed network connection");
  EXPECT_TRUE(listener->Close());

  // Nothing listens on the port any more, so the loopback kernel answers with a reset, which
  // connect reports as a refusal.
  auto [client, dial_err] = DialTCP(bound);
  ASSERT_TRUE(dial_err);
  EXPECT_EQ(dial_err.Message(),
            "dial tcp " + bound.String() + ": connect: Connection refused");
}

TEST(ListenerTest, SocketsAreCloseOnExec) {
  Pair pair = Connect();
  ASSERT_TRUE(pair.server && pair.client);
  DIR* dir = opendir("/proc/self/fd");
  ASSERT_NE(dir, nullptr);
  int sockets = 0;
  while (dirent* entry = readdir(dir)) {
    // The entries "." and ".." are not numbers, so atoi gives 0 for them and the test for fd <= 2
    // skips them along with the standard streams. The descriptor of the directory stream itself is
    // skipped too.
    const int fd = std::atoi(entry->d_name);
    struct stat info;
    if (fd <= 2 || fd == dirfd(dir) || fstat(fd, &info) != 0 ||
        !S_ISSOCK(info.st_mode)) {
      continue;
    }
    ++sockets;
    EXPECT_TRUE(fcntl(fd, F_GETFD) & FD_CLOEXEC) << "fd " << fd;
  }
  closedir(dir);
  EXPECT_GE(sockets, 3);  // listener, accepted and dialled
}

TEST(ListenerTest, AcceptErrorsCarryErrnoAndAreClassified) {
  for (int code : {EMFILE, ENFILE, ENOBUFS, ENOMEM, ECONNABORTED, EINTR, EPERM,
                   ENETDOWN, EPROTO, ENOPROTOOPT, EHOSTDOWN, ENONET,
                   EHOSTUNREACH, EOPNOTSUPP, ENETUNREACH}) {
    EXPECT_TRUE(IsTemporaryAcceptError(SystemError("accept", code))) << code;
  }
  // Code 0 stands for an error without an errno. It must not count as temporary, or a caller that
  // retries on temporary errors could loop on it.
  for (int code : {0, EBADF, EINVAL, ENOTSOCK, EFAULT}) {
    EXPECT_FALSE(IsTemporaryAcceptError(SystemError("accept", code))) << code;
  }
  EXPECT_FALSE(IsTemporaryAcceptError(Error()));

  // A real shortage: with no descriptor left, Accept fails with EMFILE and
  // the connection waits in the backlog until one is free again.
  auto [listener, err] = Listener::Listen(Address{"127.0.0.1", 0});
  ASSERT_FALSE(err) << err.Message();
  auto [client, dial_err] = DialTCP(listener->Addr());
  ASSERT_FALSE(dial_err) << dial_err.Message();
  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
  // dup returns the lowest free descriptor, and RLIMIT_NOFILE is one more than the highest number
  // allowed. If 0 to 6 are open, dup gives 7, and a soft limit of 7 allows only 0 to 6, all taken,
  // so the next descriptor the process asks for fails with EMFILE.
  const int lowest_free = dup(0);
  ASSERT_GE(lowest_free, 0);
  close(lowest_free);
  rlimit tight = saved;
  tight.rlim_cur = static_cast<rlim_t>(lowest_free);
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &tight), 0);
  auto [none, shortage] = listener->Accept();
  // The limit is restored before any result is checked, so a failed check cannot leave the later
  // tests without descriptors.
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &saved), 0);
  EXPECT_EQ(none, nullptr);
  EXPECT_EQ(shortage.system_code(), EMFILE) << shortage.Message();
  EXPECT_TRUE(IsTemporaryAcceptError(shortage));
  EXPECT_EQ(shortage.Message(), "accept tcp " + listener->Addr().String() +
                                    ": Too many open files");
  // The same client connection is still queued, so a second Accept gets it without a new dial.
  auto [server, retry_err] = listener->Accept();
  EXPECT_FALSE(retry_err) << retry_err.Message();
  EXPECT_NE(server, nullptr);
}

TEST(ListenerTest, RaiseOpenFileLimitReachesTheHardLimit) {
  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
  rlimit lowered = saved;
  // The soft limit may not exceed the hard one, so 64 is used only where the hard limit allows it.
  // Descriptors that are already open stay open when the limit drops.
  lowered.rlim_cur = saved.rlim_max < 64 ? saved.rlim_max : 64;
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &lowered), 0);
  Error err = RaiseOpenFileLimit();
  rlimit now{};
  getrlimit(RLIMIT_NOFILE, &now);
  setrlimit(RLIMIT_NOFILE, &saved);
  EXPECT_FALSE(err) << err.Message();
  EXPECT_EQ(now.rlim_cur, saved.rlim_max);
}

TEST(ConnTest, ReadDeadline) {
  Pair pair = Connect();
  ASSERT_TRUE(pair.server && pair.client);
  char buffer[16];

  const auto start = Clock::now();
  pair.server->SetReadDeadline(start + 100ms);
  auto [n, err] = pair.server->Read(buffer, sizeof buffer);
  const auto waited = Clock::now() - start;
  EXPECT_EQ(n, 0u);
  EXPECT_TRUE(err.IsTimeout());
  EXPECT_EQ(err.Message(), "read tcp " + pair.server->LocalAddr().String() +
                               "->" + pair.server->RemoteAddr().String() +
                               ": i/o timeout");
  // Only a lower bound is checked: the read must not give up early, while a busy machine may wake
  // it late.
  EXPECT_GE(waited, 100ms);

  // A deadline that has passed fails a read that would wait, at once; bytes
  // already waiting are still returned. The connection stays usable.
  pair.server->SetReadDeadline(Clock::now() - 1s);
  std::tie(n, err) = pair.server->Read(buffer, sizeof buffer);
  EXPECT_TRUE(err.IsTimeout());
  pair.client->Write("x", kNoDeadline);
  // Gives the byte time to reach the server's socket. The deadline set above is still in the past,
  // so the next Read will not wait for it.
  std::this_thread::sleep_for(20ms);
  std::tie(n, err) = pair.server->Read(buffer, sizeof buffer);
  EXPECT_FALSE(err) << err.Message();
  EXPECT_EQ(n, 1u);

  // Without a deadline the read waits as long as it takes.
  pair.server->SetReadDeadline(kNoDeadline);
  std::thread late([&] {
    std::this_thread::sleep_for(150ms);
    pair.client->Write("late", kNoDeadline);
  });
  EXPECT_EQ(ReadFull(*pair.server, 4), "late");
  late.join();
}

TEST(ConnTest, PeerCloseGivesEOFAfterTheData) {
  Pair pair = Connect();
  ASSERT_TRUE(pair.server && pair.client);
  pair.client->Write("QUIT\n", kNoDeadline);
  // The client has no unread input at this point, so Close ends the stream in the normal way,
  // after the data. Closing with unread input would make Linux send a reset, and the server could
  // see an error in place of EOF.
  EXPECT_FALSE(pair.client->Close());
  EXPECT_EQ(ReadFull(*pair.server, 5), "QUIT\n");
  char buffer[16];
  for (int i = 0; i < 2; ++i) {  // and again on every later read
    auto [n, err] = pair.server->Read(buffer, sizeof buffer);
    EXPECT_EQ(n, 0u);
    EXPECT_TRUE(err.IsEOF());
    EXPECT_EQ(err.Message(), "EOF");
  }
}

TEST(ConnTest, LingerZeroResetsThePeer) {
  Pair pair = Connect();
  ASSERT_TRUE(pair.server && pair.client);
  EXPECT_FALSE(pair.server->SetKeepAlive(true));
  EXPECT_FALSE(pair.server->SetNoDelay(false));
  EXPECT_FALSE(pair.server->SetLinger(0));
  pair.server->Write("unread", kNoDeadline);
  EXPECT_FALSE(pair.server->Close());
  char buffer[16];
  Error err;
  size_t n;
  // The six bytes may or may not arrive ahead of the reset, so whatever is read is dropped and the
  // loop runs until the error comes.
  do {
    std::tie(n, err) = pair.client->Read(buffer, sizeof buffer);
  } while (!err);
  EXPECT_EQ(err.system_code(), ECONNRESET) << err.Message();
  EXPECT_FALSE(err.IsEOF());
  EXPECT_FALSE(err.IsTimeout());
}

TEST(ConnTest, CallsAfterCloseFail) {
  Pair pair = Connect();
  ASSERT_TRUE(pair.server && pair.client);
  EXPECT_FALSE(pair.client->Close());
  char byte;
  auto [n, read_err] = pair.client->Read(&byte, 1);
  // Searches for the phrase because the full text also names the operation and both addresses.
  EXPECT_NE(read_err.Message().find("use of closed network connection"),
            std::string::npos)
      << read_err.Message();
  const WriteResult sent = pair.client->Write("x", kNoDeadline);
  EXPECT_EQ(sent.written, 0u);
  EXPECT_TRUE(sent.err);
  EXPECT_TRUE(pair.client->SetNoDelay(true));
  EXPECT_TRUE(pair.client->Close());
  // The addresses are still known, for the log lines written after closing.
  EXPECT_EQ(pair.client->RemoteAddr(), pair.listener->Addr());
}

TEST(ConnTest, WriteDeadlinePassesWhenThePeerStopsReading) {
  Pair pair = Connect();
  ASSERT_TRUE(pair.server && pair.client);
  // Small buffers on both sides limit what the kernel can hold for a peer that does not read, so
  // the 16 MiB payload below (16,777,216 bytes) cannot fit and the write has to wait.
  pair.server->SetWriteBuffer(4096);
  pair.client->SetReadBuffer(4096);
  // Bytes the system takes at once go even after the deadline, and cost no
  // waiting.
  WriteResult sent = pair.server->Write("small", Clock::now() - 1s);
  EXPECT_FALSE(sent.err) << sent.err.Message();
  EXPECT_EQ(sent.written, 5u);
  EXPECT_EQ(sent.waited, Clock::duration::zero());

  const std::string payload(16 << 20, 'x');
  const auto start = Clock::now();
  sent = pair.server->Write(payload, start + 200ms);
  const auto took = Clock::now() - start;
  EXPECT_TRUE(sent.err.IsTimeout()) << sent.err.Message();
  EXPECT_EQ(sent.err.Message(), "write tcp " +
                                    pair.server->LocalAddr().String() + "->" +
                                    pair.server->RemoteAddr().String() +
                                    ": i/o timeout");
  EXPECT_GT(sent.written, 0u);
  EXPECT_LT(sent.written, payload.size());
  // The wait is the time blocked, within the time of the call.
  EXPECT_GE(took, 200ms);
  EXPECT_LT(took, 10s);
  // The bound is below 200ms because part of the call goes into copying bytes the system takes at
  // once, and that time is not counted as waiting.
  EXPECT_GE(sent.waited, 150ms);
  EXPECT_LE(sent.waited, took);

  // With its deadline passed, a write that would have to wait fails at once.
  const auto again = Clock::now();
  // The client has read nothing, so the buffers filled by the previous write are still full and
  // this one meets its passed deadline as soon as it would block.
  sent = pair.server->Write(payload, again);
  EXPECT_TRUE(sent.err.IsTimeout()) << sent.err.Message();
  EXPECT_LT(Clock::now() - again, 1s);
}

TEST(ConnTest, WriteToAResetPeerFailsWithoutSignal) {
  Pair pair = Connect();
  ASSERT_TRUE(pair.server && pair.client);
  pair.client->SetLinger(0);
  pair.client->Close();
  std::this_thread::sleep_for(20ms);
  Error err;
  // A write can still succeed before the reset has been noticed, so the test allows up to 100
  // tries. SIGPIPE is not ignored here: under its default action a raised signal would end the
  // process before the checks below.
  for (int i = 0; i < 100 && !err; ++i) {
    err = pair.server->Write("are you there?\r\n", kNoDeadline).err;
  }
  ASSERT_TRUE(err);
  EXPECT_TRUE(err.system_code() == ECONNRESET || err.system_code() == EPIPE)
      << err.Message();
  EXPECT_FALSE(err.IsTimeout());
}

TEST(ConnTest, AReadAndAWriteRunAtOnce) {
  Pair pair = Connect();
  ASSERT_TRUE(pair.server && pair.client);
  pair.server->SetWriteBuffer(8192);
  // A reader waits on the same end that writes a message too big for the
  // buffers; the peer takes it all, then answers the reader.
  std::string reply;
  // This Read stays blocked until "done" is sent, which happens only after the writer has
  // finished. If Write ever waited for the lock that Read holds, the writer could not proceed and
  // the test would hang.
  std::thread reader([&] { reply = ReadFull(*pair.server, 4); });
  const std::string payload(1 << 20, 'm');
  std::thread writer([&] {
    const WriteResult sent = pair.server->Write(payload, kNoDeadline);
    EXPECT_FALSE(sent.err) << sent.err.Message();
    EXPECT_EQ(sent.written, payload.size());
  });
  EXPECT_EQ(ReadFull(*pair.client, payload.size()), payload);
  writer.join();
  pair.client->Write("done", kNoDeadline);
  reader.join();
  // `reply` is written by the reader thread, so it may be looked at only after the join.
  EXPECT_EQ(reply, "done");
}

TEST(SignalTest, IgnoreSigpipe) {
  struct sigaction saved {};
  // With a null new action sigaction only reports the current one. It is put back before the
  // check, because an ignored SIGPIPE left behind would hide a raised signal from the reset peer
  // test if that ran later in the same process.
  sigaction(SIGPIPE, nullptr, &saved);
  IgnoreSigpipe();
  struct sigaction now {};
  sigaction(SIGPIPE, nullptr, &now);
  sigaction(SIGPIPE, &saved, nullptr);
  EXPECT_EQ(now.sa_handler, SIG_IGN);
}

}  // namespace
}  // namespace platform::net
