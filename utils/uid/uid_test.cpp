// Ids: the generator running from program initialisation, and the sequence
// without gaps when many threads take ids at once.
#include "utils/uid/uid.h"

#include <dirent.h>
#include <gtest/gtest.h>

#include <algorithm>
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

// The names of this process's threads, from /proc/self/task/*/comm.
std::vector<std::string> threadNames() {
  std::vector<std::string> names;
  DIR* tasks = ::opendir("/proc/self/task");
  if (tasks == nullptr) return names;
  while (const dirent* entry = ::readdir(tasks)) {
    if (entry->d_name[0] == '.') continue;
    std::ifstream comm(std::string("/proc/self/task/") + entry->d_name + "/comm");
    std::string name;
    std::getline(comm, name);
    names.push_back(name);
  }
  ::closedir(tasks);
  return names;
}

TEST(Uid, TheGeneratorRunsFromProgramInitialisation) {
  EXPECT_EQ(takenDuringStaticInitialisation, 1u);
  const std::vector<std::string> names = threadNames();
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

}  // namespace
}  // namespace uid
