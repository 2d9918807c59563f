// The verbs a player handles itself: SAY ("'"), SNEEZE, QUIT and the
// profiling commands CPUSTART, CPUSTOP and MEMPROF. Each reports the command
// handled on every path.
#include <string>
#include <vector>

#include "entities/mobile/player/player.h"
#include "platform/log.h"
#include "platform/prof.h"

namespace player {

namespace {

// The profile files, in the server's working directory.
constexpr const char* kCPUProfileFile = "cpuprof";
constexpr const char* kHeapProfileFile = "memprof";

}  // namespace

bool Player::say(command::Command& cmd) {
  if (cmd.Nouns.empty()) {
    cmd.Respond("[RED]Was there anything in particular you wanted to say?");
    return true;
  }
  // The words after the verb, as typed, joined by single spaces.
  std::string message;
  for (size_t i = 1; i < cmd.Input.size(); ++i) {
    if (i > 1) message += ' ';
    message += cmd.Input[i];
  }
  cmd.Broadcast({&cmd.Issuer}, "[CYAN]%s says: %s",
                {cmd.Issuer.Name(), message});
  cmd.Respond("[YELLOW]You say: %s", {message});
  return true;
}

bool Player::sneeze(command::Command& cmd) {
  cmd.Respond("You sneeze. Aaahhhccchhhooo!");
  cmd.Broadcast({this}, "You see %s sneeze.", {cmd.Issuer.Name()});

  // Everybody outside this location hears it at once. The location is
  // locked, so nobody enters or leaves it meanwhile and the omit list is
  // exact.
  thing::Omit here;
  if (location::Interface* l = Locate(); l != nullptr) {
    l->Mu().AssertHeld();  // where the issuer stands: held for the command
    const thing::List contents = l->List();
    here.reserve(contents.size());
    for (const thing::Ptr& t : contents) here.push_back(t.get());
    PlayerList().Broadcast(here, "You hear a loud sneeze.");
  }
  return true;
}

bool Player::quit(command::Command& cmd) {
  dropInventory(cmd);
  cmd.Respond("\n[YELLOW]Bye Bye[WHITE]\n");
  quitting_ = true;
  LOGF("%s is quitting", Name());
  if (sender_ != nullptr) sender_->Prompt("");
  return true;
}

void Player::dropInventory(command::Command& cmd) {
  // Walk a copy: every drop takes the thing out of the inventory listed.
  const thing::List carried = List();
  for (const thing::Ptr& t : carried) {
    auto* handler = dynamic_cast<command::Interface*>(t.get());
    if (handler == nullptr) continue;
    const std::vector<std::string> aliases = t->Aliases();
    if (aliases.empty()) continue;
    // The command goes to this one thing, so its first alias is enough;
    // the drop lines join QUIT's own output.
    cmd.New("DROP " + aliases.front());
    handler->Process(cmd);
  }
}

bool Player::cpustart(command::Command& cmd) {
  // While a profile runs, the profiler leaves its file alone and refuses a
  // second one without complaint.
  if (platform::Error err = platform::prof::StartCPUProfile(kCPUProfileFile)) {
    cmd.Respond("CPU Profile Not Started: %s", {err});
    return true;
  }
  cmd.Respond("CPU profile started");
  return true;
}

bool Player::cpustop(command::Command& cmd) {
  platform::prof::StopCPUProfile();
  cmd.Respond("CPU profile stopped");
  return true;
}

bool Player::memprof(command::Command& cmd) {
  if (platform::Error err =
          platform::prof::WriteHeapProfile(kHeapProfileFile)) {
    cmd.Respond("Memory Profile Not Dumped: %s", {err});
    return true;
  }
  cmd.Respond("Memory profile dumped");
  return true;
}

}  // namespace player
