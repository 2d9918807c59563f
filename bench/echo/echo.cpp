// tavrosk_echo: the floor that loopback TCP sets for the server.
//
//   tavrosk_echo [--port=N] [--reply-bytes=B]
//
// Listens on 127.0.0.1 port N (0, the default, picks a free port) and
// prints "listening on 127.0.0.1:PORT". Like the server it runs one thread
// per connection with the same stack size and socket options, reads into a
// 256-byte buffer and answers each line with one write; unlike it, it does
// nothing else. It greets with the server's banner and a first message, and
// answers every line with a message of B bytes (default 256): the white
// code, the line, filler and the server's prompt, so the load generator
// plays it exactly like the server. Nothing is ever sent unasked, so there
// are no broadcasts. Sockets block: there are no deadlines to keep.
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

#include "platform/thread.h"
#include "tests/support/wire.h"

namespace echo {
namespace {

namespace wire = support::wire;

constexpr size_t kInputBufferSize = 256;

bool writeAll(int fd, std::string_view data) {
  while (!data.empty()) {
    const ssize_t n = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

// White, the line, then filler lines of dots up to `replyBytes` with the
// prompt; never shorter than white, line and prompt.
std::string reply(std::string_view line, size_t replyBytes) {
  std::string out;
  out.reserve(replyBytes + line.size() + 16);
  out.append(wire::kWhite).append(line);
  size_t column = line.size();
  while (out.size() + wire::kPrompt.size() < replyBytes) {
    if (column >= 78 && out.size() + wire::kPrompt.size() + 2 <= replyBytes) {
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

// Serves one connection until its peer goes, answering with `replyBytes`.
void session(int fd, size_t replyBytes) {
  const int on = 1, off = 0;
  setsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on);
  linger hard{1, 0};
  setsockopt(fd, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &off, sizeof off);
  if (!writeAll(fd, wire::kBanner) ||
      !writeAll(fd, reply("Welcome.", replyBytes))) {
    ::close(fd);
    return;
  }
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
      ok = writeAll(fd, reply(std::string_view(buffer, trimmed), replyBytes));
      cursor -= length + 1;
      std::memmove(buffer, buffer + length + 1, cursor);
    }
    if (!ok) break;
  }
  ::close(fd);
}

// Listens on `port` and serves every connection on a thread of its own.
int run(int port, size_t replyBytes) {
  const int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listener < 0) {
    std::perror("socket");
    return 1;
  }
  const int on = 1;
  setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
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
    if (platform::Error err =
            platform::thread::StartDetached(
                [fd, replyBytes] { session(fd, replyBytes); })) {
      std::fprintf(stderr, "cannot start a thread: %s\n",
                   err.Message().c_str());
      ::close(fd);
    }
  }
}

}  // namespace
}  // namespace echo

int main(int argc, char** argv) {
  int port = 0;
  size_t replyBytes = 256;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg.rfind("--port=", 0) == 0) {
      port = std::atoi(arg.c_str() + 7);
    } else if (arg.rfind("--reply-bytes=", 0) == 0) {
      replyBytes = static_cast<size_t>(std::atol(arg.c_str() + 14));
    } else {
      std::fprintf(stderr,
                   "usage: tavrosk_echo [--port=N] [--reply-bytes=B]\n");
      return 2;
    }
  }
  signal(SIGPIPE, SIG_IGN);
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) == 0) {
    limit.rlim_cur = limit.rlim_max;
    setrlimit(RLIMIT_NOFILE, &limit);
  }
  return echo::run(port, replyBytes);
}
