// support::TestClient: a player's connection as a test sees it.
//
// Connects to 127.0.0.1, sends bytes and reads what the server sends back,
// with a timeout on every read so that a test fails instead of hanging.
// Bytes read but not yet returned are kept, so nothing is lost between two
// reads (ReadUntil returns up to the end of the first match and keeps the
// rest). When a read fails (timeout, end of stream, reset), what was received
// so far is returned along with the error and consumed.
//
// Not thread-safe: one test thread drives it.
#ifndef TAVROSK_TESTS_SUPPORT_TEST_CLIENT_H_
#define TAVROSK_TESTS_SUPPORT_TEST_CLIENT_H_

#include <chrono>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "platform/duration.h"
#include "platform/error.h"
#include "platform/net.h"

namespace support {

class TestClient {
 public:
  // Not connected until Connect.
  TestClient() = default;
  ~TestClient() = default;  // an open connection is closed
  TestClient(const TestClient&) = delete;
  TestClient& operator=(const TestClient&) = delete;

  // Connects to 127.0.0.1:port.
  platform::Error Connect(int port);

  // Writes all of `bytes` (within 10 seconds).
  platform::Error Send(std::string_view bytes);

  // The next `n` bytes.
  std::pair<std::string, platform::Error> ReadExactly(
      size_t n, platform::Duration timeout);
  // Everything up to and including the first occurrence of `suffix`.
  std::pair<std::string, platform::Error> ReadUntil(std::string_view suffix,
                                                    platform::Duration timeout);
  // Everything that arrives until nothing has come for `quiet_period` (or
  // the stream ends, or `limit` has passed); possibly nothing.
  std::string ReadAvailable(
      platform::Duration quiet_period,
      platform::Duration limit = std::chrono::seconds(10));
  // Waits until the server closes or resets the connection: true then,
  // false when `timeout` passes first. Bytes arriving meanwhile are kept for
  // the next read.
  bool WaitClosed(platform::Duration timeout);

  // Closes the connection in the orderly way: the server reads EOF.
  platform::Error Close();
  // Closes with linger 0: the connection is reset, and the server's next
  // read fails with "Connection reset by peer".
  platform::Error Reset();

  // This end's address, as the server's "Connection from" line shows it.
  platform::net::Address LocalAddr() const;
  // The connection itself, for socket options; null when not connected.
  platform::net::TCPConn* conn() { return conn_.get(); }

 private:
  // Reads once into pending_, waiting at most until `deadline`.
  platform::Error fill(platform::net::TimePoint deadline);
  std::string take(size_t n);

  std::unique_ptr<platform::net::TCPConn> conn_;
  std::string pending_;    // received, not yet returned
  platform::Error ended_;  // the end of stream or reset, once seen
};

}  // namespace support

#endif  // TAVROSK_TESTS_SUPPORT_TEST_CLIENT_H_
