// tavrosk_echo: the floor that loopback TCP sets for the server.
//
//   tavrosk_echo [--port=N] [--reply-bytes=B] [--fanout]
//
// Listens on 127.0.0.1 port N (0, the default, picks a free port) and
// prints "listening on 127.0.0.1:PORT". Like the server it runs one thread
// per connection with the same stack size and socket options, reads into a
// 256-byte buffer and answers each line with one write; unlike it, it does
// nothing else. It greets with the server's banner and a first message, and
// answers every line with a message of B bytes (default 256): the white
// code, the line, filler and the server's prompt, so the load generator
// plays it exactly like the server. Sockets block: there are no deadlines
// to keep.
//
// Without --fanout nothing is ever sent unasked. With it, the echo is also
// the floor of a distant sneeze: a line "SNEEZE" makes it write the 38
// bytes a player hears when somebody sneezes elsewhere to every other
// connection, one after another, on the sneezer's thread and under one
// lock, before it answers the sneezer, which is what the server does with
// a sneeze and nothing more. Each connection's writes are serialised by a
// lock of its own, as the server's are, so messages never interleave.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "platform/mutex.h"
#include "platform/thread.h"
#include "tests/support/wire.h"

namespace echo {
namespace {

namespace wire = support::wire;

constexpr size_t kInputBufferSize = 256;

// What the command line sets.
struct Options {
  int port = 0;
  size_t reply_bytes = 256;  // the size of every answer
  bool fanout = false;       // SNEEZE reaches every other connection
};

// One connection: its socket, and the lock that keeps its messages whole.
struct Peer {
  int fd = -1;
  platform::Mutex write_mu;
};

bool writeAll(int fd, std::string_view data) {
  while (!data.empty()) {
    const ssize_t n = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

// Writes one whole message to `to`.
bool send(Peer& to, std::string_view data) {
  platform::MutexLock writing(to.write_mu);
  return writeAll(to.fd, data);
}

// Every connection that has been greeted, for the fan-out. A connection
// joins and leaves under the room's lock, and a fan-out writes under it, so
// a fan-out never meets a closed socket.
class Room {
 public:
  void Join(Peer* p) {
    platform::MutexLock guard(mu_);
    everyone_.push_back(p);
  }
  void Leave(Peer* p) {
    platform::MutexLock guard(mu_);
    std::erase(everyone_, p);
  }
  // The distant sneeze to every connection but `from`, one after another,
  // under the one lock.
  void FanOut(const Peer& from) {
    platform::MutexLock guard(mu_);
    for (Peer* p : everyone_) {
      if (p != &from) send(*p, wire::kDistantSneeze);
    }
  }

 private:
  platform::Mutex mu_;
  std::vector<Peer*> everyone_ GUARDED_BY(mu_);
};

// The one room of the process; never destroyed, as sessions run detached.
Room& room() {
  static Room* const r = new Room;
  return *r;
}

// White, the line, then filler lines of dots up to `bytes` with the prompt;
// never shorter than white, line and prompt.
std::string reply(std::string_view line, size_t bytes) {
  std::string out;
  out.reserve(bytes + line.size() + 16);
  out.append(wire::kWhite).append(line);
  size_t column = line.size();
  while (out.size() + wire::kPrompt.size() < bytes) {
    if (column >= 78 && out.size() + wire::kPrompt.size() + 2 <= bytes) {
      out.append("\r\n");
      column = 0;
    } else {
      out += '.';
      ++column;
    }
  }
  out.append(wire::kPrompt);
  return out;
}

// Reads lines from `self` and answers each, until the peer goes.
void serve(Peer& self, const Options& options) {
  const int fd = self.fd;
  char buffer[kInputBufferSize];
  size_t cursor = 0;
  while (true) {
    const ssize_t n = ::recv(fd, buffer + cursor, kInputBufferSize - cursor, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    cursor += static_cast<size_t>(n);
    if (cursor >= kInputBufferSize) {
      cursor = 0;
      continue;
    }
    bool ok = true;
    while (ok) {
      void* found = std::memchr(buffer, '\n', cursor);
      if (found == nullptr) break;
      const auto length =
          static_cast<size_t>(static_cast<char*>(found) - buffer);
      size_t trimmed = length;
      while (trimmed > 0 &&
             (buffer[trimmed - 1] == '\r' || buffer[trimmed - 1] == ' ')) {
        --trimmed;
      }
      const std::string_view line(buffer, trimmed);
      if (options.fanout && line == "SNEEZE") room().FanOut(self);
      ok = send(self, reply(line, options.reply_bytes));
      cursor -= length + 1;
      std::memmove(buffer, buffer + length + 1, cursor);
    }
    if (!ok) break;
  }
}

// One connection's whole life: options, greeting, answers, close.
void session(int fd, const Options& options) {
  const int on = 1, off = 0;
  setsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on);
  linger hard{1, 0};
  setsockopt(fd, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &off, sizeof off);
  if (!writeAll(fd, wire::kBanner) ||
      !writeAll(fd, reply("Welcome.", options.reply_bytes))) {
    ::close(fd);
    return;
  }
  Peer self;
  self.fd = fd;
  if (options.fanout) room().Join(&self);
  serve(self, options);
  if (options.fanout) room().Leave(&self);
  ::close(fd);
}

// Listens on the port and serves every connection on a thread of its own.
int run(const Options& options) {
  const int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listener < 0) {
    std::perror("socket");
    return 1;
  }
  const int on = 1;
  setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(options.port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) !=
          0 ||
      listen(listener, SOMAXCONN) != 0) {
    std::perror("bind/listen");
    return 1;
  }
  socklen_t size = sizeof address;
  getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size);
  std::printf("listening on 127.0.0.1:%d\n", ntohs(address.sin_port));
  std::fflush(stdout);
  while (true) {
    const int fd = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) {
      if (errno == EINTR || errno == ECONNABORTED || errno == EMFILE ||
          errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
        if (errno != EINTR && errno != ECONNABORTED) usleep(10000);
        continue;
      }
      std::perror("accept");
      return 1;
    }
    if (platform::Error err = platform::thread::StartDetached(
            [fd, options] { session(fd, options); })) {
      std::fprintf(stderr, "cannot start a thread: %s\n",
                   err.Message().c_str());
      ::close(fd);
    }
  }
}

}  // namespace
}  // namespace echo

int main(int argc, char** argv) {
  echo::Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg.rfind("--port=", 0) == 0) {
      options.port = std::atoi(arg.c_str() + 7);
    } else if (arg.rfind("--reply-bytes=", 0) == 0) {
      options.reply_bytes = static_cast<size_t>(std::atol(arg.c_str() + 14));
    } else if (arg == "--fanout") {
      options.fanout = true;
    } else {
      std::fprintf(
          stderr,
          "usage: tavrosk_echo [--port=N] [--reply-bytes=B] [--fanout]\n");
      return 2;
    }
  }
  signal(SIGPIPE, SIG_IGN);
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) == 0) {
    limit.rlim_cur = limit.rlim_max;
    setrlimit(RLIMIT_NOFILE, &limit);
  }
  return echo::run(options);
}
