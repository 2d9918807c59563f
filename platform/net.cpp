// TCP over POSIX sockets: addresses and their resolution, the listener, and
// connections with deadlines on reads and writes.
#include "platform/net.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>

namespace platform::net {
namespace {

// `what "value" in address "hostport"`.
Error quotedError(std::string_view what, std::string_view value,
                  std::string_view hostport) {
  std::string message(what);
  message += " \"";
  message += value;
  message += "\" in address \"";
  message += hostport;
  message += "\"";
  return Error(std::move(message));
}

// The form without a quoted value, for faults of the whole text: `missing port in address
// "localhost"`.
Error addressError(std::string_view what, std::string_view hostport) {
  std::string message(what);
  message += " in address \"";
  message += hostport;
  message += "\"";
  return Error(std::move(message));
}

// The numeric host of `addr`; an IPv4 address reached through an IPv6
// socket ("::ffff:127.0.0.1") is shown as plain IPv4.
std::string hostText(const sockaddr_storage& addr, socklen_t size) {
  char text[NI_MAXHOST] = "";
  if (addr.ss_family == AF_INET6) {
    const auto& in6 = reinterpret_cast<const sockaddr_in6&>(addr);
    if (IN6_IS_ADDR_V4MAPPED(&in6.sin6_addr)) {
      in_addr in4;
      // A mapped address keeps its IPv4 part in the last 4 of its 16 bytes, already in network
      // order, so it can be copied as it is.
      std::memcpy(&in4, &in6.sin6_addr.s6_addr[12], sizeof in4);
      if (inet_ntop(AF_INET, &in4, text, sizeof text) == nullptr) return "";
      return text;
    }
  }
  // NI_NUMERICHOST keeps this from asking a name server, so showing a peer's address never waits
  // on a lookup.
  if (getnameinfo(reinterpret_cast<const sockaddr*>(&addr), size, text,
                  sizeof text, nullptr, 0, NI_NUMERICHOST) != 0) {
    return "";
  }
  return text;
}

// Ports are stored in network byte order, hence ntohs. A family other than IPv4 and IPv6 gives 0.
int portOf(const sockaddr_storage& addr) {
  if (addr.ss_family == AF_INET) {
    return ntohs(reinterpret_cast<const sockaddr_in&>(addr).sin_port);
  }
  if (addr.ss_family == AF_INET6) {
    return ntohs(reinterpret_cast<const sockaddr_in6&>(addr).sin6_port);
  }
  return 0;
}

Address addressOf(const sockaddr_storage& addr, socklen_t size) {
  return Address{hostText(addr, size), portOf(addr)};
}

// Asks the system which address the socket really has, so a listener bound to port 0 learns the
// port it was given. A failure gives a default Address instead of an error.
Address localAddressOf(int fd) {
  sockaddr_storage addr{};
  socklen_t size = sizeof addr;
  if (getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &size) != 0) {
    return Address{};
  }
  return addressOf(addr, size);
}

// The text of a getaddrinfo failure.
std::string lookupReason(int code, int saved_errno) {
  // Only EAI_SYSTEM leaves its cause in errno; the other codes have a text of their own.
  if (code != EAI_SYSTEM) return gai_strerror(code);
  char buffer[256];
  // The GNU strerror_r returns the text, which may or may not be in buffer.
  return strerror_r(saved_errno, buffer, sizeof buffer);
}

// The outcome of splitHostPort. host and port are views into the text that was split, so they must
// not outlive it; they count only when error is unset.
struct HostPort {
  std::string_view host;
  std::string_view port;
  Error error;
};

// Splits "host:port" or "[host]:port".
HostPort splitHostPort(std::string_view hostport) {
  HostPort result;
  std::string_view rest;
  if (!hostport.empty() && hostport.front() == '[') {
    const size_t end = hostport.find(']');
    if (end == std::string_view::npos) {
      result.error = addressError("missing ']'", hostport);
      return result;
    }
    // For "[::1]:80" the bracket is found at 4, so host is the 3 characters "::1" and rest is
    // ":80".
    result.host = hostport.substr(1, end - 1);
    rest = hostport.substr(end + 1);
    if (rest.empty()) {
      result.error = addressError("missing port", hostport);
      return result;
    }
    if (rest.front() != ':') {
      result.error = addressError("unexpected text after ']'", hostport);
      return result;
    }
    result.port = rest.substr(1);
    return result;
  }
  // The last colon separates the port. For "::1" that leaves ":" as the host, which still holds a
  // colon and is refused below: an IPv6 address has to come in brackets.
  const size_t colon = hostport.rfind(':');
  if (colon == std::string_view::npos) {
    result.error = addressError("missing port", hostport);
    return result;
  }
  result.host = hostport.substr(0, colon);
  if (result.host.find(':') != std::string_view::npos) {
    result.error = addressError("too many colons", hostport);
    return result;
  }
  result.port = hostport.substr(colon + 1);
  return result;
}

// The number of a port given in decimal or as a service name.
std::pair<int, Error> resolvePort(std::string_view port,
                                  std::string_view hostport) {
  // "host:" and "[host]:" are accepted and mean port 0.
  if (port.empty()) return {0, Error()};
  if (port.find_first_not_of("0123456789") == std::string_view::npos) {
    int value = 0;
    for (char digit : port) {
      value = value * 10 + (digit - '0');
      // Checked after each digit, so value never exceeds 65535 * 10 + 9 = 655359 and cannot
      // overflow, however long the text. "65536" passes as 6553 and is refused at its last digit.
      if (value > 65535) {
        return {0, quotedError("invalid port", port, hostport)};
      }
    }
    return {value, Error()};
  }
  // Not a number, so it is looked up as a service name for TCP. No host is given, since only the
  // port of the first result is used.
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_PASSIVE;
  addrinfo* list = nullptr;
  // getaddrinfo needs a terminated string, which a string_view does not promise.
  const std::string service(port);
  if (getaddrinfo(nullptr, service.c_str(), &hints, &list) != 0) {
    return {0, quotedError("unknown port", port, hostport)};
  }
  sockaddr_storage addr{};
  std::memcpy(&addr, list->ai_addr, list->ai_addrlen);
  freeaddrinfo(list);
  return {portOf(addr), Error()};
}

// The numeric form of a host name or address, preferring IPv4.
std::pair<std::string, Error> resolveHost(std::string_view host) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* list = nullptr;
  const std::string name(host);
  const int code = getaddrinfo(name.c_str(), nullptr, &hints, &list);
  if (code != 0) {
    return {"", Error("lookup \"" + name + "\": " + lookupReason(code, errno))};
  }
  // The first result stands unless an IPv4 one is found, so a host with IPv6 addresses alone still
  // resolves.
  const addrinfo* chosen = list;
  for (const addrinfo* entry = list; entry != nullptr; entry = entry->ai_next) {
    if (entry->ai_family == AF_INET) {
      chosen = entry;
      break;
    }
  }
  // chosen points into the list, so the address and its size are copied out before the list is
  // freed.
  sockaddr_storage addr{};
  std::memcpy(&addr, chosen->ai_addr, chosen->ai_addrlen);
  const socklen_t size = chosen->ai_addrlen;
  freeaddrinfo(list);
  return {hostText(addr, size), Error()};
}

