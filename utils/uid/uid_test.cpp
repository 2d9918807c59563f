// Ids: the generator running from program initialisation, and the sequence
// without gaps when many threads take ids at once.
#include "utils/uid/uid.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/types.h>

#include <algorithm>
#include <barrier>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <latch>
#include <string>
#include <thread>
#include <vector>

namespace uid {
namespace {

// A take from a static initialiser, which may run before uid.cpp's own: it
// must find the hand-over point made and the generator running. It is the
// first take of this binary, and the tests below take all the others.
const UID takenDuringStaticInitialisation = Next();

// One of this process's threads: its id and its name.
struct Thread {
  pid_t tid = 0;
  std::string name;
};

// This process's threads, from /proc/self/task/*/comm.
std::vector<Thread> threads() {
  std::vector<Thread> found;
  DIR* tasks = ::opendir("/proc/self/task");
  if (tasks == nullptr) return found;
  while (const dirent* entry = ::readdir(tasks)) {
    if (entry->d_name[0] == '.') continue;
    std::ifstream comm(std::string("/proc/self/task/") + entry->d_name + "/comm");
    Thread thread{static_cast<pid_t>(std::atoi(entry->d_name)), ""};
    std::getline(comm, thread.name);
    found.push_back(thread);
  }
  ::closedir(tasks);
  return found;
}

TEST(Uid, TheGeneratorRunsFromProgramInitialisation) {
  EXPECT_EQ(takenDuringStaticInitialisation, 1u);
  std::vector<std::string> names;
  for (const Thread& t : threads()) names.push_back(t.name);
  EXPECT_EQ(std::count(names.begin(), names.end(), "uid generator"), 1)
      << ::testing::PrintToString(names);
}

// Many takers at once, released together so that they contend for every
// hand-over: together they must get exactly the next N ids, each once. A
// take that is not one atomic step hands some id to two takers (or loses
// one) many times over in a run of this size.
TEST(Uid, ManyThreadsTakeEachIdOnceWithoutGaps) {
  const UID first = Next();
  EXPECT_EQ(first, 2u);

  constexpr int kThreads = 16;
  constexpr int kPerThread = 2000;
  std::vector<std::vector<UID>> taken(kThreads);
  std::latch start(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&taken, &start, t] {
      taken[t].reserve(kPerThread);
      start.arrive_and_wait();
      for (int i = 0; i < kPerThread; ++i) taken[t].push_back(Next());
    });
  }
  for (std::thread& t : threads) t.join();

  std::vector<UID> all;
  for (const std::vector<UID>& ids : taken) {
    // Each thread sees its own ids increase.
    EXPECT_TRUE(std::is_sorted(ids.begin(), ids.end()));
    all.insert(all.end(), ids.begin(), ids.end());
  }
  std::sort(all.begin(), all.end());
  ASSERT_EQ(all.size(), size_t{kThreads * kPerThread});
  size_t wrong = 0;
  for (size_t i = 0; i < all.size(); ++i) wrong += all[i] != first + 1 + i;
  EXPECT_EQ(wrong, 0u) << "ids repeated or skipped";
  EXPECT_EQ(Next(), first + 1 + all.size());
}

// Two takers, and the generator slowed down: all three on one CPU, the
// generator at the lowest priority (SCHED_IDLE). It gets the CPU only once
// both takers have spun out and parked on their request, and a taker it
// wakes takes the CPU from it at once; so every answer wakes parked takers
// in the middle of the generator's hand-over, before it goes on. Ends the
// process: 0 when every round ended, 2 when the generator could not be
// slowed down.
[[noreturn]] void takeFromASlowGenerator(int rounds) {
  pid_t generator = 0;
  for (const Thread& t : threads()) {
    if (t.name == "uid generator") generator = t.tid;
  }
  cpu_set_t one;
  CPU_ZERO(&one);
  CPU_SET(sched_getcpu(), &one);
  const sched_param lowest{};
  // The takers, started by this thread, keep to its CPU.
  if (generator == 0 || sched_setaffinity(0, sizeof one, &one) != 0 ||
      sched_setaffinity(generator, sizeof one, &one) != 0 ||
      sched_setscheduler(generator, SCHED_IDLE, &lowest) != 0) {
    std::fprintf(stderr, "cannot slow the generator down: %s\n",
                 std::strerror(errno));
    std::_Exit(2);
  }
  constexpr int kTakers = 2;
  std::barrier round(kTakers + 1);
  std::vector<std::thread> takers;
  for (int t = 0; t < kTakers; ++t) {
    takers.emplace_back([&round, rounds] {
      for (int r = 0; r < rounds; ++r) {
        round.arrive_and_wait();
        Next();
      }
    });
  }
  for (int r = 0; r < rounds; ++r) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    round.arrive_and_wait();
  }
  for (std::thread& t : takers) t.join();
  std::exit(0);
}

// A taker parked on its request is woken once the id is there. A generator
// that woke the takers before storing the id would have them find the slot
// still asked, park again and never be woken: a hang in the first rounds,
// which the test binary's watchdog ends. In a process of its own, so that
// the generator slowed down is not the one the other tests take from.
TEST(Uid, TakersParkedOnTheirRequestAreWokenWithTheId) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(takeFromASlowGenerator(20), ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace uid
