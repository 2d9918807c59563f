// Colorize and Fold.
#include "utils/text/text.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "tests/support/wire.h"

namespace text {
namespace {

constexpr std::string_view fffd = "\xef\xbf\xbd";  // U+FFFD

std::string repeat(std::string_view s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

TEST(ColorizeTest, EveryTag) {
  for (const auto& [tag, sequence] : support::wire::kColorTags) {
    EXPECT_EQ(Colorize(tag), sequence) << tag;
  }
  EXPECT_EQ(Colorize("[YELLOW]"), Colorize("[BROWN]"));
}

TEST(ColorizeTest, Texts) {
  struct Case {
    std::string_view in;
    std::string_view want;
  };
  const Case cases[] = {
      {"[RED]Eh?", "\x1b[31mEh?"},
      {"[red]Eh?", "[red]Eh?"},  // tags are upper case only
      {"[Red]Eh?", "[Red]Eh?"},
      {"[ORANGE]Eh?", "[ORANGE]Eh?"},  // not a colour of the table
      {"[ RED]", "[ RED]"},
      {"no brackets at all", "no brackets at all"},
      {"[RED", "[RED"},
      {"RED]", "RED]"},
      {"", ""},
      {"]", "]"},
      {"[[RED]]", "[\x1b[31m]"},  // the outer brackets stay
      {"[[[RED]", "[[\x1b[31m"},
      {"[RE[RED]D]", "[RE\x1b[31mD]"},
      {"[RED][RED]", "\x1b[31m\x1b[31m"},
      {"[CYAN]North[WHITE] and [CYAN]South[WHITE].",
       "\x1b[36mNorth\x1b[37m and \x1b[36mSouth\x1b[37m."},
      {"a[GREEN]b[MAGENTA]c[BLUE]d[BLACK]e[YELLOW]",
       "a\x1b[32mb\x1b[35mc\x1b[34md\x1b[30me\x1b[33m"},
      {"\xff[RED]\xfe", "\xff\x1b[31m\xfe"},  // bytes, not characters
      {std::string_view("[RED]\0[BLUE]", 12),
       std::string_view("\x1b[31m\0\x1b[34m", 11)},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Colorize(c.in), c.want) << c.in;
  }
}

TEST(ColorizeTest, SameAsReplacingEachTagInTurn) {
  const char* cases[] = {
      "[[RED]RED]",        "[RED[RED]]",
      "[[WHITE][BLUE]]",   "[MAGENTA[CYAN]]",
      "[[[[GREEN]]]]",     "[BLACK][BLACK]]]",
      "]]][[[YELLOW][",    "[BROWN[BROWN[RED]]",
      "x[RED]y[red]z[RED", "[WHITE]You say: [RED]hello[CYAN] [WHITE]",
  };
  for (const char* in : cases) {
    EXPECT_EQ(Colorize(in), support::wire::Colorize(in)) << in;
  }
}

TEST(FoldTest, Width9) {
  struct Case {
    std::string_view in;
    std::string_view want;
  };
  const Case cases[] = {
      // Two lines of two words, each exactly 9 visible.
      {"aaaa bbbb cccc dddd", "aaaa bbbb\ncccc dddd"},
      {"aaaaa bbbbb ccccc", "aaaaa\nbbbbb\nccccc"},
      {"aaaaaaaaa bbbb", "aaaaaaaaa\nbbbb"},  // the space in column 10
      {"aaaaaaaaa ", "aaaaaaaaa\n"},          // even with nothing after it
      // A word longer than the width is never split.
      {"aaaa bbbbbbbbbbbb cc", "aaaa\nbbbbbbbbbbbb\ncc"},
      {"aaaa\nbbbbbbbbbbbb cc dd", "aaaa\nbbbbbbbbbbbb\ncc dd"},
      // Colour sequences take no columns.
      {"\x1b[31maaaa \x1b[32mbbbb cccc", "\x1b[31maaaa \x1b[32mbbbb\ncccc"},
      // A line restarted at an earlier space keeps the sequences after it.
      {"aaaa bbb\x1b[31mbbb c d", "aaaa\nbbb\x1b[31mbbb c\nd"},
      {"aaaaaaaaaaaaaa", "aaaaaaaaaaaaaa"},  // no break opportunity
      {"aaaaaaaaaaaa\nbbbbbbbbbbbb", "aaaaaaaaaaaa\nbbbbbbbbbbbb"},
      // A line ended by LF that is too long breaks at its last space.
      {"aaaa bbbbbbb\ncc", "aaaa\nbbbbbbb\ncc"},
      {"aa bb\ncc dd ee ff", "aa bb\ncc dd ee\nff"},  // LF restarts the count
      {"aaaa  bbbb", "aaaa \nbbbb"},
      {"aaaa bbbb  cccc", "aaaa bbbb\n cccc"},
      // Any ESC hides itself and the four code points after it: two on a
      // line let it hold ten more, whatever follows them.
      {"\x1bzzzzzzzzzzzz b", "\x1bzzzzzzzzzzzz\nb"},
      {"\x1b\x1bzzzzzzzzzzzz b", "\x1b\x1bzzzzzzzzzzzz b"},
      // Tabs and CR are one column each.
      {"\t\t\t\t\t\t\t\t\t b", "\t\t\t\t\t\t\t\t\t\nb"},
      {"aaaaaaaa\r cc", "aaaaaaaa\r\ncc"},
      // Columns are code points, not bytes.
      {"\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9 b",
       "\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\nb"},
      {"\u20ac\u20ac\u20ac\u20ac \U0001F600\U0001F600\U0001F600\U0001F600",
       "\u20ac\u20ac\u20ac\u20ac \U0001F600\U0001F600\U0001F600\U0001F600"},
      // Within the width in bytes: returned as it is.
      {"a b c d e", "a b c d e"},
      {"", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Fold(c.in, 9), c.want) << c.in;
  }
}

TEST(FoldTest, InvalidBytesBecomeReplacementCharacters) {
  struct Case {
    std::string_view bad;
    int count;  // U+FFFD expected, one per byte
  };
  const Case cases[] = {
      {"\xff", 1},
      {"\x80", 1},              // a lone continuation byte
      {"\xc0\x80", 2},          // overlong NUL
      {"\xe0\x80\xaf", 3},      // overlong "/"
      {"\xed\xa0\x80", 3},      // an encoded surrogate
      {"\xf4\x90\x80\x80", 4},  // above U+10FFFF
      {"\xe2\x82", 2},          // cut short
  };
  for (const Case& c : cases) {
    // Longer than the width, and no break opportunity.
    const std::string in = "abcdefghij" + std::string(c.bad) + "klm";
    const std::string want = "abcdefghij" + repeat(fffd, c.count) + "klm";
    EXPECT_EQ(Fold(in, 9), want) << in;
  }
  // A sequence cut short at the very end, and U+FFFD as one column.
  EXPECT_EQ(Fold("abcdefghij\xf0\x9f\x98", 9), "abcdefghij" + repeat(fffd, 3));
  EXPECT_EQ(Fold("\xff\xff\xff\xff\xff\xff\xff\xff\xff b", 9),
            repeat(fffd, 9) + "\nb");
}

TEST(FoldTest, LongTextsKeepEveryCharacter) {
  // Multi-byte characters and invalid bytes at every offset of a long text
  // without break opportunities: only the invalid bytes change.
  const std::string valid = "\u00e9\u20ac\U0001F600";
  for (int offset = 0; offset < 40; ++offset) {
    const std::string head(offset, 'a');
    const std::string tail(40, 'b');
    const std::string in = head + valid + "\xff" + tail + "\xc3";
    EXPECT_EQ(Fold(in, 9),
              head + valid + repeat(fffd, 1) + tail + repeat(fffd, 1))
        << "offset " << offset;
    EXPECT_EQ(Fold(head + valid + tail, 9), head + valid + tail)
        << "offset " << offset;
  }
}

TEST(FoldTest, WithinWidthIsUntouched) {
  // Up to the width in bytes nothing is decoded, invalid bytes included.
  // Eight bytes, eight code points with a space.
  const std::string_view bad = "\xff\xfe\xc0\x80 \xed\xa0\x80";
  EXPECT_EQ(Fold(bad, 9), bad);
  EXPECT_EQ(Fold(bad, 8), bad);
  EXPECT_EQ(Fold(bad, 7), repeat(fffd, 4) + "\n" + repeat(fffd, 3));
  EXPECT_EQ(Fold("", 0), "");
}

TEST(FoldTest, SmallAndNegativeWidths) {
  EXPECT_EQ(Fold("a b", 0), "a\nb");
  EXPECT_EQ(Fold("a b", -1), "a\nb");
  EXPECT_EQ(Fold("ab cd ef", 1), "ab\ncd\nef");
}

TEST(FoldTest, ColorizedMessageAt80) {
  // What a session sends: white, the message, the prompt.
  EXPECT_EQ(Fold(Colorize("\x1b[37m[RED]Eh?\x1b[35m\n>"), 80),
            "\x1b[37m\x1b[31mEh?\x1b[35m\n>");

  // Eighty visible columns with colour sequences in them fit on one line.
  const std::string words = "[CYAN]" + std::string(39, 'a') + " [WHITE]" +
                            std::string(40, 'b') + " c";
  EXPECT_EQ(Fold(Colorize(words), 80), "\x1b[36m" + std::string(39, 'a') +
                                           " \x1b[37m" + std::string(40, 'b') +
                                           "\nc");
}

// The in-place forms change a text exactly as the pure ones do, and leave
// alone one they would give back unchanged.
TEST(InPlaceTest, SameAsThePureForms) {
  const std::string long_words = "[RED]" + std::string(50, 'a') + " " +
                                 std::string(40, 'b') + " [x] \xff";
  const std::string cases[] = {"", "plain", "[x] no tag", "[RED]red",
                               "\xff\xfe within", long_words,
                               std::string(100, 'c')};
  for (const std::string& in : cases) {
    std::string colored = in;
    ColorizeInPlace(colored);
    EXPECT_EQ(colored, Colorize(in)) << in;
    std::string folded = in;
    FoldInPlace(folded, 80);
    EXPECT_EQ(folded, Fold(in, 80)) << in;
  }
}

// Every message passes through both: they rewrite it in its own buffer, a
// tag shrinking to its sequence and a fold of valid text keeping its length.
TEST(InPlaceTest, RewriteTheTextInItsOwnBuffer) {
  std::string text =
      "[WHITE]" + repeat("[CYAN]word\xc3\xa9 [x] ", 20) + "[RED]";
  const char* const buffer = text.data();
  ColorizeInPlace(text);
  EXPECT_EQ(text.data(), buffer);
  EXPECT_EQ(text,
            "\x1b[37m" + repeat("\x1b[36mword\xc3\xa9 [x] ", 20) + "\x1b[31m");
  FoldInPlace(text, 80);
  EXPECT_EQ(text.data(), buffer);
  EXPECT_NE(text.find('\n'), std::string::npos);
}

}  // namespace
}  // namespace text
