// platform::random: the process-wide pseudo-random generator. Its seed is
// fixed, so it gives the same sequence on every run. Safe for use by several
// threads at once.
#ifndef TAVROSK_PLATFORM_RANDOM_H_
#define TAVROSK_PLATFORM_RANDOM_H_

#include <cstdint>

namespace platform::random {

// A uniformly drawn integer i with 0 <= i < n; n must be positive.
uint64_t Below(uint64_t n);

}  // namespace platform::random

#endif  // TAVROSK_PLATFORM_RANDOM_H_
