// platform::net: TCP addresses, listeners and connections on POSIX sockets.
//
// Addresses are text: a numeric host (or an empty host, meaning every local
// address) and a port. Connections use non-blocking sockets and poll(), so
// every read and write can be bounded by a deadline; a deadline is a point on
// std::chrono::steady_clock, so a change of the wall clock never fires or
// delays one. Writes never raise SIGPIPE.
#ifndef TAVROSK_PLATFORM_NET_H_
#define TAVROSK_PLATFORM_NET_H_

#include <sys/socket.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "platform/error.h"
#include "platform/mutex.h"

namespace platform::net {

// A TCP endpoint. `host` is a numeric IPv4 or IPv6 address (an IPv6 address
// may carry a "%zone"), or empty for every local address; `port` is 0 to
// 65535, 0 asking the system to pick a free port when listening.
struct Address {
  std::string host;
  int port = 0;

  // host:port, the host in square brackets when it holds ':' or '%':
  // "127.0.0.1:4001", "[::1]:4001", ":4001" for an empty host.
  std::string String() const;

  friend bool operator==(const Address&, const Address&) = default;
};

// A socket address in the form the system calls take.
struct SockAddr {
  sockaddr_storage storage{};
  socklen_t size = 0;

  // The address as the system calls take it, and its family (AF_INET...).
  const sockaddr* get() const {
    return reinterpret_cast<const sockaddr*>(&storage);
  }
  int family() const { return storage.ss_family; }
};

// The socket address of `address`, whose host is numeric (an empty host
// gives the local system's loopback address). Error texts start with
// `what`: "dial: invalid port".
std::pair<SockAddr, Error> SockAddrOf(const Address& address,
                                      std::string_view what);

// host, ":", port; a host holding ':' or '%' is put in square brackets first.
std::string JoinHostPort(std::string_view host, std::string_view port);

// Resolves "host:port" (the host may be in square brackets). The host may be
// a numeric address or a name to look up (the first IPv4 address found is
// preferred); the result's host is always numeric. An empty host stays empty:
// it means every local address (see Listener::Listen). The port is decimal or
// a service name; an empty port means port 0. Error texts name the address,
// e.g. `missing port in address "localhost"`, `invalid port "99999" in
// address "localhost:99999"`, `lookup "no.such.host": Name or service not
// known`.
std::pair<Address, Error> ResolveTCPAddr(std::string_view hostport);

// Whether a failed Accept may succeed if tried again, judged by the error's
// system_code(): true for a shortage of resources (EMFILE, ENFILE, ENOBUFS,
// ENOMEM), a connection that went away before it was accepted
// (ECONNABORTED), an interruption or refusal (EINTR, EPERM), and the network
// errors of the new connection that Linux reports through accept (ENETDOWN,
// EPROTO, ENOPROTOOPT, EHOSTDOWN, ENONET, EHOSTUNREACH, EOPNOTSUPP,
// ENETUNREACH). Each of these concerns one connection or one moment, not the
// listener.
bool IsTemporaryAcceptError(const Error& error);

// Raises the soft limit on open files (RLIMIT_NOFILE) to the hard limit, so
// that many connections can be open at once.
Error RaiseOpenFileLimit();

// Sets SIGPIPE to be ignored for the whole process. Writes already pass
// MSG_NOSIGNAL; this also covers any other write to a socket or pipe.
void IgnoreSigpipe();

// The clock of all deadlines.
using Clock = std::chrono::steady_clock;
using TimePoint = Clock::time_point;
// A deadline that never passes: the operation waits as long as it takes.
inline constexpr TimePoint kNoDeadline = TimePoint::max();

// What a Write did: how many bytes went, from the front of the data; why it
// stopped short (no error when every byte went); and how long it was
// blocked waiting for the peer to take bytes. Bytes the system takes at once
// cost no waiting, so a write that never had to wait reports zero.
struct WriteResult {
  size_t written = 0;
  Error err;
  Clock::duration waited{};
};

// A connection: a stream of bytes both ways. This is a role, so that code
// using connections can be tested with a connection of its own making.
//
// Implementations allow one Read and one Write to run at the same time on
// different threads, and the read deadline to be set from any thread. Writes
// are not serialised by the connection: a caller that writes from several
// threads serialises its Writes, and Close, with a lock of its own. Option
// setters and Close belong to the connection's owner.
class Conn {
 public:
  virtual ~Conn() = default;

  // Socket options. Callers may ignore the errors.
  virtual Error SetKeepAlive(bool on) = 0;
  // 0: Close discards unsent data and resets the connection at once.
  // Above 0: Close waits up to that many seconds for unsent data to go.
  // Below 0: the system's default (Close returns at once, data still goes).
  virtual Error SetLinger(int seconds) = 0;
  // true sends small writes at once; false lets the system join them.
  virtual Error SetNoDelay(bool on) = 0;

  // The point after which a Read that has to wait fails with an error whose
  // IsTimeout() is true. kNoDeadline (the initial value) means wait
  // forever. A new deadline applies to calls that start after it is set.
  virtual Error SetReadDeadline(TimePoint deadline) = 0;

