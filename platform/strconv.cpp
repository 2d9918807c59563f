#include "platform/strconv.h"

#include <limits>
#include <string>

namespace platform::strconv {

namespace {

Error ParseError(std::string_view text, std::string_view reason) {
  std::string message = "parsing \"";
  message += text;
  message += "\": ";
  message += reason;
  return Error(std::move(message));
}

}  // namespace

std::pair<int64_t, Error> ParseInt(std::string_view text) {
  std::string_view digits = text;
  bool negative = false;
  if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) {
    negative = digits.front() == '-';
    digits.remove_prefix(1);
  }
  if (digits.empty()) return {0, ParseError(text, "invalid syntax")};
  // Accumulate the magnitude; the negative range is one larger.
  const uint64_t limit =
      negative ? uint64_t{1} << 63
               : static_cast<uint64_t>(std::numeric_limits<int64_t>::max());
  uint64_t magnitude = 0;
  bool overflow = false;
  for (char c : digits) {
    if (c < '0' || c > '9') return {0, ParseError(text, "invalid syntax")};
    const uint64_t digit = static_cast<uint64_t>(c - '0');
    if (magnitude > (limit - digit) / 10) overflow = true;
    if (!overflow) magnitude = magnitude * 10 + digit;
  }
  if (overflow) return {0, ParseError(text, "value out of range")};
  if (negative) return {static_cast<int64_t>(0 - magnitude), Error()};
  return {static_cast<int64_t>(magnitude), Error()};
}

}  // namespace platform::strconv
