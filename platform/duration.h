// platform::duration: durations and their text form.
//
// The text form has terms of a number and a unit: "ns", "us" (also "µs" and
// "μs"), "ms", "s", "m" and "h", with an optional sign in front and a
// fraction allowed on every number ("1h30m", "1.5s", "-2m", "0").
#ifndef TAVROSK_PLATFORM_DURATION_H_
#define TAVROSK_PLATFORM_DURATION_H_

#include <chrono>
#include <string>
#include <string_view>
#include <utility>

#include "platform/error.h"

namespace platform {

// A signed 64-bit count of nanoseconds.
using Duration = std::chrono::nanoseconds;

namespace duration {

// Parses the text form. On failure the result is zero and an error naming
// the kind of failure and the whole text, e.g.
//   missing unit in duration "5"
//   unknown unit "d" in duration "1d"
//   invalid duration ""
std::pair<Duration, Error> Parse(std::string_view text);

// The text form as the log prints it: "0", "250ms", "1.5s", "1m30s",
// "1h0m0s", "-5m0s".
std::string String(Duration d);

}  // namespace duration
}  // namespace platform

#endif  // TAVROSK_PLATFORM_DURATION_H_
