// INVENTORY and the order in which a mobile offers a command on.
#include "entities/mobile/mobile.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "entities/mobile/mobile_testing.h"
#include "utils/command/command.h"

namespace mobile {
namespace {

using testing::Issuer;
using testing::NewIssuer;
using testing::NewItem;
using testing::NewLocation;
using testing::Place;
using testing::RunCommand;

using Lines = std::vector<std::string>;

TEST(InventoryTest, NothingCarried) {
  auto here = NewLocation("Here");
  auto me = NewIssuer("Alice");
  Place(*here, me);
  // Mobile::Process compares the verb with upper-case words only, so these spellings depend on the
  // command folding the case of what was typed.
  for (const char* line : {"inv", "INVENTORY", "Inv", "inVentory"}) {
    SCOPED_TRACE(line);
    me->Heard.clear();
    RunCommand(*me, line);
    EXPECT_EQ(me->Heard, Lines{"You are not carrying anything."});
  }
}

TEST(InventoryTest, ListsInCarryingOrderAsAFormatWithoutArguments) {
  auto here = NewLocation("Here");
  auto me = NewIssuer("Alice");
  Place(*here, me);
  Place(*here, NewItem("a lamp", "lamp"));
  // The percent sign shows that the listing is not formatted again: Respond gets no arguments, so
  // the name comes through as it is.
  Place(*here, NewItem("a 100% key", "key"));
  RunCommand(*me, "get lamp");
  RunCommand(*me, "get key");
  // Drops the replies to the two GET commands; Arguments runs parallel to Heard, so both are
  // cleared together.
  me->Heard.clear();
  me->Arguments.clear();
  RunCommand(*me, "inventory");
  EXPECT_EQ(me->Heard,
            Lines{"You are currently carrying:\n\ta lamp\n\ta 100% key\n"});
  EXPECT_EQ(me->Arguments, std::vector<size_t>{0});
}

TEST(InventoryTest, WithATargetIsDeclined) {
  auto here = NewLocation("Here");
  auto me = NewIssuer("Alice");
  Place(*here, me);
  me->Add(NewItem("a lamp", "lamp"));
  // The extra word makes inv return false, and neither the lamp nor the location takes the command
  // either.
  RunCommand(*me, "inv lamp");
  EXPECT_EQ(me->Heard, Lines{"[RED]Eh?"});
}

TEST(ProcessTest, OtherMobilesPassNothingOn) {
  auto here = NewLocation("Here");
  auto me = NewIssuer("Alice");
  auto other = NewIssuer("Bob");
  Place(*here, me);
  Place(*here, other);
  auto lamp = NewItem("a lamp", "lamp");
  other->Add(lamp);
  // A bare "inv" would not fit here: the verb is tested before the issuer, so Bob would handle it.
  for (const char* line : {"examine lamp", "look", "drop lamp", "inv lamp"}) {
    SCOPED_TRACE(line);
    // Process is called without the location's lock, which works because Bob returns at the issuer
    // check, before AssertHeld.
    command::Command cmd(*me, line);
    EXPECT_FALSE(other->Process(cmd));
    // Replies reach Heard on the flush; without it the checks below would prove nothing.
    cmd.Flush();
    EXPECT_TRUE(me->Heard.empty());
    EXPECT_TRUE(other->Heard.empty());
  }
  EXPECT_TRUE(other->Contains(*lamp));
}

TEST(ProcessTest, StandingNowhereOnlyCarriedThingsAnswer) {
  auto me = NewIssuer("Alice");
  me->Add(NewItem("a lamp", "lamp"));
  command::Command look(*me, "look");
  EXPECT_FALSE(me->Process(look));
  command::Command examine(*me, "examine lamp");
  EXPECT_TRUE(me->Process(examine));
  examine.Flush();
  EXPECT_EQ(me->Heard, Lines{"You examine a lamp. "});
}

}  // namespace
}  // namespace mobile
