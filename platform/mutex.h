// platform::Mutex and platform::MutexLock: the one-token lock of the server,
// told to the compiler.
//
// Every lock of the server is a Mutex: not re-entrant (a thread that holds
// it and asks for it again waits for ever), taken and released by a
// MutexLock for the length of a scope, or by Lock and Unlock where no scope
// fits (a command's lock set). clang's thread-safety analysis
// (-Wthread-safety, an error in the clang builds) checks the annotations
// below; other compilers see them as nothing:
//   GUARDED_BY(mu)   on a field: read or written only while mu is held.
//   REQUIRES(mu)     on a function: its callers hold mu.
//   EXCLUDES(mu)     on a function: its callers do not hold mu (it takes it).
//   ACQUIRE/RELEASE  on a function: it takes or puts back the lock.
//   RETURN_CAPABILITY(mu) on an accessor: what it returns is mu.
// There is deliberately no way here to switch the analysis off for a
// function: where it cannot see a lock that is held, the code says so with
// AssertHeld, one lock at one place.
//
// The lock order of the whole server is written here, and only here. A
// thread takes a lock only while every lock it holds comes before it in
// this list, and never takes one it already holds:
//  1. location locks, in descending id (entities/location/location.h): a
//     command's lock set (utils/command/command.h), or the one lock of the
//     location a player enters or leaves;
//  2. the list of players (entities/mobile/player/player.h);
//  3. a session's write lock (client/client.h), for the whole of one write
//     (a message, or the session's telnet refusals) or the closing of its
//     connection;
//  4. a connection's read lock (platform/net.h): under the write lock while
//     the connection closes, or alone by a read;
//  5. the profiler's lock (platform/prof.cpp), under which only the log's
//     lock is taken, while the CPU profiler stops;
//  6. the innermost locks, under which no other is taken: a session's error
//     slot and its prompt lock (client/client.h), and the log's lock
//     (platform/log.cpp), which alone has one under it, a log capture's
//     lock.
// Apart from that list, taken with no other lock held: the player counter
// (entities/mobile/player/player.cpp), and the location registry
// (entities/location/location.cpp), under which only the random
// generator's lock (platform/random.cpp) is taken.
#ifndef TAVROSK_PLATFORM_MUTEX_H_
#define TAVROSK_PLATFORM_MUTEX_H_

#include <mutex>

#include "platform/sanitizer.h"

#ifdef TAVROSK_SANITIZER_BUILD
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <thread>
#endif

#if defined(__clang__)
#define TAVROSK_THREAD_ANNOTATION(x) __attribute__((x))
#else
#define TAVROSK_THREAD_ANNOTATION(x)
#endif

#define CAPABILITY(x) TAVROSK_THREAD_ANNOTATION(capability(x))
#define SCOPED_CAPABILITY TAVROSK_THREAD_ANNOTATION(scoped_lockable)
#define GUARDED_BY(x) TAVROSK_THREAD_ANNOTATION(guarded_by(x))
#define REQUIRES(...) \
  TAVROSK_THREAD_ANNOTATION(requires_capability(__VA_ARGS__))
#define EXCLUDES(...) TAVROSK_THREAD_ANNOTATION(locks_excluded(__VA_ARGS__))
#define ACQUIRE(...) TAVROSK_THREAD_ANNOTATION(acquire_capability(__VA_ARGS__))
#define RELEASE(...) TAVROSK_THREAD_ANNOTATION(release_capability(__VA_ARGS__))
#define ASSERT_CAPABILITY(x) TAVROSK_THREAD_ANNOTATION(assert_capability(x))
#define RETURN_CAPABILITY(x) TAVROSK_THREAD_ANNOTATION(lock_returned(x))

namespace platform {

class CAPABILITY("mutex") Mutex {
 public:
  // Free.
  Mutex() = default;
  Mutex(const Mutex&) = delete;
  Mutex& operator=(const Mutex&) = delete;

  // Waits until the lock is free, then takes it.
  void Lock() ACQUIRE() {
    mu_.lock();
#ifdef TAVROSK_SANITIZER_BUILD
    holder_.store(std::this_thread::get_id());
#endif
  }
  // Puts the lock back; only the thread that took it does.
  void Unlock() RELEASE() {
#ifdef TAVROSK_SANITIZER_BUILD
    holder_.store(std::thread::id());
#endif
    mu_.unlock();
  }

  // Tells the analysis that the calling thread holds this lock at a place
  // where it cannot see it taken: the locks of a command's lock set are
  // taken at run time, in id order, through uid::UIDLocker, and a handler
  // reaches the locations its command holds by pointer (location.h).
  // Sanitizer builds check the claim and end the process when it is false.
  void AssertHeld() const ASSERT_CAPABILITY(this) {
#ifdef TAVROSK_SANITIZER_BUILD
    if (holder_.load() != std::this_thread::get_id()) {
      std::fputs("platform::Mutex::AssertHeld: the lock is not held\n", stderr);
      std::abort();
    }
#endif
  }

 private:
  std::mutex mu_;
#ifdef TAVROSK_SANITIZER_BUILD
  std::atomic<std::thread::id> holder_{};  // who holds mu_, for AssertHeld
#endif
};

// Holds `mu` from its construction to the end of its scope.
class SCOPED_CAPABILITY MutexLock {
 public:
  explicit MutexLock(Mutex& mu) ACQUIRE(mu) : mu_(mu) { mu_.Lock(); }
  ~MutexLock() RELEASE() { mu_.Unlock(); }
  MutexLock(const MutexLock&) = delete;
  MutexLock& operator=(const MutexLock&) = delete;

 private:
  Mutex& mu_;
};

}  // namespace platform

#endif  // TAVROSK_PLATFORM_MUTEX_H_
