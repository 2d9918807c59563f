#include "utils/uid/uid.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>
#include <vector>

namespace uid {
namespace {

// The test binary takes ids only here, so numbering starts at 1 and the
// threads together must take exactly 1 ... N.
TEST(Uid, ManyThreadsTakeEachIdOnceWithoutGaps) {
  EXPECT_EQ(Next(), 1u);
  EXPECT_EQ(Next(), 2u);

  constexpr int kThreads = 16;
  constexpr int kPerThread = 500;
  std::vector<std::vector<UID>> taken(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&taken, t] {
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
  for (size_t i = 0; i < all.size(); ++i) EXPECT_EQ(all[i], i + 3);
}

}  // namespace
}  // namespace uid
