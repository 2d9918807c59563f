// Players: creation, arrival and departure, the command cycle, SAY,
// SNEEZE, QUIT, WHO and the list of players, without a network.
#include "entities/mobile/player/player.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "entities/mobile/player/player_testing.h"
#include "platform/log.h"
#include "utils/text/text.h"

namespace player {
namespace {

using mobile::testing::Contents;
using mobile::testing::Holds;
using sender::testing::Message;
using testing::Clear;
using testing::Heard;
using testing::MakeItem;
using testing::Number;
using testing::Place;
using testing::Session;
using testing::TheWorld;
using testing::Unplace;
using testing::World;
using Texts = std::vector<std::string>;

// A player is a thing: `Player twin = *p;` does not compile.
static_assert(!std::is_copy_constructible_v<Player>);
static_assert(!std::is_copy_assignable_v<Player>);

// The square's description as LOOK gives it, with the things-here block.
std::string SquareLook(const std::string& block) {
  return "[CYAN]Town Square\n[WHITE]A small square.\n" + block +
         "\n[CYAN]You can see exits: [YELLOW]East";
}
std::string SeeHere(const std::vector<std::string>& names) {
  if (names.empty()) return "";
  std::string block = "[GREEN]";
  for (size_t i = 0; i < names.size(); ++i) {
    if (i > 0) block += "\n";
    block += "You can see " + names[i] + " here.";
  }
  return block + "\n";
}
std::string Puff(const std::string& name) {
  return Heard("There is a puff of smoke and " + name +
               " appears spluttering and coughing.");
}
std::string Bye(const std::string& name) {
  return Heard(name +
               " gives a strangled cry of 'Bye Bye', and then slowly fades "
               "away and is gone.");
}

class PlayerTest : public ::testing::Test {
 protected:
  void SetUp() override { TheWorld(); }
  location::Start& square() { return *TheWorld().square; }
};

TEST_F(PlayerTest, NewNumbersPlayersAndShowsThemTheStart) {
  const int64_t before = PlayerList().Length();
  Session a;
  ASSERT_NE(a.p, nullptr);
  const int64_t k = Number(*a.p);
  const std::string n = std::to_string(k);
  EXPECT_EQ(a.name(), "Player " + n);
  EXPECT_EQ(a.p->Description(), "This is player " + n);
  EXPECT_EQ(a.p->Aliases(), (Texts{"PLAYER", n}));
  EXPECT_FALSE(a.p->IsQuitting());
  EXPECT_EQ(a.p->Locate(), &square());
  EXPECT_TRUE(Holds(square(), *a.p));
  EXPECT_EQ(a.out.Texts(), Texts{SquareLook("")});
  EXPECT_EQ(PlayerList().Length(), before + 1);

  // The newcomer sees the square (with the first player in it) before the
  // first player sees the puff of smoke, and both before New returns.
  Session b;
  ASSERT_NE(b.p, nullptr);
  EXPECT_EQ(Number(*b.p), k + 1);
  EXPECT_GT(b.p->UniqueId(), a.p->UniqueId());
  const std::vector<Message> seen = b.out.Messages();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].text, SquareLook(SeeHere({a.name()})));
  const std::vector<Message> heard = a.out.Messages();
  ASSERT_EQ(heard.size(), 2u);
  EXPECT_EQ(heard[1].text, Puff(b.name()));
  EXPECT_LT(seen[0].sequence, heard[1].sequence);
  EXPECT_EQ(PlayerList().Length(), before + 2);

  // Leaving: the others are told, the player stands nowhere and is off the
  // list; its number is not given out again.
  a.out.Clear();
  b.Leave();
  EXPECT_EQ(a.out.Texts(), Texts{Bye(b.name())});
  EXPECT_EQ(b.p->Locate(), nullptr);
  EXPECT_FALSE(Holds(square(), *b.p));
  EXPECT_EQ(PlayerList().Length(), before + 1);

  Session c;
  EXPECT_EQ(Number(*c.p), k + 2);
  EXPECT_EQ(c.out.Texts(), Texts{SquareLook(SeeHere({a.name()}))});
}

