// Items: placement in locations (copies included) and the item commands.
#include "entities/thing/item/item.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "entities/location/location.h"
#include "entities/mobile/mobile_testing.h"
#include "platform/log.h"
#include "utils/command/command.h"
#include "utils/inventory/inventory.h"
#include "utils/recordjar/recordjar.h"
#include "utils/text/text.h"

namespace item {
namespace {

using namespace mobile::testing;

using Lines = std::vector<std::string>;

// Reduces a list to its display names in the list's own order, so one comparison checks both which
// things are there and how they are ordered.
std::vector<std::string> names(const thing::List& things) {
  std::vector<std::string> out;
  for (const auto& t : things) out.push_back(t->Name());
  return out;
}

// Init is called directly against a hand-made reference map, so each test controls which words
// resolve and which fail. The members are built afresh for each test.
class PlacementTest : public ::testing::Test {
 protected:
  // Only the location field varies. The other fields are complete, so Unmarshal has no missing
  // property to log.
  recordjar::Record lampRecord(std::string_view locations) {
    return recordjar::Record{{"name", "a lamp"},
                             {":data:", "A lamp."},
                             {"aliases", "lamp"},
                             {"weight", "8"},
                             {"location", std::string(locations)}};
  }

  std::shared_ptr<location::Basic> l1 = NewLocation("First");
  std::shared_ptr<location::Basic> l2 = NewLocation("Second");
  std::shared_ptr<location::Basic> lower = NewLocation("Lower");
  std::shared_ptr<Item> key = NewItem("a key", "key");
  // Two entries are there to fail: "l3" is stored in lower case while Init looks up upper-cased
  // words, and KEY names an item, which holds nothing and so fails the cast to an inventory.
  thing::Refs refs = {{"L1", l1}, {"L2", l2}, {"l3", lower}, {"KEY", key}};
};

// Three words give three placements: the lamp itself goes to L1, a copy to L2 and another copy
// back to L1. A repeated word is not merged with the earlier one.
TEST_F(PlacementTest, ItselfFirstThenCopies) {
  auto lamp = std::make_shared<Item>();
  const recordjar::Record r = lampRecord("l1 L2 L1");
  lamp->Unmarshal(r);
  // Capture starts after Unmarshal, so only the lines Init logs are compared.
  platform::log::Capture capture;
  lamp->Init(r, refs);
  EXPECT_EQ(capture.Messages(),
            (Lines{"Added a lamp to L1", "Added a lamp to L2",
                   "Added a lamp to L1"}));
  const thing::List first = Contents(*l1);
  ASSERT_EQ(first.size(), 2u);
  // IsAlso compares ids, which is what tells the original from a copy with the same name and
  // aliases.
  EXPECT_TRUE(first[0]->IsAlso(*lamp));
  EXPECT_EQ(first[1]->Name(), "a lamp");
  EXPECT_FALSE(first[1]->IsAlso(*lamp));
  const thing::List second = Contents(*l2);
  ASSERT_EQ(second.size(), 1u);
  EXPECT_EQ(second[0]->Name(), "a lamp");
  EXPECT_EQ(second[0]->Aliases(), Lines{"LAMP"});
  // Each copy draws its id in its own Unmarshal while Init walks the words. The lamp's id is
  // therefore the lowest, the copy in L2 comes next and the second thing in L1 has the highest.
  EXPECT_GT(second[0]->UniqueId(), lamp->UniqueId());
  EXPECT_LT(second[0]->UniqueId(), first[1]->UniqueId());
}

TEST_F(PlacementTest, FailedWordsAreLoggedAndSkipped) {
  auto lamp = std::make_shared<Item>();
  // The word is looked up upper-cased, so a lower-case ref is never found.
  const recordjar::Record r = lampRecord("nowhere key l3 L2");
  lamp->Unmarshal(r);
  platform::log::Capture capture;
  lamp->Init(r, refs);
  // One line per word, in the order of the field: a failed word does not stop the ones after it.
  EXPECT_EQ(capture.Messages(),
            (Lines{"Cannot add \"a lamp\" to \"NOWHERE\": Ref not found",
                   "Cannot add \"a lamp\" to \"KEY\": Not an inventory",
                   "Cannot add \"a lamp\" to \"L3\": Ref not found",
                   "Added a lamp to L2"}));
  // The first word failed: only a copy is in the world.
  ASSERT_EQ(Contents(*l2).size(), 1u);
  EXPECT_FALSE(Holds(*l2, *lamp));
  // The location is in the map, but only under "l3", so the lookup of "L3" misses it and nothing
  // is added.
  EXPECT_EQ(Contents(*lower).size(), 0u);
}

TEST_F(PlacementTest, MissingFieldsAreLoggedForEveryCopy) {
  auto lamp = std::make_shared<Item>();
  platform::log::Capture capture;
  lamp->Unmarshal(recordjar::Record{
      {"name", "a lamp"}, {"aliases", "lamp"}, {":data:", ""}});
  // Without a location field the word list is empty, so Init logs the missing property once and
  // places nothing.
  lamp->Init(recordjar::Record{{"name", "a lamp"}}, refs);
  EXPECT_EQ(capture.Messages(),
            (Lines{"Property \"weight\" not found. Defaulting to zero",
                   "Property \"location\" not found. Defaulting to empty "
                   "list"}));
  // Drops the lamp's own weight line, which would otherwise raise the count below from 3 to 4.
  capture.Clear();

  auto third = NewLocation("Third");
  // An upper-case key this time, added beside "l3", so all three words resolve.
  refs["L3"] = third;
  const recordjar::Record r{{"name", "a rope"},
                            {"aliases", "rope"},
                            {":data:", ""},
                            {"location", "L1 L2 L3"}};
  auto rope = std::make_shared<Item>();
  rope->Unmarshal(r);
  rope->Init(r, refs);
  int weightLines = 0;
  for (const std::string& m : capture.Messages()) {
    // The comparison adds 1 for a match and 0 otherwise.
    weightLines += m == "Property \"weight\" not found. Defaulting to zero";
  }
  // One line from the rope's own Unmarshal and one from each of the two copies, for L2 and L3. L1
  // receives the rope itself and reads no record again.
  EXPECT_EQ(weightLines, 3);
  EXPECT_EQ(Contents(*third).size(), 1u);
}

// One issuer, one onlooker and a lamp in one location.
class ItemCommandTest : public ::testing::Test {
 protected:
  // The order of placing is the order of the location's contents, which later tests compare: lamp,
  // Alice, Bob.
  void SetUp() override {
    Place(*here, lamp);
    Place(*here, me);
    Place(*here, onlooker);
  }