// What waitFor reports when the deadline passed.
constexpr int kDeadlinePassed = -1;

// Waits until `fd` is ready for `events` or `deadline` passes: 0 when ready
// (or woken for nothing: the caller just tries its call again),
// kDeadlinePassed, or the errno of a failed poll. Builds no text, so a read
// that waits costs no allocation.
int waitFor(int fd, short events, TimePoint deadline) {
  // A signal or an early end of poll comes round again, and the time left is worked out afresh
  // from the deadline, so interruptions do not lengthen the wait.
  for (;;) {
    int timeout_ms = -1;
    if (deadline != kNoDeadline) {
      const auto left = deadline - Clock::now();
      if (left <= Clock::duration::zero()) return kDeadlinePassed;
      // Rounded up: with 0.4 ms left, rounding down would give poll a timeout of 0 and the loop
      // would spin until the deadline.
      const auto ms =
          std::chrono::ceil<std::chrono::milliseconds>(left).count();
      // poll takes an int, at most about 24.8 days in milliseconds. A longer wait is cut to that
      // and goes on in the next round.
      timeout_ms = ms > INT_MAX ? INT_MAX : static_cast<int>(ms);
    }
    pollfd entry{fd, events, 0};
    const int ready = poll(&entry, 1, timeout_ms);
    // poll also returns a positive count for an error or a hang-up on the socket; the caller's
    // next recv or send then reports the cause.
    if (ready > 0) return 0;
    if (ready < 0 && errno != EINTR) return errno;
  }
}

