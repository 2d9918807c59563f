// Fuzzes the formatter: a format made of the input's tail over a list of
// typed arguments described by its head. Formatting never fails, never reads
// past the argument list (which is allocated at its exact size, so a read
// past it is a heap overflow), and Quote always gives printable text.
//
// Input: one byte for the number of arguments (0 to 8); per argument a type
// byte (text, signed, unsigned, error, duration, list) and its payload (a
// length byte and the bytes of a text; 8 bytes of a number; a count byte and
// that many texts of a list); the rest is the format.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "fuzz/check.h"
#include "platform/duration.h"
#include "platform/error.h"
#include "platform/fmt.h"
#include "platform/strconv.h"
#include "platform/unicode.h"

namespace {

namespace fmt = platform::fmt;
namespace unicode = platform::unicode;

// Reads the input front to back; past its end every read gives zeros.
class Input {
 public:
  Input(const uint8_t* data, size_t size)
      : rest_(reinterpret_cast<const char*>(data), size) {}

  uint8_t Byte() {
    if (rest_.empty()) return 0;
    const auto b = static_cast<uint8_t>(rest_.front());
    rest_.remove_prefix(1);
    return b;
  }
  uint64_t Number() {
    uint64_t n = 0;
    for (int i = 0; i < 8; ++i) n |= uint64_t{Byte()} << (8 * i);
    return n;
  }
  std::string Text() {
    const size_t n = std::min<size_t>(Byte() % 17, rest_.size());
    std::string text(rest_.substr(0, n));
    rest_.remove_prefix(n);
    return text;
  }
  std::string_view Rest() const { return rest_; }

 private:
  std::string_view rest_;
};

fmt::Arg MakeArg(Input& in) {
  switch (in.Byte() % 6) {
    case 0:
      return fmt::Arg(in.Text());
    case 1:
      return fmt::Arg(static_cast<int64_t>(in.Number()));
    case 2:
      return fmt::Arg(in.Number());
    case 3:
      return fmt::Arg(platform::Error(in.Text()));
    case 4:
      return fmt::Arg(platform::Duration(static_cast<int64_t>(in.Number())));
    default: {
      std::vector<std::string> list(in.Byte() % 4);
      for (std::string& item : list) item = in.Text();
      return fmt::Arg(std::move(list));
    }
  }
}

// Quote's result: in double quotes, valid UTF-8, every character printable.
void CheckQuoted(std::string_view text) {
  const std::string quoted = platform::strconv::Quote(text);
  Check(quoted.size() >= 2 && quoted.front() == '"' && quoted.back() == '"',
        "Quote does not give a quoted text");
  std::string_view rest = quoted;
  while (!rest.empty()) {
    const unicode::Decoded d = unicode::DecodeRune(rest);
    Check(!(d.size == 1 && d.rune == unicode::kReplacementChar),
          "Quote lets an invalid byte through");
    Check(unicode::IsPrint(d.rune), "Quote lets a non-printable through");
    rest.remove_prefix(d.size);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Input in(data, size);
  const size_t count = in.Byte() % 9;
  std::vector<fmt::Arg> args;
  args.reserve(count);  // exactly: nothing readable lies past the last one
  for (size_t i = 0; i < count; ++i) args.push_back(MakeArg(in));
  const std::string_view format = in.Rest();

  const std::string out = fmt::Sprintf(format, args);
  std::string appended = "prefix";
  fmt::Append(appended, format, args);
  Check(appended == "prefix" + out, "Append and Sprintf disagree");

  // Without a directive the format comes out as it is, and any argument is
  // reported as left over.
  if (format.find('%') == std::string_view::npos) {
    if (args.empty()) {
      Check(out == format, "a plain format is changed");
    } else {
      Check(out.compare(0, format.size(), format) == 0 &&
                out.compare(format.size(), 9, "%!(EXTRA ") == 0 &&
                out.back() == ')',
            "left-over arguments are not reported");
    }
  }

  CheckQuoted(format);
  for (const fmt::Arg& arg : args) {
    if (arg.type() == fmt::Arg::Type::kText) CheckQuoted(arg.text());
  }
  return 0;
}
