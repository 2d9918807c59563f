// platform::path: the working directory, the path the program was started
// by, and lexical path operations on "/"-separated paths.
#ifndef TAVROSK_PLATFORM_PATH_H_
#define TAVROSK_PLATFORM_PATH_H_

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/error.h"

namespace platform::path {

// The platform's path separator.
constexpr char kSeparator = '/';

// The process's working directory, when it can be determined.
std::optional<std::string> WorkingDirectory();

// The path by which the program was started: the first word of its command
// line, as the system recorded it; empty when it cannot be read.
std::string StartPath();

// Everything before the last separator, cleaned; "." when there is none.
std::string Dir(std::string_view path);
// The last element, trailing separators ignored; "." for an empty path and
// "/" for a path of separators only.
std::string Base(std::string_view path);
// The shortest equivalent path by lexical processing: doubled separators
// joined, "." elements removed, ".." elements resolved against what precedes
// them, no trailing separator; "." for an empty result.
std::string Clean(std::string_view path);
// `path` made absolute against the working directory, cleaned.
std::pair<std::string, Error> Abs(std::string_view path);

// Whether `name` matches the shell pattern `pattern` ("*", "?", "[...]" with
// ranges and "^" negation, "\" escapes). The error is set, with the text
// "syntax error in pattern", only for a malformed pattern.
std::pair<bool, Error> Match(std::string_view pattern, std::string_view name);

// The paths matching `pattern`, sorted in ascending byte order. Wildcards
// may stand in every element of the pattern. A directory that does not exist
// or cannot be read gives no paths and no error; only a malformed pattern is
// an error.
std::pair<std::vector<std::string>, Error> Glob(std::string_view pattern);

}  // namespace platform::path

#endif  // TAVROSK_PLATFORM_PATH_H_
