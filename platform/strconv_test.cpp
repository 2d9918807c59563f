// ParseInt, TakeSign and TakeDigits, and Quote.
#include "platform/strconv.h"

#include <gtest/gtest.h>

namespace platform::strconv {
namespace {

// Checks the number readers and Quote through tables of inputs and exact results. The cases sit at
// the edges: both ends of the signed 64-bit range and one step beyond each, limits hit exactly or
// passed by one digit, and bytes that Quote must keep or escape. ParseInt's failures are compared
// by their whole message, so its wording is part of what is tested.
TEST(ParseInt, AcceptsSignedDecimal) {
  const std::vector<std::pair<std::string, int64_t>> cases = {
      {"12", 12}, {"+7", 7}, {"-0", 0}, {"007", 7},
      {"9223372036854775807", INT64_MAX},
      {"-9223372036854775808", INT64_MIN},
  };
  for (const auto& [text, want] : cases) {
    auto [got, err] = ParseInt(text);
    EXPECT_FALSE(err) << text;
    EXPECT_EQ(got, want) << text;
  }
}

TEST(TakeDigits, TakesEveryLeadingDigitAndTellsAnOverflow) {
  struct Case {
    std::string_view text;
    uint64_t limit;
    bool fits;
    uint64_t value;
    std::string_view rest;
  };
  // On overflow the value is the last one that fitted: "100s" with limit 99 stops at 10, yet the
  // second 0 is still taken and only "s" remains. UINT64_MAX followed by one more digit likewise
  // stays at UINT64_MAX.
  const Case cases[] = {
      {"", 9, true, 0, ""},
      {"x1", 9, true, 0, "x1"},
      {"12m", 99, true, 12, "m"},
      {"99", 99, true, 99, ""},
      {"100s", 99, false, 10, "s"},
      {"18446744073709551615", UINT64_MAX, true, UINT64_MAX, ""},
      {"184467440737095516150", UINT64_MAX, false, UINT64_MAX, ""},
  };
  for (const Case& c : cases) {
    std::string_view rest = c.text;
    // Starts at a value no case expects, so a call that left it unset would show, even for a text
    // without digits.
    uint64_t value = 7;
    EXPECT_EQ(TakeDigits(rest, c.limit, value), c.fits) << c.text;
    EXPECT_EQ(value, c.value) << c.text;
    EXPECT_EQ(rest, c.rest) << c.text;
  }
  // One call takes one sign. The "+" and the missing sign both give false; only the shortened text
  // tells them apart.
  std::string_view signed_text = "-+5";
  EXPECT_TRUE(TakeSign(signed_text));
  EXPECT_FALSE(TakeSign(signed_text));
  EXPECT_EQ(signed_text, "5");
  EXPECT_FALSE(TakeSign(signed_text));
  EXPECT_EQ(signed_text, "5");
}

TEST(ParseInt, RejectsEverythingElse) {
  // The last three have valid syntax and fail on range alone.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"", "parsing \"\": invalid syntax"},
      {"+", "parsing \"+\": invalid syntax"},
      {" 12", "parsing \" 12\": invalid syntax"},
      {"5 6", "parsing \"5 6\": invalid syntax"},
      {"heavy", "parsing \"heavy\": invalid syntax"},
      {"0x10", "parsing \"0x10\": invalid syntax"},
      {"1e3", "parsing \"1e3\": invalid syntax"},
      {"9223372036854775808", "parsing \"9223372036854775808\": value out of range"},
      {"-9223372036854775809", "parsing \"-9223372036854775809\": value out of range"},
      {"99999999999999999999999", "parsing \"99999999999999999999999\": value out of range"},
  };
  for (const auto& [text, want] : cases) {
    auto [got, err] = ParseInt(text);
    EXPECT_EQ(got, 0) << text;
    EXPECT_EQ(err.Message(), want);
  }
}

TEST(Quote, EscapesWhatIsNotPrintable) {
  // The NUL case gives its length explicitly, because a std::string made from the bare literal
  // would end before the NUL.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"", "\"\""},
      {"plain", "\"plain\""},
      {"tab\there", "\"tab\\there\""},
      {std::string("nul\0", 4), "\"nul\\x00\""},
      {"\x1b[31m", "\"\\x1b[31m\""},
      {"\x7f", "\"\\x7f\""},
      {"\xff", "\"\\xff\""},            // not UTF-8
      {"\xc3\xa9", "\"\xc3\xa9\""},     // printable: kept
      {"\u00a0", "\"\\u00a0\""},        // no-break space is not printable
      {"\u2028", "\"\\u2028\""},
      {"\U000E0001", "\"\\U000e0001\""},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(Quote(in), want);
}

}  // namespace
}  // namespace platform::strconv
