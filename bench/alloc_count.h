// Counting replacements of the global allocation functions, for benchmarks
// that report the heap allocations of the code they time. A benchmark
// binary that lists alloc_count.cpp among its sources gets them; the counts
// are plain integers, so only a benchmark that runs on one thread reads
// them right.
#ifndef TAVROSK_BENCH_ALLOC_COUNT_H_
#define TAVROSK_BENCH_ALLOC_COUNT_H_

#include <cstdint>

namespace bench {

// The calls of operator new and new[] so far, and the bytes they asked for.
uint64_t Allocations();
uint64_t AllocatedBytes();

}  // namespace bench

#endif  // TAVROSK_BENCH_ALLOC_COUNT_H_
