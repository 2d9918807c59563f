// Things: Unmarshal's fields, defaults and log lines, and IsAlias.
#include "entities/thing/thing.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "platform/log.h"
#include "utils/recordjar/recordjar.h"

namespace thing {
namespace {

using Words = std::vector<std::string>;

// Neither copied nor moved: that would make a second object with the id.
static_assert(!std::is_copy_constructible_v<Thing>);
static_assert(!std::is_copy_assignable_v<Thing>);
// A declared copy constructor, even a deleted one, suppresses the implicit move constructor, so a
// move would pick the deleted copy.
static_assert(!std::is_move_constructible_v<Thing>);

// Untidy on purpose: stray blanks, outer newlines and mixed case show what Unmarshal cleans up,
// and the blank line inside the description shows what it must keep.
recordjar::Record lampRecord() {
  return recordjar::Record{{"name", "  a brass lamp \t"},
                           {":data:", "\nA small lamp.\n\nIt is dented.\n"},
                           {"aliases", " brass   Lamp "}};
}

TEST(Thing, UnmarshalTrimsTextAndUpperCasesAliases) {
  platform::log::Capture log;
  Thing t;
  t.Unmarshal(lampRecord());

  EXPECT_EQ(t.Name(), "a brass lamp");
  EXPECT_EQ(t.Description(), "A small lamp.\n\nIt is dented.");
  EXPECT_EQ(t.Aliases(), (Words{"BRASS", "LAMP"}));
  // Zero is the value of the field before Unmarshal, so this shows that an id was drawn.
  EXPECT_NE(t.UniqueId(), 0u);
  EXPECT_TRUE(log.Messages().empty());
}

// The aliases are the two words BRASS and LAMP, so "brass lamp" equals neither. The argument is
// upper-cased but not trimmed, hence " lamp" fails too.
TEST(Thing, IsAliasMatchesWholeWordsRegardlessOfCase) {
  Thing t;
  t.Unmarshal(lampRecord());
  const struct {
    const char* word;
    bool want;
  } cases[] = {
      {"lamp", true},        {"Lamp", true}, {"LAMP", true}, {"brass", true},
      {"brass lamp", false}, {"LAM", false}, {"", false},    {" lamp", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(t.IsAlias(c.word), c.want) << '"' << c.word << '"';
  }
}

TEST(Thing, IsAliasUpperCasesBeyondAscii) {
  Thing t;
  t.Unmarshal(recordjar::Record{
      {"name", "x"}, {":data:", ""}, {"aliases", "ñandú straße"}});
  // The ß stays as it is instead of becoming "SS". IsAlias upper-cases its argument and compares
  // it with the stored words, so both sides must treat such letters alike.
  EXPECT_EQ(t.Aliases(), (Words{"ÑANDÚ", "STRAßE"}));
  EXPECT_TRUE(t.IsAlias("Ñandú"));
  EXPECT_TRUE(t.IsAlias("STRAßE"));
}

// The log order follows the order in which Unmarshal reads the fields, and an id is drawn even
// from an empty record.
TEST(Thing, MissingFieldsAreLoggedInOrderAndDefaulted) {
  platform::log::Capture log;
  Thing t;
  t.Unmarshal(recordjar::Record{});
  EXPECT_EQ(
      log.Messages(),
      (Words{"Property \"name\" not found. Defaulting to empty string",
             "Property \":data:\" not found. Defaulting to empty string",
             "Property \"aliases\" not found. Defaulting to empty list"}));
  EXPECT_EQ(t.Name(), "");
  EXPECT_EQ(t.Description(), "");
  EXPECT_NE(t.UniqueId(), 0u);
}

TEST(Thing, MissingAliasesLogOneLineAndMatchNothing) {
  platform::log::Capture log;
  Thing t;
  t.Unmarshal(recordjar::Record{{"name", "rock"}, {":data:", "A rock."}});
  EXPECT_EQ(log.Messages(),
            Words{"Property \"aliases\" not found. Defaulting to empty list"});
  EXPECT_TRUE(t.Aliases().empty());
  // The name does not count as an alias: without aliases, nothing matches.
  EXPECT_FALSE(t.IsAlias("rock"));
  EXPECT_FALSE(t.IsAlias(""));
}

// A field that is present but blank gives the same empty list as a missing one, only without a log
// line.
TEST(Thing, EmptyAliasesFieldLogsNothing) {
  platform::log::Capture log;
  Thing t;
  t.Unmarshal(
      recordjar::Record{{"name", "rock"}, {":data:", ""}, {"aliases", "  "}});
  EXPECT_TRUE(log.Messages().empty());
  EXPECT_TRUE(t.Aliases().empty());
}

TEST(Thing, AliasesReturnsACopy) {
  Thing t;
  t.Unmarshal(lampRecord());
  Words mine = t.Aliases();
  mine[0] = "CHANGED";
  mine.push_back("MORE");
  EXPECT_EQ(t.Aliases(), (Words{"BRASS", "LAMP"}));
  // The change was made to the caller's list, while IsAlias searches the thing's own.
  EXPECT_FALSE(t.IsAlias("changed"));
}

TEST(Thing, TwoThingsFromOneRecordAreDifferentThings) {
  const recordjar::Record r = lampRecord();
  auto a = std::make_shared<Thing>();
  auto b = std::make_shared<Thing>();
  a->Unmarshal(r);
  b->Unmarshal(r);

  EXPECT_EQ(a->Name(), b->Name());
  EXPECT_EQ(a->Aliases(), b->Aliases());
  // Holds only while nothing else draws an id between the two Unmarshal calls.
  EXPECT_EQ(b->UniqueId(), a->UniqueId() + 1);
  EXPECT_FALSE(a->IsAlso(*b));
  EXPECT_FALSE(b->IsAlso(*a));
  EXPECT_TRUE(a->IsAlso(*a));
}

}  // namespace
}  // namespace thing
