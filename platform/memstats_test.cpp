// Heap figures and thread counts as allocations and threads come and go.
#include "platform/memstats.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <latch>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

#include "platform/sanitizer.h"

namespace platform::memstats {
namespace {

// Builds on glibc's own allocator cannot count heap objects.
#if defined(TAVROSK_HAVE_PROFILERS) || defined(TAVROSK_SANITIZER_BUILD)
constexpr bool kCountsObjects = true;
#else
constexpr bool kCountsObjects = false;
#endif

Sample collectAndRead() {
  Collect();
  return Read();
}

// 2000 small blocks and four large ones: a little over 6 MiB in all.
TEST(MemstatsTest, AllocationsShowInTheFiguresUntilFreed) {
  constexpr int kSmall = 2000;
  constexpr size_t kSmallSize = 1024;
  constexpr int kLarge = 4;
  constexpr size_t kLargeSize = 1 << 20;
  constexpr uint64_t kBytes = kSmall * kSmallSize + kLarge * kLargeSize;

  const Sample before = collectAndRead();
  std::vector<std::unique_ptr<char[]>> blocks;
  blocks.reserve(kSmall + kLarge);
  for (int i = 0; i < kSmall + kLarge; ++i) {
    const size_t size = i < kSmall ? kSmallSize : kLargeSize;
    blocks.push_back(std::make_unique<char[]>(size));
    std::memset(blocks.back().get(), 1, size);
  }
  const Sample during = collectAndRead();
  blocks.clear();
  blocks.shrink_to_fit();
  const Sample after = collectAndRead();

  EXPECT_GE(during.alloc, before.alloc + kBytes);
  EXPECT_LE(after.alloc + kBytes, during.alloc);
  if (kCountsObjects) {
    EXPECT_GE(during.heap_objects, before.heap_objects + kSmall + kLarge);
    // Collect gives back this thread's cached blocks, so they count as freed.
    EXPECT_LE(after.heap_objects + kSmall + kLarge, during.heap_objects + 20);
  }
}

// ThreadCount, read from the status line, and its fallback, the listing of
// the tasks, taken while no thread starts. A thread just joined may linger a
// moment in both, so they are read until the status count holds across the
// listing (counts then only fall, so the listing saw the same threads).
std::pair<int64_t, int64_t> statusAndTasks() {
  for (int tries = 0;; ++tries) {
    const int64_t status = ThreadCount();
    const int64_t tasks = ThreadCountFromTasks();
    if (ThreadCount() == status || tries == 100) return {status, tasks};
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

// The fallback counts the same threads as the status line, neither "." nor
// ".." among them.
TEST(MemstatsTest, ThreadCountFollowsStartedThreads) {
  constexpr int kThreads = 3;
  const auto [alone, alone_tasks] = statusAndTasks();
  EXPECT_GE(alone, 1);
  EXPECT_EQ(alone_tasks, alone);

  std::latch started(kThreads);
  std::latch release(1);
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i) {
    threads.emplace_back([&] {
      started.count_down();
      release.wait();
    });
  }
  started.wait();
  const auto [with, with_tasks] = statusAndTasks();
  EXPECT_GE(with, alone + kThreads);
  EXPECT_EQ(with_tasks, with);
  release.count_down();
  for (std::thread& t : threads) t.join();
}

// A connection storm can use up every file descriptor; the count taken
// then must still be the true one, so taking it may not need a new one.
TEST(MemstatsTest, ThreadCountNeedsNoSpareFileDescriptor) {
  std::latch started(1);
  std::latch release(1);
  std::thread other([&] {
    started.count_down();
    release.wait();
  });
  // Once it runs, nothing of its start (a sanitizer's check of the call
  // into the thread's function among it) can meet the lack of descriptors.
  started.wait();
  const int64_t expected = ThreadCount();  // with descriptors to spare
  ASSERT_GE(expected, 2);

  rlimit saved;
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
  rlimit low = saved;
  low.rlim_cur = 64;
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &low), 0);
  std::vector<int> held;
  for (int fd; (fd = dup(STDERR_FILENO)) >= 0;) held.push_back(fd);
  const int dup_errno = errno;
  const int64_t counted = ThreadCount();
  for (int fd : held) close(fd);
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &saved), 0);
  release.count_down();
  other.join();

  EXPECT_EQ(dup_errno, EMFILE);
  EXPECT_EQ(counted, expected);
}

}  // namespace
}  // namespace platform::memstats