TEST_F(PlayerTest, CrowdedLocationsSilenceArrivalsAndDepartures) {
  std::vector<std::shared_ptr<item::Item>> junk;
  auto addJunk = [&](int n) {
    for (int i = 0; i < n; ++i) {
      junk.push_back(MakeItem("a pebble", "PEBBLE", "Grey."));
      Place(square(), junk.back());
    }
  };
  Session a;
  addJunk(7);
  // Eight things here: the ninth is announced.
  Session b;
  EXPECT_EQ(a.out.Texts().back(), Puff(b.name()));
  addJunk(1);
  // Ten here: the eleventh is not, and sees a crowd.
  Clear(a, b);
  Session c;
  EXPECT_EQ(c.out.Texts(),
            Texts{SquareLook("[GREEN]You can see a crowd here.\n")});
  EXPECT_TRUE(a.out.Texts().empty());
  // Eleven, then ten with the leaver counted: nobody is told.
  c.Leave();
  b.Leave();
  EXPECT_TRUE(a.out.Texts().empty());
  // Nine with the leaver counted: the others are told.
  Session d;
  Unplace(square(), *junk.back());
  junk.pop_back();
  a.out.Clear();
  d.Leave();
  EXPECT_EQ(a.out.Texts(), Texts{Bye(d.name())});
  for (const auto& i : junk) Unplace(square(), *i);
}

TEST_F(PlayerTest, UnhandledLinesAreAnsweredEhOnce) {
  Session a;
  Session b;
  Clear(a, b);
  for (const char* line : {"xyzzy", "INV LAMP", "'hello", "go north", ""}) {
    SCOPED_TRACE(line);
    a.p->Parse(line);
    EXPECT_EQ(a.out.Texts(), Texts{"[RED]Eh?"});
    a.out.Clear();
  }
  EXPECT_TRUE(b.out.Texts().empty());
}

TEST_F(PlayerTest, HandlerChainOrder) {
  auto red = MakeItem("a red ball", "BALL RED", "Shiny and red.");
  auto blue = MakeItem("a blue ball", "BALL BLUE", "Dull and blue.");
  Place(square(), red);
  Place(square(), blue);
  Session a;
  Session b;
  Clear(a, b);

  // The first ball lying here is picked up ...
  a.p->Parse("get ball");
  EXPECT_EQ(a.out.Texts(), Texts{"You pickup a red ball."});
  EXPECT_EQ(b.out.Texts(),
            Texts{Heard("You see " + a.name() + " pick up a red ball.")});
  EXPECT_TRUE(a.p->Contains(*red));
  Clear(a, b);
  // ... and then the carried one answers before the one lying here.
  a.p->Parse("exam ball");
  EXPECT_EQ(a.out.Texts(), Texts{"You examine a red ball. Shiny and red."});
  a.out.Clear();
  a.p->Parse("inv");
  EXPECT_EQ(a.out.Texts(),
            Texts{"You are currently carrying:\n\ta red ball\n"});
  a.out.Clear();
  a.p->Parse("drop ball");
  EXPECT_EQ(a.out.Texts(), Texts{"You drop a red ball."});
  EXPECT_EQ(Contents(square()).back().get(), red.get());
  Clear(a, b);

  // WHO typed where another player stands reaches the list of players
  // through that player's chain first; it is answered once all the same.
  a.p->Parse("who");
  const Texts answer = a.out.Texts();
  ASSERT_EQ(answer.size(), 1u);
  EXPECT_EQ(answer[0], "  " + b.name() + "\n\nTOTAL PLAYERS: 2");
  EXPECT_EQ(b.out.Texts(),
            Texts{Heard("You see " + a.name() + " concentrate.")});

  Unplace(square(), *red);
  Unplace(square(), *blue);
}

TEST_F(PlayerTest, MovesTakeTwoAttemptsAndSpeakOnce) {
  Session a;
  Session b;
  Clear(a, b);
  b.p->Parse("e");
  EXPECT_EQ(b.p->Locate(), TheWorld().inn.get());
  EXPECT_EQ(b.out.Texts(),
            Texts{"[CYAN]The Inn\n[WHITE]A warm, smoky room.\n\n"
                  "[CYAN]You can see exits: [YELLOW]North, West"});
  EXPECT_EQ(a.out.Texts(),
            Texts{Heard("[YELLOW]You see " + b.name() + " go East.")});
  Clear(b, a);
  a.p->Parse("east");
  EXPECT_EQ(b.out.Texts(),
            Texts{Heard("[YELLOW]You see " + a.name() + " walk in.")});
  EXPECT_EQ(a.out.Texts().size(), 1u);
  a.out.Clear();
  a.p->Parse("up");
  EXPECT_EQ(a.out.Texts(), Texts{"[RED]You can't go Up from here!"});
}

