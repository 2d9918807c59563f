// Some minutes of many players with a seeded mix of every command, coming
// and going all the time, some by QUIT and some by closing or resetting the
// connection, while a few peers stop reading altogether. At the end every
// item must lie where the rules allow (none doubled, none lost but with a
// player who left without QUIT), WHO must count exactly the players
// connected, every session must have left its log lines, and a newcomer must
// be served at once.
//
// A peer that stops reading holds up whoever writes to it, once its socket
// buffers are full, for the 60 seconds its session's writes may wait. Such
// peers stand in cells of their own, up a stair that nobody else climbs,
// each with a feeder that talks until the buffers are full and a write to
// the peer times out (the feeder's next command waits for that). A sneeze is
// the one message that reaches them from elsewhere, and it holds the list of
// players while it is written, so nobody sneezes until every stalled peer
// has timed out; after that their output is dropped at once.
//
// Environment: TAVROSK_SOAK_SECONDS (default 180), TAVROSK_SOAK_PLAYERS
// (default 200), TAVROSK_SOAK_STALLED (stalled peers, default 3, at most 4),
// TAVROSK_SOAK_SEED (default 1).
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "tests/longrun/bot.h"
#include "tests/longrun/long_test.h"
#include "tests/longrun/world_model.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using longrun::Bot;
using longrun::Ending;
using longrun::Kind;
using longrun::Message;

constexpr int kMaxStalled = 4;

// A 6 x 6 grid with six start locations and 48 tokens; up from its middle a
// stair with four cells around it, which only the stalled peers and their
// feeders enter. Each cell holds two items.
struct SoakWorld {
  longrun::World world;
  int middle = -1;
  int stair = -1;
  int cells[kMaxStalled] = {};
  int cell_items[kMaxStalled] = {};  // the one the stalled peer takes

  SoakWorld() {
    const auto grid = longrun::AddGrid(
        world, 6, 6, {{1, 1}, {1, 6}, {3, 4}, {4, 3}, {6, 1}, {6, 6}});
    std::vector<int> homes;  // every room in turn
    for (const auto& row : grid)
      homes.insert(homes.end(), row.begin(), row.end());
    longrun::AddTokens(world, 1, 48, homes);
    middle = grid[2][2];
    stair = world.AddLocation("STAIR", "Stairhead",
                              "A landing at the top of a narrow stair.", false);
    world.Link(middle, longrun::kUp, stair);
    const int sides[kMaxStalled] = {longrun::kNorth, longrun::kEast,
                                    longrun::kSouth, longrun::kWest};
    for (int k = 0; k < kMaxStalled; ++k) {
      const std::string n = std::to_string(k + 1);
      cells[k] = world.AddLocation(
          "CELL" + n, "Cell " + n,
          "A small cell off the landing, number " + n + ".", false);
      world.Link(stair, sides[k], cells[k]);
      cell_items[k] =
          world.AddItem("KEY" + n, "the iron key number " + n,
                        "A heavy iron key with the number " + n + ".",
                        {"KEY" + n, "KEY"}, 8, cells[k]);
      world.AddItem("BOX" + n, "the wooden box number " + n,
                    "A small box of dark wood marked " + n + ".",
                    {"BOX" + n, "BOX"}, 41, cells[k]);
    }
    world.AddItem("ROPE", "a coil of rope", "Some thirty feet of rope.",
                  {"ROPE", "COIL"}, 100, stair);
  }
};

// Everything the player threads share besides the Run.
struct Control {
  Clock::time_point deadline;
  std::atomic<bool> sneezing{false};
  std::atomic<int> feeders_done{0};
  int stalled = 0;
  std::atomic<bool> reader_stopped[kMaxStalled];

  // At the end every thread parks here, with its bot if it has one, until
  // the checks of the connected world are done.
  std::mutex mu;
  std::condition_variable cv;
  int parked = 0;               // guarded by mu
  std::vector<Bot*> connected;  // guarded by mu
  bool released = false;        // guarded by mu

  void Park(Bot* bot) {
    std::unique_lock<std::mutex> lock(mu);
    ++parked;
    if (bot != nullptr) connected.push_back(bot);
    cv.notify_all();
    cv.wait(lock, [&] { return released; });
  }

  void Release() {
    std::lock_guard<std::mutex> lock(mu);
    released = true;
    cv.notify_all();
  }

  bool Over(const longrun::Run& run) const {
    return Clock::now() >= deadline || run.failed();
  }
};

constexpr longrun::Mix kSoakMix{.move = 30,
                                .say = 12,
                                .sneeze = 5,
                                .look = 8,
                                .inv = 6,
                                .get = 14,
                                .drop = 9,
                                .examine = 5,
                                .weigh = 5,
                                .who = 4,
                                .nonsense = 2};

void Leave(Bot& bot, Ending how) {
  switch (how) {
    case Ending::kQuit:
      bot.Quit();
      break;
    case Ending::kReset:
      bot.Reset();
      break;
    default:
      bot.Close();
      break;
  }
}

