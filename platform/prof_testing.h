// Test support for the profilers: keeping the CPU busy so that the CPU
// profiler takes samples, and what a CPU profile file begins with.
//
// Only tests include this header.
#ifndef TAVROSK_PLATFORM_PROF_TESTING_H_
#define TAVROSK_PLATFORM_PROF_TESTING_H_

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <string>

namespace platform::prof::testing {

// Keeps this thread busy for `cpu_time` of its CPU time.
inline void BurnCPU(std::chrono::milliseconds cpu_time) {
  const std::clock_t start = std::clock();
  const double ticks = cpu_time.count() / 1000.0 * CLOCKS_PER_SEC;
  volatile double x = 0;
  while (static_cast<double>(std::clock() - start) < ticks) {
    x = x + 1 / (x + 1);
  }
}

// Whether `data` begins as the CPU profiler's binary format does, with five
// words: header count 0, header words 3, version 0, the sampling period in
// microseconds, padding 0.
inline ::testing::AssertionResult IsCPUProfile(const std::string& data) {
  uintptr_t words[5];
  if (data.size() < sizeof words) {
    return ::testing::AssertionFailure()
           << "a CPU profile of " << data.size() << " bytes";
  }
  std::memcpy(words, data.data(), sizeof words);
  if (words[0] != 0 || words[1] != 3 || words[2] != 0 || words[3] == 0 ||
      words[4] != 0) {
    return ::testing::AssertionFailure()
           << "a CPU profile that begins " << words[0] << " " << words[1] << " "
           << words[2] << " " << words[3] << " " << words[4];
  }
  return ::testing::AssertionSuccess();
}

}  // namespace platform::prof::testing

#endif  // TAVROSK_PLATFORM_PROF_TESTING_H_