  // Reads up to `size` bytes into `buffer`, waiting until some bytes arrive,
  // the stream ends, an error happens or the read deadline passes. Bytes
  // already waiting are returned even when the deadline has passed. Returns
  // 0 bytes only with an error (or when `size` is 0); the end of the stream
  // is exactly Error::EndOfFile().
  virtual std::pair<size_t, Error> Read(char* buffer, size_t size) = 0;

  // Writes all of `data`, unless an error happens or `deadline` passes
  // while the write waits for the peer (one deadline for the whole message;
  // kNoDeadline waits as long as it takes). A passed deadline fails only a
  // write that has to wait, with an error whose IsTimeout() is true: bytes
  // the system takes at once still go.
  virtual WriteResult Write(std::string_view data, TimePoint deadline) = 0;

  // Closes the connection. Later calls fail with "use of closed network
  // connection"; a second Close returns that error too.
  virtual Error Close() = 0;

  // The two ends, as numeric addresses; an IPv4 peer of a dual-stack
  // listener shows as plain IPv4 ("127.0.0.1", not "::ffff:127.0.0.1").
  // Still known after Close, and after the peer has gone.
  virtual Address LocalAddr() const = 0;
  virtual Address RemoteAddr() const = 0;
};

// A connected TCP socket.
//
// Thread safety: read_mu_ serialises Read; Close takes it, so it waits for a
// Read under way on another thread (at most until that read's deadline).
// Write has no lock: its caller keeps Writes and Close apart (see Conn). The
// read deadline is an atomic. The addresses never change. Lock order:
// platform/mutex.h.
class TCPConn : public Conn {
 public:
  // Takes ownership of `fd`, a connected, non-blocking, close-on-exec
  // stream socket. `remote` is the peer's address as accept or connect gave
  // it: the socket is not asked, because a peer that has already reset the
  // connection is no longer known there. The local address is read from
  // the socket, which keeps it.
  TCPConn(int fd, Address remote);
  // Closes the socket unless Close did.
  ~TCPConn() override;
  TCPConn(const TCPConn&) = delete;
  TCPConn& operator=(const TCPConn&) = delete;

  // Conn, on the socket.
  Error SetKeepAlive(bool on) override;
  Error SetLinger(int seconds) override;
  Error SetNoDelay(bool on) override;
  Error SetReadDeadline(TimePoint deadline) override;
  std::pair<size_t, Error> Read(char* buffer, size_t size) override
      EXCLUDES(read_mu_);
  WriteResult Write(std::string_view data, TimePoint deadline) override;
  Error Close() override EXCLUDES(read_mu_);
  Address LocalAddr() const override { return local_; }
  Address RemoteAddr() const override { return remote_; }

  // The socket's send and receive buffer sizes in bytes (SO_SNDBUF,
  // SO_RCVBUF; the system may round them).
  Error SetWriteBuffer(int bytes);
  Error SetReadBuffer(int bytes);

 private:
  Error setOption(int level, int name, const void* value, unsigned size,
                  const char* what);
  // "read tcp LOCAL->REMOTE" or "write tcp LOCAL->REMOTE", for error texts.
  std::string describe(const char* op) const;

  const int fd_;
  const Address local_;
  const Address remote_;
  std::atomic<bool> closed_{false};
  std::atomic<TimePoint::rep> read_deadline_;
  Mutex read_mu_;
};

// Connects to `address` (numeric host, as ResolveTCPAddr gives). Waits for
// the connection to be made.
std::pair<std::unique_ptr<TCPConn>, Error> DialTCP(const Address& address);

// A listening TCP socket. Accept is for one thread at a time.
class Listener {
 public:
  // Opens a listener on `address` (SO_REUSEADDR, backlog SOMAXCONN). An
  // empty host listens on every local address: on "::" with IPv4 accepted
  // too, or on "0.0.0.0" where IPv6 is not available; an explicit "::" also
  // accepts IPv4. Fails, e.g., when the port is in use:
  // "listen tcp 127.0.0.1:4001: bind: Address already in use".
  static std::pair<std::unique_ptr<Listener>, Error> Listen(
      const Address& address);

  // Closes the socket unless Close did.
  ~Listener();
  Listener(const Listener&) = delete;
  Listener& operator=(const Listener&) = delete;

  // The address actually bound: a port of 0 shows as the port chosen, an
  // empty host as "::" or "0.0.0.0".
  Address Addr() const { return addr_; }

  // Waits for the next connection, whose RemoteAddr is the address accept
  // reported, even for a peer that is already gone. A failure carries the
  // errno in system_code() (see IsTemporaryAcceptError); an interrupted wait
  // is retried here and never returned.
  std::pair<std::unique_ptr<TCPConn>, Error> Accept();

  // Stops listening; connections already accepted stay open.
  Error Close();

 private:
  Listener(int fd, Address addr) : fd_(fd), addr_(std::move(addr)) {}

  int fd_;
  Address addr_;
};

}  // namespace platform::net

#endif  // TAVROSK_PLATFORM_NET_H_