Ending PickEnding(std::mt19937_64& rng) {
  const int roll = static_cast<int>(rng() % 4);
  return roll < 2 ? Ending::kQuit : roll == 2 ? Ending::kClose : Ending::kReset;
}

// One seat in the world: players come and go in it until the end, when the
// one then playing parks and leaves after the final checks.
void Seat(longrun::Run& run, Control& control, const SoakWorld& sw,
          uint64_t seed, std::unique_ptr<Bot> bot) {
  std::mt19937_64 rng(seed);
  for (;;) {
    if (bot == nullptr) {
      if (control.Over(run)) break;
      bot = std::make_unique<Bot>(run, rng());
      if (!bot->Join()) {
        bot.reset();
        break;
      }
    }
    bot->off_limits.insert(sw.stair);
    const int commands = 10 + static_cast<int>(rng() % 400);
    for (int i = 0; i < commands && !control.Over(run); ++i) {
      if (!bot->RandomCommand(kSoakMix, control.sneezing.load())) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(20 + rng() % 280));
    }
    if (control.Over(run)) break;
    Leave(*bot, PickEnding(rng));
    bot.reset();
  }
  control.Park(bot.get());
  if (bot != nullptr)
    Leave(*bot, run.failed() ? Ending::kReset : PickEnding(rng));
}

// A peer that goes to its cell, picks up the key there and stops reading.
void Staller(longrun::Run& run, Control& control, const SoakWorld& sw, int k,
             uint64_t seed) {
  Bot bot(run, seed);
  bool ok = bot.Join() && bot.GoTo(sw.cells[k]);
  int got = -1;
  ok = ok && bot.Get(sw.world.item(sw.cell_items[k]).aliases.at(0), &got);
  if (ok && got != sw.cell_items[k]) {
    run.Fail(bot.name() + ": the key of cell " + std::to_string(k + 1) +
             " is not there");
    ok = false;
  }
  if (ok) {
    // Small buffers fill sooner; from here on nothing is read.
    bot.client().conn()->SetReadBuffer(4096);
    control.reader_stopped[k].store(true);
  }
  control.Park(ok ? &bot : nullptr);
  if (!bot.name().empty()) bot.Close(Ending::kStalled);
}

// Talks in cell k until a write to its stalled peer times out, then plays
// like anybody else.
void Feeder(longrun::Run& run, Control& control, const SoakWorld& sw, int k,
            uint64_t seed) {
  auto bot = std::make_unique<Bot>(run, seed);
  bool ok = bot->Join() && bot->GoTo(sw.cells[k]);
  const auto wait_until = Clock::now() + 120s;
  while (ok && !control.reader_stopped[k].load() && !run.failed()) {
    if (Clock::now() > wait_until) {
      run.Fail(bot->name() + ": the stalled peer never got to its cell");
      ok = false;
    }
    std::this_thread::sleep_for(10ms);
  }
  bot->set_answer_timeout(150s);
  bot->track_latency = false;
  // Each SAY is answered before it is passed on, and the passing on holds
  // the cell. Once the peer's buffers are full, the next SAY waits for the
  // write before it to time out.
  const std::string filler = std::string(60, 'x') + " " + std::string(60, 'y') +
                             " " + std::string(50, 'z');
  const std::string me = "p" + std::to_string(bot->number());
  bool stalled = false;
  long said = 0;
  while (ok && !stalled && !run.failed()) {
    const std::string words =
        me + " fill" + std::to_string(++said) + " " + filler;
    const auto start = Clock::now();
    ok = bot->Say(words, words);
    const auto took = Clock::now() - start;
    if (took >= 30s) {
      stalled = true;
      std::printf(
          "feeder %d: a write timed out after %lld SAYs; waited %.1fs\n", k + 1,
          static_cast<long long>(said),
          std::chrono::duration<double>(took).count());
      if (took < 50s || took > 75s) {
        run.Fail(bot->name() + ": waited " +
                 std::to_string(std::chrono::duration<double>(took).count()) +
                 "s for a write that times out after 60s");
      }
    } else if (said > 200000) {
      run.Fail(bot->name() + ": the stalled peer's buffers never filled");
      ok = false;
    }
  }
  if (ok && stalled) {
    // From now on the stalled peer costs nothing.
    const auto start = Clock::now();
    ok = bot->Say(me + " after", me + " after");
    if (ok && Clock::now() - start > 10s) {
      run.Fail(bot->name() + ": a stalled peer still holds up its location");
    }
  }
  if (++control.feeders_done == control.stalled) control.sneezing.store(true);
  bot->set_answer_timeout(run.answer_timeout);
  bot->track_latency = true;
  if (!ok || !bot->GoTo(sw.middle)) {
    control.Park(nullptr);
    return;
  }
  Seat(run, control, sw, seed * 31 + 7, std::move(bot));
}

using SoakTest = longrun::LongTest;

