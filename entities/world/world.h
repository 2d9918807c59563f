// world: the listener and its accept loop.
#ifndef TAVROSK_ENTITIES_WORLD_WORLD_H_
#define TAVROSK_ENTITIES_WORLD_WORLD_H_

#include <string>
#include <utility>

namespace world {

// The listener's settings: the address and port to listen on, as text.
class World {
 public:
  World(std::string listen_host, std::string listen_port)
      : host(std::move(listen_host)), port(std::move(listen_port)) {}

  // Resolves host:port, listens there and accepts connections on the
  // calling thread, giving each to a session thread of its own. Returns
  // only when listening cannot start or accepting fails for good; failures
  // that pass (a shortage of file descriptors or memory, a connection that
  // went away before it was accepted) are logged and retried after a short
  // back-off, so that no peer can stop the game for everybody.
  void Genesis();

 private:
  std::string host;
  std::string port;
};

}  // namespace world

#endif  // TAVROSK_ENTITIES_WORLD_WORLD_H_
