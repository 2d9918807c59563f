#include "utils/stats/stats.h"

#include <gtest/gtest.h>

#include "platform/log.h"

namespace stats {
namespace {

TEST(Stats, Scaling) {
  const std::vector<std::tuple<uint64_t, int64_t, std::string>> unsigned_cases = {
      {0, 0, "b"},          {1023, 1023, "b"},   {1024, 1, "kb"},
      {1048575, 1023, "kb"}, {1048576, 1, "Mb"}, {1234567, 1, "Mb"},
      {UINT64_MAX, 15, "Eb"},
  };
  for (const auto& [bytes, n, unit] : unsigned_cases) {
    EXPECT_EQ(uscale(bytes), std::make_pair(n, std::string_view(unit))) << bytes;
  }
  const std::vector<std::tuple<int64_t, int64_t, std::string>> signed_cases = {
      {-1, -1, "b"}, {-1536, -1, "kb"}, {INT64_MIN, -8, "Eb"}, {5, 5, "b"},
  };
  for (const auto& [bytes, n, unit] : signed_cases) {
    EXPECT_EQ(scale(bytes), std::make_pair(n, std::string_view(unit))) << bytes;
  }
}

TEST(Stats, LinesShowValuesChangesAndTheMaximum) {
  platform::log::Capture capture;
  stats s;
  s.record({3200000, 812, 4, 0});
  s.record({2900000, 700, 9, 3});
  s.record({2900000, 700, 9, 1});
  EXPECT_EQ(capture.Messages(),
            (std::vector<std::string>{
                "A[   3Mb    +3Mb] HO[           812      +812] GO[     4     +4] PL 0/0",
                "A[   2Mb  -292kb] HO[           700      -112] GO[     9     +5] PL 3/3",
                "A[   2Mb    +0b ] HO[           700        +0] GO[     9     +0] PL 1/3",
            }));
}

}  // namespace
}  // namespace stats
