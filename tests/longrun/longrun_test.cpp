// The checker that the long-running tests rely on: it must take every
// message the server can send and nothing else.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/longrun/messages.h"
#include "tests/longrun/world_model.h"
#include "tests/support/wire.h"

namespace longrun {
namespace {

namespace wire = support::wire;

// Checks that Classify accepts the server's messages, reads their parts and refuses damaged or
// invented ones, and that ParseTail cuts a stream at the right places. The tests share a small
// world of two linked places and two items. Accept and Reject wrap Classify and print the bytes on
// a wrong verdict. Inputs are literal bytes or bodies passed through wire::Frame; the literal ones
// would still show a mistake that Frame and Classify share.
class ClassifyTest : public ::testing::Test {
 protected:
  // Googletest calls this on a new fixture before each test. The cases below quote these names and
  // descriptions, so changing one here turns good messages into unknown ones.
  void SetUp() override {
    yard_ = world_.AddLocation("YARD", "Courtyard", "A quiet yard.", true);
    hall_ = world_.AddLocation("HALL", "Great Hall", "A long hall.", false);
    world_.Link(yard_, kNorth, hall_);
    lamp_ = world_.AddItem("LAMP", "a brass lamp", "An old lamp.",
                           {"LAMP", "BRASS"}, 16, hall_);
    key_ = world_.AddItem("KEY", "a key", "A small key.", {"KEY"}, 20, hall_);
  }

  // The check is an EXPECT because googletest's ASSERT macros need a void function. After a
  // failure the returned message may be half filled.
  Message Accept(std::string_view raw, bool prompted = true) {
    Message m;
    const std::string why = Classify(world_, raw, prompted, &m);
    EXPECT_EQ(why, "") << Printable(raw);
    return m;
  }

  std::string Reject(std::string_view raw, bool prompted = true) {
    Message m;
    const std::string why = Classify(world_, raw, prompted, &m);
    EXPECT_NE(why, "") << Printable(raw) << " taken as " << KindName(m.kind);
    return why;
  }

