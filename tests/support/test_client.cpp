// A player's connection, read with timeouts and nothing lost between reads.
#include "tests/support/test_client.h"

namespace support {
namespace {

using platform::Error;
using platform::net::Clock;

constexpr auto kSendTimeout = std::chrono::seconds(10);

}  // namespace

Error TestClient::Connect(int port) {
  auto [conn, err] = platform::net::DialTCP({"127.0.0.1", port});
  if (err) return err;
  // Reached only after a successful dial: a failed one leaves the earlier connection, its pending
  // bytes and its end state as they were.
  conn_ = std::move(conn);
  pending_.clear();
  ended_ = Error();
  return Error();
}

Error TestClient::Send(std::string_view bytes) {
  if (!conn_) return Error("not connected");
  return conn_->Write(bytes, Clock::now() + kSendTimeout).err;
}

Error TestClient::fill(platform::net::TimePoint deadline) {
  if (!conn_) return Error("not connected");
  // The end is sticky: once seen, each later call returns the same error without touching the
  // connection.
  if (ended_) return ended_;
  conn_->SetReadDeadline(deadline);
  char buffer[4096];
  auto [n, err] = conn_->Read(buffer, sizeof buffer);
  // Appended before the error is looked at, so bytes that arrive together with an error are kept.
  pending_.append(buffer, n);
  // A timeout is not recorded, so a later read can still go on.
  if (err && !err.IsTimeout()) ended_ = err;
  return err;
}

std::string TestClient::take(size_t n) {
  std::string taken = pending_.substr(0, n);
  pending_.erase(0, n);
  return taken;
}

std::pair<std::string, Error> TestClient::ReadExactly(
    size_t n, platform::Duration timeout) {
  const auto deadline = Clock::now() + timeout;
  // Pending bytes are used first, and one deadline covers all the passes, so `timeout` bounds the
  // whole call.
  while (pending_.size() < n) {
    Error err = fill(deadline);
    if (err) return {take(pending_.size()), err};
  }
  return {take(n), Error()};
}

std::pair<std::string, Error> TestClient::ReadUntil(
    std::string_view suffix, platform::Duration timeout) {
  const auto deadline = Clock::now() + timeout;
  size_t searched = 0;  // no match starts before this
  for (;;) {
    const size_t at = pending_.find(suffix, searched);
    if (at != std::string::npos) return {take(at + suffix.size()), Error()};
    if (pending_.size() >= suffix.size()) {
      // A match may be split between two reads: with 10 bytes pending and a 3-byte suffix, starts
      // 0 to 7 are ruled out and the next search begins at 8.
      searched = pending_.size() - suffix.size() + 1;
    }
    Error err = fill(deadline);
    if (err) return {take(pending_.size()), err};
  }
}

std::string TestClient::ReadAvailable(platform::Duration quiet_period,
                                      platform::Duration limit) {
  const auto end = Clock::now() + limit;
  for (;;) {
    const auto now = Clock::now();
    if (now >= end) break;
    const auto quiet_end = now + quiet_period;
    // Each successful read starts a new quiet period, cut off at `end`. Any error stops the loop
    // and is not returned, though ended_ keeps a final one.
    if (fill(quiet_end < end ? quiet_end : end)) break;
  }
  return take(pending_.size());
}

bool TestClient::WaitClosed(platform::Duration timeout) {
  const auto deadline = Clock::now() + timeout;
  for (;;) {
    Error err = fill(deadline);
    // Tested before `err`, which is set for a closed connection as well as for a timeout.
    if (ended_) return true;
    if (err) return false;  // the timeout
  }
}

Error TestClient::Close() {
  if (!conn_) return Error("not connected");
  return conn_->Close();
}

Error TestClient::Reset() {
  if (!conn_) return Error("not connected");
  conn_->SetLinger(0);
  return conn_->Close();
}

platform::net::Address TestClient::LocalAddr() const {
  return conn_ ? conn_->LocalAddr() : platform::net::Address{};
}

}  // namespace support
