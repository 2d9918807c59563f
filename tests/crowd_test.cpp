// Forty players in a small world at once, all moving, talking and sneezing
// for a minute, then leaving: no command may go unanswered, every message
// must arrive whole, no item may be lost or doubled, and every session must
// leave its log lines.
//
// TAVROSK_CROWD_SECONDS (default 60) and TAVROSK_CROWD_PLAYERS (default 40)
// change the length and the size of the run; TAVROSK_CROWD_SEED (default 1)
// the players' choices.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <latch>
#include <thread>
#include <vector>

#include "tests/longrun/bot.h"
#include "tests/longrun/long_test.h"
#include "tests/longrun/world_model.h"

namespace {

using namespace std::chrono_literals;
using longrun::Bot;
using longrun::Kind;
using longrun::Message;

// Nine rooms, every one joined to all its neighbours, two of them start
// locations: forty players make crowds here, at the start and later.
longrun::World CrowdWorld() {
  longrun::World world;
  const auto grid = longrun::AddGrid(world, 3, 3, {{1, 1}, {3, 3}});
  longrun::AddTokens(
      world, 1, 6,
      {grid[0][1], grid[1][0], grid[1][1], grid[1][2], grid[2][1]});
  return world;
}

using CrowdTest = longrun::LongTest;

TEST_F(CrowdTest, FortyPlayersMoveTalkAndSneezeForAMinute) {
  const int players =
      static_cast<int>(longrun::EnvOr("TAVROSK_CROWD_PLAYERS", 40));
  const auto duration =
      std::chrono::seconds(longrun::EnvOr("TAVROSK_CROWD_SECONDS", 60));
  const uint64_t seed =
      static_cast<uint64_t>(longrun::EnvOr("TAVROSK_CROWD_SEED", 1));
  std::printf("crowd: %d players for %llds, seed %llu\n", players,
              static_cast<long long>(duration.count()),
              static_cast<unsigned long long>(seed));

  const longrun::World world = CrowdWorld();
  ASSERT_NO_FATAL_FAILURE(StartServer(TAVROSK_BINARY, world));
  longrun::Run& run = this->run();
  // Mostly moving, talking and sneezing; now and then an item changes hands.
  const longrun::Mix mix{.move = 40,
                         .say = 25,
                         .sneeze = 20,
                         .look = 3,
                         .inv = 2,
                         .get = 5,
                         .drop = 5};

  std::latch joined(players);
  std::vector<std::thread> threads;
  for (int i = 0; i < players; ++i) {
    threads.emplace_back([&, i] {
      Bot bot(run, seed * 1000003 + static_cast<uint64_t>(i));
      const bool in = bot.Join();
      joined.arrive_and_wait();
      if (!in) return;
      const auto end = std::chrono::steady_clock::now() + duration;
      while (std::chrono::steady_clock::now() < end && !run.failed()) {
        if (!bot.RandomCommand(mix, true)) break;
        std::this_thread::sleep_for(
            std::chrono::milliseconds(bot.rng()() % 10));
      }
      if (run.failed()) {
        bot.Reset();
        return;
      }
      // Half quit; the others put down what they carry and close.
      if (i % 2 == 0) {
        bot.Quit();
        return;
      }
      while (!bot.carried().empty()) {
        const int item = bot.carried().front();
        std::string alias = world.item(item).aliases.at(0);
        if (!bot.Drop(alias)) break;
      }
      bot.Close();
    });
  }
  for (std::thread& t : threads) t.join();
  ASSERT_FALSE(run.failed()) << run.Failures() << "\n" << run.Summary();

  ASSERT_TRUE(SessionsEnd(run.DepartedNames(), 30s));

  // A newcomer finds the world empty and every item lying somewhere once.
  Bot surveyor(run, seed);
  ASSERT_NO_FATAL_FAILURE(JoinAtOnce(surveyor));
  Message who;
  ASSERT_TRUE(surveyor.Who(&who)) << run.Failures();
  EXPECT_EQ(who.kind, Kind::kAlone);
  std::vector<std::vector<int>> found;
  ASSERT_TRUE(surveyor.Survey(&found)) << run.Failures();
  for (size_t item = 0; item < found.size(); ++item) {
    const std::string& name = world.item(static_cast<int>(item)).name;
    ASSERT_EQ(found[item].size(), 1u) << name << " found that many times";
    EXPECT_TRUE(run.CouldLie(static_cast<int>(item), found[item][0]))
        << name << " lies where nobody put it down";
  }
  ASSERT_TRUE(surveyor.Quit()) << run.Failures();
  ASSERT_TRUE(SessionsEnd({surveyor.name()}, 10s));
  CheckTheEnd();
}

}  // namespace
