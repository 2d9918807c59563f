// Many commands at once whose lock sets span several locations: they must
// end without deadlock, and every mobile and item must end in exactly one
// place.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "entities/location/location.h"
#include "entities/mobile/mobile_testing.h"

namespace location {
namespace {

using namespace mobile::testing;

// Runs every job on a thread of its own and waits for all of them. A run
// that does not finish in time is taken for a deadlock and ends the test
// binary, since deadlocked threads cannot be joined.
void runConcurrently(const std::vector<std::function<void()>>& jobs) {
  std::mutex mu;
  std::condition_variable cv;
  size_t done = 0;
  std::vector<std::thread> threads;
  for (const auto& job : jobs) {
    threads.emplace_back([&, job] {
      job();
      std::lock_guard<std::mutex> guard(mu);
      ++done;
      cv.notify_all();
    });
  }
  {
    std::unique_lock<std::mutex> lock(mu);
    if (!cv.wait_for(lock, std::chrono::minutes(5),
                     [&] { return done == jobs.size(); })) {
      std::cerr << "commands did not finish: deadlock\n" << std::flush;
      std::_Exit(1);
    }
  }
  for (std::thread& t : threads) t.join();
}

// Checks that each mobile stands in exactly one of `world` and knows it,
// and that each item lies in exactly one location or is carried by exactly
// one mobile.
void expectEverythingInOnePlace(
    const std::vector<std::shared_ptr<Basic>>& world,
    const std::vector<std::shared_ptr<Issuer>>& mobiles,
    const std::vector<std::shared_ptr<item::Item>>& items) {
  for (const auto& m : mobiles) {
    int places = 0;
    for (const auto& l : world) {
      if (Holds(*l, *m)) {
        ++places;
        EXPECT_EQ(m->Locate(), l.get()) << m->Name();
      }
    }
    EXPECT_EQ(places, 1) << m->Name();
  }
  for (const auto& i : items) {
    int places = 0;
    for (const auto& l : world) places += Holds(*l, *i);
    for (const auto& m : mobiles) places += m->Contains(*i);
    EXPECT_EQ(places, 1) << i->Name();
  }
  int64_t things = 0;
  for (const auto& l : world) {
    things += static_cast<int64_t>(Contents(*l).size());
  }
  for (const auto& m : mobiles) things += m->Length();
  EXPECT_EQ(things, static_cast<int64_t>(mobiles.size() + items.size()));
}

TEST(ConcurrencyTest, TwoMobilesSwappingLocations) {
  auto west = NewLocation("West end");
  auto east = NewLocation("East end");
  west->LinkExit(East, east.get());
  east->LinkExit(West, west.get());
  auto a = NewIssuer("A");
  auto b = NewIssuer("B");
  Place(*west, a);
  Place(*east, b);
  constexpr int kRounds = 300;
  runConcurrently({
      [&] {
        for (int i = 0; i < kRounds; ++i) {
          RunCommand(*a, "e");
          RunCommand(*a, "w");
        }
      },
      [&] {
        for (int i = 0; i < kRounds; ++i) {
          RunCommand(*b, "w");
          RunCommand(*b, "e");
        }
      },
  });
  EXPECT_EQ(a->Locate(), west.get());
  EXPECT_EQ(b->Locate(), east.get());
  expectEverythingInOnePlace({west, east}, {a, b}, {});
}

TEST(ConcurrencyTest, MobilesWalkARingAndPassItemsAround) {
  constexpr int kRooms = 6;
  constexpr int kMobiles = 12;
  constexpr int kItems = 12;
  constexpr int kCommands = 400;
  std::vector<std::shared_ptr<Basic>> ring;
  for (int i = 0; i < kRooms; ++i) {
    ring.push_back(NewLocation("Room " + std::to_string(i)));
  }
  for (int i = 0; i < kRooms; ++i) {
    ring[i]->LinkExit(East, ring[(i + 1) % kRooms].get());
    ring[i]->LinkExit(West, ring[(i + kRooms - 1) % kRooms].get());
    ring[i]->LinkExit(Up, ring[i].get());
  }
  std::vector<std::shared_ptr<item::Item>> items;
  for (int i = 0; i < kItems; ++i) {
    items.push_back(NewItem("item " + std::to_string(i),
                            "thing item" + std::to_string(i), i));
    Place(*ring[i % kRooms], items.back());
  }
  std::vector<std::shared_ptr<Issuer>> mobiles;
  for (int i = 0; i < kMobiles; ++i) {
    mobiles.push_back(NewIssuer("Walker " + std::to_string(i)));
    Place(*ring[i % kRooms], mobiles.back());
  }

  const std::vector<std::string> lines = {
      "e",           "w",          "e",    "w",   "up",
      "get thing",   "drop thing", "look", "inv", "examine thing",
      "weigh thing", "exits",
  };
  std::vector<std::function<void()>> jobs;
  for (int m = 0; m < kMobiles; ++m) {
    jobs.push_back([&, m] {
      std::mt19937 pick(static_cast<unsigned>(m) + 1);
      for (int c = 0; c < kCommands; ++c) {
        RunCommand(*mobiles[m], lines[pick() % lines.size()]);
      }
    });
  }
  runConcurrently(jobs);
  expectEverythingInOnePlace(ring, mobiles, items);
  // Each command was answered exactly once; what the others said starts
  // with a line feed.
  for (const auto& m : mobiles) {
    int answers = 0;
    for (const std::string& h : m->Heard) answers += !h.starts_with("\n");
    EXPECT_EQ(answers, kCommands) << m->Name();
  }
}

}  // namespace
}  // namespace location
