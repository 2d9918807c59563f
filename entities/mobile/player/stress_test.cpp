// Many players driven from many threads at once.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "entities/mobile/player/player.h"
#include "entities/mobile/player/player_testing.h"
#include "platform/log.h"
#include "utils/sender/sender_testing.h"

namespace player {
namespace {

using testing::MakeItem;
using testing::Place;
using testing::TheWorld;
using testing::Unplace;
using testing::World;

TEST(PlayerStressTest, ManyPlayersAtOnceLoseNoItemAndDuplicateNone) {
  const World& w = TheWorld();
  const std::vector<location::Interface*> places = {w.square.get(), w.inn.get(),
                                                    w.loft.get()};
  // Four balls in each location.
  std::vector<std::shared_ptr<item::Item>> items;
  for (int i = 0; i < 12; ++i) {
    items.push_back(MakeItem("ball " + std::to_string(i), "BALL", "Round."));
    Place(*places[i % places.size()], items.back());
  }
  const int64_t playersBefore = PlayerList().Length();

  constexpr int kThreads = 8;
  constexpr int kPlayersPerThread = 4;
  constexpr int kLinesPerPlayer = 300;
  const std::vector<std::string> lines = {
      "e",         "w",         "n",         "s",      "get ball", "get ball",
      "drop ball", "drop ball", "say hello", "sneeze", "who",      "look",
      "inv",       "exits",     "' hi",      "xyzzy"};

  std::mutex lostMu;
  std::vector<uid::UID> lost;  // guarded by lostMu
  // Every player's output, and how much of it had come when the player left.
  struct Left {
    std::unique_ptr<sender::testing::Recorder> out;
    size_t sent;
  };
  std::mutex leftMu;
  std::vector<Left> left;  // guarded by leftMu
  std::atomic<int> quitters{0};

  std::atomic<bool> go{false};
  auto worker = [&](int index) {
    while (!go) std::this_thread::yield();
    std::mt19937 rng(static_cast<unsigned>(index) + 1);
    std::uniform_int_distribution<size_t> pick(0, lines.size() - 1);
    for (int round = 0; round < kPlayersPerThread; ++round) {
      auto out = std::make_unique<sender::testing::Recorder>();
      std::shared_ptr<Player> p = New(*out);
      if (p == nullptr) return;
      for (int i = 0; i < kLinesPerPlayer; ++i) p->Parse(lines[pick(rng)]);
      if ((index + round) % 2 == 0) {
        p->Parse("quit");
        ++quitters;
      } else {
        // Leaving without QUIT: what the player carries leaves with it.
        std::lock_guard<std::mutex> guard(lostMu);
        for (const thing::Ptr& t : p->List()) lost.push_back(t->UniqueId());
      }
      p->Destroy();
      const size_t sent = out->Count();
      std::lock_guard<std::mutex> guard(leftMu);
      left.push_back({std::move(out), sent});
    }
  };

  platform::log::Capture log;
  std::vector<std::future<void>> running;
  for (int i = 0; i < kThreads; ++i) {
    running.push_back(std::async(std::launch::async, worker, i));
  }
  go = true;
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::minutes(3);
  for (auto& f : running) {
    if (f.wait_until(deadline) != std::future_status::ready) {
      std::fprintf(stderr, "players still running after 3 minutes: deadlock\n");
      std::abort();
    }
  }

  EXPECT_EQ(log.Messages().size(), static_cast<size_t>(quitters.load()));
  // Nobody can reach a player that has left: nothing may arrive after, up
  // to the end of the run.
  size_t sent = 0;
  for (const Left& l : left) {
    EXPECT_EQ(l.out->Count(), l.sent);
    sent += l.sent;
  }
  EXPECT_GT(sent, 0u);
  EXPECT_EQ(PlayerList().Length(), playersBefore);

  // Every ball lies in exactly one location or left with exactly one player.
  std::map<uid::UID, int> seen;
  for (location::Interface* l : places) {
    for (const thing::Ptr& t : mobile::testing::Contents(*l)) {
      EXPECT_EQ(dynamic_cast<Player*>(t.get()), nullptr) << t->Name();
      ++seen[t->UniqueId()];
    }
  }
  for (uid::UID id : lost) ++seen[id];
  for (const auto& i : items) {
    EXPECT_EQ(seen[i->UniqueId()], 1) << i->Name();
  }
  EXPECT_EQ(seen.size(), items.size());

  for (location::Interface* l : places) {
    for (const auto& i : items) Unplace(*l, *i);
  }
}

}  // namespace
}  // namespace player
