// Weights in words.
#include "utils/units/units.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "platform/fmt.h"

namespace units {
namespace {

static_assert(platform::fmt::Stringer<Weight>,
              "a weight is printed through its text form");

TEST(WeightTest, IntIsUnchanged) {
  EXPECT_EQ(Weight().Int(), 0);
  EXPECT_EQ(Weight(-40).Int(), -40);
  EXPECT_EQ(Weight(std::numeric_limits<int64_t>::min()).Int(),
            std::numeric_limits<int64_t>::min());
}

TEST(WeightTest, String) {
  struct Case {
    int64_t ounces;
    const char* want;
  };
  const Case cases[] = {
      {0, "nothing"},
      {1, "1oz"},
      {4, "4oz"},
      {8, "half a pound"},
      {9, "9oz"},
      {15, "15oz"},
      {16, "a pound"},
      {17, "1lb and 1oz"},
      {20, "1lb and 4oz"},
      {24, "1lb and 8oz"},  // a pound and a half has no words of its own
      {31, "1lb and 15oz"},
      {32, "2lb"},
      {33, "2lb"},
      {40, "2lb"},  // from two pounds on, 8 ounces round down
      {41, "3lb"},  // and 9 round up
      {47, "3lb"},
      {48, "3lb"},
      {100, "6lb"},
      {256, "16lb"},
      {-1, "-1oz"},
      {-4, "-4oz"},
      {-8, "-8oz"},  // not half a pound
      {-16, "-1lb"},
      {-20, "-1lb and -4oz"},
      {-31, "-1lb and -15oz"},
      {-32, "-2lb"},
      {-40, "-2lb and -8oz"},  // negative weights are never rounded
      {-41, "-2lb and -9oz"},
      {std::numeric_limits<int64_t>::max(), "576460752303423488lb"},
      {std::numeric_limits<int64_t>::max() - 7, "576460752303423487lb"},
      {std::numeric_limits<int64_t>::min(), "-576460752303423488lb"},
      {std::numeric_limits<int64_t>::min() + 1,
       "-576460752303423487lb and -15oz"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Weight(c.ounces).String(), c.want) << "ounces " << c.ounces;
  }
}

}  // namespace
}  // namespace units
