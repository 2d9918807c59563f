// The counting operator new and delete of bench/alloc_count.h.
#include "bench/alloc_count.h"

#include <cstddef>
#include <cstdlib>
#include <new>

namespace {
uint64_t allocations = 0;
uint64_t allocatedBytes = 0;
}  // namespace

namespace bench {
uint64_t Allocations() { return allocations; }
uint64_t AllocatedBytes() { return allocatedBytes; }
}  // namespace bench

// Kept out of line so that the compiler never pairs an inlined free with a
// new expression. Arrays count as well: the allocator linked in may bring
// its own operator new[] that would not pass through operator new.
[[gnu::noinline]] void* operator new(std::size_t size) {
  ++allocations;
  allocatedBytes += size;
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
[[gnu::noinline]] void* operator new[](std::size_t size) {
  return operator new(size);
}
[[gnu::noinline]] void operator delete(void* p) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete(void* p, std::size_t) noexcept {
  std::free(p);
}
[[gnu::noinline]] void operator delete[](void* p) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete[](void* p, std::size_t) noexcept {
  std::free(p);
}
