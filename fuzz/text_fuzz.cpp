// Fuzzes colour markup and word wrapping: Colorize against the plain
// tag-by-tag replacement, Fold against the tests' model of its algorithm
// (support::wire::Fold), and the promises both make.
//
// Input: one byte for the width (the byte's value less 32, so "p" is 80),
// then the text.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/check.h"
#include "tests/support/wire.h"
#include "utils/text/text.h"

namespace {

namespace wire = support::wire;

void CheckFold(std::string_view in, int width) {
  const std::string out = text::Fold(in, width);
  if (static_cast<int64_t>(in.size()) <= width) {
    Check(out == in, "a text within the width is changed");
    return;
  }
  const std::vector<char32_t> before = wire::Runes(in);
  const std::vector<char32_t> after = wire::Runes(out);
  Check(before.size() == after.size(), "Fold changes the number of characters");
  for (size_t i = 0; i < before.size(); ++i) {
    Check(before[i] == after[i] || (before[i] == U' ' && after[i] == U'\n'),
          "Fold changes something other than a space into LF");
  }
  Check(out == wire::Fold(in, width), "Fold differs from its algorithm");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const int width = int{data[0]} - 32;
  const std::string_view in(reinterpret_cast<const char*>(data + 1), size - 1);

  const std::string colored = text::Colorize(in);
  Check(colored == wire::Colorize(in), "Colorize differs from tag replacement");
  Check(text::Colorize(colored) == colored, "Colorize leaves a tag behind");

  CheckFold(in, width);
  CheckFold(colored, width);
  CheckFold(colored, 80);
  return 0;
}
