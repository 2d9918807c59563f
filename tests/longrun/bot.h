// longrun::Bot: a scripted player that checks everything it is told.
//
// A Bot drives one connection. It sends one line at a time and reads until
// the answer to it has come, checking every message on the way (Classify)
// and every answer against what it knows: where it stands (the world's
// exits decide where a move leads), what it carries (only its own GET, DROP
// and QUIT change that), what its words were. Messages about others must be
// about somebody else, and words said must come from the player who said
// them. Anything wrong is recorded in the Run and the call returns false.
//
// longrun::Run is what the players of one test share: the world, the server's
// port, the failures, the counts of messages seen, the places items were
// put down, and the lock that makes players join one at a time, so that the
// n-th player to join is "Player n".
//
// A Bot is used by one thread; a Run by all of them (it locks itself).
#ifndef TAVROSK_TESTS_LONGRUN_BOT_H_
#define TAVROSK_TESTS_LONGRUN_BOT_H_

#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <random>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/duration.h"
#include "platform/mutex.h"
#include "tests/longrun/messages.h"
#include "tests/longrun/world_model.h"
#include "tests/support/test_client.h"

namespace longrun {

// How a player's session ends.
enum class Ending {
  kQuit,     // QUIT: carried things are dropped where it stands
  kClose,    // the socket is closed: carried things leave the world
  kReset,    // the socket is reset: the same
  kStalled,  // it stopped reading long ago, then the socket was closed
};

// "quit", "close", "reset" or "stalled".
std::string_view EndingName(Ending ending);

class Run {
 public:
  // The run of players on `world`, which must outlive it, against the
  // server listening on `port`.
  Run(const World& world, int port);

  // The world and the server's port.
  const World& world() const { return world_; }
  int port() const { return port_; }

  // How long an answer may take before the test calls it lost.
  platform::Duration answer_timeout = std::chrono::seconds(60);

  // Records a failure; the run has failed from then on.
  void Fail(std::string what) EXCLUDES(mu_);
  bool failed() const { return failed_.load(); }
  // The failures, the first ones in full, and how many there were.
  std::string Failures() const EXCLUDES(mu_);

  // Held while a player connects and reads its first view.
  platform::Mutex& join_mutex() RETURN_CAPABILITY(join_mu_) { return join_mu_; }
  // The number the next player gets.
  int NextNumber() REQUIRES(join_mu_) { return ++joined_; }
  // How many players have been created so far.
  int joined() const { return joined_.load(); }

  // Item bookkeeping: every place where an item was put down (its home
  // counts), so a survey can tell whether an item lies somewhere possible.
  void NoteDrop(int item, int location) EXCLUDES(mu_);
  bool CouldLie(int item, int location) const EXCLUDES(mu_);

  // A player's session has ended, or is about to be ended by the test.
  struct Departure {
    std::string name;
    Ending ending;
    std::vector<int> carried;  // what it held when it went
    int location;
  };
  // Records a departure; departures() gives them all, in order.
  void NoteDeparture(Departure d) EXCLUDES(mu_);
  std::vector<Departure> departures() const EXCLUDES(mu_);
  // The names of the departures, in order.
  std::vector<std::string> DepartedNames() const EXCLUDES(mu_);

  // Adds `n` to the count of `what`.
  void Count(std::string_view what, long n = 1) EXCLUDES(mu_);
  // Keeps `d` when it is the slowest answer so far.
  void NoteLatency(platform::Duration d) EXCLUDES(mu_);
  // The counts and the slowest answer, one line each.
  std::string Summary() const EXCLUDES(mu_);

 private:
  const World& world_;
  const int port_;
  std::atomic<bool> failed_{false};
  platform::Mutex join_mu_;
  std::atomic<int> joined_{0};