// The error for a waitFor result other than 0.
Error waitError(const std::string& what, int result) {
  if (result == kDeadlinePassed) {
    return Error(what + ": i/o timeout", Error::Kind::kTimeout);
  }
  return SystemError(what + ": poll", result);
}

// A failed read or write. ETIMEDOUT here means the system gave up on the
// peer (retransmissions or keep-alive probes went unanswered): the
// connection is dead, which is not a passed deadline, so it is not reported
// as a timeout.
Error socketError(const std::string& what, int code) {
  Error err = SystemError(what, code);
  // The text and the code are kept; only the kind changes.
  if (err.IsTimeout()) return Error(err.Message(), Error::Kind::kOther, code);
  return err;
}

Error closedError(const std::string& what) {
  return Error(what + ": use of closed network connection");
}

// Whether a failure to open an IPv6 socket means this host has no IPv6.
bool noIPv6(int code) {
  return code == EAFNOSUPPORT || code == EADDRNOTAVAIL ||
         code == EPROTONOSUPPORT;
}

// A listening socket bound to `bind` (numeric host); errors name `shown`.
std::pair<int, Error> listenOn(const Address& bind, const Address& shown) {
  const std::string what = "listen tcp " + shown.String();
  auto [addr, err] = SockAddrOf(bind, what);
  if (err) return {-1, err};
  // Left blocking, unlike the connections: Accept waits inside accept4 and has no deadline.
  const int fd = socket(addr.family(), SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return {-1, SystemError(what + ": socket", errno)};
  const int on = 1;
  const int off = 0;
  // Lets a restarted server bind its port while connections of the previous run are still in
  // TIME_WAIT. A failure here is ignored; bind reports what matters.
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  if (addr.family() == AF_INET6) {
    // The IPv6 wildcard takes IPv4 connections too.
    const auto& in6 = reinterpret_cast<const sockaddr_in6&>(addr.storage);
    if (IN6_IS_ADDR_UNSPECIFIED(&in6.sin6_addr)) {
      // The default is a system setting, so it is cleared explicitly. It has to happen before
      // bind.
      setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &off, sizeof off);
    }
  }
  if (::bind(fd, addr.get(), addr.size) != 0) {
    // Saved first, because close may overwrite errno.
    const int code = errno;
    ::close(fd);
    return {-1, SystemError(what + ": bind", code)};
  }
  if (::listen(fd, SOMAXCONN) != 0) {
    const int code = errno;
    ::close(fd);
    return {-1, SystemError(what + ": listen", code)};
  }
  return {fd, Error()};
}

}  // namespace

// Turns a numeric address into the form the socket calls take. It never asks a name server: a host
// name fails here and has to go through ResolveTCPAddr first. `what` opens the error's text.
std::pair<SockAddr, Error> SockAddrOf(const Address& address,
                                      std::string_view what) {
  SockAddr result;
  if (address.port < 0 || address.port > 65535) {
    return {result, Error(std::string(what) + ": invalid port")};
  }
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_NUMERICHOST | AI_NUMERICSERV;
  addrinfo* list = nullptr;
  const std::string port = std::to_string(address.port);
  // Without AI_PASSIVE a null host means the loopback address, so dialling an empty host reaches
  // this machine. A listener wanting every interface must therefore name the wildcard, as Listen
  // does.
  const int code =
      getaddrinfo(address.host.empty() ? nullptr : address.host.c_str(),
                  port.c_str(), &hints, &list);
  if (code != 0) {
    return {result,
            Error(std::string(what) + ": " + lookupReason(code, errno))};
  }
  std::memcpy(&result.storage, list->ai_addr, list->ai_addrlen);
  result.size = list->ai_addrlen;
  freeaddrinfo(list);
  return {result, Error()};
}

