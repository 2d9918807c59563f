// Fuzzes colour markup and word wrapping: Colorize against the plain
// tag-by-tag replacement, Fold against a plain rendering of its algorithm
// over a list of code points, and the promises both make.
//
// Input: one byte for the width (the byte's value less 32, so "p" is 80),
// then the text.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/check.h"
#include "platform/unicode.h"
#include "utils/text/text.h"

namespace {

namespace unicode = platform::unicode;

constexpr std::string_view kTags[][2] = {
    {"[BLACK]", "\x1b[30m"},  {"[RED]", "\x1b[31m"},   {"[GREEN]", "\x1b[32m"},
    {"[BROWN]", "\x1b[33m"},  {"[YELLOW]", "\x1b[33m"}, {"[BLUE]", "\x1b[34m"},
    {"[MAGENTA]", "\x1b[35m"}, {"[CYAN]", "\x1b[36m"},  {"[WHITE]", "\x1b[37m"},
};

// Each tag in turn, every occurrence left to right.
std::string ReplaceTags(std::string_view in) {
  std::string out(in);
  if (in.find(']') == std::string_view::npos) return out;
  for (const auto& [tag, sequence] : kTags) {
    for (size_t at = out.find(tag); at != std::string::npos;
         at = out.find(tag, at + sequence.size())) {
      out.replace(at, tag.size(), sequence);
    }
  }
  return out;
}

std::vector<char32_t> Decode(std::string_view s) {
  std::vector<char32_t> runes;
  while (!s.empty()) {
    const unicode::Decoded d = unicode::DecodeRune(s);
    runes.push_back(d.rune);
    s.remove_prefix(d.size);
  }
  return runes;
}

// The wrapping steps one by one over the decoded text.
std::string FoldModel(std::string_view in, int width) {
  if (static_cast<int64_t>(in.size()) <= width) return std::string(in);
  std::vector<char32_t> r = Decode(in);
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

void CheckFold(std::string_view in, int width) {
  const std::string out = text::Fold(in, width);
  if (static_cast<int64_t>(in.size()) <= width) {
    Check(out == in, "a text within the width is changed");
    return;
  }
  const std::vector<char32_t> before = Decode(in);
  const std::vector<char32_t> after = Decode(out);
  Check(before.size() == after.size(), "Fold changes the number of characters");
  for (size_t i = 0; i < before.size(); ++i) {
    Check(before[i] == after[i] || (before[i] == U' ' && after[i] == U'\n'),
          "Fold changes something other than a space into LF");
  }
  Check(out == FoldModel(in, width), "Fold differs from its algorithm");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const int width = int{data[0]} - 32;
  const std::string_view in(reinterpret_cast<const char*>(data + 1), size - 1);

  const std::string colored = text::Colorize(in);
  Check(colored == ReplaceTags(in), "Colorize differs from tag replacement");
  Check(text::Colorize(colored) == colored, "Colorize leaves a tag behind");

  CheckFold(in, width);
  CheckFold(colored, width);
  CheckFold(colored, 80);
  return 0;
}
