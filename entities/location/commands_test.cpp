// The location's own commands: LOOK, EXITS and moves through exits, run the
// way a player runs them; and typed words of any bytes.
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "entities/location/location.h"
#include "entities/mobile/mobile_testing.h"
#include "platform/mutex.h"
#include "utils/command/command.h"
#include "utils/text/text.h"

namespace location {
namespace {

using namespace mobile::testing;

using Lines = std::vector<std::string>;

// LOOK lists the contents in the order they were placed and leaves out the viewer, so the lamp
// comes before Player 2 and Player 1 is missing. Exits follow the direction numbers: North (0),
// then East (2).
TEST(LookTest, DescribesTheLocation) {
  auto yard = NewLocation("Courtyard", "A quiet yard.");
  auto north = NewLocation("North room");
  auto east = NewLocation("East room");
  yard->LinkExit(North, north.get());
  yard->LinkExit(East, east.get());
  auto me = NewIssuer("Player 1");
  auto other = NewIssuer("Player 2");
  Place(*yard, NewItem("a lamp", "lamp"));
  Place(*yard, me);
  Place(*yard, other);

  // The empty line comes from two line feeds in a row: the block of names ends with its own and
  // look's format adds another. Colour markers stand here as written, whereas a broadcast reaches
  // the issuer already colorized.
  const std::string want =
      "[CYAN]Courtyard\n"
      "[WHITE]A quiet yard.\n"
      "[GREEN]You can see a lamp here.\n"
      "You can see Player 2 here.\n"
      "\n"
      "[CYAN]You can see exits: [YELLOW]North, East";
  // Words after the verb are not looked at; the lamp declines LOOK.
  for (const char* line : {"look", "L", "LooK", "look lamp"}) {
    SCOPED_TRACE(line);
    me->Heard.clear();
    // The result counts the attempts the command took. LOOK needs no lock beyond that of the
    // issuer's location, so one is enough.
    EXPECT_EQ(RunCommand(*me, line), 1);
    EXPECT_EQ(me->Heard, Lines{want});
  }
  EXPECT_TRUE(other->Heard.empty());
}

// With nobody else to list, the block of names is empty and carries no line feed of its own; the
// two in look's format still leave an empty line before the exits.
TEST(LookTest, AloneWithoutExits) {
  auto cell = NewLocation("Cell", "Bare walls.");
  auto me = NewIssuer("Player 1");
  Place(*cell, me);
  RunCommand(*me, "look");
  EXPECT_EQ(me->Heard,
            Lines{"[CYAN]Cell\n[WHITE]Bare walls.\n\n"
                  "[CYAN]You can see no immediate exits from here."});
}

// Nine pebbles and the viewer make 10, exactly kCrowdLimit. The viewer counts towards the crowd
// although the list of names would leave it out.
TEST(LookTest, CrowdLineInsteadOfNames) {
  auto hall = NewLocation("Hall", "Busy.");
  for (int i = 0; i < 9; ++i) Place(*hall, NewItem("a pebble", "pebble"));
  auto me = NewIssuer("Player 1");
  Place(*hall, me);
  RunCommand(*me, "look");
  EXPECT_EQ(me->Heard,
            Lines{"[CYAN]Hall\n[WHITE]Busy.\n[GREEN]You can see a crowd "
                  "here.\n\n[CYAN]You can see no immediate exits from here."});
}

// Name, description and the block of names are all arguments of "%s" in look's format, so percent
// signs and colour markers inside them must come out unchanged.
TEST(LookTest, NamesAreArgumentsNotFormats) {
  auto odd = NewLocation("100% [RED]odd%s", "%d%%");
  auto me = NewIssuer("Player 1");
  Place(*odd, NewItem("a %s lamp", "lamp"));
  Place(*odd, me);
  RunCommand(*me, "look");
  EXPECT_EQ(me->Heard,
            Lines{"[CYAN]100% [RED]odd%s\n[WHITE]%d%%\n[GREEN]You can see a "
                  "%s lamp here.\n\n[CYAN]You can see no immediate exits "
                  "from here."});
}

TEST(ExitsTest, AnswersTheExitsLine) {
  auto here = NewLocation("Here");
  auto there = NewLocation("There");
  // Linked in reverse on purpose: the line is built by direction number, so Southwest (5) comes
  // before Down (9) whatever the order of linking.
  here->LinkExit(Down, there.get());
  here->LinkExit(Southwest, there.get());
  auto me = NewIssuer("Player 1");
  Place(*here, me);
  RunCommand(*me, "ex");
  RunCommand(*me, "EXITS");
  EXPECT_EQ(me->Heard,
            Lines(2, "[CYAN]You can see exits: [YELLOW]Southwest, Down"));
}

TEST(MoveTest, EveryDirectionWord) {
  struct Case {
    const char* line;
    direction d;
  };
  const Case cases[] = {
      {"n", North},
      {"North", North},
      {"NORTH quickly", North},
      {"ne", Northeast},
      {"northeast", Northeast},
      {"e", East},
      {"east", East},
      {"se", Southeast},
      {"southeast", Southeast},
      {"s", South},
      {"south", South},
      {"sw", Southwest},
      {"southwest", Southwest},
      {"w", West},
      {"west", West},
      {"nw", Northwest},
      {"northwest", Northwest},
      {"u", Up},
      {"up", Up},
      {"d", Down},
      {"down", Down},
  };
  auto hub = NewLocation("Hub");
  // Exits are raw pointers, so this vector is what keeps the rooms alive. A room's index is also
  // the direction that leads to it.
  std::vector<std::shared_ptr<Basic>> rooms;
  for (direction d = 0; d < kDirections; ++d) {
    rooms.push_back(NewLocation(std::string(directionLongNames[d]) + " room"));
    hub->LinkExit(d, rooms.back().get());
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    auto me = NewIssuer("Player 1");
    Place(*hub, me);
    // The first attempt finds the destination's lock missing, adds it and stops; the second holds
    // both locks and moves.
    EXPECT_EQ(RunCommand(*me, c.line), 2);
    EXPECT_EQ(me->Locate(), rooms[c.d].get());
    EXPECT_FALSE(Holds(*hub, *me));
    EXPECT_TRUE(Holds(*rooms[c.d], *me));
    // The mover is omitted from both broadcasts, so the view of the new room is its one message.
    // ASSERT stops the test here, since the next line reads element 0.
    ASSERT_EQ(me->Heard.size(), 1u);
    EXPECT_TRUE(me->Heard[0].starts_with("[CYAN]" + rooms[c.d]->Name()));
    // Empties the room for the next word with the same direction; three of the lines lead North.
    Unplace(*rooms[c.d], *me);
  }
}

TEST(MoveTest, NoExitThatWay) {
  auto here = NewLocation("Here");
  auto me = NewIssuer("Player 1");
  auto other = NewIssuer("Player 2");
  Place(*here, me);
  Place(*here, other);
  // A missing exit is answered before any lock is asked for, hence a single attempt.
  EXPECT_EQ(RunCommand(*me, "up"), 1);
  EXPECT_EQ(me->Heard, Lines{"[RED]You can't go Up from here!"});
  EXPECT_EQ(me->Locate(), here.get());
  EXPECT_TRUE(other->Heard.empty());
  // A direction counts only as the verb itself: here the verb is "go", which nothing handles.
  RunCommand(*me, "go north");
  EXPECT_EQ(me->Heard.back(), "[RED]Eh?");
}

TEST(MoveTest, AsksForTheDestinationFirstAndMovesHoldingBoth) {
  auto from = NewLocation("From");
  auto to = NewLocation("To");
  from->LinkExit(North, to.get());
  auto me = NewIssuer("Player 1");
  auto left = NewIssuer("Player 2");
  auto waiting = NewIssuer("Player 3");
  Place(*from, me);
  Place(*from, left);
  Place(*to, waiting);

  command::Command cmd(*me, "north");
  cmd.AddLock(from.get());
  // Called for its effect, with the result dropped: the change reported after the first attempt
  // must stem from the lock that move adds, not from the one added above.
  cmd.LocksModified();
  {
    // First attempt, holding From: only the destination's lock is asked
    // for.
    platform::MutexLock holdFrom(from->Mu());
    // True means the command was handled, even though this attempt only asked for a lock.
    EXPECT_TRUE(me->Process(cmd));
    EXPECT_TRUE(cmd.LocksModified());
    EXPECT_TRUE(cmd.CanLock(*to));
    EXPECT_EQ(me->Locate(), from.get());
    EXPECT_TRUE(from->Contains(*me));
    // Flushing here proves that the first attempt left no answer buffered; otherwise the mover
    // would have heard something below.
    cmd.Flush();
  }
  EXPECT_TRUE(me->Heard.empty());
  EXPECT_TRUE(left->Heard.empty());
  EXPECT_TRUE(waiting->Heard.empty());
  {
    // Second attempt, holding both in the set's order: the move.
    platform::MutexLock holdTo(to->Mu());
    platform::MutexLock holdFrom(from->Mu());
    EXPECT_TRUE(me->Process(cmd));
    EXPECT_FALSE(cmd.LocksModified());
    EXPECT_EQ(me->Locate(), to.get());
    // Checked before Flush because broadcasts are delivered at once, while the mover's view waits
    // in the command's buffer.
    EXPECT_EQ(left->Heard,
              Lines{text::Colorize("\n[YELLOW]You see Player 1 go North.")});
    EXPECT_EQ(waiting->Heard,
              Lines{text::Colorize("\n[YELLOW]You see Player 1 walk in.")});
    cmd.Flush();
  }
  EXPECT_EQ(me->Heard,
            Lines{"[CYAN]To\n[WHITE]\n[GREEN]You can see Player 3 here.\n\n"
                  "[CYAN]You can see no immediate exits from here."});
}

TEST(MoveTest, ArrivalReachesThoseThereBeforeTheMoversView) {
  auto from = NewLocation("From");
  auto to = NewLocation("To");
  from->LinkExit(East, to.get());
  std::vector<std::string> journal;
  auto me = NewIssuer("Mover");
  auto there = NewIssuer("Waiter");
  // Both issuers write to one journal, which shows the order across them; separate Heard lists
  // could not.
  me->Journal = &journal;
  there->Journal = &journal;
  Place(*from, me);
  Place(*to, there);
  EXPECT_EQ(RunCommand(*me, "e"), 2);
  ASSERT_EQ(journal.size(), 2u);
  EXPECT_EQ(journal[0],
            "Waiter: " + text::Colorize("\n[YELLOW]You see Mover walk in."));
  EXPECT_TRUE(journal[1].starts_with("Mover: [CYAN]To\n"));
  EXPECT_NE(journal[1].find("You can see Waiter here."), std::string::npos);
}

TEST(MoveTest, CrowdRuleForDepartureAndArrival) {
  struct Case {
    int fromOthers;  // things left behind
    int toOthers;    // things already in the destination
    bool departureShown;
    bool arrivalShown;
  };
  // Crowded is 10 things: the mover no longer counts where it left, and
  // counts where it arrives.
  const Case cases[] = {
      {9, 8, true, true},
      {10, 9, false, false},
      {8, 10, true, false},
  };
  // In the first case 9 stay behind and 8 + 1 = 9 are at the destination, both below 10, so both
  // messages appear. In the second, 10 stay and 9 + 1 = 10 silence both. In the third, 8 stay but
  // 10 + 1 = 11 silence the arrival only.
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.fromOthers << " " << c.toOthers);
    auto from = NewLocation("From");
    auto to = NewLocation("To");
    from->LinkExit(West, to.get());
    auto me = NewIssuer("Mover");
    auto behind = NewIssuer("Behind");
    auto ahead = NewIssuer("Ahead");
    Place(*from, me);
    Place(*from, behind);
    // Starts at 1 because the listening issuer is already one of the others.
    for (int i = 1; i < c.fromOthers; ++i) {
      Place(*from, NewItem("a rock", "rock"));
    }
    Place(*to, ahead);
    for (int i = 1; i < c.toOthers; ++i) Place(*to, NewItem("a rock", "rock"));
    RunCommand(*me, "w");
    // A crowd silences the messages but never stops the move.
    EXPECT_EQ(me->Locate(), to.get());
    EXPECT_EQ(behind->Heard.size(), c.departureShown ? 1u : 0u);
    EXPECT_EQ(ahead->Heard.size(), c.arrivalShown ? 1u : 0u);
    ASSERT_EQ(me->Heard.size(), 1u);
    // The mover's view and the arrival message follow the same count, taken with the mover already
    // inside, so the crowd line appears exactly when the arrival is silent.
    EXPECT_EQ(
        me->Heard[0].find("You can see a crowd here.") != std::string::npos,
        !c.arrivalShown);
  }
}

