// Heap figures from the allocator in use, and the number of threads.
#include "platform/memstats.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/sanitizer.h"

#if defined(TAVROSK_HAVE_PROFILERS)
#include <jemalloc/jemalloc.h>
#elif defined(TAVROSK_SANITIZER_BUILD)
#if __has_include(<sanitizer/allocator_interface.h>)
#include <sanitizer/allocator_interface.h>
#else
// The sanitizer runtimes' allocator interface, for compilers that ship the
// runtime but not this header.
extern "C" {
size_t __sanitizer_get_current_allocated_bytes(void);
int __sanitizer_install_malloc_and_free_hooks(
    void (*malloc_hook)(const volatile void*, size_t),
    void (*free_hook)(const volatile void*));
}
#endif
#else
#include <malloc.h>
#endif

namespace platform::memstats {

namespace {

#if defined(TAVROSK_HAVE_PROFILERS)

uint64_t readCounter(const std::string& name) {
  uint64_t value = 0;
  size_t size = sizeof value;
  if (mallctl(name.c_str(), &value, &size, nullptr, 0) != 0) return 0;
  return value;
}

// Allocations of one size class ("small" or "large") made minus those freed,
// over all arenas.
uint64_t liveObjects(std::string_view size_class) {
  const std::string prefix = "stats.arenas." +
                             std::to_string(MALLCTL_ARENAS_ALL) + "." +
                             std::string(size_class) + ".";
  const uint64_t made = readCounter(prefix + "nmalloc");
  const uint64_t freed = readCounter(prefix + "ndalloc");
  return made > freed ? made - freed : 0;
}

#elif defined(TAVROSK_SANITIZER_BUILD)

// Heap objects in use, counted by the hooks below. It may fall below zero
// when memory allocated before the hooks were installed is freed.
// Constant-initialised and never destroyed, so the hooks may count from
// before main to the end of the process.
constinit std::atomic<int64_t> liveCount{0};

void countAlloc(const volatile void*, size_t) {
  liveCount.fetch_add(1, std::memory_order_relaxed);
}

void countFree(const volatile void*) {
  liveCount.fetch_sub(1, std::memory_order_relaxed);
}

// Installs the hooks as the program starts, so that they count (nearly)
// every object: the one thing here made during static initialisation.
const bool hooksInstalled =
    __sanitizer_install_malloc_and_free_hooks(countAlloc, countFree) != 0;

#endif

// /proc/self/status, opened on first use and then kept open: every count
// reads it again from offset 0 (the kernel writes it afresh for a read at
// the start), so counting needs no new descriptor and goes on working when
// the process has run out of them. -1 while it cannot be opened.
int statusDescriptor() {
  static std::atomic<int> kept{-1};
  const int fd = kept.load(std::memory_order_acquire);
  if (fd >= 0) return fd;
  const int opened = ::open("/proc/self/status", O_RDONLY | O_CLOEXEC);
  if (opened < 0) return -1;
  int expected = -1;
  if (!kept.compare_exchange_strong(expected, opened)) {
    ::close(opened);  // another thread kept its own first
    return expected;
  }
  return opened;
}

// Reads the "Threads:" line of /proc/self/status; -1 when there is none.
int64_t threadsFromStatus() {
  const int fd = statusDescriptor();
  if (fd < 0) return -1;
  constexpr std::string_view kKey = "\nThreads:";
  std::string status;
  char buffer[4096];
  size_t at = std::string::npos;
  while (at == std::string::npos ||
         status.find('\n', at + kKey.size()) == std::string::npos) {
    const ssize_t n = ::pread(fd, buffer, sizeof buffer,
                              static_cast<off_t>(status.size()));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    status.append(buffer, static_cast<size_t>(n));
    at = status.find(kKey);
  }
  if (at == std::string::npos) return -1;
  const char* digits = status.c_str() + at + kKey.size();
  char* end = nullptr;
  const long long count = std::strtoll(digits, &end, 10);
  if (end == digits || count < 0) return -1;
  return count;
}

}  // namespace

#if defined(TAVROSK_HAVE_PROFILERS)

void Collect() { mallctl("thread.tcache.flush", nullptr, nullptr, nullptr, 0); }

Sample Read() {
  uint64_t epoch = 1;
  size_t size = sizeof epoch;
  mallctl("epoch", &epoch, &size, &epoch, size);  // refreshes the statistics
  Sample sample;
  size_t allocated = 0;
  size = sizeof allocated;
  if (mallctl("stats.allocated", &allocated, &size, nullptr, 0) == 0) {
    sample.alloc = allocated;
  }
  sample.heap_objects = liveObjects("small") + liveObjects("large");
  return sample;
}

#elif defined(TAVROSK_SANITIZER_BUILD)

void Collect() {}

Sample Read() {
  Sample sample;
  sample.alloc = __sanitizer_get_current_allocated_bytes();
  const int64_t live = hooksInstalled ? liveCount.load() : 0;
  sample.heap_objects = live > 0 ? static_cast<uint64_t>(live) : 0;
  return sample;
}

#else

void Collect() {}

Sample Read() {
  const struct mallinfo2 info = ::mallinfo2();
  Sample sample;
  sample.alloc = info.uordblks + info.hblkhd;
  sample.heap_objects = info.hblks;
  return sample;
}

#endif

int64_t ThreadCount() {
  const int64_t count = threadsFromStatus();
  return count >= 0 ? count : ThreadCountFromTasks();
}

int64_t ThreadCountFromTasks() {
  DIR* dir = ::opendir("/proc/self/task");
  if (dir == nullptr) return 0;
  int64_t count = 0;
  while (const dirent* entry = ::readdir(dir)) {
    if (entry->d_name[0] != '.') ++count;  // not "." or ".."
  }
  ::closedir(dir);
  return count;
}

}  // namespace platform::memstats
