// Parsing and printing durations in their text form.
#include "platform/duration.h"

#include <gtest/gtest.h>

namespace platform::duration {
namespace {

using namespace std::chrono_literals;

// Checks both directions of the duration text form against tables of exact values. One table must
// parse to exact nanoseconds, another must fail with the exact message and a zero duration, and a
// third fixes what String prints. The last test feeds String's output back into Parse, so a change
// to either side that the other doesn't follow shows up there.
TEST(Duration, ParsesTheTextForm) {
  // The two micro spellings are different characters, U+00B5 and U+03BC. The cut goes toward zero,
  // so "-1.9ns" gives -1ns and not -2ns, and "0.5ns0.5ns" gives 1ns where cutting each term first
  // would give 0.
  const std::vector<std::pair<std::string, Duration>> cases = {
      {"0", 0s},         {"+0", 0s},          {"-0", 0s},
      {"5m", 5min},      {"300s", 300s},      {"90m", 90min},
      {"1h30m", 90min},  {"1.5h", 90min},     {"-2m", -120s},
      {"+7s", 7s},       {"1.5s", 1500ms},    {".5s", 500ms},
      {"5.s", 5s},       {"250ms", 250ms},    {"3us", 3us},
      {"3\u00b5s", 3us}, {"3\u03bcs", 3us},   {"10ns", 10ns},
      {"1h1m1s1ms1us1ns", 1h + 1min + 1s + 1ms + 1us + 1ns},
      // Only the sum is cut to whole nanoseconds.
      {"0.5ns0.5ns", 1ns},    {"1.9ns", 1ns},      {"-1.9ns", -1ns},
  };
  for (const auto& [text, want] : cases) {
    auto [got, err] = Parse(text);
    EXPECT_FALSE(err) << text << ": " << err.Message();
    EXPECT_EQ(got, want) << text;
  }
}

TEST(Duration, RejectsWithTheKindOfFailure) {
  // The unit in the message keeps its leading space, so "5 m" reports " m", while " 5m" fails as a
  // whole because no number starts it.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"", "invalid duration \"\""},
      {"-", "invalid duration \"-\""},
      {"5", "missing unit in duration \"5\""},
      {"1d", "unknown unit \"d\" in duration \"1d\""},
      {"1H", "unknown unit \"H\" in duration \"1H\""},
      {"5 m", "unknown unit \" m\" in duration \"5 m\""},
      {" 5m", "invalid duration \" 5m\""},
      {".s", "invalid duration \".s\""},
      {"s", "invalid duration \"s\""},
      {"99999999999999999999s", "invalid duration \"99999999999999999999s\""},
      {"3000000h", "invalid duration \"3000000h\""},  // beyond 292 years
      // Two terms of 2^63 nanoseconds each: the sum must not wrap to zero.
      {"9223372036.854775808s9223372036.854775808s",
       "invalid duration \"9223372036.854775808s9223372036.854775808s\""},
      {"-9223372036854775.808us9223372036854775.808us",
       "invalid duration \"-9223372036854775.808us9223372036854775.808us\""},
  };
  for (const auto& [text, want] : cases) {
    auto [got, err] = Parse(text);
    EXPECT_TRUE(err) << text;
    EXPECT_EQ(err.Message(), want);
    // Zero is also what "0" parses to, so only the error tells a failure from a real zero.
    EXPECT_EQ(got, 0s);
  }
}

TEST(Duration, PrintsTheTextForm) {
  const std::vector<std::pair<Duration, std::string>> cases = {
      {0s, "0"},           {1ns, "1ns"},        {1500ns, "1.5us"},
      {250ms, "250ms"},    {1500us, "1.5ms"},   {1s, "1s"},
      {1500ms, "1.5s"},    {90s, "1m30s"},      {5min, "5m0s"},
      {1h, "1h0m0s"},      {-5min, "-5m0s"},    {26h + 3s, "26h0m3s"},
      {Duration(INT64_MIN), "-2562047h47m16.854775808s"},
  };
  for (const auto& [d, want] : cases) EXPECT_EQ(String(d), want);
}

TEST(Duration, PrintedFormParsesBack) {
  // INT64_MAX prints as "2562047h47m16.854775807s", so the round trip fails if even the last
  // nanosecond is lost.
  for (Duration d : std::vector<Duration>{Duration(1), Duration(999), 1500us, 90s, 5min, 36h,
                     -1500ms, Duration(INT64_MAX)}) {
    auto [back, err] = Parse(String(d));
    EXPECT_FALSE(err) << String(d);
    EXPECT_EQ(back, d) << String(d);
  }
}

}  // namespace
}  // namespace platform::duration