TEST(MoveTest, ExitIntoTheSameLocationMovesInOneAttempt) {
  auto loop = NewLocation("Loop", "Round and round.");
  loop->LinkExit(Up, loop.get());
  auto me = NewIssuer("Mover");
  auto other = NewIssuer("Watcher");
  Place(*loop, me);
  Place(*loop, other);
  // The destination is the location already locked, so no second attempt is needed. Remove and Add
  // then act on the same contents, and the watcher sees both the departure and the arrival.
  EXPECT_EQ(RunCommand(*me, "up"), 1);
  EXPECT_EQ(me->Locate(), loop.get());
  EXPECT_EQ(other->Heard,
            (Lines{text::Colorize("\n[YELLOW]You see Mover go Up."),
                   text::Colorize("\n[YELLOW]You see Mover walk in.")}));
  EXPECT_EQ(me->Heard,
            Lines{"[CYAN]Loop\n[WHITE]Round and round.\n[GREEN]You can see "
                  "Watcher here.\n\n[CYAN]You can see exits: [YELLOW]Up"});
  // The mover is now last in the contents.
  EXPECT_TRUE(Contents(*loop).back()->IsAlso(*me));
}

// Typed words of any bytes: nothing crashes, and no typed word ever becomes
// a format (no answer shows a formatting marker).
TEST(BadInputTest, TypedWordsNeverBecomeFormats) {
  // Exits both ways let the lines starting with "n" and "s" leave and come back, so bad words are
  // also tried on real moves.
  auto here = NewLocation("Here", "A room.");
  auto there = NewLocation("There", "Another.");
  here->LinkExit(North, there.get());
  there->LinkExit(South, here.get());
  // The aliases hold a format verb and a colour marker, so such typed words can find a real item
  // instead of just failing.
  Place(*here, NewItem("a lamp", "lamp %s [RED]"));
  auto me = NewIssuer("Player 1");
  auto other = NewIssuer("Player 2");
  Place(*here, me);
  Place(*here, other);

  std::vector<std::string> lines = {
      "%s",
      "%s %s %d %q %v %",
      "[RED]%s [WHITE]",
      "get %s",
      "examine %S",
      "weigh [red]",
      "\xff\xfe\xc0",
      "n \xed\xa0\x80",
      "look %!s(MISSING)",
      std::string(5000, '%'),
      "get " + std::string(4000, '\xff'),
      "drop %s",
      "s",
      "inv %s%s%s",
  };
  // The fixed seed gives the same 200 lines on every run. Lengths run from 0 to 299, so an empty
  // line is possible, and the bytes may include zeros.
  std::mt19937 bytes(7);
  for (int i = 0; i < 200; ++i) {
    std::string line(bytes() % 300, '\0');
    for (char& c : line) c = static_cast<char>(bytes());
    lines.push_back(line);
  }
  for (const std::string& line : lines) {
    me->Heard.clear();
    RunCommand(*me, line);
    // Every line, however broken, gets exactly one answer; Heard is cleared before each so that
    // earlier ones don't count.
    ASSERT_EQ(me->Heard.size(), 1u);
    EXPECT_EQ(me->Heard[0].find("%!"), std::string::npos) << me->Heard[0];
  }
  // Never cleared in the loop, so this covers what the bystander heard over all the lines.
  for (const std::string& heard : other->Heard) {
    EXPECT_EQ(heard.find("%!"), std::string::npos) << heard;
  }
  // The alias "%s" names an item like any other word.
  auto shop = NewLocation("Shop");
  auto taker = NewIssuer("Taker");
  Place(*shop, NewItem("a %s", "%s"));
  Place(*shop, taker);
  // The upper-case word finds the alias "%s", so case is ignored, and the item's name comes back
  // in the answer with its "%s" intact.
  RunCommand(*taker, "get %S");
  EXPECT_EQ(taker->Heard, Lines{"You pickup a %s."});
}

}  // namespace
}  // namespace location