TEST_F(PlayerTest, SayIsHeardInTheLocationOnly) {
  Session a;
  Session b;
  Session far;
  far.p->Parse("e");
  Clear(a, b, far);

  a.p->Parse("  say   Hello    [RED]there  ");
  EXPECT_EQ(a.out.Texts(), Texts{"[YELLOW]You say: Hello [RED]there"});
  EXPECT_EQ(b.out.Texts(),
            Texts{Heard("[CYAN]" + a.name() + " says: Hello [RED]there")});
  Clear(a, b);
  a.p->Parse("' 100% sure");
  EXPECT_EQ(a.out.Texts(), Texts{"[YELLOW]You say: 100% sure"});
  EXPECT_EQ(b.out.Texts(),
            Texts{Heard("[CYAN]" + a.name() + " says: 100% sure")});
  Clear(a, b);
  for (const char* line : {"say", "'", "SAY   "}) {
    SCOPED_TRACE(line);
    a.p->Parse(line);
    EXPECT_EQ(
        a.out.Texts(),
        Texts{"[RED]Was there anything in particular you wanted to say?"});
    a.out.Clear();
  }
  EXPECT_TRUE(b.out.Texts().empty());
  EXPECT_TRUE(far.out.Texts().empty());
}

TEST_F(PlayerTest, SneezeIsSeenNearAndHeardFar) {
  Session a;
  Session b;
  Session far;
  far.p->Parse("e");
  Clear(a, b, far);

  a.p->Parse("sneeze");
  const std::vector<Message> own = a.out.Messages();
  const std::vector<Message> distant = far.out.Messages();
  ASSERT_EQ(own.size(), 1u);
  EXPECT_EQ(own[0].text, "You sneeze. Aaahhhccchhhooo!");
  EXPECT_EQ(b.out.Texts(), Texts{Heard("You see " + a.name() + " sneeze.")});
  ASSERT_EQ(distant.size(), 1u);
  EXPECT_EQ(distant[0].text, Heard("You hear a loud sneeze."));
  // Heard far away at once, before the sneezer's own answer is delivered.
  EXPECT_LT(distant[0].sequence, own[0].sequence);
}

TEST_F(PlayerTest, WhoListsTheOthersInOrderOfArrival) {
  {
    Session alone;
    alone.out.Clear();
    alone.p->Parse("who");
    EXPECT_EQ(alone.out.Texts(), Texts{"You are all alone in this world."});
  }
  Session first;
  Session second;
  Session third;
  third.p->Parse("e");  // WHO lists the players of every location
  Clear(first, second, third);

  const std::string expected =
      "  " + first.name() + "\n  " + third.name() + "\n\nTOTAL PLAYERS: 3";
  for (const char* line : {"WHO", "who", "Who is here"}) {
    SCOPED_TRACE(line);
    second.p->Parse(line);
    EXPECT_EQ(second.out.Texts(), Texts{expected});
    EXPECT_EQ(first.out.Texts(),
              Texts{Heard("You see " + second.name() + " concentrate.")});
    EXPECT_TRUE(third.out.Texts().empty());
    Clear(second, first);
  }

  second.Leave();
  first.out.Clear();
  first.p->Parse("who");
  EXPECT_EQ(first.out.Texts(),
            Texts{"  " + third.name() + "\n\nTOTAL PLAYERS: 2"});
}

