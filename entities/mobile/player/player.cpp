// Players: creation, entering and leaving the world, and the command cycle.
#include "entities/mobile/player/player.h"

#include <cstdint>
#include <string>

#include "platform/mutex.h"
#include "utils/recordjar/recordjar.h"

namespace player {

namespace {

// The player counter: how many players have been created so far. It never
// goes down, so numbers are never reused. Lock order: platform/mutex.h.
class counter {
 public:
  // Counts one more player and returns its number: 1, 2, 3 ...
  int64_t Next() EXCLUDES(mu_) {
    platform::MutexLock guard(mu_);
    return ++count_;
  }

 private:
  platform::Mutex mu_;
  int64_t count_ GUARDED_BY(mu_) = 0;
};

counter& playerCounter() {
  static auto* c = new counter;
  return *c;
}

}  // namespace

std::shared_ptr<Player> New(sender::Interface& sender) {
  // Without a start location there is nowhere to put a player: nobody is
  // created and no number is used up.
  std::shared_ptr<location::Start> l = location::GetStart();
  if (l == nullptr) return nullptr;
  std::shared_ptr<Player> p = Player::loadPlayer(sender);
  p->add(*l);
  return p;
}

std::shared_ptr<Player> Player::loadPlayer(sender::Interface& sender) {
  const std::string number = std::to_string(playerCounter().Next());
  const recordjar::Record r{
      {"name", "Player " + number},
      {std::string(recordjar::kDataField), "This is player " + number},
      {"aliases", "Player " + number},
  };
  auto p = std::make_shared<Player>();
  p->sender_ = &sender;
  p->Unmarshal(r);
  return p;
}

void Player::add(location::Interface& l) {
  platform::MutexLock guard(l.Mu());
  l.Add(Self());
  PlayerList().Add(std::static_pointer_cast<Player>(shared_from_this()));

  // The arrival LOOK runs under this one lock, outside any lock set.
  command::Command cmd(*this, "LOOK");
  Process(cmd);
  if (!l.Crowded()) {
    cmd.Broadcast({this},
                  "There is a puff of smoke and %s appears spluttering and "
                  "coughing.",
                  {Name()});
  }
  cmd.Flush();
}

void Player::Parse(std::string_view input) {
  command::Command cmd(*this, input);
  command::Run(cmd, *this, [this] { return Locate(); });
}

bool Player::Process(command::Command& cmd) {
  bool handled = false;
  const std::string& verb = cmd.Verb;
  if (verb == "'" || verb == "SAY") {
    handled = say(cmd);
  } else if (verb == "SNEEZE") {
    handled = sneeze(cmd);
  } else if (verb == "QUIT") {
    handled = quit(cmd);
  } else if (verb == "CPUSTART") {
    handled = cpustart(cmd);
  } else if (verb == "CPUSTOP") {
    handled = cpustop(cmd);
  } else if (verb == "MEMPROF") {
    handled = memprof(cmd);
  }
  if (!handled) handled = mobile::Mobile::Process(cmd);
  if (!handled) handled = PlayerList().Process(cmd);
  return handled;
}

void Player::Respond(std::string_view format, const platform::fmt::Args& any) {
  if (sender_ != nullptr) sender_->Send(format, any);
}

void Player::Broadcast(const thing::Omit& omit, std::string_view format,
                       const platform::fmt::Args& any) {
  if (location::Interface* l = Locate(); l != nullptr) {
    // Called by the flush of a command of this player's, under its lock set
    // or under the one lock of the location it enters or leaves.
    l->Mu().AssertHeld();
    l->Broadcast(omit, format, any);
  }
}

void Player::Destroy() {
  while (!remove()) {
  }
  sender_ = nullptr;
}

// What the player still carries is dropped as QUIT drops it: the player
// gets the lines of its drops, and the others here theirs, each as one
// message (nothing when it carries nothing). The caller holds the lock of
// the player's location.
void Player::dropOnLeaving() {
  command::Command cmd(*this, "");
  dropInventory(cmd);
  cmd.Flush();
}

bool Player::remove() {
  location::Interface* l = Locate();
  if (l == nullptr) {
    PlayerList().Remove(*this);
    return true;
  }
  platform::MutexLock guard(l->Mu());
  // Moved while waiting for the lock: try again where the player is now.
  location::Interface* now = Locate();
  if (now == nullptr || !l->IsAlso(*now)) return false;

  // After QUIT a player's things lie where it left, also those it picked up
  // after QUIT, by lines that were still run.
  if (quitting_) dropOnLeaving();
  if (!l->Crowded()) {
    l->Broadcast({this},
                 "%s gives a strangled cry of 'Bye Bye', and then slowly "
                 "fades away and is gone.",
                 {Name()});
  }
  l->Remove(*this);
  PlayerList().Remove(*this);
  return true;
}

}  // namespace player