  World world_;
  int yard_ = -1, hall_ = -1, lamp_ = -1, key_ = -1;
};

// Bytes as the server sends them (from the tests of the server itself).
TEST_F(ClassifyTest, TakesTheServersOwnBytes) {
  Message m = Accept(
      "\x1b[37m\x1b[36mCourtyard\r\n\x1b[37mA quiet yard.\r\n\r\n"
      "\x1b[36mYou can see exits: \x1b[33mNorth\x1b[35m\r\n>");
  EXPECT_EQ(m.kind, Kind::kLook);
  EXPECT_EQ(m.location, yard_);
  EXPECT_TRUE(m.items.empty());
  EXPECT_EQ(Accept(wire::kEh).kind, Kind::kEh);
  // The break before "gone." is where the server folds the line. It is read as a space, and the
  // rebuilt message must then break at the same spot.
  m = Accept(
      "\x1b[37m\r\nPlayer 2 gives a strangled cry of 'Bye Bye', and then "
      "slowly fades away and is\r\ngone.\x1b[35m\r\n>");
  EXPECT_EQ(m.kind, Kind::kStrangledCry);
  EXPECT_EQ(m.player, 2);
  m = Accept("\x1b[37m\r\n\x1b[36mPlayer 2 says: still here\x1b[35m\r\n>");
  EXPECT_EQ(m.kind, Kind::kSays);
  EXPECT_EQ(m.words, "still here");
  m = Accept("\x1b[37mYou pickup a brass lamp.\x1b[35m\r\n>");
  EXPECT_EQ(m.kind, Kind::kPickup);
  EXPECT_EQ(m.items, std::vector<int>{lamp_});
  // With nothing dropped, a farewell starts with CR LF as a broadcast does, yet it must be read as
  // a response.
  m = Accept("\x1b[37m\r\n\x1b[33mBye Bye\x1b[37m\r\n", false);
  EXPECT_EQ(m.kind, Kind::kFarewell);
  EXPECT_TRUE(m.items.empty());
}

TEST_F(ClassifyTest, TakesEveryKindOfText) {
  // A player stands between the two items, so the parser must sort the things into two lists and
  // still rebuild the lines in their order.
  const std::string view =
      std::string(wire::kCyan) + "Great Hall\n" + std::string(wire::kWhite) +
      "A long hall.\n" + std::string(wire::kGreen) +
      "You can see a brass lamp here.\nYou can see Player 3 here.\n"
      "You can see a key here.\n\n" +
      world_.location(hall_).ExitsLine();
  // Bodies are written as they are before framing: plain LF, no leading white code, no prompt.
  const struct {
    std::string body;
    Kind kind;
  } cases[] = {
      {view, Kind::kLook},
      {std::string(wire::kCyan) + "Great Hall\n" + std::string(wire::kWhite) +
           "A long hall.\n" + std::string(wire::kGreen) +
           "You can see a crowd here.\n\n" + world_.location(hall_).ExitsLine(),
       Kind::kLook},
      {std::string(wire::kRed) + "You can't go Northeast from here!",
       Kind::kCantGo},
      {std::string(wire::kYellow) + "You say: p3 %s 50% %%d", Kind::kYouSay},
      {"You sneeze. Aaahhhccchhhooo!", Kind::kYouSneeze},
      {"  Player 1\n  Player 4\n\nTOTAL PLAYERS: 3", Kind::kWho},
      {"You are currently carrying:\n\ta brass lamp\n\ta key\n", Kind::kInv},
      {"You examine a key. A small key.", Kind::kExamine},
      {"You estimate a brass lamp to weigh about a pound.", Kind::kWeigh},
      {"You drop a key.\nYou drop a brass lamp.\n\n" +
           std::string(wire::kYellow) + "Bye Bye" + std::string(wire::kWhite) +
           "\n",
       Kind::kFarewell},
      {"\n" + std::string(wire::kYellow) + "You see Player 7 go Southwest.",
       Kind::kSeeGo},
      {"\nThere is a puff of smoke and Player 100 appears spluttering and "
       "coughing.",
       Kind::kPuff},
      {"\nYou see Player 2 drop a key.\nYou see Player 2 drop a brass lamp.",
       Kind::kSeeDrop},
      {"\nYou see Player 2 estimate the weight of a key.", Kind::kSeeEstimate},
      {"\nYou hear a loud sneeze.", Kind::kHearSneeze},
  };
  for (const auto& c : cases) {
    const bool prompted = c.kind != Kind::kFarewell;
    const std::string raw =
        wire::Frame(c.body, prompted ? wire::kPromptText : "");
    EXPECT_EQ(Accept(raw, prompted).kind, c.kind) << Printable(c.body);
  }
  const Message m = Accept(wire::Frame(view, wire::kPromptText));
  EXPECT_EQ(m.items, (std::vector<int>{lamp_, key_}));
  EXPECT_EQ(m.players, std::vector<int>{3});
}

TEST_F(ClassifyTest, RefusesMessagesCutShortJoinedOrChanged) {
  const std::string eh =
      wire::Frame(std::string(wire::kRed) + "Eh?", wire::kPromptText);
  const std::string says = wire::Frame(
      "\n" + std::string(wire::kCyan) + "Player 2 says: hello there",
      wire::kPromptText);
  Reject(eh.substr(0, eh.size() - 1));         // prompt cut
  Reject(eh.substr(5));                        // no white code
  // The 20 bytes are the white code (5), CR LF (2), the cyan code (5) and "Player 2" (8), so the
  // other message starts where " says: " should follow.
  Reject(says.substr(0, 20) + eh);             // one inside another
  // The whole still opens with a white code and closes with a full prompt, so the refusal has to
  // come from the text between.
  Reject(eh.substr(0, eh.size() - 5) + says);  // run together
  // Bytes 5 and 6 are the CR LF after the white code. One LF in their place has index 0 in the
  // body, with no CR before it.
  Reject(
      wire::Frame("\n" + std::string(wire::kCyan) +
                      "Player 2 says: a very long line of words that goes on "
                      "past the end of the screen",
                  wire::kPromptText)
          .replace(5, 2, "\n"));  // a bare LF
  // A long line that was not folded where the server folds it.
  Reject(
      "\x1b[37m\r\nPlayer 12 gives a strangled cry of 'Bye Bye', and then "
      "slowly fades away and is gone.\x1b[35m\r\n>");
  // Names and texts the world does not have.
  Reject(wire::Frame("You pickup a silver lamp.", wire::kPromptText));
  Reject(wire::Frame("You examine a key. A big key.", wire::kPromptText));
  Reject(wire::Frame(std::string(wire::kCyan) + "Courtyard\n" +
                         std::string(wire::kWhite) + "A quiet yard.\n\n" +
                         world_.location(hall_).ExitsLine(),
                     wire::kPromptText));
  Reject(wire::Frame("\nYou see Player x sneeze.", wire::kPromptText));
}

TEST_F(ClassifyTest, CutsTheEndOfAStreamWithAndWithoutPrompts) {
  // The farewell and the sneeze after it have no prompt, so only the next white code shows where
  // they end.
  const std::string tail =
      wire::Frame("\n" + std::string(wire::kCyan) + "Player 2 says: hi",
                  wire::kPromptText) +
      wire::Frame("You drop a key.\n\n" + std::string(wire::kYellow) +
                      "Bye Bye" + std::string(wire::kWhite) + "\n",
                  "") +
      wire::Frame("\nYou hear a loud sneeze.", "") +
      wire::Frame("\nYou see Player 2 sneeze.", wire::kPromptText);
  std::vector<Message> got;
  ASSERT_EQ(ParseTail(world_, tail, &got), "");
  // An ASSERT, since the lines below index up to got[3].
  ASSERT_EQ(got.size(), 4u);
  EXPECT_EQ(got[0].kind, Kind::kSays);
  EXPECT_EQ(got[1].kind, Kind::kFarewell);
  EXPECT_EQ(got[1].items, std::vector<int>{key_});
  EXPECT_EQ(got[2].kind, Kind::kHearSneeze);
  EXPECT_FALSE(got[2].prompted);
  EXPECT_EQ(got[3].kind, Kind::kSeeSneeze);
  // Without its last 3 bytes the final prompt is broken, so the last piece is tried as unprompted
  // and the leftover bytes fit no text.
  EXPECT_NE(ParseTail(world_, tail.substr(0, tail.size() - 3), &got), "");
}

}  // namespace
}  // namespace longrun
