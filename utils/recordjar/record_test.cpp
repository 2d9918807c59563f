// The record accessors: values, defaults and their log lines.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "platform/log.h"
#include "utils/recordjar/recordjar.h"

namespace recordjar {
namespace {

using namespace std::chrono_literals;
using Messages = std::vector<std::string>;
using Words = std::vector<std::string>;

// Asks for five names the record lacks, two of them near misses of "name". The messages are
// compared as a whole list, so a lost, doubled or reordered line fails as well as a wrong wording.
TEST(Record, MissingFieldLogsOncePerCallAndDefaults) {
  const Record record{{"name", "Inn"}};
  platform::log::Capture capture;
  EXPECT_EQ(record.String("Name"), "");  // lookups do not fold case
  EXPECT_EQ(record.KeywordList("aliases"), Words{});
  EXPECT_EQ(record.Int("weight"), 0);
  EXPECT_EQ(record.Duration("stats.rate"), 0ns);
  EXPECT_EQ(record.String(" name"), "");  // nor trim the name
  EXPECT_EQ(capture.Messages(),
            (Messages{
                "Property \"Name\" not found. Defaulting to empty string",
                "Property \"aliases\" not found. Defaulting to empty list",
                "Property \"weight\" not found. Defaulting to zero",
                "Property \"stats.rate\" not found. Defaulting to zero",
                "Property \" name\" not found. Defaulting to empty string",
            }));
}

// Runs both text accessors on the same raw value. `text` is what String must give, with inner
// white space kept as it is; `words` is what KeywordList must give, where the same inner runs only
// separate words.
TEST(Record, StringAndKeywordList) {
  struct Case {
    std::string value;
    std::string text;
    Words words;
  };
  const Case cases[] = {
      {"  a  b  ", "a  b", {"A", "B"}},
      {"north Gate", "north Gate", {"NORTH", "GATE"}},
      {"", "", {}},
      {" \t\n ", "", {}},
      // Unicode white space and simple upper-casing; "ß" has no simple
      // upper-case form.
      {"\u00a0caf\u00e9\u3000stra\u00dfe\u0085",
       "caf\u00e9\u3000stra\u00dfe",
       {"CAF\u00c9", "STRA\u00dfE"}},
      // A byte that is not UTF-8 is neither white space nor cased.
      {" \xff x\xe2\x80 ", "\xff x\xe2\x80", {"\xff", "X\xe2\x80"}},
  };
  for (const Case& c : cases) {
    // Adds the raw value to any failure message, since all cases share the same checks.
    SCOPED_TRACE("value \"" + c.value + "\"");
    const Record record{{"f", c.value}};
    // Made anew in each pass, so one case's log lines can't be counted against the next.
    platform::log::Capture capture;
    EXPECT_EQ(record.String("f"), c.text);
    EXPECT_EQ(record.KeywordList("f"), c.words);
    EXPECT_EQ(capture.Messages(), Messages{});  // present, even when empty
    EXPECT_EQ(*record.Find("f"), c.value);      // the record is unchanged
  }
}

// Covers accepted signs and leading zeros and both ends of the 64-bit range: INT64_MIN parses,
// while 9223372036854775808, one above INT64_MAX, is out of range and gives 0 instead of being
// clamped. White space before or inside the number makes it invalid, as the accessor doesn't trim.
TEST(Record, Int) {
  struct Case {
    std::string value;
    int64_t want;
    std::string log;  // empty: no line
  };
  const Case cases[] = {
      {"12", 12, ""},
      {"+7", 7, ""},
      {"-0", 0, ""},
      {"007", 7, ""},
      {"-9223372036854775808", INT64_MIN, ""},
      {" 12", 0,
       "Error retrieving \" 12\" as type int: parsing \" 12\": invalid "
       "syntax. Defaulting to zero."},
      {"5 6", 0,
       "Error retrieving \"5 6\" as type int: parsing \"5 6\": invalid "
       "syntax. Defaulting to zero."},
      {"9223372036854775808", 0,
       "Error retrieving \"9223372036854775808\" as type int: parsing "
       "\"9223372036854775808\": value out of range. Defaulting to zero."},
      {"", 0,
       "Error retrieving \"\" as type int: parsing \"\": invalid syntax. "
       "Defaulting to zero."},
      {"heavy", 0,
       "Error retrieving \"heavy\" as type int: parsing \"heavy\": invalid "
       "syntax. Defaulting to zero."},
  };
  // Each value is stored under the same field name, yet the expected error lines quote the value
  // and not "weight".
  for (const Case& c : cases) {
    SCOPED_TRACE("value \"" + c.value + "\"");
    const Record record{{"weight", c.value}};
    platform::log::Capture capture;
    EXPECT_EQ(record.Int("weight"), c.want);
    // An exact comparison: a good value must log nothing, and a bad one exactly one line.
    EXPECT_EQ(capture.Messages(), c.log.empty() ? Messages{} : Messages{c.log});
  }
}

// Checks that parts add up and fractions count, so "1h30m" and "1.5h" both give 90 minutes, and
// that a sign is taken. "0" is the one case accepted without a unit. Units are matched exactly:
// the blank in "5 m" becomes part of the unit, "H" is not "h", and there is no unit for days.
TEST(Record, Duration) {
  struct Case {
    std::string value;
    platform::Duration want;
    std::string log;  // empty: no line
  };
  const Case cases[] = {
      {"5m", 300s, ""},
      {"1h30m", 90min, ""},
      {"1.5h", 90min, ""},
      {"-2m", -120s, ""},
      {"0", 0ns, ""},
      {"5", 0ns,
       "Error parsing \"5\" as type time.Duration: missing unit in duration "
       "\"5\". Defaulting to zero."},
      {"5 m", 0ns,
       "Error parsing \"5 m\" as type time.Duration: unknown unit \" m\" in "
       "duration \"5 m\". Defaulting to zero."},
      {"1H", 0ns,
       "Error parsing \"1H\" as type time.Duration: unknown unit \"H\" in "
       "duration \"1H\". Defaulting to zero."},
      {"1d", 0ns,
       "Error parsing \"1d\" as type time.Duration: unknown unit \"d\" in "
       "duration \"1d\". Defaulting to zero."},
      {"", 0ns,
       "Error parsing \"\" as type time.Duration: invalid duration \"\". "
       "Defaulting to zero."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("value \"" + c.value + "\"");
    const Record record{{"stats.rate", c.value}};
    platform::log::Capture capture;
    EXPECT_EQ(record.Duration("stats.rate"), c.want);
    EXPECT_EQ(capture.Messages(), c.log.empty() ? Messages{} : Messages{c.log});
  }
}

// Goes through the constructor and Set, not the jar reader, so names are stored just as given.
TEST(Record, BuiltDirectlyKeepsOneValuePerName) {
  // The third pair drops the first "name" entry and appends a new one, which leaves ":data:"
  // followed by "name" and a size of 2.
  Record record{{"name", "Player 1"}, {":data:", "A player."}, {"name", "x"}};
  EXPECT_EQ(record.size(), 2u);
  EXPECT_EQ(*record.Find("name"), "x");
  // A new name raises the count to 3; the next call replaces ":data:" and leaves it there. Setting
  // an empty value keeps the field instead of removing it, so Find below still has a value to
  // return.
  record.Set("aliases", "PLAYER1");
  record.Set(":data:", "");
  EXPECT_EQ(record.size(), 3u);
  EXPECT_EQ(*record.Find(":data:"), "");
  // Lookups stay case-sensitive for fields added by Set; only the values are upper-cased, and only
  // by KeywordList.
  EXPECT_FALSE(record.Find("Aliases"));
  EXPECT_EQ(record.KeywordList("aliases"), Words{"PLAYER1"});
}

}  // namespace
}  // namespace recordjar
