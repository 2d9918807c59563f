// StartDetached: the body on its own thread, the stack size, and failure.
#include "platform/thread.h"

#include <pthread.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

#include "gtest/gtest.h"

namespace platform::thread {
namespace {

using namespace std::chrono_literals;

// Counts finished bodies; a test waits for the count it expects.
class Done {
 public:
  // Count and stack size change under one lock, so a waiter that sees the count also sees the
  // size. Notifying before the lock is released means the waiter cannot return, and its test
  // cannot destroy this object, while notify_all is still running.
  void Add(size_t stack = 0) {
    std::lock_guard<std::mutex> lock(mu_);
    ++count_;
    if (stack > 0) stack_ = stack;
    cv_.notify_all();
  }
  // The predicate covers bodies that finished before the wait began as well as spurious wakeups.
  // False means the count was not reached within 10 seconds.
  bool WaitFor(int count) {
    std::unique_lock<std::mutex> lock(mu_);
    return cv_.wait_for(lock, 10s, [&] { return count_ >= count; });
  }
  size_t stack() {
    std::lock_guard<std::mutex> lock(mu_);
    return stack_;
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  int count_ = 0;
  size_t stack_ = 0;
};

// Asks the running thread for its actual attributes. A failed query gives 0, which falls short of
// the minimum sizes the tests expect.
size_t OwnStackSize() {
  pthread_attr_t attr;
  size_t size = 0;
  if (pthread_getattr_np(pthread_self(), &attr) == 0) {
    pthread_attr_getstacksize(&attr, &size);
    pthread_attr_destroy(&attr);
  }
  return size;
}

TEST(StartDetachedTest, RunsTheBodyOnItsOwnDetachedThreadWithTheStackAsked) {
  Done done;
  const auto caller = std::this_thread::get_id();
  std::atomic<bool> elsewhere{false};
  std::atomic<bool> detached{false};
  Error err = StartDetached(
      [&] {
        elsewhere = std::this_thread::get_id() != caller;
        pthread_attr_t attr;
        // Starts as the opposite of what is expected, so a failed query cannot pass as detached.
        int state = PTHREAD_CREATE_JOINABLE;
        if (pthread_getattr_np(pthread_self(), &attr) == 0) {
          pthread_attr_getdetachstate(&attr, &state);
          pthread_attr_destroy(&attr);
        }
        detached = state == PTHREAD_CREATE_DETACHED;
        // Comes last: once the count is up, the test may read both flags and leave the scope that
        // the body refers to.
        done.Add(OwnStackSize());
      },
      100 * 1024);
  ASSERT_FALSE(err) << err.Message();
  ASSERT_TRUE(done.WaitFor(1));
  EXPECT_TRUE(elsewhere);
  EXPECT_TRUE(detached);
  EXPECT_GE(done.stack(), 100u * 1024);
  EXPECT_LT(done.stack(), 8u * 1024 * 1024);  // not the system's default
}

TEST(StartDetachedTest, DefaultStackAndManyThreads) {
  Done done;
  constexpr int kThreads = 200;
  for (int i = 0; i < kThreads; ++i) {
    ASSERT_FALSE(StartDetached([&] { done.Add(OwnStackSize()); }));
  }
  ASSERT_TRUE(done.WaitFor(kThreads));
  // This is the size of whichever thread reported last.
  EXPECT_GE(done.stack(), kDefaultStackSize);
}

TEST(StartDetachedTest, AnImpossibleStackFailsAndTheBodyNeverRuns) {
  std::atomic<bool> ran{false};
  Error err = StartDetached([&] { ran = true; }, SIZE_MAX / 2);
  ASSERT_TRUE(err);
  // rfind from position 0 can match only at the start, so this accepts a failure from any of the
  // pthread calls.
  EXPECT_EQ(err.Message().rfind("pthread_", 0), 0u) << err.Message();
  // Gives a thread started by mistake time to set the flag.
  std::this_thread::sleep_for(50ms);
  EXPECT_FALSE(ran);
}

}  // namespace
}  // namespace platform::thread
