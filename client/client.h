// client: one session per accepted connection.
//
// A session greets the peer, creates a player for it and then reads the
// connection: it takes telnet commands out of each read and refuses the
// options the peer asks for (TelnetFilter), then cuts the bytes into lines
// without control bytes (LineBuffer) that the player runs as commands on
// this same thread. It ends
// when the player has quit, after 10 minutes without a byte (the server then
// makes the player quit), when a read fails or the peer closes, or once a
// write to the peer has failed (a write that has to wait fails too once the
// session's WriteBudget is spent); it then takes the player out of the
// world, logs what went wrong and closes the connection.
//
// Client is the player's sender: every message to the player, from any
// thread, leaves through Send. Send and the session's telnet refusals, which
// go out as raw bytes, write through one private writer, the only one of
// the connection. The server sends no telnet command of its own: a peer
// that sends none receives none.
//
// Locks: write_mu_ is held for the whole of one write, so messages never
// interleave, and while the connection is closed, so Close never meets a
// Write; it guards the write budget. bail_mu_ guards the error slot and
// prompt_mu_ the prompt, each held only to read or replace its value.
// Callers of Send may hold location locks and the list of players' lock.
// Lock order: platform/mutex.h.
#ifndef TAVROSK_CLIENT_CLIENT_H_
#define TAVROSK_CLIENT_CLIENT_H_

#include <chrono>
#include <cstddef>
#include <functional>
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
// The most a session's writes may wait for the peer, all told; see
// WriteBudget.
inline constexpr std::chrono::seconds kWriteBudget{60};

// Where a session reads the time: the clock its deadlines are set by and
// its write budget is counted by. Real sessions use the steady clock.
using NowFunc = std::function<platform::net::TimePoint()>;

// How long a session's writes may still wait for the peer. It starts at
// kWriteBudget; what each write waited is taken off it, and one second comes
// back for every minute of the clock, however that minute was spent, up to
// kWriteBudget and never past it, however long the session idles. A write
// finds the budget left as its deadline; once it is spent, a write that has
// to wait fails at once as a passed deadline, and the session is silenced as
// after any write error. Bytes the system takes at once cost nothing, so a
// peer that keeps up never spends it; a peer that drains slowly holds its
// writers about a minute in all (a little more, for what comes back
// meanwhile), while a stall of 30 s an hour is never held against it.
//
// A value with no lock of its own: the session guards it with its write
// lock.
class WriteBudget {
 public:
  // Whole at `now`.
  explicit WriteBudget(platform::net::TimePoint now) : counted_(now) {}

  // What may be waited from `now` on, with what has come back since the
  // last call counted in. `now` never goes back from one call to the next.
  platform::net::Clock::duration Left(platform::net::TimePoint now);
  // Takes `waited` off what is left, down to nothing at the most.
  void Spend(platform::net::Clock::duration waited);

 private:
  platform::net::Clock::duration left_ = kWriteBudget;
  // The time up to which what comes back has been counted into left_.
  platform::net::TimePoint counted_;
};

// The whole life of a session, on the calling thread; returns when the
// session is over.
void Spawn(std::unique_ptr<platform::net::Conn> conn);

// One session: the connection, the player it drives, the error slot and the
// prompt. Spawn makes one and runs it; it is the player's sender.
class Client final : public sender::Interface {
 public:
  // A session over `conn`, which it owns, reading the time from `now`;
  // nothing is sent until it runs.
  explicit Client(std::unique_ptr<platform::net::Conn> conn,
                  NowFunc now = platform::net::Clock::now);
  Client(const Client&) = delete;
  Client& operator=(const Client&) = delete;

  // Replaces the prompt that ends every message; returns the old one.
  std::string Prompt(std::string newPrompt) override EXCLUDES(prompt_mu_);
  // White, the message, the prompt; formatted only when there are
  // arguments; colorized, wrapped at 80 columns, LF turned into CR LF, and
  // written whole (write). After the session's first network error, output
  // is dropped.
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
  // The one writer to the connection: writes `bytes` as they are, whole,
  // after any message under way, with the write budget left as its
  // deadline; a failure goes into the error slot. Writes nothing once the
  // slot holds an error.
  void write(std::string_view bytes) EXCLUDES(write_mu_, bail_mu_);

  // The error slot: no error, or the first network error of the session.
  bool isBailing() EXCLUDES(bail_mu_);
  void bailing(platform::Error err) EXCLUDES(bail_mu_);
  platform::Error bailed() EXCLUDES(bail_mu_);

  std::shared_ptr<parser::Interface> parser_;  // session thread only
  std::string name_;                           // session thread only
  const std::unique_ptr<platform::net::Conn> conn_;
  const NowFunc now_;

  platform::Mutex write_mu_;  // held while a message is written, and to close
  WriteBudget write_budget_ GUARDED_BY(write_mu_);

  platform::Mutex bail_mu_;
  platform::Error bail_ GUARDED_BY(bail_mu_);

  platform::Mutex prompt_mu_;
  std::string prompt_ GUARDED_BY(prompt_mu_);
};

}  // namespace client

#endif  // TAVROSK_CLIENT_CLIENT_H_