  std::shared_ptr<location::Basic> here = NewLocation("Here");
  std::shared_ptr<Issuer> me = NewIssuer("Alice");
  std::shared_ptr<Issuer> onlooker = NewIssuer("Bob");
  // The weight of 24 is what WEIGH words as "1lb and 8oz", since 16 ounces make a pound and 8
  // remain. The two alias words let the lamp be named by either one.
  std::shared_ptr<Item> lamp =
      NewItem("a lamp", "brass lamp", 24, "A brass lamp.\n\nIt is old.");
};

// The rows share one world and run in order, so each depends on those before it: the second "get
// lamp" is refused because the first succeeded, and the last row works because "drop lamp" put the
// lamp back.
TEST_F(ItemCommandTest, Texts) {
  struct Case {
    const char* line;
    const char* answer;
    const char* others;  // null: nothing
  };
  const Case cases[] = {
      {"get lamp", "You pickup a lamp.", "You see Alice pick up a lamp."},
      {"examine LAMP", "You examine a lamp. A brass lamp.\n\nIt is old.",
       "You see Alice study a lamp."},
      {"exam brass", "You examine a lamp. A brass lamp.\n\nIt is old.",
       "You see Alice study a lamp."},
      {"weigh Lamp", "You estimate a lamp to weigh about 1lb and 8oz.",
       "You see Alice estimate the weight of a lamp."},
      {"junk lamp", "Junk not implemented yet.", nullptr},
      {"get lamp", "[RED]Eh?", nullptr},  // carried already
      {"drop lamp", "You drop a lamp.", "You see Alice drop a lamp."},
      {"drop lamp", "[RED]Eh?", nullptr},  // not carried
      {"get", "[RED]Eh?", nullptr},
      {"get key", "[RED]Eh?", nullptr},
      {"get brass lamp", "You pickup a lamp.", "You see Alice pick up a lamp."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    // Cleared for each row, so a row sees only its own texts and an unexpected extra line fails
    // the comparison.
    me->Heard.clear();
    onlooker->Heard.clear();
    EXPECT_EQ(RunCommand(*me, c.line), 1);
    EXPECT_EQ(me->Heard, Lines{c.answer});
    // The onlooker's text is expected with a leading newline and its colors applied, while the
    // issuer's answer is compared as written.
    EXPECT_EQ(onlooker->Heard,
              c.others == nullptr
                  ? Lines{}
                  : Lines{text::Colorize(std::string("\n") + c.others)});
  }
}

TEST_F(ItemCommandTest, GetAndDropMoveTheItemToTheEnd) {
  auto key = NewItem("a key", "key");
  // Lies behind Alice and Bob, so the location holds lamp, Alice, Bob, key before the first GET.
  Place(*here, key);
  RunCommand(*me, "get lamp");
  EXPECT_FALSE(Holds(*here, *lamp));
  EXPECT_TRUE(me->List().back()->IsAlso(*lamp));
  RunCommand(*me, "get key");
  EXPECT_EQ(names(me->List()), (Lines{"a lamp", "a key"}));
  RunCommand(*me, "drop lamp");
  // The lamp was first at the start; GET removed it and DROP appended it, so it now follows the
  // two people.
  EXPECT_EQ(names(Contents(*here)), (Lines{"Alice", "Bob", "a lamp"}));
  // LOOK lists it last.
  me->Heard.clear();
  RunCommand(*me, "look");
  EXPECT_NE(me->Heard[0].find("You can see Bob here.\nYou can see a lamp"),
            std::string::npos);
}

// The feather is made without a weight argument, and the answer says "nothing" instead of naming
// zero units.
TEST_F(ItemCommandTest, WeightlessItemWeighsNothing) {
  Place(*here, NewItem("a feather", "feather"));
  RunCommand(*me, "weigh feather");
  EXPECT_EQ(me->Heard, Lines{"You estimate a feather to weigh about nothing."});
}

TEST_F(ItemCommandTest, FirstMatchingItemWins) {
  // Shares the alias LAMP with the fixture's lamp but has RED where that one has BRASS, so each
  // can also be named alone.
  auto red = NewItem("a red lamp", "lamp red");
  Place(*here, red);
  // Two lamps lie here: GET takes the earlier one, then the other.
  RunCommand(*me, "get lamp");
  EXPECT_TRUE(me->Contains(*lamp));
  EXPECT_TRUE(Holds(*here, *red));
  // A carried lamp answers EXAMINE before one lying here, and declines GET.
  RunCommand(*me, "examine lamp");
  EXPECT_EQ(me->Heard.back(),
            "You examine a lamp. A brass lamp.\n\nIt is old.");
  RunCommand(*me, "get lamp");
  // The carried lamp is asked first and returns false because the location no longer contains it,
  // which lets the command go on to the red one.
  EXPECT_TRUE(me->Contains(*red));
  // DROP takes the first carried.
  RunCommand(*me, "drop lamp");
  EXPECT_TRUE(Holds(*here, *lamp));
  EXPECT_TRUE(me->Contains(*red));
  // The target is only the first word after the verb.
  RunCommand(*me, "drop brass lamp");
  // BRASS matches only the lamp on the ground, and drop declines what the issuer does not carry.
  // The carried red lamp has no such alias, although LAMP would have matched it.
  EXPECT_EQ(me->Heard.back(), "[RED]Eh?");
  RunCommand(*me, "drop red lamp");
  EXPECT_TRUE(Holds(*here, *red));
}

// A thing that carries things but stands nowhere.
class Shelf : public thing::Thing,
              public inventory::Inventory,
              public virtual messaging::Responder,
              public virtual messaging::Broadcaster {
 public:
  // Formats at once, so the tests compare finished text.
  void Respond(std::string_view format,
               const platform::fmt::Args& any = {}) override {
    heard.push_back(platform::fmt::Sprintf(format, any));
  }
  // The omit list is ignored: told records each broadcast, whoever it leaves out.
  void Broadcast(const thing::Omit&, std::string_view format,
                 const platform::fmt::Args& any = {}) override {
    told.push_back(platform::fmt::Sprintf(format, any));
  }
  Lines heard;
  Lines told;
};

// Calls the lamp's Process directly. The shelf is no Locateable, so drop takes its first branch:
// it answers, counts the command as handled and returns before touching the inventory.
TEST(ItemDropTest, IssuerThatCannotStandAnywhere) {
  auto shelf = std::make_shared<Shelf>();
  shelf->Unmarshal(mobile::testing::ThingRecord("the shelf", "shelf"));
  auto lamp = NewItem("a lamp", "lamp");
  shelf->Add(lamp);
  command::Command cmd(*shelf, "drop lamp");
  EXPECT_TRUE(lamp->Process(cmd));
  // Comes before heard and told are read.
  cmd.Flush();
  EXPECT_EQ(shelf->heard, Lines{"You don't see anywhere to drop a lamp."});
  EXPECT_EQ(shelf->told, Lines{"You see the shelf try and drop a lamp."});
  EXPECT_TRUE(shelf->Contains(*lamp));
  // GET needs an issuer that stands somewhere.
  command::Command get(*shelf, "get lamp");
  EXPECT_FALSE(lamp->Process(get));
}

// Alice is never placed, so she has no location. Drop checks this before removing the lamp from
// her; with the steps reversed, the lamp would be taken away with nowhere to go.
TEST(ItemDropTest, MobileStandingNowhereKeepsWhatItCarries) {
  auto me = NewIssuer("Alice");
  auto lamp = NewItem("a lamp", "lamp");
  me->Add(lamp);
  command::Command cmd(*me, "drop lamp");
  EXPECT_FALSE(lamp->Process(cmd));
  EXPECT_TRUE(me->Contains(*lamp));
}

}  // namespace
}  // namespace item