TEST_F(PlayerTest, QuitDropsEverythingInCarryingOrder) {
  auto lamp = MakeItem("a brass lamp", "LAMP BRASS", "Old.");
  auto key = MakeItem("a key", "KEY", "Small.");
  Place(square(), key);
  Place(square(), lamp);
  Session a;
  Session b;
  a.p->Parse("get lamp");
  a.p->Parse("get key");
  Clear(a, b);

  platform::log::Capture log;
  a.p->Parse("quit");
  const std::vector<Message> farewell = a.out.Messages();
  ASSERT_EQ(farewell.size(), 1u);
  EXPECT_EQ(farewell[0].format,
            "You drop %s.\nYou drop %s.\n\n[YELLOW]Bye Bye[WHITE]\n");
  EXPECT_EQ(farewell[0].text,
            "You drop a brass lamp.\nYou drop a key.\n\n[YELLOW]Bye "
            "Bye[WHITE]\n");
  EXPECT_EQ(b.out.Texts(), Texts{Heard("You see " + a.name() +
                                       " drop a brass lamp.\nYou see " +
                                       a.name() + " drop a key.")});
  EXPECT_TRUE(a.p->IsQuitting());
  EXPECT_EQ(a.out.CurrentPrompt(), "");
  EXPECT_EQ(log.Messages(), Texts{a.name() + " is quitting"});
  EXPECT_TRUE(a.p->List().empty());
  const thing::List here = Contents(square());
  ASSERT_GE(here.size(), 2u);
  EXPECT_EQ(here[here.size() - 2].get(), lamp.get());
  EXPECT_EQ(here.back().get(), key.get());

  // A second QUIT has nothing left to drop.
  a.out.Clear();
  a.p->Parse("QUIT");
  EXPECT_EQ(a.out.Texts(), Texts{"\n[YELLOW]Bye Bye[WHITE]\n"});

  // The items stay where they were dropped when the player leaves.
  a.Leave();
  EXPECT_TRUE(Holds(square(), *lamp));
  EXPECT_TRUE(Holds(square(), *key));
  Unplace(square(), *lamp);
  Unplace(square(), *key);
}

TEST_F(PlayerTest, WhatIsPickedUpAfterQuitStaysBehind) {
  auto lamp = MakeItem("a brass lamp", "LAMP", "Old.");
  auto key = MakeItem("a key", "KEY", "Small.");
  Place(square(), lamp);
  Place(square(), key);
  Session a;
  Session b;
  a.p->Parse("quit");
  // Lines that came with the QUIT still run.
  a.p->Parse("get lamp");
  a.p->Parse("get key");
  Clear(a, b);
  a.Leave();
  // The drops come as QUIT's would, before the departure.
  EXPECT_EQ(a.out.Texts(), Texts{"You drop a brass lamp.\nYou drop a key."});
  EXPECT_EQ(
      b.out.Texts(),
      (Texts{Heard("You see " + a.name() + " drop a brass lamp.\nYou see " +
                   a.name() + " drop a key."),
             Bye(a.name())}));
  EXPECT_TRUE(a.p->List().empty());
  EXPECT_TRUE(Holds(square(), *lamp));
  EXPECT_TRUE(Holds(square(), *key));
  Unplace(square(), *lamp);
  Unplace(square(), *key);
}

TEST_F(PlayerTest, LeavingWithoutQuitTakesTheCarriedItems) {
  auto lamp = MakeItem("a brass lamp", "LAMP", "Old.");
  Place(square(), lamp);
  Session a;
  a.p->Parse("get lamp");
  a.p->Parse("e");
  ASSERT_TRUE(a.p->Contains(*lamp));
  a.Leave();
  const World& w = TheWorld();
  EXPECT_FALSE(Holds(*w.square, *lamp));
  EXPECT_FALSE(Holds(*w.inn, *lamp));
  EXPECT_FALSE(Holds(*w.loft, *lamp));
}

TEST_F(PlayerTest, ListBroadcastOmitsEachEntryOnce) {
  Session a;
  Session b;
  Session c;
  auto pebble = MakeItem("a pebble", "PEBBLE", "Grey.");
  Clear(a, b, c);

  // b named twice hides b once; items hide nobody; formatting always runs.
  PlayerList().Broadcast({b.p.get(), b.p.get(), pebble.get()}, "[RED]100%% %s",
                       {"done"});
  const std::string message = Heard("[RED]100% done");
  EXPECT_EQ(a.out.Texts(), Texts{message});
  EXPECT_TRUE(b.out.Texts().empty());
  EXPECT_EQ(c.out.Texts(), Texts{message});
  EXPECT_TRUE(a.out.Messages()[0].any.empty());

  // Removing a player that is not on the list changes nothing.
  const int64_t n = PlayerList().Length();
  c.Leave();
  PlayerList().Remove(*c.p);
  EXPECT_EQ(PlayerList().Length(), n - 1);
}

}  // namespace
}  // namespace player
