// The Tavrosk server: one console process; it takes no arguments.
//
// Start-up runs on the main thread in a fixed order: the first log line, the
// configuration, the statistics, the world, then the listener, which keeps
// the main thread until accepting fails for good. The process then ends at
// once, cutting any open sessions.
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "client/client.h"
#include "entities/mobile/player/player.h"
#include "entities/world/world.h"
#include "platform/log.h"
#include "platform/net.h"
#include "platform/thread.h"
#include "utils/config/config.h"
#include "utils/loader/loader.h"
#include "utils/stats/stats.h"

namespace {

// Runs the session of `conn` on a detached thread of its own, so that the
// listener goes straight back to accepting.
void startSession(std::unique_ptr<platform::net::Conn> conn) {
  const platform::net::Address peer = conn->RemoteAddr();
  auto owned =
      std::make_shared<std::unique_ptr<platform::net::Conn>>(std::move(conn));
  platform::Error err = platform::thread::StartDetached(
      [owned] { client::Spawn(std::move(*owned)); });
  if (err) {
    // The connection is closed when `owned` goes; the others carry on.
    LOGF("Error starting session for %s: %s", peer, err);
  }
}

}  // namespace

int main() {
  LOGF("Starting Tavrosk server...");
  // A peer that goes away must never stop the server, and every player
  // needs a file descriptor.
  platform::net::IgnoreSigpipe();
  if (platform::Error err = platform::net::RaiseOpenFileLimit()) {
    LOGF("Cannot raise the open file limit: %s", err);
  }

  config::Read();
  stats::Start([] { return player::PlayerList().Length(); });
  loader::Load();
  world::World(config::ListenAddress(), config::ListenPort(), startSession)
      .Genesis();

  LOGF("Tavrosk server ending");
  std::fflush(nullptr);
  std::_Exit(0);
}
