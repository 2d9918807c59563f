// Decoding, encoding, properties and the text functions.
#include "platform/unicode.h"

#include <gtest/gtest.h>

namespace platform::unicode {
namespace {

// Checks decoding from both ends, encoding, character properties and the text functions against
// literal bytes and code points. Sizes are compared as well as characters, because U+FFFD may be
// real or stand for a broken byte and only the size tells which. The text functions are then given
// the same kinds of broken bytes, which they must leave in place.
TEST(Unicode, DecodeRune) {
  struct Case {
    std::string in;
    char32_t rune;
    size_t size;
  };
  // Each broken sequence must take one byte, however many bytes its lead announces.
  const std::vector<Case> cases = {
      {"", kReplacementChar, 0},
      {"a", 'a', 1},
      {"\xc3\xa9x", 0xE9, 2},
      {"\xe2\x82\xac", 0x20AC, 3},
      {"\xf0\x9f\x98\x80", 0x1F600, 4},
      {"\xef\xbf\xbd", 0xFFFD, 3},       // a real U+FFFD
      {"\x80", kReplacementChar, 1},     // lone continuation byte
      {"\xc0\x80", kReplacementChar, 1}, // overlong
      {"\xe0\x80\xaf", kReplacementChar, 1},
      {"\xed\xa0\x80", kReplacementChar, 1},     // encoded surrogate
      {"\xf4\x90\x80\x80", kReplacementChar, 1}, // above U+10FFFF
      {"\xe2\x82", kReplacementChar, 1},         // cut short
      {"\xc3(", kReplacementChar, 1},
  };
  for (const Case& c : cases) {
    const Decoded d = DecodeRune(c.in);
    EXPECT_EQ(d.rune, c.rune) << c.in;
    EXPECT_EQ(d.size, c.size) << c.in;
  }
}

TEST(Unicode, DecodeLastRune) {
  EXPECT_EQ(DecodeLastRune("a\xc3\xa9").rune, 0xE9u);
  EXPECT_EQ(DecodeLastRune("a\xc3\xa9").size, 2u);
  EXPECT_EQ(DecodeLastRune("\xe2\x80\xa8").rune, 0x2028u);
  EXPECT_EQ(DecodeLastRune("\xa9").size, 1u);
  // The lead E2 is found, but decodes with size 1 where the tail has two bytes, so the sequence is
  // refused.
  EXPECT_EQ(DecodeLastRune("\xe2\x82").rune, kReplacementChar);
  // Three bytes, so this is a real U+FFFD and not the mark of an invalid byte.
  EXPECT_EQ(DecodeLastRune("x\xef\xbf\xbd").size, 3u);
}

TEST(Unicode, AppendRoundTrips) {
  for (char32_t r : {U'a', U'\u00e9', U'\u20ac', U'\U0001F600'}) {
    std::string s;
    AppendRune(s, r);
    EXPECT_EQ(DecodeRune(s).rune, r);
    EXPECT_EQ(DecodeRune(s).size, s.size());
  }
  std::string s;
  // A surrogate does not round-trip: it is written as U+FFFD.
  AppendRune(s, 0xD800);
  EXPECT_EQ(s, "\xef\xbf\xbd");
}

TEST(Unicode, Properties) {
  for (char32_t r : {U'\t', U'\n', U'\v', U'\f', U'\r', U' ', U'\u0085',
                     U'\u00a0', U'\u2003', U'\u3000'}) {
    EXPECT_TRUE(IsSpace(r)) << static_cast<uint32_t>(r);
  }
  EXPECT_FALSE(IsSpace('x'));
  EXPECT_FALSE(IsSpace(0x200B));  // zero width space is not white space
  EXPECT_FALSE(IsSpace(kReplacementChar));
  EXPECT_TRUE(IsLetter(U'\u00e9'));
  EXPECT_TRUE(IsLetter(U'\u4e2d'));
  EXPECT_FALSE(IsLetter('_'));
  EXPECT_TRUE(IsDigit(U'\u0663'));  // Arabic-Indic three
  EXPECT_FALSE(IsDigit(U'\u00b2'));  // superscript two is no decimal digit
  EXPECT_EQ(ToUpper(U'\u00e9'), U'\u00c9');
  // Its full upper case is "SS", which a mapping from one character to one cannot give.
  EXPECT_EQ(ToUpper(U'\u00df'), U'\u00df');  // no one-to-one upper case
  EXPECT_EQ(ToLower(U'\u0130'), U'i');
}

TEST(Unicode, TextFunctions) {
  EXPECT_EQ(ToUpper("north Gate \u00e9t\u00e9"), "NORTH GATE \u00c9T\u00c9");
  // The literals are split because a hex escape runs on through following hex digits, and "b"
  // would become part of it.
  EXPECT_EQ(ToUpper("a\xff" "b"), "A\xff" "B");  // invalid bytes kept
  EXPECT_EQ(ToLower("REF"), "ref");
  // The right-trimmed column shows that leading white space, even when it takes several bytes, is
  // left alone by TrimRightSpace.
  const struct {
    std::string_view in, trimmed, right_trimmed;
  } trims[] = {
      {"  a  b \t\r\n", "a  b", "  a  b"},
      {"\u00a0x\u3000", "x", "\u00a0x"},
      {"\xff ", "\xff", "\xff"},  // an invalid byte is no white space
      {" \t ", "", ""},
      {"\xc2\x85x\xc2", "x\xc2", "\xc2\x85x\xc2"},  // U+0085; a cut sequence
      {" \u2003a b\u2003\v ", "a b", " \u2003a b"},
  };
  for (const auto& t : trims) {
    EXPECT_EQ(TrimSpace(t.in), t.trimmed) << t.in;
    EXPECT_EQ(TrimRightSpace(t.in), t.right_trimmed) << t.in;
  }
  // Runs of spaces count as one separator, and the no-break space at the end adds no word.
  EXPECT_EQ(Fields("  get  the\tlamp \u00a0"),
            (std::vector<std::string>{"get", "the", "lamp"}));
  EXPECT_TRUE(Fields(" \t ").empty());
  // The invalid byte neither splits the word nor is lost from it.
  EXPECT_EQ(Fields("a\xff" "b c"), (std::vector<std::string>{"a\xff" "b", "c"}));
}

}  // namespace
}  // namespace platform::unicode
