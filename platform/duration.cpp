// Durations read from and written in their text form ("1h30m", "1.5s").
#include "platform/duration.h"

#include <cstdint>
#include <string>

#include "platform/strconv.h"

namespace platform::duration {

namespace {

constexpr uint64_t kNanosecond = 1;
constexpr uint64_t kMicrosecond = 1000 * kNanosecond;
constexpr uint64_t kMillisecond = 1000 * kMicrosecond;
constexpr uint64_t kSecond = 1000 * kMillisecond;
constexpr uint64_t kMinute = 60 * kSecond;
constexpr uint64_t kHour = 60 * kMinute;
constexpr uint64_t kMaxMagnitude = uint64_t{1} << 63;  // of a negative value

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The nanoseconds of a unit, or 0 for an unknown one.
uint64_t UnitValue(std::string_view unit) {
  if (unit == "ns") return kNanosecond;
  if (unit == "us" || unit == "\u00b5s" || unit == "\u03bcs") {
    return kMicrosecond;
  }
  if (unit == "ms") return kMillisecond;
  if (unit == "s") return kSecond;
  if (unit == "m") return kMinute;
  if (unit == "h") return kHour;
  return 0;
}

Error Invalid(std::string_view text) {
  return Error("invalid duration " + strconv::Quote(text));
}

// Reads a run of digits after a point as fraction / scale; digits beyond
// what 63 bits hold only lower the precision.
void LeadingFraction(std::string_view& s, uint64_t& fraction, double& scale) {
  fraction = 0;
  scale = 1;
  bool overflow = false;
  while (!s.empty() && IsDigit(s.front())) {
    const uint64_t digit = static_cast<uint64_t>(s.front() - '0');
    if (!overflow && fraction > (kMaxMagnitude - 1 - digit) / 10) {
      overflow = true;
    }
    if (!overflow) {
      fraction = fraction * 10 + digit;
      scale *= 10;
    }
    s.remove_prefix(1);
  }
}

// Writes `v` / 10^precision with its fraction, trailing zeros dropped.
std::string WithFraction(uint64_t v, int precision) {
  std::string fraction;
  bool significant = false;
  for (int i = 0; i < precision; ++i) {
    const char digit = static_cast<char>('0' + v % 10);
    significant = significant || digit != '0';
    if (significant) fraction.insert(fraction.begin(), digit);
    v /= 10;
  }
  std::string out = std::to_string(v);
  if (!fraction.empty()) out += "." + fraction;
  return out;
}

}  // namespace

std::pair<Duration, Error> Parse(std::string_view text) {
  std::string_view s = text;
  const bool negative = strconv::TakeSign(s);
  if (s == "0") return {Duration(0), Error()};
  if (s.empty()) return {Duration(0), Invalid(text)};

  uint64_t total = 0;
  double parts = 0;  // the fractions of a nanosecond of all terms so far
  while (!s.empty()) {
    if (s.front() != '.' && !IsDigit(s.front())) {
      return {Duration(0), Invalid(text)};
    }
    const size_t before_int = s.size();
    uint64_t whole;
    // A run of digits within 63 bits.
    if (!strconv::TakeDigits(s, kMaxMagnitude - 1, whole)) {
      return {Duration(0), Invalid(text)};
    }
    const bool has_int = s.size() != before_int;

    uint64_t fraction = 0;
    double scale = 1;
    bool has_fraction = false;
    if (!s.empty() && s.front() == '.') {
      s.remove_prefix(1);
      const size_t before_fraction = s.size();
      LeadingFraction(s, fraction, scale);
      has_fraction = s.size() != before_fraction;
    }
    if (!has_int && !has_fraction) return {Duration(0), Invalid(text)};

    size_t unit_length = 0;
    while (unit_length < s.size() && s[unit_length] != '.' &&
           !IsDigit(s[unit_length])) {
      ++unit_length;
    }
    if (unit_length == 0) {
      return {Duration(0),
              Error("missing unit in duration " + strconv::Quote(text))};
    }
    const std::string_view unit_text = s.substr(0, unit_length);
    s.remove_prefix(unit_length);
    const uint64_t unit = UnitValue(unit_text);
    if (unit == 0) {
      return {Duration(0), Error("unknown unit " + strconv::Quote(unit_text) +
                                 " in duration " + strconv::Quote(text))};
    }

    if (whole > kMaxMagnitude / unit) return {Duration(0), Invalid(text)};
    uint64_t term = whole * unit;
    if (fraction > 0) {
      // Less than one unit; its own fraction of a nanosecond is kept, so
      // that only the sum of all terms is cut to whole nanoseconds.
      const double nanos =
          static_cast<double>(fraction) * (static_cast<double>(unit) / scale);
      const auto whole_nanos = static_cast<uint64_t>(nanos);
      parts += nanos - static_cast<double>(whole_nanos);
      term += whole_nanos;
      if (term > kMaxMagnitude) return {Duration(0), Invalid(text)};
    }
    // Both are at most 2^63, so their sum could wrap around to zero.
    if (term > kMaxMagnitude - total) return {Duration(0), Invalid(text)};
    total += term;
  }
  const auto carried = static_cast<uint64_t>(parts);
  if (carried > kMaxMagnitude - total) return {Duration(0), Invalid(text)};
  total += carried;
  if (negative) return {Duration(static_cast<int64_t>(0 - total)), Error()};
  if (total > kMaxMagnitude - 1) return {Duration(0), Invalid(text)};
  return {Duration(static_cast<int64_t>(total)), Error()};
}

std::string String(Duration d) {
  const int64_t count = d.count();
  if (count == 0) return "0";
  const bool negative = count < 0;
  uint64_t u = negative ? 0 - static_cast<uint64_t>(count)
                        : static_cast<uint64_t>(count);
  std::string out;
  if (u < kSecond) {
    if (u < kMicrosecond) {
      out = std::to_string(u) + "ns";
    } else if (u < kMillisecond) {
      out = WithFraction(u, 3) + "us";
    } else {
      out = WithFraction(u, 6) + "ms";
    }
  } else {
    out = WithFraction(u % kMinute, 9) + "s";
    u /= kMinute;
    if (u > 0) {
      out = std::to_string(u % 60) + "m" + out;
      u /= 60;
      if (u > 0) out = std::to_string(u) + "h" + out;
    }
  }
  return negative ? "-" + out : out;
}

}  // namespace platform::duration
