// UTF-8 decoding and encoding, and the Unicode properties and case
// mappings the server needs, through ICU.
#include "platform/unicode.h"

#include <unicode/uchar.h>

namespace platform::unicode {

namespace {

// Decodes and encodes UTF-8 by hand, answers for ASCII directly, and asks ICU about the properties
// and case of other characters. DecodeRune is the base: MapRunes, Fields and TrimSpace advance by
// the size it returns, and DecodeLastRune uses it to confirm a sequence found from the end. That
// size is at least 1 for non-empty input, so the loops move on even over broken bytes. The
// functions share no state, and the trimming functions return views into the caller's text.
bool IsContinuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

bool IsAsciiSpace(unsigned char byte) {
  return byte == ' ' || (byte >= '\t' && byte <= '\r');
}

}  // namespace

Decoded DecodeRune(std::string_view s) {
  if (s.empty()) return {kReplacementChar, 0};
  const auto* b = reinterpret_cast<const unsigned char*>(s.data());
  const unsigned char lead = b[0];
  if (lead < 0x80) return {lead, 1};

  // The number of continuation bytes, the bits the lead contributes and the
  // smallest value that needs this length (anything below it is overlong).
  size_t extra;
  char32_t rune;
  char32_t minimum;
  // C0 and C1 are left out because they could only begin overlong forms of values below 0x80;
  // leads above F4 would pass U+10FFFF.
  if (lead >= 0xC2 && lead <= 0xDF) {
    extra = 1, rune = lead & 0x1F, minimum = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    extra = 2, rune = lead & 0x0F, minimum = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    extra = 3, rune = lead & 0x07, minimum = 0x10000;
  } else {
    return {kReplacementChar, 1};
  }
  // The sequence needs extra + 1 bytes; this check keeps the loop below within the view.
  if (s.size() <= extra) return {kReplacementChar, 1};
  for (size_t i = 1; i <= extra; ++i) {
    // Only the lead is given up, so decoding resumes at the very next byte: in C3 28 the "("
    // survives.
    if (!IsContinuation(b[i])) return {kReplacementChar, 1};
    // Each continuation byte adds six bits: C3 A9 gives 3 << 6 | 0x29 = 0xE9.
    rune = (rune << 6) | (b[i] & 0x3F);
  }
  // The lead byte alone cannot rule these out: E0 80 AF yields 0x2F, below 0x800, and F4 90 80 80
  // yields 0x110000.
  if (rune < minimum || rune > 0x10FFFF || (rune >= 0xD800 && rune <= 0xDFFF)) {
    return {kReplacementChar, 1};
  }
  return {rune, extra + 1};
}

Decoded DecodeLastRune(std::string_view s) {
  if (s.empty()) return {kReplacementChar, 0};
  const auto* b = reinterpret_cast<const unsigned char*>(s.data());
  const size_t end = s.size();
  if (b[end - 1] < 0x80) return {b[end - 1], 1};
  // Walk back over at most three continuation bytes to a possible lead byte
  // and accept the sequence only when it decodes to exactly the tail.
  const size_t limit = end >= 4 ? end - 4 : 0;
  // The loop ends by its breaks. Testing for the limit before the decrement keeps start from
  // wrapping below 0.
  for (size_t start = end - 1;; --start) {
    if (!IsContinuation(b[start])) {
      Decoded d = DecodeRune(s.substr(start));
      // In C3 A9 A9 the lead decodes to two bytes while the tail has three, so the last byte
      // stands alone as invalid.
      if (d.size == end - start) return d;
      break;
    }
    if (start == limit) break;
  }
  return {kReplacementChar, 1};
}

void AppendRune(std::string& out, char32_t rune) {
  // Replaced before the length is chosen, so a surrogate comes out as the three bytes of U+FFFD.
  if (rune > 0x10FFFF || (rune >= 0xD800 && rune <= 0xDFFF)) {
    rune = kReplacementChar;
  }
  if (rune < 0x80) {
    out.push_back(static_cast<char>(rune));
  } else if (rune < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (rune >> 6)));
    out.push_back(static_cast<char>(0x80 | (rune & 0x3F)));
  } else if (rune < 0x10000) {
    // The top four bits go into the lead and six into each byte after it: U+20AC becomes E2 82 AC.
    out.push_back(static_cast<char>(0xE0 | (rune >> 12)));
    out.push_back(static_cast<char>(0x80 | ((rune >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (rune & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (rune >> 18)));
    out.push_back(static_cast<char>(0x80 | ((rune >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((rune >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (rune & 0x3F)));
  }
}

bool IsSpace(char32_t rune) {
  if (rune < 0x80) return IsAsciiSpace(static_cast<unsigned char>(rune));
  return u_isUWhiteSpace(static_cast<UChar32>(rune));
}

bool IsLetter(char32_t rune) {
  if (rune < 0x80) {
    return (rune >= 'a' && rune <= 'z') || (rune >= 'A' && rune <= 'Z');
  }
  return u_isalpha(static_cast<UChar32>(rune));
}

bool IsDigit(char32_t rune) {
  if (rune < 0x80) return rune >= '0' && rune <= '9';
  return u_isdigit(static_cast<UChar32>(rune));
}

bool IsPrint(char32_t rune) {
  // Space is the one printable separator: the others, such as U+00A0, are refused below, which
  // makes strconv::Quote escape them.
  if (rune < 0x80) return rune >= 0x20 && rune < 0x7F;
  switch (u_charType(static_cast<UChar32>(rune))) {
    case U_UNASSIGNED:
    case U_SPACE_SEPARATOR:
    case U_LINE_SEPARATOR:
    case U_PARAGRAPH_SEPARATOR:
    case U_CONTROL_CHAR:
    case U_FORMAT_CHAR:
    case U_PRIVATE_USE_CHAR:
    case U_SURROGATE:
      return false;
    default:
      return true;
  }
}

char32_t ToUpper(char32_t rune) {
  if (rune < 0x80) return (rune >= 'a' && rune <= 'z') ? rune - 32 : rune;
  return static_cast<char32_t>(u_toupper(static_cast<UChar32>(rune)));
}

char32_t ToLower(char32_t rune) {
  if (rune < 0x80) return (rune >= 'A' && rune <= 'Z') ? rune + 32 : rune;
  return static_cast<char32_t>(u_tolower(static_cast<UChar32>(rune)));
}

namespace {

// Maps every character of `s` through `map`; bytes that are not UTF-8 are
// copied unchanged.
template <class Map>
std::string MapRunes(std::string_view s, Map map) {
  std::string out;
  // Only an estimate, since a mapping can change the byte length: U+0130 takes two bytes and its
  // lower case "i" one. That is why the result is built separately here and not in place.
  out.reserve(s.size());
  while (!s.empty()) {
    const auto lead = static_cast<unsigned char>(s.front());
    if (lead < 0x80) {
      // One byte is enough because both maps passed in keep ASCII within ASCII.
      out.push_back(static_cast<char>(map(lead)));
      s.remove_prefix(1);
      continue;
    }
    Decoded d = DecodeRune(s);
    // A real U+FFFD has size 3 and takes the other branch.
    if (d.rune == kReplacementChar && d.size == 1) {
      out.push_back(s.front());  // an invalid byte stays as it is
    } else {
      AppendRune(out, map(d.rune));
    }
    s.remove_prefix(d.size);
  }
  return out;
}

bool IsAscii(std::string_view s) {
  for (char c : s) {
    // Without the cast, a signed char would be negative for these bytes and pass as ASCII.
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

}  // namespace

// Most texts are ASCII: those are copied once and mapped in place.
std::string ToUpper(std::string_view s) {
  if (!IsAscii(s)) return MapRunes(s, [](char32_t r) { return ToUpper(r); });
  std::string out(s);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - ('a' - 'A'));
  }
  return out;
}

std::string ToLower(std::string_view s) {
  if (!IsAscii(s)) return MapRunes(s, [](char32_t r) { return ToLower(r); });
  std::string out(s);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + ('a' - 'A'));
  }
  return out;
}

// Most texts are ASCII: their bytes are tested without decoding.
std::string_view TrimSpace(std::string_view s) {
  while (!s.empty()) {
    const auto c = static_cast<unsigned char>(s.front());
    if (c < 0x80) {
      if (!IsAsciiSpace(c)) break;
      s.remove_prefix(1);
      continue;
    }
    const Decoded d = DecodeRune(s);
    // An invalid byte decodes as U+FFFD, which is not white space, so trimming stops there and
    // keeps it.
    if (!IsSpace(d.rune)) break;
    s.remove_prefix(d.size);
  }
  // A text of nothing but white space arrives here already empty.
  return TrimRightSpace(s);
}

std::string_view TrimRightSpace(std::string_view s) {
  while (!s.empty()) {
    const auto c = static_cast<unsigned char>(s.back());
    if (c < 0x80) {
      if (!IsAsciiSpace(c)) break;
      s.remove_suffix(1);
      continue;
    }
    // Decoding from the end lets a multi-byte space such as U+3000 be removed whole, never leaving
    // part of it behind.
    const Decoded d = DecodeLastRune(s);
    if (!IsSpace(d.rune)) break;
    s.remove_suffix(d.size);
  }
  return s;
}

std::vector<std::string> Fields(std::string_view s) {
  std::vector<std::string> words;
  size_t i = 0;
  size_t word_start = 0;
  bool in_word = false;
  while (i < s.size()) {
    Decoded d = DecodeRune(s.substr(i));
    if (IsSpace(d.rune)) {
      // The flag is cleared at the first space, so further spaces in the run add no empty words.
      // For "a b", the space at 1 emits bytes 0 to 1 and the next word starts at 2.
      if (in_word) words.emplace_back(s.substr(word_start, i - word_start));
      in_word = false;
    } else if (!in_word) {
      in_word = true;
      word_start = i;
    }
    i += d.size;
  }
  // The last word has no space after it to end it.
  if (in_word) words.emplace_back(s.substr(word_start));
  return words;
}

}  // namespace platform::unicode
