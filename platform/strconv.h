// platform::strconv: whole-text number parsing.
#ifndef TAVROSK_PLATFORM_STRCONV_H_
#define TAVROSK_PLATFORM_STRCONV_H_

#include <cstdint>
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

}  // namespace platform::strconv

#endif  // TAVROSK_PLATFORM_STRCONV_H_