  mutable platform::Mutex mu_;
  std::vector<std::string> failures_ GUARDED_BY(mu_);
  long failure_count_ GUARDED_BY(mu_) = 0;
  std::vector<std::set<int>> dropped_at_ GUARDED_BY(mu_);
  std::vector<Departure> departures_ GUARDED_BY(mu_);
  std::map<std::string, long, std::less<>> counts_ GUARDED_BY(mu_);
  platform::Duration slowest_ GUARDED_BY(mu_){0};
};

// Weights of the commands a Bot picks at random.
struct Mix {
  int move = 0, say = 0, sneeze = 0, look = 0, inv = 0, get = 0, drop = 0,
      examine = 0, weigh = 0, who = 0, nonsense = 0;
};

class Bot {
 public:
  // A player of `run`, which must outlive it, choosing with `seed`.
  Bot(Run& run, uint64_t seed);
  Bot(const Bot&) = delete;
  Bot& operator=(const Bot&) = delete;

  // Connects and reads the greeting and the first view.
  bool Join();

  // What the bot knows of itself: its number and name once joined, what it
  // carries (item indices, in carrying order); its random source and its
  // connection.
  int number() const { return number_; }
  const std::string& name() const { return name_; }
  const std::vector<int>& carried() const { return carried_; }
  std::mt19937_64& rng() { return rng_; }
  support::TestClient& client() { return client_; }

  // Locations that random moves never enter.
  std::set<int> off_limits;
  // Whether answers count towards the run's slowest answer.
  bool track_latency = true;

  // How long this bot waits for an answer (the run's answer_timeout at
  // first).
  void set_answer_timeout(platform::Duration d) { answer_timeout_ = d; }

  // Sends `line` and reads up to its answer, checking what comes on the way.
  bool Command(std::string_view line, Message* answer);

  // One command each, its answer checked against what the bot knows (and
  // kept in *view or *answer where asked): a move in `direction`, LOOK,
  // SAY of words of its own, ...
  bool Move(int direction);
  bool Look(Message* view = nullptr);
  bool Say();
  // Says `words` (which start with "p" and the bot's number), typed as
  // `typed` (the same words, blanks aside).
  bool Say(const std::string& words, const std::string& typed);
  // ... SNEEZE, WHO, INVENTORY, the item commands on `alias` (GET tells in
  // *got the item picked up, -1 for none), and a line nobody handles.
  bool Sneeze();
  bool Who(Message* answer = nullptr);
  bool Inventory();
  bool Get(const std::string& alias, int* got = nullptr);
  bool Drop(const std::string& alias);
  bool Examine(const std::string& alias);
  bool Weigh(const std::string& alias);
  bool Nonsense();
  // Walks to `to` along a shortest way.
  bool GoTo(int to);

  // One command drawn from `mix`; SNEEZE only while `sneezing`.
  bool RandomCommand(const Mix& mix, bool sneezing);

  // Ends the session and notes the departure. Quit checks the farewell and
  // what comes with it; Close closes the socket (noted as `as`); Reset
  // resets it.
  bool Quit();
  void Close(Ending as = Ending::kClose);
  void Reset();

  // Walks through every location and notes where each item lies:
  // found[item] gets every location it was found in. Where a crowd hides the
  // list, the items still missing are picked up one by one (they count as
  // found there) until the rest can be seen.
  bool Survey(std::vector<std::vector<int>>* found);

 private:
  bool checkView(const Message& m, int want_location, std::string_view line);
  // Checks `m`, the answer to `line` (a `verb` of `alias`, answered as
  // `want`): a carried item of that alias answers before those lying here;
  // else one lying here does, or nobody does ("Eh?").
  bool checkItemAnswer(std::string_view line, const std::string& alias,
                       const Message& m, Kind want, std::string_view verb);
  void checkBroadcast(const Message& m);
  void fail(std::string_view line, std::string what);
  // An alias worth trying with GET (what the last view showed, mostly), and
  // one worth trying with DROP (what is carried, mostly).
  std::string getAlias();
  std::string dropAlias();
  std::string randomAlias();

  Run& run_;
  platform::Duration answer_timeout_;
  std::mt19937_64 rng_;
  support::TestClient client_;
  int number_ = 0;
  std::string name_;
  int location_ = -1;
  std::vector<int> carried_;
  Message view_;
  long said_ = 0;
};

// An integer from the environment variable `name`, or `fallback`.
long EnvOr(const char* name, long fallback);

}  // namespace longrun

#endif  // TAVROSK_TESTS_LONGRUN_BOT_H_