TEST_F(SoakTest, ManyPlayersComeAndGoForMinutes) {
  const auto duration =
      std::chrono::seconds(longrun::EnvOr("TAVROSK_SOAK_SECONDS", 180));
  const int players =
      static_cast<int>(longrun::EnvOr("TAVROSK_SOAK_PLAYERS", 200));
  const int stalled =
      std::clamp(static_cast<int>(longrun::EnvOr("TAVROSK_SOAK_STALLED", 3)), 0,
                 kMaxStalled);
  const uint64_t seed =
      static_cast<uint64_t>(longrun::EnvOr("TAVROSK_SOAK_SEED", 1));
  ASSERT_GE(players, 2 * stalled + 1);
  std::printf("soak: %d players (%d stalled) for %llds, seed %llu\n", players,
              stalled, static_cast<long long>(duration.count()),
              static_cast<unsigned long long>(seed));

  const SoakWorld sw;
  const longrun::World& world = sw.world;
  ASSERT_NO_FATAL_FAILURE(StartServer(TAVROSK_BINARY, world));
  longrun::Run& run = this->run();
  Control control;
  control.deadline = Clock::now() + duration;
  control.stalled = stalled;
  control.sneezing.store(stalled == 0);
  for (auto& stopped : control.reader_stopped) stopped.store(false);

  std::vector<std::thread> threads;
  for (int k = 0; k < stalled; ++k) {
    threads.emplace_back(Staller, std::ref(run), std::ref(control),
                         std::cref(sw), k, seed * 1000003 + k);
    threads.emplace_back(Feeder, std::ref(run), std::ref(control),
                         std::cref(sw), k, seed * 1000033 + k);
  }
  for (int seat = 2 * stalled; seat < players; ++seat) {
    threads.emplace_back(Seat, std::ref(run), std::ref(control), std::cref(sw),
                         seed * 1000037 + seat, nullptr);
  }

  // Everybody parks at the end: the world stands still for the checks.
  {
    std::unique_lock<std::mutex> lock(control.mu);
    const bool all = control.cv.wait_until(lock, control.deadline + 5min, [&] {
      return control.parked == static_cast<int>(threads.size());
    });
    if (!all) run.Fail("players still busy long after the end");
  }
  auto finish = [&] {
    control.Release();
    for (std::thread& t : threads) t.join();
  };
  if (run.failed()) {
    finish();
    FAIL() << run.Failures() << "\n" << run.Summary();
  }

  // Those who left have left the world.
  if (auto gone = SessionsEnd(run.DepartedNames(), 60s); !gone) {
    finish();
    FAIL() << gone.message();
  }

  // A newcomer is served at once, and WHO counts exactly who is connected,
  // in order of arrival.
  Bot checker(run, seed);
  ASSERT_NO_FATAL_FAILURE(JoinAtOnce(checker));
  std::vector<int> connected;
  for (Bot* b : control.connected) connected.push_back(b->number());
  std::sort(connected.begin(), connected.end());
  Message who;
  const bool asked = checker.Who(&who);
  EXPECT_TRUE(asked) << run.Failures();
  if (asked) {
    EXPECT_EQ(who.kind, connected.empty() ? Kind::kAlone : Kind::kWho);
    EXPECT_EQ(who.players, connected);
    if (!connected.empty()) {
      EXPECT_EQ(who.total, static_cast<int>(connected.size()) + 1);
    }
  }

  // Then everybody leaves, in the way each had in mind.
  finish();
  ASSERT_TRUE(SessionsEnd(run.DepartedNames(), 60s));
  ASSERT_FALSE(run.failed()) << run.Failures() << "\n" << run.Summary();

  // Every item lies in one place where somebody put it, except those that
  // left the world with a player who did not quit.
  std::set<int> lost;
  for (const auto& d : run.departures()) {
    if (d.ending != Ending::kQuit)
      lost.insert(d.carried.begin(), d.carried.end());
  }
  std::vector<std::vector<int>> found;
  ASSERT_TRUE(checker.Survey(&found)) << run.Failures();
  for (size_t i = 0; i < found.size(); ++i) {
    const int item = static_cast<int>(i);
    const std::string& name = world.item(item).name;
    if (lost.count(item) != 0) {
      EXPECT_TRUE(found[i].empty()) << name << " left with a player, yet found";
      continue;
    }
    ASSERT_EQ(found[i].size(), 1u) << name << " found that many times";
    EXPECT_TRUE(run.CouldLie(item, found[i][0]))
        << name << " lies where nobody put it down";
  }
  for (int k = 0; k < stalled; ++k) {
    EXPECT_EQ(lost.count(sw.cell_items[k]), 1u)
        << "the stalled peer " << k + 1 << " did not take its key along";
  }
  ASSERT_TRUE(checker.Quit()) << run.Failures();

  // One more newcomer, served at once, after all that.
  Bot last(run, seed + 1);
  ASSERT_NO_FATAL_FAILURE(JoinAtOnce(last));
  Message alone;
  ASSERT_TRUE(last.Who(&alone));
  EXPECT_EQ(alone.kind, Kind::kAlone);
  ASSERT_TRUE(last.Quit()) << run.Failures();
  ASSERT_TRUE(SessionsEnd({checker.name(), last.name()}, 10s));
  std::printf("items lost with players who did not quit: %zu\n", lost.size());
  CheckTheEnd();
}

}  // namespace
