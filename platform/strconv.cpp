// Signs, digits and whole-text integers read from texts, and texts quoted.
#include "platform/strconv.h"

#include <limits>
#include <string>

#include "platform/unicode.h"

namespace platform::strconv {

namespace {

// Reads integers by shortening a view from the front: ParseInt runs TakeSign and then TakeDigits
// on a copy, judges the syntax by what is left over, and keeps the untouched text for its error
// message. Quote also consumes its input from the front, one decoded character at a time, and
// chooses a written form for each. Nothing is kept between calls.
Error ParseError(std::string_view text, std::string_view reason) {
  std::string message = "parsing \"";
  message += text;
  message += "\": ";
  message += reason;
  return Error(std::move(message));
}

}  // namespace

bool TakeSign(std::string_view& text) {
  if (text.empty() || (text.front() != '+' && text.front() != '-')) {
    return false;
  }
  const bool negative = text.front() == '-';
  text.remove_prefix(1);
  return negative;
}

bool TakeDigits(std::string_view& text, uint64_t limit, uint64_t& value) {
  value = 0;
  bool fits = true;
  while (!text.empty() && text.front() >= '0' && text.front() <= '9') {
    const auto digit = static_cast<uint64_t>(text.front() - '0');
    // Asks whether value * 10 + digit would pass the limit without computing it, since that could
    // wrap. Testing the digit first keeps limit - digit from wrapping too. With limit 99 and value
    // 10, a further 0 fails because 10 > 99 / 10.
    if (digit > limit || value > (limit - digit) / 10) fits = false;
    if (fits) value = value * 10 + digit;
    // Digits are taken even after an overflow, so that ParseInt can report a too long number with
    // a trailing letter as invalid syntax, not as out of range.
    text.remove_prefix(1);
  }
  return fits;
}

std::pair<int64_t, Error> ParseInt(std::string_view text) {
  std::string_view digits = text;
  const bool negative = TakeSign(digits);
  // Catches an empty text and a lone sign, which TakeDigits would accept as 0.
  if (digits.empty()) return {0, ParseError(text, "invalid syntax")};
  // The negative range is one larger.
  const uint64_t limit =
      negative ? uint64_t{1} << 63
               : static_cast<uint64_t>(std::numeric_limits<int64_t>::max());
  uint64_t magnitude = 0;
  const bool fits = TakeDigits(digits, limit, magnitude);
  if (!digits.empty()) return {0, ParseError(text, "invalid syntax")};
  if (!fits) return {0, ParseError(text, "value out of range")};
  // Negated while unsigned: 0 - 2^63 is 2^63 again, which converts to INT64_MIN, while +2^63 has
  // no int64_t form to negate.
  if (negative) return {static_cast<int64_t>(0 - magnitude), Error()};
  return {static_cast<int64_t>(magnitude), Error()};
}

std::string Quote(std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(text.size() + 2);
  out += '"';
  while (!text.empty()) {
    const unicode::Decoded d = unicode::DecodeRune(text);
    // Size 1 tells a broken byte from a real U+FFFD, which takes three bytes.
    if (d.size == 1 && d.rune == unicode::kReplacementChar) {
      const auto byte = static_cast<unsigned char>(text.front());
      out += "\\x";
      out += kHex[byte >> 4];
      out += kHex[byte & 0xF];
    } else if (d.rune == '"' || d.rune == '\\') {
      out += '\\';
      out += static_cast<char>(d.rune);
    } else if (unicode::IsPrint(d.rune)) {
      out.append(text.substr(0, d.size));
    } else {
      switch (d.rune) {
        case '\a': out += "\\a"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        case '\v': out += "\\v"; break;
        default: {
          int digits;
          if (d.rune < ' ' || d.rune == 0x7F) {
            out += "\\x";
            digits = 2;
          } else if (d.rune < 0x10000) {
            out += "\\u";
            digits = 4;
          } else {
            out += "\\U";
            digits = 8;
          }
          // Highest hex digit first: U+00A0 with four digits shifts by 12, 8, 4 and 0, giving
          // 00a0.
          for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) {
            out += kHex[(d.rune >> shift) & 0xF];
          }
        }
      }
    }
    text.remove_prefix(d.size);
  }
  out += '"';
  return out;
}

}  // namespace platform::strconv
