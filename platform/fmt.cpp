// The printf-style formatter: parsing directives and printing each kind of
// argument, with visible markers for every mismatch.
#include "platform/fmt.h"

#include <cstdint>
#include <string>

#include "platform/strconv.h"
#include "platform/unicode.h"

namespace platform::fmt {

namespace {

// One parsed directive: its flags, width, precision and verb.
struct Spec {
  bool minus = false;
  bool plus = false;
  bool sharp = false;
  bool zero = false;
  int width = -1;
  int precision = -1;
  std::string_view verb;  // the verb character (one UTF-8 sequence)
};

const char* TypeName(Arg::Type type) {
  switch (type) {
    case Arg::Type::kText:
      return "text";
    case Arg::Type::kInt:
      return "int";
    case Arg::Type::kUint:
      return "uint";
    case Arg::Type::kError:
      return "error";
    case Arg::Type::kDuration:
      return "duration";
    case Arg::Type::kList:
      return "list";
  }
  return "?";
}

size_t RuneCount(std::string_view s) {
  size_t count = 0;
  while (!s.empty()) {
    s.remove_prefix(unicode::DecodeRune(s).size);
    ++count;
  }
  return count;
}

// The first `runes` characters of `s`.
std::string_view TruncateRunes(std::string_view s, size_t runes) {
  size_t offset = 0;
  while (runes > 0 && offset < s.size()) {
    offset += unicode::DecodeRune(s.substr(offset)).size;
    --runes;
  }
  return s.substr(0, offset);
}

void AppendPadded(std::string& out, std::string_view body, const Spec& spec) {
  if (spec.width <= 0) {  // nothing to pad, so no need to count
    out.append(body);
    return;
  }
  const size_t length = RuneCount(body);
  const size_t width = static_cast<size_t>(spec.width);
  const size_t padding = width > length ? width - length : 0;
  if (!spec.minus) out.append(padding, ' ');
  out.append(body);
  if (spec.minus) out.append(padding, ' ');
}

// A number: sign, then digits; zero padding goes between the two.
void AppendNumber(std::string& out, bool negative, uint64_t magnitude,
                  const Spec& spec) {
  std::string digits = std::to_string(magnitude);
  std::string sign = negative ? "-" : (spec.plus ? "+" : "");
  if (spec.zero && !spec.minus && spec.width > 0) {
    const size_t width = static_cast<size_t>(spec.width);
    const size_t used = sign.size() + digits.size();
    if (width > used) digits.insert(0, width - used, '0');
  }
  AppendPadded(out, sign + digits, spec);
}

// A signed number: its sign, then its magnitude.
void AppendSigned(std::string& out, int64_t v, const Spec& spec) {
  const uint64_t magnitude =
      v < 0 ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
  AppendNumber(out, v < 0, magnitude, spec);
}

std::string ListText(const std::vector<std::string>& list, bool quoted) {
  std::string out = "[";
  for (size_t i = 0; i < list.size(); ++i) {
    if (i > 0) out += ' ';
    out += quoted ? strconv::Quote(list[i]) : list[i];
  }
  out += ']';
  return out;
}

// The value in its natural form (%v).
std::string PlainText(const Arg& arg) {
  switch (arg.type()) {
    case Arg::Type::kText:
    case Arg::Type::kError:
      return arg.text();
    case Arg::Type::kInt:
      return std::to_string(arg.int_value());
    case Arg::Type::kUint:
      return std::to_string(arg.uint_value());
    case Arg::Type::kDuration:
      return duration::String(arg.duration());
    case Arg::Type::kList:
      return ListText(arg.list(), false);
  }
  return "";
}

void AppendBadVerb(std::string& out, const Spec& spec, const Arg& arg) {
  out += "%!";
  out += spec.verb;
  out += '(';
  out += TypeName(arg.type());
  out += '=';
  out += PlainText(arg);
  out += ')';
}

void AppendText(std::string& out, std::string_view text, const Spec& spec) {
  if (spec.precision >= 0) {
    text = TruncateRunes(text, static_cast<size_t>(spec.precision));
  }
  AppendPadded(out, text, spec);
}

// Whether `type` holds a text: a text, or an error as its message.
bool IsTextual(Arg::Type type) {
  return type == Arg::Type::kText || type == Arg::Type::kError;
}

// The value as text (%s, and %v of anything but an integer); a text goes in
// as it is, without a copy.
void AppendAsText(std::string& out, const Arg& arg, const Spec& spec) {
  if (IsTextual(arg.type())) {
    AppendText(out, arg.text(), spec);
  } else {
    AppendText(out, PlainText(arg), spec);
  }
}

void AppendArg(std::string& out, const Spec& spec, const Arg& arg) {
  const char verb = spec.verb.size() == 1 ? spec.verb[0] : '\0';
  const Arg::Type type = arg.type();
  const bool textual = IsTextual(type);
  switch (verb) {
    case 'd':
      if (type == Arg::Type::kInt) {
        AppendSigned(out, arg.int_value(), spec);
        return;
      }
      if (type == Arg::Type::kDuration) {
        AppendSigned(out, arg.duration().count(), spec);
        return;
      }
      if (type == Arg::Type::kUint) {
        AppendNumber(out, false, arg.uint_value(), spec);
        return;
      }
      break;
    case 's':
      if (type == Arg::Type::kInt || type == Arg::Type::kUint) break;
      AppendAsText(out, arg, spec);
      return;
    case 'q':
      if (textual) {
        AppendPadded(out, strconv::Quote(arg.text()), spec);
        return;
      }
      if (type == Arg::Type::kList) {
        AppendPadded(out, ListText(arg.list(), true), spec);
        return;
      }
      break;
    case 'v':
      if (spec.sharp && textual) {
        AppendPadded(out, strconv::Quote(arg.text()), spec);
        return;
      }
      if (spec.sharp && type == Arg::Type::kList) {
        AppendPadded(out, ListText(arg.list(), true), spec);
        return;
      }
      if (type == Arg::Type::kInt) {
        AppendSigned(out, arg.int_value(), spec);
        return;
      }
      if (type == Arg::Type::kUint) {
        AppendNumber(out, false, arg.uint_value(), spec);
        return;
      }
      AppendAsText(out, arg, spec);
      return;
    default:
      break;
  }
  AppendBadVerb(out, spec, arg);
}

// Reads a run of digits as a width or precision, capped so that a huge
// number cannot make the output huge.
int ReadNumber(std::string_view format, size_t& i) {
  constexpr int kMaxWidth = 1 << 16;
  int value = 0;
  while (i < format.size() && format[i] >= '0' && format[i] <= '9') {
    value = value * 10 + (format[i] - '0');
    if (value > kMaxWidth) value = kMaxWidth;
    ++i;
  }
  return value;
}

}  // namespace

void Append(std::string& out, std::string_view format,
            std::span<const Arg> args) {
  // Room for the format and every text argument, so that the usual message
  // grows its text at most once.
  size_t size = out.size() + format.size();
  for (const Arg& arg : args) {
    size += IsTextual(arg.type()) ? arg.text().size() : 16;
  }
  out.reserve(size);

  size_t next_arg = 0;
  size_t i = 0;
  while (i < format.size()) {
    const size_t percent = format.find('%', i);
    if (percent == std::string_view::npos) {
      out.append(format.substr(i));
      break;
    }
    out.append(format.substr(i, percent - i));
    i = percent + 1;

    Spec spec;
    for (; i < format.size(); ++i) {
      const char c = format[i];
      if (c == '-') {
        spec.minus = true;
      } else if (c == '+') {
        spec.plus = true;
      } else if (c == '#') {
        spec.sharp = true;
      } else if (c == '0') {
        spec.zero = true;
      } else if (c != ' ') {
        break;
      }
    }
    spec.width = ReadNumber(format, i);
    if (i < format.size() && format[i] == '.') {
      ++i;
      spec.precision = ReadNumber(format, i);
    }
    if (i >= format.size()) {
      out += "%!(NOVERB)";
      break;
    }
    spec.verb = format.substr(i, unicode::DecodeRune(format.substr(i)).size);
    i += spec.verb.size();

    if (spec.verb == "%") {
      out += '%';
      continue;
    }
    if (next_arg >= args.size()) {
      out += "%!";
      out += spec.verb;
      out += "(MISSING)";
      continue;
    }
    AppendArg(out, spec, args[next_arg++]);
  }

  if (next_arg < args.size()) {
    out += "%!(EXTRA ";
    for (size_t a = next_arg; a < args.size(); ++a) {
      if (a > next_arg) out += ", ";
      out += TypeName(args[a].type());
      out += '=';
      out += PlainText(args[a]);
    }
    out += ')';
  }
}

std::string Sprintf(std::string_view format, std::span<const Arg> args) {
  std::string out;
  Append(out, format, args);
  return out;
}

}  // namespace platform::fmt
