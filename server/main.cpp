// The Tavrosk server: one console process; it takes no arguments.
//
// Start-up runs on the main thread in a fixed order: the first log line, the
// configuration, the statistics, the world, then the listener, which keeps
// the main thread until accepting fails for good. The process then ends at
// once, cutting any open sessions.
#include <cstdio>
#include <cstdlib>

#include "entities/world/world.h"
#include "platform/log.h"
#include "platform/net.h"
#include "utils/config/config.h"
#include "utils/loader/loader.h"
#include "utils/stats/stats.h"

int main() {
  LOGF("Starting Tavrosk server...");
  // A peer that goes away must never stop the server, and every player
  // needs a file descriptor.
  platform::net::IgnoreSigpipe();
  if (platform::Error err = platform::net::RaiseOpenFileLimit()) {
    LOGF("Cannot raise the open file limit: %s", err);
  }

  config::Read();
  stats::Start();
  loader::Load();
  world::World(config::ListenAddress, config::ListenPort).Genesis();

  LOGF("Tavrosk server ending");
  std::fflush(nullptr);
  std::_Exit(0);
}
