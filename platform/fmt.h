// platform::fmt: printf-style formatting over a list of typed arguments.
//
// Directives: %s (text unchanged; an error as its message; a duration in its
// text form, e.g. "1m30s"; a list of texts as "[a b c]"), %q (a text in
// double quotes with backslash escapes; a list as ["a" "b"]), %v (the value in
// its natural form), %#v (as %v, but texts and lists quoted), %d (a decimal
// integer), and "%%" for a percent sign. Between "%" and the letter: flags
// "-" (align left), "+" (always print the sign of a number), "0" (pad numbers
// with zeros) and a minimum width counted in characters.
//
// Formatting never reads past the argument list and never hands any text to
// the C printf family. A directive without an argument prints
// "%!s(MISSING)", arguments left over print "%!(EXTRA text=...)", and a
// directive that does not suit its argument prints "%!d(text=...)".
#ifndef TAVROSK_PLATFORM_FMT_H_
#define TAVROSK_PLATFORM_FMT_H_

#include <chrono>
#include <concepts>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "platform/duration.h"
#include "platform/error.h"

namespace platform::fmt {

template <class T>
concept Integer = std::integral<T> && !std::same_as<T, bool> &&
                  !std::same_as<T, char> && !std::same_as<T, char8_t> &&
                  !std::same_as<T, char16_t> && !std::same_as<T, char32_t> &&
                  !std::same_as<T, wchar_t>;

// Types with a text form of their own (a weight, a network address).
template <class T>
concept Stringer = requires(const T& value) {
  { value.String() } -> std::convertible_to<std::string>;
};

// One argument. It owns a copy of its value, so a list of arguments can be
// kept and formatted later (a command buffers its messages until it ends).
class Arg {
 public:
  enum class Type { kText, kInt, kUint, kError, kDuration, kList };

  // One constructor for each kind of value: texts, integers (signed or
  // not), errors (their message), durations (in nanoseconds), lists of
  // texts, and any type with a String() of its own (its text).
  Arg(std::string text) : type_(Type::kText), value_(std::move(text)) {}
  Arg(std::string_view text) : type_(Type::kText), value_(std::string(text)) {}
  // A null pointer prints as an empty text.
  Arg(const char* text)
      : type_(Type::kText), value_(std::string(text != nullptr ? text : "")) {}
  template <Integer T>
  Arg(T number) {
    if constexpr (std::is_signed_v<T>) {
      type_ = Type::kInt;
      value_ = static_cast<int64_t>(number);
    } else {
      type_ = Type::kUint;
      value_ = static_cast<uint64_t>(number);
    }
  }
  Arg(const Error& error) : type_(Type::kError), value_(error.Message()) {}
  template <class Rep, class Period>
  Arg(std::chrono::duration<Rep, Period> d)
      : type_(Type::kDuration),
        value_(std::chrono::duration_cast<Duration>(d)) {}
  Arg(std::vector<std::string> list)
      : type_(Type::kList), value_(std::move(list)) {}
  template <Stringer T>
    requires(!std::convertible_to<T, std::string_view>)
  Arg(const T& value) : Arg(std::string(value.String())) {}

  // The kind of value held.
  Type type() const { return type_; }
  // The value; only the accessor matching type() may be called (an error
  // is held as its text).
  const std::string& text() const { return std::get<std::string>(value_); }
  int64_t int_value() const { return std::get<int64_t>(value_); }
  uint64_t uint_value() const { return std::get<uint64_t>(value_); }
  Duration duration() const { return std::get<Duration>(value_); }
  const std::vector<std::string>& list() const {
    return std::get<std::vector<std::string>>(value_);
  }

 private:
  Type type_;
  std::variant<std::string, int64_t, uint64_t, Duration,
               std::vector<std::string>>
      value_;
};

// A list of arguments, kept with the format they are for.
using Args = std::vector<Arg>;

// Appends `format` formatted with `args` to `out`.
void Append(std::string& out, std::string_view format,
            std::span<const Arg> args);

// `format` formatted with `args`.
std::string Sprintf(std::string_view format, std::span<const Arg> args);

// `format` formatted with `args`, each made an Arg.
template <class... T>
std::string Format(std::string_view format, const T&... args) {
  if constexpr (sizeof...(T) == 0) {
    return Sprintf(format, {});
  } else {
    const Arg list[] = {Arg(args)...};
    return Sprintf(format, list);
  }
}

}  // namespace platform::fmt

#endif  // TAVROSK_PLATFORM_FMT_H_
