// longrun::Classify: what a player received, told apart message by message.
//
// A player's stream is a run of messages, each the white code, a text and
// the prompt (no prompt once the player has quit). Classify takes one
// message exactly as it came off the wire and says which of the server's
// texts it is, with the names, words, items and location it carries. It
// accepts a message only when rebuilding that text from its parts and
// framing it the way the server frames messages (white code, prompt, folding
// at 80 columns, CR LF) gives back every byte received. So a message cut
// short, run into another, or carrying a stray byte is never accepted.
//
// ParseTail cuts the end of a stream (what arrives after QUIT, where
// messages may lack the prompt) into messages.
//
// Pure functions; safe from any thread.
#ifndef TAVROSK_TESTS_LONGRUN_MESSAGES_H_
#define TAVROSK_TESTS_LONGRUN_MESSAGES_H_

#include <string>
#include <string_view>
#include <vector>

#include "tests/longrun/world_model.h"

namespace longrun {

enum class Kind {
  // Answers to the player's own command.
  kEmpty,      // an empty line: white code and prompt alone
  kLook,       // a location: name, description, what is here, exits
  kCantGo,     // "You can't go %s from here!"
  kYouSay,     // "You say: %s"
  kSayWhat,    // SAY without words
  kYouSneeze,  // "You sneeze. Aaahhhccchhhooo!"
  kAlone,      // WHO alone
  kWho,        // WHO: the others and the total
  kPickup,     // "You pickup %s."
  kDrop,       // "You drop %s."
  kExamine,    // "You examine %s. %s"
  kWeigh,      // "You estimate %s to weigh about %s."
  kInvEmpty,   // "You are not carrying anything."
  kInv,        // "You are currently carrying:" and the list
  kEh,         // nobody handled the line
  kFarewell,   // QUIT: the drops, then Bye Bye
  // Told to the others: each starts with a line feed.
  kSeeGo,         // "You see %s go %s."
  kSeeWalkIn,     // "You see %s walk in."
  kPuff,          // a player arrives in the world
  kStrangledCry,  // a player leaves the world
  kSays,          // "%s says: %s"
  kSeeSneeze,     // "You see %s sneeze."
  kHearSneeze,    // "You hear a loud sneeze."
  kConcentrate,   // "You see %s concentrate."
  kSeePickUp,     // "You see %s pick up %s."
  kSeeDrop,       // one or more "You see %s drop %s." lines
  kSeeStudy,      // "You see %s study %s."
  kSeeEstimate,   // "You see %s estimate the weight of %s."
};

// The name of a kind, for messages and counts.
std::string_view KindName(Kind kind);

// One message as Classify understood it.
struct Message {
  Kind kind = Kind::kEmpty;
  bool prompted = true;      // it ended in the normal prompt
  int player = 0;            // the player a broadcast names, by number
  int location = -1;         // kLook
  bool crowd = false;        // kLook: the crowd line instead of a list
  std::vector<int> players;  // kLook: the players listed; kWho: the names
  std::vector<int> items;    // kLook, kInv, kFarewell, kSeeDrop, and the
                             // one item of the other item messages
  int direction = -1;        // kCantGo, kSeeGo
  std::string words;         // kYouSay, kSays
  int total = 0;             // kWho: TOTAL PLAYERS

  // Whether it tells of somebody else (it starts with a line feed).
  bool IsBroadcast() const { return kind >= Kind::kSeeGo; }
};

// Classifies `raw`, one message with its white code and, when `prompted`,
// the normal prompt at its end. Returns an empty text and fills `out`, or
// says why `raw` is none of the server's messages.
std::string Classify(const World& world, std::string_view raw, bool prompted,
                     Message* out);

// Cuts `data`, everything received after QUIT, into messages with and
// without the prompt. Returns an empty text and fills `out`, or says where
// the data stops making sense.
std::string ParseTail(const World& world, std::string_view data,
                      std::vector<Message>* out);

// `text` with escape bytes and line ends shown, cut to `limit` bytes, for
// failure messages.
std::string Printable(std::string_view text, size_t limit = 600);

}  // namespace longrun

#endif  // TAVROSK_TESTS_LONGRUN_MESSAGES_H_
