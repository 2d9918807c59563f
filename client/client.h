// client: one session per accepted connection.
//
// A session greets the peer, creates a player for it and then reads the
// connection, cutting the bytes into lines (LineBuffer) that the player runs
// as commands on this same thread. It ends when the player has quit, after
// 10 minutes without a byte (the server then makes the player quit), when a
// read fails or the peer closes, or once a write to the peer has failed; it
// then takes the player out of the world, logs what went wrong and closes the
// connection.
//
// Client is the player's sender: every message to the player, from any
// thread, leaves through Send, the only writer to the connection.
//
// Locks: the error slot (bail_mu_) is the innermost lock of the server;
// nothing is taken while it is held. write_mu_ lets one message at a time be
// written, with its own deadline; it is taken after any location lock or
// the lock of the list of players, and only the error slot is taken while it
// is held. The prompt has a lock of its own, held only to copy or replace it.
#ifndef TAVROSK_CLIENT_CLIENT_H_
#define TAVROSK_CLIENT_CLIENT_H_

#include <chrono>
#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "client/line_buffer.h"
#include "platform/error.h"
#include "platform/fmt.h"
#include "platform/net.h"
#include "utils/parser/parser.h"
#include "utils/sender/sender.h"

namespace client {

// A session whose peer sends nothing for this long is made to quit.
inline constexpr std::chrono::seconds kIdleTimeout{600};
// A message that is not written within this time is a write error.
inline constexpr std::chrono::seconds kWriteTimeout{60};

// The whole life of a session, on the calling thread; returns when the
// session is over.
void Spawn(std::unique_ptr<platform::net::Conn> conn);

class Client final : public sender::Interface {
 public:
  explicit Client(std::unique_ptr<platform::net::Conn> conn);
  Client(const Client&) = delete;
  Client& operator=(const Client&) = delete;

  std::string Prompt(std::string newPrompt) override;
  // White, the message, the prompt; formatted only when there are
  // arguments; colorized, wrapped at 80 columns, LF turned into CR LF, and
  // written with one deadline for the whole message. After the session's
  // first network error, output is dropped.
  void Send(std::string_view format,
            const platform::fmt::Args& any = {}) override;

 private:
  friend void Spawn(std::unique_ptr<platform::net::Conn> conn);

  void run();
  void receiver();
  void runLine(std::string_view line);
  void idleFarewell();

  // The error slot: no error, or the first network error of the session.
  bool isBailing();
  void bailing(platform::Error err);
  platform::Error bailed();

  std::shared_ptr<parser::Interface> parser_;  // session thread only
  std::string name_;                           // session thread only
  const std::unique_ptr<platform::net::Conn> conn_;

  std::mutex write_mu_;  // held while a message is written

  std::mutex bail_mu_;
  platform::Error bail_;  // guarded by bail_mu_

  std::mutex prompt_mu_;
  std::string prompt_;  // guarded by prompt_mu_
};

}  // namespace client

#endif  // TAVROSK_CLIENT_CLIENT_H_
