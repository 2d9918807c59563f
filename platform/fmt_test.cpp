// The formatter's directives and its markers for mismatches.
#include "platform/fmt.h"

#include <gtest/gtest.h>

#include <chrono>

namespace platform::fmt {
namespace {

using std::chrono::seconds;

// Holds one row of the directive table: a format, its arguments and the exact output wanted. The
// table goes through Sprintf with ready-made argument lists, while the later tests call Format,
// which builds the list from plain values. Those cover mismatched directives, percent signs inside
// arguments, capped widths and types that print through their own String.
struct Case {
  std::string format;
  Args args;
  std::string want;
};

TEST(Fmt, Directives) {
  // Zero padding goes between sign and digits: for "[%04d]" with -7, the sign and digit use 2 of 4
  // places, so two zeros go in and give -007. INT64_MIN needs its magnitude taken as unsigned,
  // since 2^63 doesn't fit in int64_t.
  const std::vector<Case> cases = {
      {"plain text", {}, "plain text"},
      {"100%% sure", {}, "100% sure"},
      {"%s and %s", {"a", std::string("b")}, "a and b"},
      {"%d", {int64_t{-42}}, "-42"},
      {"%d", {uint64_t{18446744073709551615u}}, "18446744073709551615"},
      {"%d", {INT64_MIN}, "-9223372036854775808"},
      {"[%4d]", {7}, "[   7]"},
      {"[%-4d]", {7}, "[7   ]"},
      {"[%+5d]", {0}, "[   +0]"},
      {"[%+5d]", {-292}, "[ -292]"},
      {"[%+9d]", {812}, "[     +812]"},
      {"[%04d]", {-7}, "[-007]"},
      {"[%-2s]", {"b"}, "[b ]"},
      {"[%-2s]", {"kb"}, "[kb]"},
      {"[%3s]", {"\u00e9"}, "[  \u00e9]"},  // width counts characters
      {"[%2d]", {12345}, "[12345]"},        // widths are minimums
      {"%s", {Error("boom")}, "boom"},
      {"%s", {seconds(90)}, "1m30s"},
      {"%s", {std::vector<std::string>{"E", "L2", "X"}}, "[E L2 X]"},
      {"%s", {std::vector<std::string>{}}, "[]"},
      {"%q", {"say \"hi\"\\\n"}, "\"say \\\"hi\\\"\\\\\\n\""},
      {"%#v", {"Room"}, "\"Room\""},
      {"%#v", {""}, "\"\""},
      {"%v", {"x"}, "x"},
      {"%v", {3}, "3"},
      {"%.2s", {"abc"}, "ab"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Sprintf(c.format, c.args), c.want) << c.format;
  }
}

TEST(Fmt, MismatchesPrintVisibleMarkers) {
  EXPECT_EQ(Format("%s and %s", "a"), "a and %!s(MISSING)");
  EXPECT_EQ(Format("%d"), "%!d(MISSING)");
  EXPECT_EQ(Format("x", "a", 5), "x%!(EXTRA text=a, int=5)");
  EXPECT_EQ(Format("%d", "five"), "%!d(text=five)");
  EXPECT_EQ(Format("%s", 5), "%!s(int=5)");
  EXPECT_EQ(Format("%z", "a"), "%!z(text=a)");
  EXPECT_EQ(Format("trailing %"), "trailing %!(NOVERB)");
  // Both characters are taken as flags, so the format ends before a verb is found.
  EXPECT_EQ(Format("%-+"), "%!(NOVERB)");
  EXPECT_EQ(Format("[%s]", static_cast<const char*>(nullptr)), "[]");
}

// The width stops at 65536, so the output stays well below the bound of 131072.
TEST(Fmt, ArgumentTextIsNeverInterpreted) {
  // A directive inside an argument is printed as it stands.
  EXPECT_EQ(Format("[%s]", "%s%d%n%%"), "[%s%d%n%%]");
  // A huge width is capped rather than allocating without bound.
  EXPECT_LE(Format("%999999999d", 1).size(), size_t{1} << 17);
}

TEST(Fmt, StringerPrintsItsText) {
  // The const String() is what lets Arg accept this type; its result is stored as a text, so %s
  // prints it like one.
  struct Weight {
    std::string String() const { return "half a pound"; }
  };
  EXPECT_EQ(Format("about %s.", Weight{}), "about half a pound.");
}

}  // namespace
}  // namespace platform::fmt
