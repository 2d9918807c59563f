// platform::strconv: numbers read from texts, and texts quoted.
#ifndef TAVROSK_PLATFORM_STRCONV_H_
#define TAVROSK_PLATFORM_STRCONV_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "platform/error.h"

namespace platform::strconv {

// Parses an optional "+" or "-" followed by one or more ASCII digits and
// nothing else, within the signed 64-bit range. On failure the result is 0
// and an error such as
//   parsing "heavy": invalid syntax
//   parsing "9223372036854775808": value out of range
std::pair<int64_t, Error> ParseInt(std::string_view text);

// Takes a leading "+" or "-" off `text`; true when it was "-".
bool TakeSign(std::string_view& text);

// Takes the leading ASCII digits off `text` (all of them, perhaps none) and
// reads them as a decimal number into `value`. False when that number
// exceeds `limit`; `value` is then what the digits gave before it did.
bool TakeDigits(std::string_view& text, uint64_t limit, uint64_t& value);

// `text` in double quotes: backslash escapes for '"', '\\', the usual control
// characters (\a \b \f \n \r \t \v), other non-printable characters (\x.. for
// bytes that are not UTF-8, \u.... or \U........ otherwise).
std::string Quote(std::string_view text);

}  // namespace platform::strconv

#endif  // TAVROSK_PLATFORM_STRCONV_H_