std::string Address::String() const {
  return JoinHostPort(host, std::to_string(port));
}

std::string JoinHostPort(std::string_view host, std::string_view port) {
  std::string result;
  // A colon marks an IPv6 address and a percent sign its zone. The brackets keep the port apart,
  // "[::1]:80", in the form splitHostPort reads back.
  if (host.find_first_of(":%") != std::string_view::npos) {
    result += '[';
    result += host;
    result += ']';
  } else {
    result += host;
  }
  result += ':';
  result += port;
  return result;
}

// Splits the text, then resolves the port before the host, so a bad port is reported without
// waiting for a name lookup.
std::pair<Address, Error> ResolveTCPAddr(std::string_view hostport) {
  HostPort parts = splitHostPort(hostport);
  if (parts.error) return {Address{}, parts.error};
  auto [port, port_err] = resolvePort(parts.port, hostport);
  if (port_err) return {Address{}, port_err};
  // ":4000" keeps its empty host. Listen takes that as all interfaces, DialTCP as loopback.
  if (parts.host.empty()) return {Address{"", port}, Error()};
  auto [host, host_err] = resolveHost(parts.host);
  if (host_err) return {Address{}, host_err};
  return {Address{std::move(host), port}, Error()};
}

bool IsTemporaryAcceptError(const Error& error) {
  switch (error.system_code()) {
    // The first four are shortages of descriptors or memory, which can pass as other connections
    // close. ECONNABORTED is a peer that left before it was accepted.
    case EMFILE:
    case ENFILE:
    case ENOBUFS:
    case ENOMEM:
    case ECONNABORTED:
    case EINTR:
    case EPERM:
    // Network errors already pending on the new connection, which Linux
    // reports through accept; they concern that peer alone.
    case ENETDOWN:
    case EPROTO:
    case ENOPROTOOPT:
    case EHOSTDOWN:
    case ENONET:
    case EHOSTUNREACH:
    case EOPNOTSUPP:
    case ENETUNREACH:
      return true;
    default:
      return false;
  }
}

Error RaiseOpenFileLimit() {
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0) {
    return SystemError("getrlimit RLIMIT_NOFILE", errno);
  }
  // A process may raise its soft limit up to the hard one without privileges, for example from
  // 1024 to 4096. When they are equal there is nothing to do.
  if (limit.rlim_cur == limit.rlim_max) return Error();
  limit.rlim_cur = limit.rlim_max;
  if (setrlimit(RLIMIT_NOFILE, &limit) != 0) {
    return SystemError("setrlimit RLIMIT_NOFILE", errno);
  }
  return Error();
}

// Applies to the whole process. TCPConn::Write already passes MSG_NOSIGNAL, so this matters for
// other writes, such as log lines to a standard error whose reader has gone: they fail with EPIPE
// instead of ending the process.
void IgnoreSigpipe() {
  struct sigaction action {};
  action.sa_handler = SIG_IGN;
  sigemptyset(&action.sa_mask);
  sigaction(SIGPIPE, &action, nullptr);
}

// --- TCPConn ---

TCPConn::TCPConn(int fd, Address remote)
    : fd_(fd),
      local_(localAddressOf(fd)),
      remote_(std::move(remote)),
      read_deadline_(kNoDeadline.time_since_epoch().count()) {}

TCPConn::~TCPConn() {
  // After Close the number may already belong to another descriptor, so it must not be closed
  // again.
  if (!closed_.load()) ::close(fd_);
}

std::string TCPConn::describe(const char* op) const {
  return std::string(op) + " tcp " + local_.String() + "->" + remote_.String();
}

