#include "entities/world/world.h"

#include <algorithm>
#include <chrono>
#include <memory>
#include <thread>

#include "client/client.h"
#include "platform/log.h"
#include "platform/net.h"
#include "platform/thread.h"

namespace world {

namespace {

using namespace std::chrono_literals;

constexpr std::chrono::milliseconds kFirstBackOff = 5ms;
constexpr std::chrono::milliseconds kLastBackOff = 1s;

// Starts the session of `conn` on a thread of its own.
void StartSession(std::unique_ptr<platform::net::TCPConn> conn) {
  const platform::net::Address peer = conn->RemoteAddr();
  auto owned = std::make_shared<std::unique_ptr<platform::net::TCPConn>>(
      std::move(conn));
  platform::Error err = platform::thread::StartDetached(
      [owned] { client::Spawn(std::move(*owned)); });
  if (err) {
    // The connection is closed when `owned` goes; the others carry on.
    LOGF("Error starting session for %s: %s", peer, err);
  }
}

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

  std::chrono::milliseconds back_off = kFirstBackOff;
  while (true) {
    auto [conn, err] = listener->Accept();
    if (err) {
      if (!platform::net::IsTemporaryAcceptError(err)) {
        LOGF("Error accepting connection: %s. World is ending.", err);
        return;
      }
      LOGF("Error accepting connection: %s. Retrying in %s.", err, back_off);
      std::this_thread::sleep_for(back_off);
      back_off = std::min(back_off * 2, std::chrono::milliseconds(kLastBackOff));
      continue;
    }
    back_off = kFirstBackOff;
    LOGF("Connection from %s.", conn->RemoteAddr());
    StartSession(std::move(conn));
  }
}

}  // namespace world
