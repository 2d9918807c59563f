#include "platform/strconv.h"

#include <gtest/gtest.h>

namespace platform::strconv {
namespace {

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

TEST(ParseInt, RejectsEverythingElse) {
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

}  // namespace
}  // namespace platform::strconv