Error TCPConn::setOption(int level, int name, const void* value, unsigned size,
                         const char* what) {
  const std::string call = std::string("setsockopt ") + what;
  if (closed_.load()) return closedError(call);
  if (setsockopt(fd_, level, name, value, size) != 0) {
    return SystemError(call, errno);
  }
  return Error();
}

Error TCPConn::SetKeepAlive(bool on) {
  const int value = on ? 1 : 0;
  return setOption(SOL_SOCKET, SO_KEEPALIVE, &value, sizeof value,
                   "SO_KEEPALIVE");
}

Error TCPConn::SetLinger(int seconds) {
  linger value{};
  // A negative value turns lingering off, the system's default. With 0, close drops unsent data
  // and resets the connection; a positive value lets close wait up to that many seconds.
  value.l_onoff = seconds >= 0 ? 1 : 0;
  value.l_linger = seconds >= 0 ? seconds : 0;
  return setOption(SOL_SOCKET, SO_LINGER, &value, sizeof value, "SO_LINGER");
}

// When on, small writes go out at once instead of being held back to be joined with later ones.
Error TCPConn::SetNoDelay(bool on) {
  const int value = on ? 1 : 0;
  return setOption(IPPROTO_TCP, TCP_NODELAY, &value, sizeof value,
                   "TCP_NODELAY");
}

// Linux doubles the requested size for its own bookkeeping and silently caps it at a system limit,
// for this buffer and the read buffer alike.
Error TCPConn::SetWriteBuffer(int bytes) {
  return setOption(SOL_SOCKET, SO_SNDBUF, &bytes, sizeof bytes, "SO_SNDBUF");
}

Error TCPConn::SetReadBuffer(int bytes) {
  return setOption(SOL_SOCKET, SO_RCVBUF, &bytes, sizeof bytes, "SO_RCVBUF");
}

Error TCPConn::SetReadDeadline(TimePoint deadline) {
  // Takes no lock, so it does not block behind a waiting Read. A wait already inside poll keeps
  // its old deadline; the new one counts from the next waitFor call.
  read_deadline_.store(deadline.time_since_epoch().count());
  return Error();
}

std::pair<size_t, Error> TCPConn::Read(char* buffer, size_t size) {
  // Held through the whole wait, so Close cannot release the descriptor under a running recv.
  MutexLock lock(read_mu_);
  if (closed_.load()) return {0, closedError(describe("read"))};
  // recv with size 0 would return 0, which below means the end of the stream.
  if (size == 0) return {0, Error()};
  for (;;) {
    // Tried before any waiting, so data that has already arrived is returned even when the
    // deadline has passed.
    const ssize_t n = ::recv(fd_, buffer, size, 0);
    if (n > 0) return {static_cast<size_t>(n), Error()};
    if (n == 0) return {0, Error::EndOfFile()};
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) {
      return {0, socketError(describe("read"), errno)};
    }
    const int waited = waitFor(
        fd_, POLLIN, TimePoint(TimePoint::duration(read_deadline_.load())));
    if (waited != 0) return {0, waitError(describe("read"), waited)};
  }
}

// Sends all of `data` or stops at the first error, with `written` telling how much the system took
// before it. The deadline covers the whole call and is not renewed after each part. No lock is
// taken here: callers keep writes and Close apart with the session's write lock
// (platform/mutex.h).
WriteResult TCPConn::Write(std::string_view data, TimePoint deadline) {
  WriteResult result;
  if (closed_.load()) {
    result.err = closedError(describe("write"));
    return result;
  }
  while (result.written < data.size()) {
    const ssize_t n = ::send(fd_, data.data() + result.written,
                             data.size() - result.written, MSG_NOSIGNAL);
    if (n >= 0) {
      // The system may take only a part: after 1000 of 3000 bytes the next send starts at 1000
      // with 2000 left.
      result.written += static_cast<size_t>(n);
      continue;
    }
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) {
      result.err = socketError(describe("write"), errno);
      return result;
    }
    // Only the time spent waiting for room counts as waited.
    const TimePoint start = Clock::now();
    // The wait is added to `waited` before its result is looked at, so a write that times out
    // reports its waiting too.
    const int ready = waitFor(fd_, POLLOUT, deadline);
    result.waited += Clock::now() - start;
    if (ready != 0) {
      result.err = waitError(describe("write"), ready);
      return result;
    }
  }
  return result;
}

