// client: one session per accepted connection.
//
// A session greets the peer, creates a player for it and then reads the
// connection, cutting the bytes into lines without control bytes
// (LineBuffer) that the player runs as commands on this same thread. It ends
// when the player has quit, after 10 minutes without a byte (the server then
// makes the player quit), when a read fails or the peer closes, or once a
// write to the peer has failed (a write that has to wait fails too once the
// session's writes have waited kWriteBudget in all); it then takes the
// player out of the world, logs what went wrong and closes the connection.
//
// Client is the player's sender: every message to the player, from any
// thread, leaves through Send, the only writer to the connection.
//
// Locks: write_mu_ is held for the whole of one message's write, so messages
// never interleave, and while the connection is closed, so Close never meets
// a Write; it guards the write budget. bail_mu_ guards the error slot and
// prompt_mu_ the prompt, each held only to read or replace its value.
// Callers of Send may hold location locks and the list of players' lock.
// Lock order: platform/mutex.h.
#ifndef TAVROSK_CLIENT_CLIENT_H_
#define TAVROSK_CLIENT_CLIENT_H_

#include <chrono>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "client/line_buffer.h"
#include "platform/error.h"
#include "platform/fmt.h"
#include "platform/mutex.h"
#include "platform/net.h"
#include "utils/parser/parser.h"
#include "utils/sender/sender.h"

namespace client {

// A session whose peer sends nothing for this long is made to quit.
inline constexpr std::chrono::seconds kIdleTimeout{600};
// How long a session's writes may wait for the peer, in total over the
// whole session. A write finds the budget left as its deadline; once the
// budget is spent, a write that has to wait fails at once as a passed
// deadline, and the session is silenced as after any write error. Bytes the
// system takes at once cost nothing, so a peer that keeps up never spends it.
inline constexpr std::chrono::seconds kWriteBudget{60};

// The whole life of a session, on the calling thread; returns when the
// session is over.
void Spawn(std::unique_ptr<platform::net::Conn> conn);

// One session: the connection, the player it drives, the error slot and the
// prompt. Spawn makes one and runs it; it is the player's sender.
class Client final : public sender::Interface {
 public:
  // A session over `conn`, which it owns; nothing is sent until it runs.
  explicit Client(std::unique_ptr<platform::net::Conn> conn);
  Client(const Client&) = delete;
  Client& operator=(const Client&) = delete;

  // Replaces the prompt that ends every message; returns the old one.
  std::string Prompt(std::string newPrompt) override EXCLUDES(prompt_mu_);
  // White, the message, the prompt; formatted only when there are
  // arguments; colorized, wrapped at 80 columns, LF turned into CR LF, and
  // written whole, one message at a time, with the write budget left as its
  // deadline. After the session's first network error, output is dropped.
  void Send(std::string_view format,
            const platform::fmt::Args& any = {}) override
      EXCLUDES(write_mu_, bail_mu_, prompt_mu_);

 private:
  friend void Spawn(std::unique_ptr<platform::net::Conn> conn);

  // The session's life on the calling thread: start, receiver, end.
  void run();
  // Sets the connection's options, greets the peer and creates its player.
  // False, with the peer told and the connection closed, when the world
  // has no start location.
  bool start();
  // The read loop: reads with the idle deadline and runs each line, until
  // the player quits, a read fails or the peer closes (the error kept), or
  // the deadline passes (the player is then made to quit).
  void receiver();
  // What an idle session is told as the server makes its player quit.
  void idleFarewell();
  void runLine(std::string_view line);
  // Takes the player out of the world, logs the kept error and closes the
  // connection.
  void end();
  platform::Error closeConnection() EXCLUDES(write_mu_);

  // The error slot: no error, or the first network error of the session.
  bool isBailing() EXCLUDES(bail_mu_);
  void bailing(platform::Error err) EXCLUDES(bail_mu_);
  platform::Error bailed() EXCLUDES(bail_mu_);

  std::shared_ptr<parser::Interface> parser_;  // session thread only
  std::string name_;                           // session thread only
  const std::unique_ptr<platform::net::Conn> conn_;

  platform::Mutex write_mu_;  // held while a message is written, and to close
  // What the session's writes may still wait.
  platform::net::Clock::duration write_budget_ GUARDED_BY(write_mu_) =
      kWriteBudget;

  platform::Mutex bail_mu_;
  platform::Error bail_ GUARDED_BY(bail_mu_);

  platform::Mutex prompt_mu_;
  std::string prompt_ GUARDED_BY(prompt_mu_);
};

}  // namespace client

#endif  // TAVROSK_CLIENT_CLIENT_H_
