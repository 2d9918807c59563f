// player: the mobile that one network connection drives, its command cycle,
// and the list of players in the world.
//
// A session creates its player with player::New, handing over itself as the
// player's sender. From then on the session gives each typed line to Parse,
// which runs it as one command through command::Run, the driver of the
// lock-set protocol, with the player's Process as the handler chain: the
// line is answered "[RED]Eh?" when nobody handled it, and the command's
// output is delivered while the locks are still held. Destroy takes the
// player out of its location and off the list of players; a player that has
// quit first drops what it still carries (lines run after QUIT may have
// picked things up), as QUIT drops it.
//
// Threads: one session thread drives each player (New, every Parse and
// Destroy, one after another); only it changes the player's location, what
// it carries and its quitting flag. Other threads only deliver messages to
// the player (Respond, under the lock of its location or of the list of
// players), read its name and id, and offer it their own commands while they
// hold its location's lock.
#ifndef TAVROSK_ENTITIES_MOBILE_PLAYER_PLAYER_H_
#define TAVROSK_ENTITIES_MOBILE_PLAYER_PLAYER_H_

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "entities/location/location.h"
#include "entities/mobile/mobile.h"
#include "platform/mutex.h"
#include "utils/command/command.h"
#include "utils/messaging/messaging.h"
#include "utils/parser/parser.h"
#include "utils/sender/sender.h"

namespace player {

class Player : public mobile::Mobile,
               public virtual messaging::Responder,
               public virtual messaging::Broadcaster,
               public virtual parser::Interface {
 public:
  // parser::Interface.
  // Takes the player out of its location (told to those there unless it is
  // crowded) and off the list of players, after dropping what it carries if
  // it has quit; the session is forgotten.
  void Destroy() override;
  bool IsQuitting() const override { return quitting_; }
  const std::string& Name() const override { return mobile::Mobile::Name(); }
  // Runs `input` as one command through command::Run, with Process as the
  // chain, and delivers its output before returning.
  void Parse(std::string_view input) override;

  // The head of the handler chain: the player's own verbs, then the mobile's
  // (INVENTORY, carried things, the location), then WHO.
  bool Process(command::Command& cmd) override;
  // Passes the message to the session at once.
  void Respond(std::string_view format,
               const platform::fmt::Args& any = {}) override;
  // Passes the message to the location the player stands in now.
  void Broadcast(const thing::Omit& omit, std::string_view format,
                 const platform::fmt::Args& any = {}) override;

 private:
  friend std::shared_ptr<Player> New(sender::Interface& sender);

  static std::shared_ptr<Player> loadPlayer(sender::Interface& sender);
  void add(location::Interface& l);
  bool remove();
  void dropOnLeaving();

  // The player's own verbs.
  bool say(command::Command& cmd);
  bool sneeze(command::Command& cmd);
  bool quit(command::Command& cmd);
  void dropInventory(command::Command& cmd);
  bool cpustart(command::Command& cmd);
  bool cpustop(command::Command& cmd);
  bool memprof(command::Command& cmd);

  sender::Interface* sender_ = nullptr;  // emptied by Destroy
  bool quitting_ = false;                // set by QUIT, never cleared
};

// Creates the next numbered player ("Player 1", "Player 2", ...) with
// `sender` as its way back to the connection, puts it into a start location
// chosen at random, shows it the location and tells the others there of its
// arrival; all of that is delivered before New returns. Returns null, and
// creates nobody, when the world has no start location.
std::shared_ptr<Player> New(sender::Interface& sender);

// The list of the players in the world, in order of arrival. Its lock guards
// the list and is not re-entrant. Lock order: platform/mutex.h.
class playerList {
 public:
  // Appends `p`, a player entering the world.
  void Add(std::shared_ptr<Player> p) EXCLUDES(mutex_);
  // Takes out the player with the id of `p`; nothing when it is not listed.
  void Remove(const Player& p) EXCLUDES(mutex_);
  // How many players are listed now.
  int64_t Length() EXCLUDES(mutex_);
  // Delivers "\n" + format, formatted and colorized once, at once to every
  // player not in `omit`, under the list's lock.
  void Broadcast(const thing::Omit& omit, std::string_view format,
                 const platform::fmt::Args& any = {}) EXCLUDES(mutex_);
  // WHO.
  bool Process(command::Command& cmd) EXCLUDES(mutex_);

 private:
  std::vector<std::shared_ptr<Player>> nonLockingList(const thing::Omit& omit)
      REQUIRES(mutex_);
  bool who(command::Command& cmd) EXCLUDES(mutex_);

  platform::Mutex mutex_;
  std::vector<std::shared_ptr<Player>> players_ GUARDED_BY(mutex_);
};

// The one list of players, made on first use.
playerList& PlayerList();

}  // namespace player

#endif  // TAVROSK_ENTITIES_MOBILE_PLAYER_PLAYER_H_