Error TCPConn::Close() {
  // Waits for a Read in progress, which can last until that Read's deadline.
  MutexLock lock(read_mu_);
  if (closed_.load()) return closedError(describe("close"));
  // Set before the close, so that even a failed one leaves nothing for the destructor or a second
  // Close to do.
  closed_.store(true);
  // Linux releases the descriptor even when close reports an error, so it
  // is never closed twice.
  if (::close(fd_) != 0) return SystemError(describe("close"), errno);
  return Error();
}

std::pair<std::unique_ptr<TCPConn>, Error> DialTCP(const Address& address) {
  const std::string what = "dial tcp " + address.String();
  auto [addr, err] = SockAddrOf(address, what);
  if (err) return {nullptr, err};
  const int fd = socket(addr.family(), SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return {nullptr, SystemError(what + ": socket", errno)};
  // The socket still blocks here, so this waits until the connection is made or the system gives
  // up; there is no deadline.
  if (connect(fd, addr.get(), addr.size) != 0) {
    const int code = errno;
    ::close(fd);
    return {nullptr, SystemError(what + ": connect", code)};
  }
  // Read and Write count on EAGAIN to get to waitFor. On a blocking socket they would wait inside
  // recv or send and miss their deadlines.
  const int flags = fcntl(fd, F_GETFL);
  if (flags < 0 || fcntl(fd, F_SETFL, flags | O_NONBLOCK) != 0) {
    const int code = errno;
    ::close(fd);
    return {nullptr, SystemError(what + ": fcntl", code)};
  }
  return {std::make_unique<TCPConn>(fd, addressOf(addr.storage, addr.size)),
          Error()};
}

// --- Listener ---

std::pair<std::unique_ptr<Listener>, Error> Listener::Listen(
    const Address& address) {
  std::pair<int, Error> opened;
  if (address.host.empty()) {
    opened = listenOn(Address{"::", address.port}, address);
    // Only a host without IPv6 falls back to IPv4. Another failure, such as a port in use, is
    // returned as it is.
    if (opened.second && noIPv6(opened.second.system_code())) {
      opened = listenOn(Address{"0.0.0.0", address.port}, address);
    }
  } else {
    opened = listenOn(address, address);
  }
  auto [fd, err] = opened;
  if (err) return {nullptr, err};
  return {std::unique_ptr<Listener>(new Listener(fd, localAddressOf(fd))),
          Error()};
}

Listener::~Listener() {
  // fd_ is -1 once Close has run.
  if (fd_ >= 0) ::close(fd_);
}

std::pair<std::unique_ptr<TCPConn>, Error> Listener::Accept() {
  if (fd_ < 0) return {nullptr, closedError("accept tcp " + addr_.String())};
  for (;;) {
    sockaddr_storage peer{};
    socklen_t size = sizeof peer;
    // Linux does not pass the listener's flags on to accepted sockets, so both are asked for here;
    // the connection's deadlines need the non-blocking one.
    const int fd = accept4(fd_, reinterpret_cast<sockaddr*>(&peer), &size,
                           SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd >= 0) {
      return {std::make_unique<TCPConn>(fd, addressOf(peer, size)), Error()};
    }
    if (errno == EINTR) continue;
    // Keeps the errno in the error, which is what IsTemporaryAcceptError looks at.
    return {nullptr, SystemError("accept tcp " + addr_.String(), errno)};
  }
}

Error Listener::Close() {
  if (fd_ < 0) return closedError("close tcp " + addr_.String());
  const int fd = fd_;
  // Cleared before the close, so that a failed one is not tried again on a number that may have
  // been reused.
  fd_ = -1;
  if (::close(fd) != 0) {
    return SystemError("close tcp " + addr_.String(), errno);
  }
  return Error();
}

}  // namespace platform::net
