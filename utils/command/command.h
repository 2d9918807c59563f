// command: one typed line on its way through the handler chain.
//
// A Command carries the words of the line (as typed, and upper-cased into a
// verb, nouns and a target), its lock set (the location locks that must be
// held while its handlers run) and two output buffers: what it answers its
// issuer and what it tells the others around the issuer. Handlers only add
// to the buffers; Flush delivers each buffer as one single message.
//
// The lock-set protocol every handler follows:
//  1. While handlers run, every location of the lock set is locked by this
//     command, the issuer's location always among them.
//  2. A handler that needs a location outside the set asks CanLock; when it
//     is false it calls AddLock and returns handled at once, before changing
//     or buffering anything. The driver then releases every lock and runs
//     the command again from the start with the larger set.
//  3. The buffers are kept between attempts, so nothing is buffered before
//     the test of rule 2.
//  4. No lock is taken while handlers run; the set only grows and is kept in
//     descending id order, the order of location locks (platform/mutex.h).
// Run is the one driver of the protocol: the player runs every typed line
// through it, and the tests theirs.
//
// A command is used by one thread only and has no lock of its own.
#ifndef TAVROSK_UTILS_COMMAND_COMMAND_H_
#define TAVROSK_UTILS_COMMAND_COMMAND_H_

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "entities/thing/thing.h"
#include "platform/fmt.h"
#include "utils/messaging/messaging.h"
#include "utils/uid/uid.h"

namespace command {

class Command;

// The role of everything that handles commands.
class Interface {
 public:
  virtual ~Interface() = default;
  // True when the command was dealt with (or a handler asked for a lock):
  // it is then offered to no further handler.
  virtual bool Process(Command& cmd) = 0;
};

// One typed line, its lock set and its two buffers (see above). It is the
// Responder and Broadcaster of its handlers: what they say is buffered.
class Command final : public messaging::Responder,
                      public messaging::Broadcaster {
 public:
  // command.New: a command with empty buffers and lock set, issued by
  // `issuer`, with `input` parsed as New does. `issuer` must outlive it.
  Command(thing::Interface& issuer, std::string_view input);
  // One typed line is one command: a copy would deliver its output twice.
  Command(const Command&) = delete;
  Command& operator=(const Command&) = delete;

  // Replaces Input, Verb, Nouns and Target by the parse of `input`; the
  // issuer, the lock set and both buffers stay.
  void New(std::string_view input);

  // Adds `lock` to the lock set (nothing for a null `lock` or one already in
  // the set), keeping the set in descending id order.
  void AddLock(uid::UIDLocker* lock);
  // Whether the lock set holds a lock with the id of `lock`.
  bool CanLock(const uid::Interface& lock) const;
  // Whether AddLock added an entry since the last call; clears the flag.
  bool LocksModified();
  // The lock set, in descending id order.
  const std::vector<uid::UIDLocker*>& Locks() const { return locks_; }

  // Buffers a message for the issuer, when the issuer is a Responder.
  void Respond(std::string_view format,
               const platform::fmt::Args& any = {}) override;
  // Buffers a message for the others, when the issuer is a Broadcaster, and
  // merges `omit` into the union of omitted things (by id).
  void Broadcast(const thing::Omit& omit, std::string_view format,
                 const platform::fmt::Args& any = {}) override;
  // Delivers the buffered responses to the issuer as one Respond (formats
  // joined by "\n", arguments concatenated), then the buffered broadcasts as
  // one Broadcast, and empties both buffers. An empty buffer is not
  // delivered.
  void Flush();

  thing::Interface& Issuer;
  std::vector<std::string> Input;  // the words as typed
  std::string Verb;                // the first word, upper case
  std::vector<std::string> Nouns;  // the other words, upper case
  std::string Target;              // the first noun, or empty

 private:
  struct responseBuffer {
    std::vector<std::string> format;
    platform::fmt::Args any;
    void reset();
  };
  struct broadcastBuffer : responseBuffer {
    thing::Omit omit;
    void reset();
  };

  std::vector<uid::UIDLocker*> locks_;  // descending id, no repeats
  bool locksModified_ = false;
  responseBuffer response_;
  broadcastBuffer broadcast_;
};

// Where the issuer of a command stands now, as the lock of that location;
// null while it stands nowhere.
using Whereabouts = std::function<uid::UIDLocker*()>;

// Runs `cmd` through the handler chain `chain` under the lock-set protocol,
// on the calling thread, and returns the number of attempts it took. Each
// attempt first adds where the issuer stands to the lock set (that is no
// growth), then takes every lock of the set as it stands, in its order, and
// releases exactly those, in reverse, on every way out. An attempt that
// finds the issuer outside the set runs no handler and is repeated; else
// the chain runs once, and when a handler added a lock the attempt is
// repeated with the larger set. The last attempt answers "[RED]Eh?" when
// nobody handled the command and flushes it while the locks are still held.
// An issuer standing nowhere has nothing to lock and still gets its answer.
int Run(Command& cmd, Interface& chain, const Whereabouts& where);

}  // namespace command

#endif  // TAVROSK_UTILS_COMMAND_COMMAND_H_
