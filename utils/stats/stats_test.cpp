// Scaling byte counts, the statistics line, and the timer's ticks.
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

TEST(Stats, NextTick) {
  using namespace std::chrono_literals;
  using std::nullopt;
  const Clock::time_point t(600s);  // ten minutes after the clock's start
  const Clock::time_point end = Clock::time_point::max();
  const auto longest = Clock::duration::max();
  const struct {
    Clock::time_point due, now;
    Clock::duration period;
    std::optional<Clock::time_point> next;
  } cases[] = {
      {t, t, 1s, t + 1s},
      {t, t + 999ms, 1s, t + 1s},
      // Sampling overran: the latest tick passed is taken at once.
      {t, t + 1s, 1s, t + 1s},
      {t, t + 3500ms, 1s, t + 3s},
      // No tick for a period that is not positive.
      {t, t, 0s, nullopt},
      {t, t, -5min, nullopt},
      // Periods up to the end of the clock, and past it: never due.
      {end - 1s, end - 1s, 1s, end},
      {end - 1s, end - 1s, 1001ms, nullopt},
      {t, t, longest - 600s, end},
      {t, t, longest - 599s, nullopt},
      {t, t, 2562047h + 47min + 16s, nullopt},
      {t, t, longest, nullopt},
      // Overran by more than a signed count holds.
      {Clock::time_point(-longest), end, 1s,
       Clock::time_point(9223372036145224193ns)},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(nextTick(c.due, c.now, c.period), c.next)
        << c.due.time_since_epoch().count() << " "
        << c.now.time_since_epoch().count() << " " << c.period.count();
  }
}

}  // namespace
}  // namespace stats
