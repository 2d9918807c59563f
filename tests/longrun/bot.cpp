// Scripted players that check every message, and the run they share.
#include "tests/longrun/bot.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

#include "tests/support/wire.h"

namespace longrun {
namespace {

namespace wire = support::wire;

using Clock = std::chrono::steady_clock;

// Failures past this number are counted but not kept: after 35 of them Failures() begins with "35
// failure(s)" and lists the first 30.
constexpr size_t kFailuresKept = 30;

// Words players say; the percent signs must reach the listeners unchanged.
constexpr std::string_view kWords[] = {
    "apple",   "river", "stone", "quiet", "storm", "green",
    "lantern", "owl",   "%s",    "50%",   "%%d",   "rain",
};

// Lowers A to Z only, whatever the locale; other bytes pass unchanged.
std::string Lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

bool Contains(const std::vector<int>& list, int value) {
  return std::find(list.begin(), list.end(), value) != list.end();
}

// The cast cuts towards zero, so 1.9 ms reads "1ms".
std::string Millis(platform::Duration d) {
  return std::to_string(
             std::chrono::duration_cast<std::chrono::milliseconds>(d).count()) +
         "ms";
}

}  // namespace

// The switch has no default, so compilers that check enum switches can point out an ending added
// later. "?" is left for a value outside the enum.
std::string_view EndingName(Ending ending) {
  switch (ending) {
    case Ending::kQuit:
      return "quit";
    case Ending::kClose:
      return "close";
    case Ending::kReset:
      return "reset";
    case Ending::kStalled:
      return "stalled";
  }
  return "?";
}

// --- Run ---

Run::Run(const World& world, int port)
    : world_(world), port_(port), dropped_at_(world.items().size()) {
  // The home counts as a place where the item was put down, so an item nobody ever touched still
  // passes CouldLie.
  for (size_t i = 0; i < world.items().size(); ++i) {
    dropped_at_[i].insert(world.item(static_cast<int>(i)).home);
  }
}

// The flag goes up before the lock is taken, so players polling failed() stop without waiting for
// mu_. A reader may therefore see failed() true a moment before the text is in the list; once the
// players' threads are joined, both agree.
void Run::Fail(std::string what) {
  failed_.store(true);
  platform::MutexLock guard(mu_);
  ++failure_count_;
  if (failures_.size() < kFailuresKept) failures_.push_back(std::move(what));
}

std::string Run::Failures() const {
  platform::MutexLock guard(mu_);
  std::string out = std::to_string(failure_count_) + " failure(s)";
  for (const std::string& f : failures_) out += "\n  " + f;
  return out;
}

// Places are added and never taken away. An item with home 4 that was put down in 7 and picked up
// again passes CouldLie for both 4 and 7: the question answered is whether it was ever put down
// there, not whether it lies there now.
void Run::NoteDrop(int item, int location) {
  platform::MutexLock guard(mu_);
  dropped_at_.at(item).insert(location);
}

bool Run::CouldLie(int item, int location) const {
  platform::MutexLock guard(mu_);
  return dropped_at_.at(item).count(location) != 0;
}

void Run::NoteDeparture(Departure d) {
  platform::MutexLock guard(mu_);
  departures_.push_back(std::move(d));
}

// Returns a copy made under the lock, so the caller can walk through it while other players still
// add theirs.
std::vector<Run::Departure> Run::departures() const {
  platform::MutexLock guard(mu_);
  return departures_;
}

// Takes no lock of its own: departures() locks mu_ and must be called without it.
std::vector<std::string> Run::DepartedNames() const {
  std::vector<std::string> names;
  for (const Departure& d : departures()) names.push_back(d.name);
  return names;
}

// The map compares with std::less<>, so the lookup works on the string_view itself; a string is
// built only the first time a name is counted.
void Run::Count(std::string_view what, long n) {
  platform::MutexLock guard(mu_);
  auto found = counts_.find(what);
  if (found == counts_.end()) {
    counts_.emplace(std::string(what), n);
  } else {
    found->second += n;
  }
}

void Run::NoteLatency(platform::Duration d) {
  platform::MutexLock guard(mu_);
  slowest_ = std::max(slowest_, d);
}

// The first figure is the count of numbers handed out, so it includes a player whose Join failed
// after it got its number.
std::string Run::Summary() const {
  platform::MutexLock guard(mu_);
  std::string out = "players created: " + std::to_string(joined_.load()) +
                    ", slowest answer: " + Millis(slowest_) + "\n";
  for (const auto& [what, n] : counts_) {
    out += "  " + what + ": " + std::to_string(n) + "\n";
  }
  return out;
}

// --- Bot ---

Bot::Bot(Run& run, uint64_t seed)
    : run_(run), answer_timeout_(run.answer_timeout), rng_(seed) {}

// An empty `line` means that no command is to blame. This only records: the caller decides whether
// to return false, and several checks record a failure and then carry on.
void Bot::fail(std::string_view line, std::string what) {
  std::string where = name_.empty() ? "a joining player" : name_;
  if (!line.empty()) where += " (after \"" + std::string(line) + "\")";
  run_.Fail(where + ": " + what);
}

// The lock is held from taking the number until the first view is checked. Without it two bots
// could connect in another order than they were numbered, and each would then take the other's
// name for its own. A failed Join does not give its number back.
bool Bot::Join() {
  platform::MutexLock guard(run_.join_mutex());
  // Numbered before connecting: others may hear of the newcomer before it
  // has read its own greeting.
  number_ = run_.NextNumber();
  name_ = "Player " + std::to_string(number_);
  if (platform::Error err = client_.Connect(run_.port())) {
    fail("", "cannot connect: " + err.Message());
    return false;
  }
  // Reads the greeting by its exact length, so that what follows it is left for the loop below. A
  // short read fails the comparison too, and the error then tells why.
  auto [banner, err] =
      client_.ReadExactly(wire::kBanner.size(), run_.answer_timeout);
  if (banner != wire::kBanner) {
    fail("", "wrong greeting \"" + Printable(banner) + "\" " + err.Message());
    return false;
  }
  // Only a sneeze from elsewhere can come before the first view: the start
  // location stays locked from the arrival until the view has gone out.
  for (;;) {
    auto [raw, read_err] =
        client_.ReadUntil(wire::kPrompt, run_.answer_timeout);
    if (read_err) {
      fail("", "no first view: " + read_err.Message() + "; got \"" +
                   Printable(raw) + "\"");
      return false;
    }
    Message m;
    // Classify gives an empty string for a message it accepts, and otherwise the reason why not.
    if (std::string why = Classify(run_.world(), raw, true, &m); !why.empty()) {
      fail("", why);
      return false;
    }
    run_.Count(KindName(m.kind));
    if (m.kind == Kind::kHearSneeze) continue;
    // The sign of the location is tested before it is used as an index.
    if (m.kind != Kind::kLook || m.location < 0 ||
        !run_.world().location(m.location).start) {
      fail("", "first message is not a view of a start location: \"" +
                   Printable(raw) + "\"");
      return false;
    }
    // The bot does not know yet where it stands, so the view's own location is passed as the
    // expected one. The other checks still apply, and checkView sets location_ and view_ for the
    // first time.
    return checkView(m, m.location, "");
  }
}

// One command is outstanding at a time, so the first message that is not a broadcast must be its
// answer. Broadcasts that piled up since the previous command are read and checked here first.
// *answer is written only on success.
bool Bot::Command(std::string_view line, Message* answer) {
  const auto start = Clock::now();
  if (platform::Error err = client_.Send(std::string(line) + "\n")) {
    fail(line, "send failed: " + err.Message());
    return false;
  }
  for (;;) {
    // The timeout holds for each message, not for the whole wait: with 60 seconds allowed and a
    // broadcast every 10, the loop can go on for longer than a minute.
    auto [raw, err] = client_.ReadUntil(wire::kPrompt, answer_timeout_);
    if (err) {
      fail(line, "no answer within " + Millis(answer_timeout_) + ": " +
                     err.Message() + "; got \"" + Printable(raw) + "\"");
      return false;
    }
    Message m;
    if (std::string why = Classify(run_.world(), raw, true, &m); !why.empty()) {
      fail(line, why);
      return false;
    }
    run_.Count(KindName(m.kind));
    if (m.IsBroadcast()) {
      // A bad broadcast marks the run as failed but does not end this command; the answer is still
      // to be read.
      checkBroadcast(m);
      continue;
    }
    // The time runs from before the send, so it includes reading the broadcasts that came ahead of
    // the answer.
    if (track_latency) run_.NoteLatency(Clock::now() - start);
    *answer = std::move(m);
    return true;
  }
}

void Bot::checkBroadcast(const Message& m) {
  if (m.kind == Kind::kHearSneeze) return;
  if (m.player == number_) {
    fail("", "told about itself: " + std::string(KindName(m.kind)));
  } else if (m.player < 1 || m.player > run_.joined()) {
    fail("", "told about a player never created: Player " +
                 std::to_string(m.player));
  }
  // The blank after the number matters: without it, words starting "p12 s3" would pass as those of
  // Player 1.
  if (m.kind == Kind::kSays &&
      !m.words.starts_with("p" + std::to_string(m.player) + " ")) {
    fail("", "Player " + std::to_string(m.player) +
                 " heard saying somebody else's words: " + m.words);
  }
}

// A wrong kind or a wrong location returns false and leaves location_ and view_ as they were. The
// later checks record their failure but still accept the view and return true, so the bot keeps
// knowing where it stands.
bool Bot::checkView(const Message& m, int want_location,
                    std::string_view line) {
  if (m.kind != Kind::kLook) {
    fail(line, "expected a view, got " + std::string(KindName(m.kind)));
    return false;
  }
  if (m.location != want_location) {
    fail(line, "view of " + run_.world().location(m.location).name +
                   ", expected " + run_.world().location(want_location).name);
    return false;
  }
  if (m.crowd) run_.Count("view: crowd");
  if (Contains(m.players, number_)) fail(line, "sees itself in the view");
  // The sets drop repeated entries, so a size smaller than the list's means that something was
  // listed twice.
  std::set<int> players(m.players.begin(), m.players.end());
  std::set<int> items(m.items.begin(), m.items.end());
  if (players.size() != m.players.size() || items.size() != m.items.size()) {
    fail(line, "a thing listed twice in the view");
  }
  // Without the crowd line the location holds at most 9 things, the viewer
  // among them.
  if (!m.crowd && m.players.size() + m.items.size() > kCrowdLimit - 2) {
    fail(line, "a list of " +
                   std::to_string(m.players.size() + m.items.size()) +
                   " things where a crowd should show");
  }
  for (int item : m.items) {
    if (Contains(carried_, item)) {
      fail(line, "sees " + run_.world().item(item).name +
                     " lying here while carrying it");
    }
  }
  // From here on location_ decides where the next move should lead, and view_ feeds getAlias().
  // GET and DROP do not update view_, so it may name things that are gone.
  location_ = m.location;
  view_ = m;
  return true;
}

// Types the short or the long name of the direction, half the time each; failure texts show the
// short one either way. The bot must have joined, since the expected target comes from location_.
bool Bot::Move(int direction) {
  const std::string line = Lower(kDirectionShort[direction]);
  Message m;
  if (!Command(rng_() % 2 ? line : Lower(kDirectionNames[direction]), &m)) {
    return false;
  }
  // Worked out while location_ is still the place the move started from; checkView overwrites it.
  // A negative exit means there is no way, and then the bot must be told so and stays where it is.
  const int to = run_.world().location(location_).exits[direction];
  if (to < 0) {
    if (m.kind != Kind::kCantGo || m.direction != direction) {
      fail(line, "expected can't-go, got " + std::string(KindName(m.kind)));
      return false;
    }
    return true;
  }
  return checkView(m, to, line);
}

bool Bot::Look(Message* view) {
  Message m;
  if (!Command(rng_() % 2 ? "look" : "l", &m)) return false;
  if (!checkView(m, location_, "look")) return false;
  if (view != nullptr) *view = m;
  return true;
}

// The words start with the player's number and a running count, so sayings of one bot differ: the
// third of Player 7 may be "p7 s3 owl 50%". checkBroadcast relies on this beginning in the other
// bots.
bool Bot::Say() {
  std::string words =
      "p" + std::to_string(number_) + " s" + std::to_string(++said_);
  const int extra = static_cast<int>(rng_() % 5);
  for (int i = 0; i < extra; ++i) {
    words += " ";
    words += kWords[rng_() % std::size(kWords)];
  }
  // Sometimes with runs of blanks, which the server joins to one.
  std::string typed = words;
  // One time in four each blank becomes three, with two more at both ends: "p7 s3" is typed as "
  // p7   s3  ", and the answer must still read "p7 s3".
  if (rng_() % 4 == 0) {
    std::string spaced;
    for (char c : words)
      spaced += c == ' ' ? std::string("   ") : std::string(1, c);
    typed = "  " + spaced + "  ";
  }
  return Say(words, typed);
}

// `typed` is what goes out and `words` is what must come back, so the two may differ in blanks
// only.
bool Bot::Say(const std::string& words, const std::string& typed) {
  const std::string line = (rng_() % 4 == 0 ? "' " : "say ") + typed;
  Message m;
  if (!Command(line, &m)) return false;
  if (m.kind != Kind::kYouSay || m.words != words) {
    fail(line, "expected \"You say: " + words + "\", got " +
                   std::string(KindName(m.kind)) + " \"" + m.words + "\"");
    return false;
  }
  return true;
}

bool Bot::Sneeze() {
  Message m;
  if (!Command("sneeze", &m)) return false;
  if (m.kind != Kind::kYouSneeze) {
    fail("sneeze", "got " + std::string(KindName(m.kind)));
    return false;
  }
  return true;
}

bool Bot::Who(Message* answer) {
  Message m;
  if (!Command("who", &m)) return false;
  // Handed over before the checks, so the caller also gets an answer that is then refused.
  if (answer != nullptr) *answer = m;
  if (m.kind == Kind::kAlone) return true;
  if (m.kind != Kind::kWho) {
    fail("who", "got " + std::string(KindName(m.kind)));
    return false;
  }
  // The asker is counted but not listed: three names go with a total of 4. A wrong total, like
  // wrong names below, is recorded while the call still returns true.
  if (m.total != static_cast<int>(m.players.size()) + 1) {
    fail("who", "total " + std::to_string(m.total) + " for " +
                    std::to_string(m.players.size()) + " names listed");
  }
  if (Contains(m.players, number_)) fail("who", "lists the asker");
  // Numbers must rise strictly, so a name listed twice fails as well. The loop stops at the first
  // fault to report one failure per answer.
  for (size_t i = 0; i < m.players.size(); ++i) {
    // Players join one at a time here, so arrival order is number order.
    if ((i > 0 && m.players[i] <= m.players[i - 1]) ||
        m.players[i] > run_.joined()) {
      fail("who", "names out of order or never created");
      break;
    }
  }
  return true;
}

bool Bot::Inventory() {
  Message m;
  if (!Command(rng_() % 2 ? "inv" : "inventory", &m)) return false;
  const Kind want = carried_.empty() ? Kind::kInvEmpty : Kind::kInv;
  // The comparison covers the order too: carried_ is kept in the order of picking up.
  if (m.kind != want || m.items != carried_) {
    fail("inv", "the inventory differs from what was picked up");
    return false;
  }
  return true;
}

bool Bot::Get(const std::string& alias, int* got) {
  const std::string line = "get " + alias;
  Message m;
  if (got != nullptr) *got = -1;
  if (!Command(line, &m)) return false;
  // "Eh?" is accepted whatever the last view showed, because another player may have taken the
  // item since.
  if (m.kind == Kind::kEh) return true;
  if (m.kind != Kind::kPickup) {
    fail(line, "got " + std::string(KindName(m.kind)));
    return false;
  }
  const int item = m.items.at(0);
  // Several items may share an alias, so which one came is read from the answer. It must bear the
  // alias and must not be in the bot's hands already.
  if (!run_.world().item(item).HasAlias(alias) || Contains(carried_, item)) {
    fail(line, "picked up " + run_.world().item(item).name);
    return false;
  }
  // Added at the end, since Drop and Inventory depend on the carrying order.
  carried_.push_back(item);
  if (got != nullptr) *got = item;
  return true;
}

bool Bot::Drop(const std::string& alias) {
  const std::string line = "drop " + alias;
  Message m;
  if (!Command(line, &m)) return false;
  // The first carried item with that alias answers; nothing else can.
  int want = -1;
  // With items 4 and 2 picked up in that order and both called "token", "drop token" must put down
  // 4.
  for (int item : carried_) {
    if (run_.world().item(item).HasAlias(alias)) {
      want = item;
      break;
    }
  }
  if (want < 0) {
    if (m.kind != Kind::kEh) {
      fail(line,
           "dropping nothing carried gave " + std::string(KindName(m.kind)));
      return false;
    }
    return true;
  }
  // The kind is tested first, so the item list is read only for an answer that names an item;
  // at(0) would throw on an empty one.
  if (m.kind != Kind::kDrop || m.items.at(0) != want) {
    fail(line, "expected to drop " + run_.world().item(want).name + ", got " +
                   std::string(KindName(m.kind)));
    return false;
  }
  carried_.erase(std::find(carried_.begin(), carried_.end(), want));
  // Noted after the server has confirmed the drop, so a refused one adds no possible place.
  run_.NoteDrop(want, location_);
  return true;
}

bool Bot::Examine(const std::string& alias) {
  const bool exam = rng_() % 2;
  const std::string line = (exam ? "exam " : "examine ") + alias;
  Message m;
  return Command(line, &m) &&
         checkItemAnswer(line, alias, m, Kind::kExamine, "examine");
}

bool Bot::Weigh(const std::string& alias) {
  const std::string line = "weigh " + alias;
  Message m;
  return Command(line, &m) &&
         checkItemAnswer(line, alias, m, Kind::kWeigh, "weigh");
}

bool Bot::checkItemAnswer(std::string_view line, const std::string& alias,
                          const Message& m, Kind want, std::string_view verb) {
  // The first carried item with the alias settles the result either way; later ones are not looked
  // at.
  for (int item : carried_) {
    if (!run_.world().item(item).HasAlias(alias)) continue;
    // A carried item is asked before those lying here.
    if (m.kind != want || m.items.at(0) != item) {
      fail(line, "did not " + std::string(verb) + " the carried " +
                     run_.world().item(item).name);
      return false;
    }
    return true;
  }
  // Nothing carried fits, so it depends on what lies here, which others may change at the same
  // time. Both "Eh?" and an item bearing the alias are therefore right.
  if (m.kind == Kind::kEh) return true;
  if (m.kind != want || !run_.world().item(m.items.at(0)).HasAlias(alias)) {
    fail(line, "got " + std::string(KindName(m.kind)));
    return false;
  }
  return true;
}

bool Bot::Nonsense() {
  // Lines nobody takes: an unknown verb, INV with a word after it, GET and
  // DROP without an item.
  static constexpr std::string_view kLines[] = {"xyzzy", "inv token", "get",
                                                "drop", "go north"};
  const std::string_view line = kLines[rng_() % std::size(kLines)];
  Message m;
  if (!Command(line, &m)) return false;
  if (m.kind != Kind::kEh) {
    fail(line, "got " + std::string(KindName(m.kind)));
    return false;
  }
  return true;
}

// Stops at the first move that fails; location_ is then the last place reached. off_limits is not
// heeded here, only in RandomCommand.
bool Bot::GoTo(int to) {
  bool ok = false;
  const std::vector<int> steps = run_.world().Path(location_, to, &ok);
  if (!ok) {
    fail("", "no way to " + run_.world().location(to).name);
    return false;
  }
  for (int d : steps) {
    if (!Move(d)) return false;
  }
  return true;
}

// Draws from all items of the world, wherever they are, so many tries end in "Eh?". The world must
// have at least one item, or the modulus would be by zero.
std::string Bot::randomAlias() {
  const World& w = run_.world();
  const Item& item = w.item(static_cast<int>(rng_() % w.items().size()));
  return Lower(item.aliases.at(0));
}

// Rolls 0 to 59 name something from the last view, 60 to 74 say "token", the rest take a random
// item. When the view listed nothing, the first share goes to "token" as well, which then gets 75
// in 100.
std::string Bot::getAlias() {
  const int roll = static_cast<int>(rng_() % 100);
  if (roll < 60 && !view_.items.empty()) {
    const int item = view_.items[rng_() % view_.items.size()];
    return Lower(run_.world().item(item).aliases.at(0));
  }
  if (roll < 75) return "token";
  return randomAlias();
}

// Works like getAlias() with other shares: 70 in 100 for something carried, 15 for "token", 15 for
// a random item. With empty hands "token" gets 85.
std::string Bot::dropAlias() {
  const int roll = static_cast<int>(rng_() % 100);
  if (roll < 70 && !carried_.empty()) {
    const int item = carried_[rng_() % carried_.size()];
    return Lower(run_.world().item(item).aliases.at(0));
  }
  if (roll < 85) return "token";
  return randomAlias();
}

bool Bot::RandomCommand(const Mix& mix, bool sneezing) {
  // The order here must match the case numbers below.
  const int weights[] = {mix.move,  mix.say, mix.sneeze,  mix.look,
                         mix.inv,   mix.get, mix.drop,    mix.examine,
                         mix.weigh, mix.who, mix.nonsense};
  int total = 0;
  for (int w : weights) total += w;
  // The roll walks down the weights. With move 40, say 25 and sneeze 20, a roll of 70 becomes 30,
  // then 5, which is below 20, so case 2 is picked. A weight of 0 is never picked, and the weights
  // must not all be 0, or the modulus would be by zero.
  int roll = static_cast<int>(rng_() % static_cast<uint64_t>(total));
  int pick = 0;
  while (roll >= weights[pick]) roll -= weights[pick++];
  switch (pick) {
    case 0: {
      // An exit to an off-limits location goes into neither list, so it is not tried even as a
      // closed one.
      std::vector<int> open, closed;
      const Location& here = run_.world().location(location_);
      for (int d = 0; d < kDirections; ++d) {
        if (here.exits[d] < 0) {
          closed.push_back(d);
        } else if (off_limits.count(here.exits[d]) == 0) {
          open.push_back(d);
        }
      }
      // A way that does not exist is tried about once in 25 moves, or each time when there is no
      // open one.
      if (!closed.empty() && (open.empty() || rng_() % 25 == 0)) {
        return Move(closed[rng_() % closed.size()]);
      }
      // Reached with nothing open only if every exit leads off limits.
      if (open.empty()) return Look();
      return Move(open[rng_() % open.size()]);
    }
    case 1:
      return Say();
    case 2:
      // While sneezing is off, its weight goes to talking, so the other shares stay the same.
      return sneezing ? Sneeze() : Say();
    case 3:
      return Look();
    case 4:
      return Inventory();
    case 5:
      return Get(getAlias());
    case 6:
      return Drop(dropAlias());
    case 7:
      return Examine(rng_() % 2 ? getAlias() : dropAlias());
    case 8:
      return Weigh(rng_() % 2 ? getAlias() : dropAlias());
    case 9:
      return Who();
    default:
      return Nonsense();
  }
}

bool Bot::Quit() {
  // Noted before the line is sent, so the departure is on record even if quitting fails, and with
  // the things still in carried_.
  run_.NoteDeparture({name_, Ending::kQuit, carried_, location_});
  if (platform::Error err = client_.Send("quit\n")) {
    fail("quit", "send failed: " + err.Message());
    return false;
  }
  if (!client_.WaitClosed(answer_timeout_)) {
    fail("quit", "the server did not close the connection");
    return false;
  }
  const std::string tail = client_.ReadAvailable(std::chrono::milliseconds(1));
  std::vector<Message> messages;
  if (std::string why = ParseTail(run_.world(), tail, &messages);
      !why.empty()) {
    fail("quit", why);
    return false;
  }
  int farewells = 0;
  for (const Message& m : messages) {
    run_.Count(KindName(m.kind));
    if (m.IsBroadcast()) {
      checkBroadcast(m);
    } else if (m.kind != Kind::kFarewell) {
      // Recorded without returning, so the remaining messages are still checked.
      fail("quit",
           "an answer nobody asked for: " + std::string(KindName(m.kind)));
    } else if (++farewells == 1 && m.items != carried_) {
      fail("quit", "the farewell drops other things than were carried");
    }
  }
  // The server resets the connection at once (linger 0), so the end of
  // what it wrote last may never leave it: the farewell, and whatever came
  // after it, may be missing, but only whole messages.
  if (farewells > 1) {
    fail("quit", std::to_string(farewells) + " farewells in \"" +
                     Printable(tail) + "\"");
    return false;
  }
  if (farewells == 0) run_.Count("farewell lost to the reset");
  // Done even when the farewell was lost: QUIT leaves the things where the bot stood, and a later
  // survey must accept them there.
  for (int item : carried_) run_.NoteDrop(item, location_);
  carried_.clear();
  return true;
}

// No NoteDrop here: what the bot held goes out of the world with it and is kept in the departure
// only.
void Bot::Close(Ending as) {
  run_.NoteDeparture({name_, as, carried_, location_});
  client_.Close();
}

void Bot::Reset() {
  run_.NoteDeparture({name_, Ending::kReset, carried_, location_});
  client_.Reset();
}

// Counts on nobody else moving items meanwhile; one carried from room to room could be found twice
// or not at all. Items the bot already held at the start get no entry. Those picked up here stay
// in its hands for the rest of the walk.
bool Bot::Survey(std::vector<std::vector<int>>* found) {
  const World& w = run_.world();
  found->assign(w.items().size(), {});
  for (int l = 0; l < static_cast<int>(w.locations().size()); ++l) {
    Message v;
    if (!GoTo(l) || !Look(&v)) return false;
    if (v.crowd) {
      // Take the missing items out of the crowd one by one.
      for (int item = 0; item < static_cast<int>(w.items().size()); ++item) {
        // Skips what has been found before, here or elsewhere, and what is carried, to pick up no
        // more than needed.
        if (!(*found)[item].empty() || Contains(carried_, item)) continue;
        int got = -1;
        if (!Get(Lower(w.item(item).aliases.at(0)), &got)) return false;
        // Filed under the item that really came: asking for item 0 by an alias it shares with item
        // 3 may bring item 3. Item 0, if it lies here too, is then left for the second look.
        if (got >= 0) (*found)[got].push_back(l);
      }
      if (!Look(&v)) return false;
      if (v.crowd) {
        fail("look", "still a crowd at " + w.location(l).name);
        return false;
      }
    }
    // Items picked up above are no longer in this view, so they are not entered twice. An item
    // that was already found in another location gets a second entry, which is how a doubled one
    // shows.
    for (int item : v.items) (*found)[item].push_back(l);
  }
  return true;
}

// The whole text must be a number: "60s", like an unset or empty variable, gives the fallback.
// Negative numbers are passed on, and one too large for a long comes back as the nearest limit, as
// strtol does it.
long EnvOr(const char* name, long fallback) {
  const char* text = std::getenv(name);
  if (text == nullptr || *text == '\0') return fallback;
  char* end = nullptr;
  const long value = std::strtol(text, &end, 10);
  return end != nullptr && *end == '\0' ? value : fallback;
}

}  // namespace longrun
