// world: the listener and its accept loop.
//
// World listens on its address and gives every connection it accepts to the
// session starter it was built with; what a session is, the starter alone
// knows (the server's starter runs one on a thread of its own). The accept
// loop is also offered apart from the listener, so that a test can feed it
// connections and failures of its own.
#ifndef TAVROSK_ENTITIES_WORLD_WORLD_H_
#define TAVROSK_ENTITIES_WORLD_WORLD_H_

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "platform/error.h"
#include "platform/net.h"

namespace world {

// Starts the session of an accepted connection and returns without waiting
// for the session to end.
using SessionStarter =
    std::function<void(std::unique_ptr<platform::net::Conn>)>;

// The listener: the address and port to listen on, as text, and the
// starter that every accepted connection goes to.
class World {
 public:
  // Nothing happens until Genesis, which listens on listen_host:listen_port
  // and hands each connection to `session_starter`.
  World(std::string listen_host, std::string listen_port,
        SessionStarter session_starter)
      : host(std::move(listen_host)),
        port(std::move(listen_port)),
        start_session(std::move(session_starter)) {}

  // Resolves host:port, listens there and runs AcceptLoop on the calling
  // thread with the listener. Returns only when listening cannot start or
  // accepting fails for good.
  void Genesis();

 private:
  std::string host;
  std::string port;
  SessionStarter start_session;
};

// What one wait for a connection gives: the connection, or why there is none.
using Accepted =
    std::pair<std::unique_ptr<platform::net::Conn>, platform::Error>;

// Calls `accept` again and again and gives each connection to
// `start_session`, logging it. A failure that may pass
// (platform::net::IsTemporaryAcceptError: a shortage of descriptors or
// memory, a peer that went away or had network trouble before it was
// accepted) is logged and waited out by `pause` before the next call, so
// that no peer can stop the game for everybody: 5 ms after a success,
// doubled after each failure in a row, up to 1 s. Any other failure is
// logged as the end of the world and returned from. Genesis passes its
// listener's Accept and a real sleep.
void AcceptLoop(const std::function<Accepted()>& accept,
                const SessionStarter& start_session,
                const std::function<void(std::chrono::milliseconds)>& pause);

}  // namespace world

#endif  // TAVROSK_ENTITIES_WORLD_WORLD_H_
