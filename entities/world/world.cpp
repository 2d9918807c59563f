// world: Genesis opens the listener; AcceptLoop accepts on it, waits out the
// failures that pass and hands each connection to the session starter.
#include "entities/world/world.h"

#include <algorithm>
#include <thread>

#include "platform/log.h"

namespace world {

namespace {

using namespace std::chrono_literals;

// The pause after a failed accept that may pass: the first after a success,
// doubled after each failure in a row, never above the last.
constexpr std::chrono::milliseconds kFirstBackOff = 5ms;
constexpr std::chrono::milliseconds kLastBackOff = 1s;

}  // namespace

void World::Genesis() {
  const std::string address = platform::net::JoinHostPort(host, port);
  auto [resolved, resolve_err] = platform::net::ResolveTCPAddr(address);
  if (resolve_err) {
    LOGF("Error resolving TCP address, %s. World is ending.", resolve_err);
    return;
  }
  auto [listener, listen_err] = platform::net::Listener::Listen(resolved);
  if (listen_err) {
    LOGF("Error setting up listener, %s. World is ending.", listen_err);
    return;
  }
  LOGF("Accepting connections on: %s", listener->Addr());

  AcceptLoop(
      [&listener = listener] {
        auto [conn, err] = listener->Accept();
        return Accepted(std::move(conn), err);
      },
      start_session,
      [](std::chrono::milliseconds pause) {
        std::this_thread::sleep_for(pause);
      });
}

void AcceptLoop(const std::function<Accepted()>& accept,
                const SessionStarter& start_session,
                const std::function<void(std::chrono::milliseconds)>& pause) {
  std::chrono::milliseconds back_off = kFirstBackOff;
  while (true) {
    auto [conn, err] = accept();
    if (err) {
      if (!platform::net::IsTemporaryAcceptError(err)) {
        LOGF("Error accepting connection: %s. World is ending.", err);
        return;
      }
      LOGF("Error accepting connection: %s. Retrying in %s.", err, back_off);
      pause(back_off);
      back_off = std::min(back_off * 2, kLastBackOff);
      continue;
    }
    back_off = kFirstBackOff;
    LOGF("Connection from %s.", conn->RemoteAddr());
    start_session(std::move(conn));
  }
}

}  // namespace world
