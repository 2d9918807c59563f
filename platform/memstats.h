// platform::memstats: the process's heap figures and thread count.
//
// Where the figures come from depends on the build:
// - normal builds: jemalloc's statistics. Bytes in use is "stats.allocated";
//   heap objects in use is the number of small and large allocations made
//   minus those freed, over all arenas. Objects cached for reuse in a
//   thread's cache count as in use until that cache is flushed.
// - sanitizer builds: the sanitizer's allocator. Bytes in use is its count of
//   allocated bytes; heap objects in use is counted by allocation and free
//   hooks installed as the program starts (frees of memory allocated before
//   that make the count fall short by a few objects).
// - other builds on glibc's allocator: bytes in use from mallinfo2 (in-use
//   chunks and mapped chunks). glibc does not count objects, so heap objects
//   in use is the number of separately mapped chunks alone, a lower bound.
//
// Thread safety: every function may be called from any thread.
#ifndef TAVROSK_PLATFORM_MEMSTATS_H_
#define TAVROSK_PLATFORM_MEMSTATS_H_

#include <cstdint>

namespace platform::memstats {

// One reading of the heap.
struct Sample {
  uint64_t alloc = 0;         // bytes allocated and in use
  uint64_t heap_objects = 0;  // heap objects allocated and in use
};

// Gives back what the calling thread's allocator cache holds, so that the
// next Read counts only memory that is really in use. jemalloc frees no
// memory by itself, so this is the nearest it has to a full collection; the
// other builds have nothing to give back and do nothing.
void Collect();

// Reads the current heap figures.
Sample Read();

// The number of threads of the process, the platform's own included; 0 when
// it cannot be read. The first call opens what it reads and keeps it open,
// so later calls need no new file descriptor: make the first call at
// start-up, and the count stays true when descriptors run out.
int64_t ThreadCount();

// The count ThreadCount falls back on when /proc/self/status cannot be read:
// the entries of /proc/self/task, one per thread; 0 when it cannot be
// listed. It opens the directory at every call, so it needs a spare file
// descriptor. Declared for tests, which cannot reach the fallback otherwise.
int64_t ThreadCountFromTasks();

}  // namespace platform::memstats

#endif  // TAVROSK_PLATFORM_MEMSTATS_H_
