// The colouring, folding and framing of messages, as a model of the
// server's.
#include "tests/support/wire.h"

#include <cstdint>

#include "platform/unicode.h"

namespace support::wire {

namespace unicode = platform::unicode;

std::string Colorize(std::string_view text) {
  std::string out(text);
  if (text.find(']') == std::string_view::npos) return out;
  for (const auto& [tag, sequence] : kColorTags) {
    for (size_t at = out.find(tag); at != std::string::npos;
         at = out.find(tag, at + sequence.size())) {
      out.replace(at, tag.size(), sequence);
    }
  }
  return out;
}

std::vector<char32_t> Runes(std::string_view text) {
  std::vector<char32_t> runes;
  while (!text.empty()) {
    const unicode::Decoded d = unicode::DecodeRune(text);
    runes.push_back(d.rune);
    text.remove_prefix(d.size);
  }
  return runes;
}

std::string Fold(std::string_view text, int width) {
  if (static_cast<int64_t>(text.size()) <= width) return std::string(text);
  std::vector<char32_t> r = Runes(text);
  // lastNL: where the current line starts (its line feed); zeroNL: escape
  // bytes since then, which take no room. lastSP and zeroSP: the same for
  // the last place where the line may break.
  const int64_t full = int64_t{width} + 1;
  int64_t lastNL = -1, zeroNL = 0, lastSP = -1, zeroSP = 0;
  const auto col = [&](int64_t i) { return i - lastNL - zeroNL; };
  for (int64_t i = 0; i < static_cast<int64_t>(r.size()); ++i) {
    if (r[i] == U'\n') {
      if (col(i) > full && lastSP != -1) r[lastSP] = U'\n';
      lastNL = lastSP = i;
      zeroNL = zeroSP = 0;
    } else if (r[i] == U'\x1b') {
      zeroNL += 5;
      zeroSP += 5;
    } else if (r[i] == U' ') {
      if (col(i) == full) {
        r[i] = U'\n';
        lastNL = i;
        zeroNL = 0;
      } else if (col(i) > full && lastSP != -1) {
        r[lastSP] = U'\n';
        lastNL = lastSP;
        zeroNL = zeroSP;
      }
      lastSP = i;
      zeroSP = 0;
    }
  }
  if (col(static_cast<int64_t>(r.size())) > full && lastSP != -1) {
    r[lastSP] = U'\n';
  }
  std::string out;
  for (char32_t c : r) unicode::AppendRune(out, c);
  return out;
}

std::string Frame(std::string_view body, std::string_view prompt) {
  std::string text(kWhite);
  text.append(body).append(prompt);
  const std::string folded = Fold(text, 80);
  std::string out;
  out.reserve(folded.size() + 16);
  for (char c : folded) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

}  // namespace support::wire
