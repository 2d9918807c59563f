// The list of the players in the world and the WHO command.
#include <string>
#include <utility>
#include <vector>

#include "entities/mobile/player/player.h"
#include "utils/text/text.h"

namespace player {

playerList& PlayerList() {
  static auto* list = new playerList;
  return *list;
}

void playerList::Add(std::shared_ptr<Player> p) {
  platform::MutexLock guard(mutex_);
  players_.push_back(std::move(p));
}

void playerList::Remove(const Player& p) {
  platform::MutexLock guard(mutex_);
  for (auto it = players_.begin(); it != players_.end(); ++it) {
    if ((*it)->IsAlso(p)) {
      players_.erase(it);
      break;
    }
  }
  if (players_.empty()) std::vector<std::shared_ptr<Player>>().swap(players_);
}

int64_t playerList::Length() {
  platform::MutexLock guard(mutex_);
  return static_cast<int64_t>(players_.size());
}

void playerList::Broadcast(const thing::Omit& omit, std::string_view format,
                           const platform::fmt::Args& any) {
  platform::MutexLock guard(mutex_);
  // Formatted and colorized once, then handed over as a finished text
  // without arguments, so that nobody formats it again.
  std::string message = "\n";
  platform::fmt::Append(message, format, any);
  text::ColorizeInPlace(message);
  for (const std::shared_ptr<Player>& p : nonLockingList(omit)) {
    p->Respond(message);
  }
}

std::vector<std::shared_ptr<Player>> playerList::nonLockingList(
    const thing::Omit& omit) {
  return thing::Without(players_, omit);
}

bool playerList::Process(command::Command& cmd) {
  if (cmd.Verb == "WHO") return who(cmd);
  return false;
}

bool playerList::who(command::Command& cmd) {
  // One snapshot under the lock; the players it holds stay alive through
  // their shared references, and their names never change.
  int64_t n = 0;
  std::vector<std::shared_ptr<Player>> others;
  {
    platform::MutexLock guard(mutex_);
    n = static_cast<int64_t>(players_.size());
    others = nonLockingList({&cmd.Issuer});
  }
  if (n < 2) {
    cmd.Respond("You are all alone in this world.");
    return true;
  }
  cmd.Broadcast({&cmd.Issuer}, "You see %s concentrate.", {cmd.Issuer.Name()});
  std::string answer;
  for (const std::shared_ptr<Player>& p : others) {
    answer += "  ";
    answer += p->Name();
    answer += '\n';
  }
  answer += "\nTOTAL PLAYERS: ";
  answer += std::to_string(n);
  cmd.Respond(answer);
  return true;
}

}  // namespace player
