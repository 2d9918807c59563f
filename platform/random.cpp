// The process-wide pseudo-random generator with its fixed seed.
#include "platform/random.h"

#include <random>

#include "platform/mutex.h"

namespace platform::random {

namespace {

constexpr uint64_t kSeed = 1;

// Lock order: platform/mutex.h.
struct Generator {
  Mutex mu;
  std::mt19937_64 engine GUARDED_BY(mu){kSeed};
};

Generator& Shared() {
  static auto* generator = new Generator;  // never destroyed
  return *generator;
}

}  // namespace

uint64_t Below(uint64_t n) {
  if (n <= 1) return 0;
  // Draws below `threshold` would make the low values more likely; redraw.
  const uint64_t threshold = (0 - n) % n;
  Generator& g = Shared();
  MutexLock guard(g.mu);
  uint64_t x;
  do {
    x = g.engine();
  } while (x < threshold);
  return x % n;
}

}  // namespace platform::random
