// Telling the server's messages apart, rebuilt byte for byte.
#include "tests/longrun/messages.h"

#include <cstdio>
#include <functional>
#include <set>

#include "tests/support/wire.h"

namespace longrun {
namespace {

namespace wire = support::wire;

// Identifies a server message and proves it byte for byte. Classify strips the white code and the
// prompt, flattens line ends to spaces and hands the text to ParseBroadcast or ParseResponse,
// which fill the Message and also rebuild the text as the server would write it. That text is
// framed again and compared with the raw bytes, so the parsers may be lax about line breaks or
// leading zeros. ParseTail cuts a stream into messages by trying Classify on candidate pieces.
// Errors travel as strings, and an empty string means success.
const std::string kFarewellTail = " " + std::string(wire::kYellow) + "Bye Bye" +
                                  std::string(wire::kWhite) + " ";
// The same farewell with real line feeds, for rebuilding; the one above is flattened, for
// recognising. Change them together.
const std::string kFarewellText = "\n" + std::string(wire::kYellow) +
                                  "Bye Bye" + std::string(wire::kWhite) + "\n";

std::string PlayerName(int number) {
  return "Player " + std::to_string(number);
}

// Reads a text from the front, piece by piece.
class Scan {
 public:
  // Holds a view, so the text must outlive the Scan. Copies are cheap, and callers copy or remake
  // one to go back after a failed attempt.
  explicit Scan(std::string_view s) : s_(s) {}

  bool Done() const { return s_.empty(); }
  std::string_view Rest() const { return s_; }

  // All or nothing: a mismatch consumes nothing, so prefixes can be tried in turn on one Scan.
  // Player differs: on "Player x" it fails with "Player " already consumed.
  bool Eat(std::string_view prefix) {
    if (!s_.starts_with(prefix)) return false;
    s_.remove_prefix(prefix.size());
    return true;
  }

  // Everything up to `end`, which is consumed too.
  bool Until(std::string_view end, std::string_view* before) {
    const size_t at = s_.find(end);
    if (at == std::string_view::npos) return false;
    *before = s_.substr(0, at);
    s_.remove_prefix(at + end.size());
    return true;
  }

  // "Player " and a number.
  bool Player(int* number) {
    if (!Eat("Player ")) return false;
    return Number(number);
  }

  bool Number(int* number) {
    size_t i = 0;
    long value = 0;
    // Nine digits at most, so the value stays within 999999999 and fits an int; a tenth digit is
    // left over and fails the caller's next match. "007" is read as 7, but the rebuilt "Player 7"
    // then differs from the raw bytes.
    while (i < s_.size() && i < 9 && s_[i] >= '0' && s_[i] <= '9') {
      value = value * 10 + (s_[i] - '0');
      ++i;
    }
    if (i == 0) return false;
    s_.remove_prefix(i);
    *number = static_cast<int>(value);
    return true;
  }

  bool Direction(int* direction) {
    for (int d = 0; d < kDirections; ++d) {
      // Longest names first would matter only for prefixes of one another:
      // "North" of "Northeast". Try the long ones before.
      const int order[kDirections] = {1, 3, 5, 7, 0, 2, 4, 6, 8, 9};
      // With "North" tried first, "Northeast." would leave "east." behind, which the callers
      // refuse.
      const int candidate = order[d];
      if (Eat(kDirectionNames[candidate])) {
        *direction = candidate;
        return true;
      }
    }
    return false;
  }

 private:
  std::string_view s_;
};

// One item, named up to (not including) the next "." of `scan`.
bool ItemUpToDot(const World& world, Scan& scan, int* item) {
  // The name ends at the first dot, so an item whose name holds a dot cannot be matched here.
  std::string_view name;
  if (!scan.Until(".", &name)) return false;
  *item = world.ItemNamed(name);
  return *item >= 0;
}

std::string Bad(std::string_view why, std::string_view text) {
  return std::string(why) + ": \"" + Printable(text) + "\"";
}

// Broadcasts: `r` is the text after its leading line feed (in the flattened
// form); `t` receives the text as the server built it, line feed included.
std::string ParseBroadcast(const World& w, std::string_view r, Message* m,
                           std::string* t) {
  Scan s(r);
  int p = 0;
  if (s.Eat(std::string(wire::kYellow) + "You see ") && s.Player(&p)) {
    m->player = p;
    int d = -1;
    if (s.Eat(" go ") && s.Direction(&d) && s.Eat(".") && s.Done()) {
      m->kind = Kind::kSeeGo;
      m->direction = d;
      *t = "\n" + std::string(wire::kYellow) + "You see " + PlayerName(p) +
           " go " + std::string(kDirectionNames[d]) + ".";
      return "";
    }
    if (s.Eat(" walk in.") && s.Done()) {
      m->kind = Kind::kSeeWalkIn;
      *t = "\n" + std::string(wire::kYellow) + "You see " + PlayerName(p) +
           " walk in.";
      return "";
    }
    return Bad("not a move line", r);
  }
  // Each attempt gets a new Scan, because a chain that failed halfway has already consumed its
  // first parts.
  s = Scan(r);
  if (s.Eat("There is a puff of smoke and ") && s.Player(&p) &&
      s.Eat(" appears spluttering and coughing.") && s.Done()) {
    m->kind = Kind::kPuff;
    m->player = p;
    *t = "\nThere is a puff of smoke and " + PlayerName(p) +
         " appears spluttering and coughing.";
    return "";
  }
  s = Scan(r);
  constexpr std::string_view kCry =
      " gives a strangled cry of 'Bye Bye', and then slowly fades away and "
      "is gone.";
  if (s.Player(&p) && s.Eat(kCry) && s.Done()) {
    m->kind = Kind::kStrangledCry;
    m->player = p;
    *t = "\n" + PlayerName(p) + std::string(kCry);
    return "";
  }
  s = Scan(r);
  if (s.Eat(wire::kCyan) && s.Player(&p) && s.Eat(" says: ") && !s.Done()) {
    m->kind = Kind::kSays;
    m->player = p;
    m->words = std::string(s.Rest());
    *t = "\n" + std::string(wire::kCyan) + PlayerName(p) + " says: " + m->words;
    return "";
  }
  if (r == "You hear a loud sneeze.") {
    m->kind = Kind::kHearSneeze;
    *t = "\nYou hear a loud sneeze.";
    return "";
  }
  s = Scan(r);
  if (!s.Eat("You see ") || !s.Player(&p)) return Bad("unknown broadcast", r);
  m->player = p;
  const std::string who = "You see " + PlayerName(p);
  int item = -1;
  if (s.Eat(" sneeze.") && s.Done()) {
    m->kind = Kind::kSeeSneeze;
    *t = "\n" + who + " sneeze.";
    return "";
  }
  if (s.Eat(" concentrate.") && s.Done()) {
    m->kind = Kind::kConcentrate;
    *t = "\n" + who + " concentrate.";
    return "";
  }
  const struct {
    std::string_view verb;
    Kind kind;
  } single[] = {{" pick up ", Kind::kSeePickUp},
                {" study ", Kind::kSeeStudy},
                {" estimate the weight of ", Kind::kSeeEstimate}};
  for (const auto& [verb, kind] : single) {
    // A copy, so a verb that does not fit leaves `s` just after the player, for the next verb and
    // for the drop lines below.
    Scan v = s;
    if (v.Eat(verb) && ItemUpToDot(w, v, &item) && v.Done()) {
      m->kind = kind;
      m->items = {item};
      *t = "\n" + who + std::string(verb) + w.item(item).name + ".";
      return "";
    }
  }
  // One drop line, or several joined (a player quitting with things).
  *t = "\n";
  for (bool first = true;; first = false) {
    // Later lines follow the space that was a line feed and must name the same player. "Player 2"
    // also matches the start of "Player 23", but then " drop " does not follow.
    if (!first && !(s.Eat(" ") && s.Eat(who))) {
      return Bad("bad drop lines", r);
    }
    if (!s.Eat(" drop ") || !ItemUpToDot(w, s, &item)) {
      return Bad("unknown broadcast", r);
    }
    m->items.push_back(item);
    if (!first) *t += "\n";
    *t += who + " drop " + w.item(item).name + ".";
    if (s.Done()) break;
  }
  m->kind = Kind::kSeeDrop;
  return "";
}

// The name picks the location, and the rest is checked against that location's own data.
// Description and exits are taken off from both ends, so that just the list of things is left in
// `middle`; it is empty when nothing is there.
std::string ParseLook(const World& w, std::string_view r, Message* m,
                      std::string* t) {
  Scan s(r);
  std::string_view name;
  if (!s.Eat(wire::kCyan) || !s.Until(" " + std::string(wire::kWhite), &name)) {
    return Bad("bad location view", r);
  }
  const int l = w.LocationNamed(name);
  if (l < 0) return Bad("unknown location", r);
  const Location& here = w.location(l);
  if (!s.Eat(here.description + " ")) return Bad("wrong description", r);
  const std::string exits = " " + here.ExitsLine();
  std::string_view middle = s.Rest();
  if (!middle.ends_with(exits)) return Bad("wrong exits", r);
  middle.remove_suffix(exits.size());

  m->kind = Kind::kLook;
  m->location = l;
  std::string block;
  const std::string crowd =
      std::string(wire::kGreen) + "You can see a crowd here.";
  // The crowd line replaces the whole list, so items and players stay empty and the flag alone
  // tells this view from that of an empty place.
  if (middle == crowd + " ") {
    m->crowd = true;
    block = crowd + "\n";
  } else if (!middle.empty()) {
    Scan b(middle);
    if (!b.Eat(wire::kGreen)) return Bad("bad list of things", r);
    block = wire::kGreen;
    while (!b.Done()) {
      std::string_view thing;
      if (!b.Eat("You can see ") || !b.Until(" here.", &thing) || !b.Eat(" ")) {
        return Bad("bad list of things", r);
      }
      Scan p(thing);
      int number = 0;
      if (p.Player(&number) && p.Done()) {
        m->players.push_back(number);
      } else if (const int item = w.ItemNamed(thing); item >= 0) {
        m->items.push_back(item);
      } else {
        return Bad("unknown thing in view", r);
      }
      // More than the bare colour code means a line is already there, so line feeds go between
      // lines and not before the first. `block` also keeps the order in which items and players
      // were mixed, which the two lists in `m` lose.
      if (block.size() > wire::kGreen.size()) block += "\n";
      block += "You can see " + std::string(thing) + " here.";
    }
    block += "\n";
  }
  *t = std::string(wire::kCyan) + here.name + "\n" + std::string(wire::kWhite) +
       here.description + "\n" + block + "\n" + here.ExitsLine();
  return "";
}

std::string ParseResponse(const World& w, std::string_view r, Message* m,
                          std::string* t) {
  const struct {
    std::string text;
    Kind kind;
  } fixed[] = {
      {std::string(wire::kRed) +
           "Was there anything in particular you wanted to say?",
       Kind::kSayWhat},
      {std::string(wire::kRed) + "Eh?", Kind::kEh},
      {"You sneeze. Aaahhhccchhhooo!", Kind::kYouSneeze},
      {"You are all alone in this world.", Kind::kAlone},
      {"You are not carrying anything.", Kind::kInvEmpty},
      {"", Kind::kEmpty},
  };
  for (const auto& [text, kind] : fixed) {
    if (r == text) {
      m->kind = kind;
      *t = text;
      return "";
    }
  }
  // Must come before the single drop line below, which would refuse this text. Taking off the tail
  // leaves "You drop a key. " for one item, or an empty text when nothing was carried.
  if (r.ends_with(kFarewellTail)) {
    Scan s(r.substr(0, r.size() - kFarewellTail.size()));
    m->kind = Kind::kFarewell;
    t->clear();
    while (!s.Done()) {
      int item = -1;
      if (!s.Eat("You drop ") || !ItemUpToDot(w, s, &item) || !s.Eat(" ")) {
        return Bad("bad farewell", r);
      }
      m->items.push_back(item);
      *t += "You drop " + w.item(item).name + ".\n";
    }
    *t += kFarewellText;
    return "";
  }
  if (r.starts_with(wire::kCyan)) return ParseLook(w, r, m, t);
  Scan s(r);
  int d = -1;
  if (s.Eat(std::string(wire::kRed) + "You can't go ")) {
    if (s.Direction(&d) && s.Eat(" from here!") && s.Done()) {
      m->kind = Kind::kCantGo;
      m->direction = d;
      *t = std::string(wire::kRed) + "You can't go " +
           std::string(kDirectionNames[d]) + " from here!";
      return "";
    }
    return Bad("bad can't-go line", r);
  }
  if (s.Eat(std::string(wire::kYellow) + "You say: ") && !s.Done()) {
    m->kind = Kind::kYouSay;
    m->words = std::string(s.Rest());
    *t = std::string(wire::kYellow) + "You say: " + m->words;
    return "";
  }
  s = Scan(r);
  if (s.Eat("  Player ")) {
    s = Scan(r);
    m->kind = Kind::kWho;
    t->clear();
    int number = 0;
    // Flattened, two players read "  Player 1   Player 4  TOTAL PLAYERS: 3". Each round takes two
    // spaces, a player and the space that was a line feed. Before TOTAL a single space is left,
    // which ends the loop.
    while (s.Eat("  ")) {
      if (!s.Player(&number) || !s.Eat(" ")) return Bad("bad WHO list", r);
      m->players.push_back(number);
      *t += "  " + PlayerName(number) + "\n";
    }
    if (!s.Eat(" TOTAL PLAYERS: ") || !s.Number(&m->total) || !s.Done()) {
      return Bad("bad WHO total", r);
    }
    *t += "\nTOTAL PLAYERS: " + std::to_string(m->total);
    return "";
  }
  int item = -1;
  s = Scan(r);
  if (s.Eat("You pickup ") || s.Eat("You drop ")) {
    const bool get = r.starts_with("You pickup ");
    if (!ItemUpToDot(w, s, &item) || !s.Done()) return Bad("bad item line", r);
    m->kind = get ? Kind::kPickup : Kind::kDrop;
    m->items = {item};
    *t = (get ? "You pickup " : "You drop ") + w.item(item).name + ".";
    return "";
  }
  // A failed Eat leaves `s` untouched, so this test and the next two still see the text from its
  // start.
  if (s.Eat("You examine ")) {
    if (!ItemUpToDot(w, s, &item) || !s.Eat(" ") ||
        s.Rest() != w.item(item).description) {
      return Bad("bad examine line", r);
    }
    m->kind = Kind::kExamine;
    m->items = {item};
    *t = "You examine " + w.item(item).name + ". " + w.item(item).description;
    return "";
  }
  std::string_view name;
  if (s.Eat("You estimate ")) {
    // The order matters: the weight is compared only after the name is found, so w.item is not
    // called with a negative index.
    if (!s.Until(" to weigh about ", &name) || (item = w.ItemNamed(name)) < 0 ||
        s.Rest() != w.item(item).weight_text + ".") {
      return Bad("bad weigh line", r);
    }
    m->kind = Kind::kWeigh;
    m->items = {item};
    *t = "You estimate " + w.item(item).name + " to weigh about " +
         w.item(item).weight_text + ".";
    return "";
  }
  if (s.Eat("You are currently carrying: ")) {
    m->kind = Kind::kInv;
    *t = "You are currently carrying:\n";
    while (!s.Done()) {
      if (!s.Eat("\t")) return Bad("bad inventory", r);
      std::string_view rest = s.Rest();
      // A name ends at the space and tab that open the next entry; the last has just its closing
      // space to drop. "a brass lamp \ta key " gives "a brass lamp", then "a key".
      const size_t next = rest.find(" \t");
      name = next == std::string_view::npos ? rest.substr(0, rest.size() - 1)
                                            : rest.substr(0, next);
      if ((item = w.ItemNamed(name)) < 0 || !s.Eat(name) || !s.Eat(" ")) {
        return Bad("bad inventory", r);
      }
      m->items.push_back(item);
      *t += "\t" + w.item(item).name + "\n";
    }
    // Carrying nothing has its own text among the fixed answers, so a heading without items is
    // refused.
    if (m->items.empty()) return Bad("empty inventory list", r);
    return "";
  }
  return Bad("unknown answer", r);
}

}  // namespace

std::string_view KindName(Kind kind) {
  // Indexed by the value of the Kind, so the names must stand in the order of the enumerators.
  static constexpr std::string_view kNames[] = {
      "empty",       "look",        "cant-go",     "you-say",
      "say-what",    "you-sneeze",  "alone",       "who",
      "pickup",      "drop",        "examine",     "weigh",
      "inv-empty",   "inv",         "eh",          "farewell",
      "see-go",      "see-walk-in", "puff",        "strangled-cry",
      "says",        "see-sneeze",  "hear-sneeze", "concentrate",
      "see-pick-up", "see-drop",    "see-study",   "see-estimate",
  };
  return kNames[static_cast<int>(kind)];
}

// On failure `out` may hold parts of a message, so callers must go by the returned string.
std::string Classify(const World& world, std::string_view raw, bool prompted,
                     Message* out) {
  *out = Message();
  out->prompted = prompted;
  std::string_view body = raw;
  if (!body.starts_with(wire::kWhite)) return Bad("no white code first", raw);
  body.remove_prefix(wire::kWhite.size());
  if (prompted) {
    if (!body.ends_with(wire::kPrompt)) return Bad("no prompt at the end", raw);
    body.remove_suffix(wire::kPrompt.size());
  }
  // Flatten: CR LF must come in pairs; every line end then reads as a space,
  // so that a text is recognised whether or not folding broke its lines.
  std::string flat;
  flat.reserve(body.size());
  for (size_t i = 0; i < body.size(); ++i) {
    if (body[i] == '\r') {
      if (i + 1 >= body.size() || body[i + 1] != '\n') {
        return Bad("CR without LF", raw);
      }
      // The LF adds the space in the next round, so a pair gives one space and not two.
      continue;
    }
    if (body[i] == '\n') {
      if (i == 0 || body[i - 1] != '\r') return Bad("LF without CR", raw);
      flat += ' ';
      continue;
    }
    flat += body[i];
  }
  std::string text;
  std::string why;
  // Only what is told to the others starts with a line feed (and the
  // farewell of a player who carried nothing).
  if (body.starts_with("\r\n") && !flat.ends_with(kFarewellTail)) {
    // The first character is the space made from the leading CR LF. ParseBroadcast expects the
    // text without it and puts the line feed back itself.
    why = ParseBroadcast(world, std::string_view(flat).substr(1), out, &text);
  } else {
    why = ParseResponse(world, flat, out, &text);
  }
  if (!why.empty()) return why;
  // This makes the check exact. A strangled cry sent as one long line parses well, but Frame folds
  // it before "gone.", so the two differ.
  const std::string want = wire::Frame(text, prompted ? wire::kPromptText : "");
  if (want != raw) {
    return "framing differs from the server's: got \"" + Printable(raw) +
           "\", a " + std::string(KindName(out->kind)) + " is \"" +
           Printable(want) + "\"";
  }
  return "";
}

std::string ParseTail(const World& world, std::string_view data,
                      std::vector<Message>* out) {
  // Every message starts with the white code, but so do parts of some
  // messages (the farewell ends in one), so try each possible end in turn
  // and keep the first cut after which the rest parses too.
  std::set<size_t> dead;  // positions from which nothing parses
  std::string first_error;
  std::vector<Message> got;
  // True when everything from `at` on splits into messages, which are then in `got`. It calls
  // itself for each message accepted, so the depth grows with their number.
  std::function<bool(size_t)> from = [&](size_t at) -> bool {
    if (at == data.size()) return true;
    // Whether the rest parses does not depend on the cuts before it, so a position that failed
    // once need not be tried again.
    if (dead.count(at) != 0) return false;
    size_t end = at;
    while (end < data.size()) {
      // Starting at end + 1 skips the white code that opens the piece. When no other is found, the
      // piece runs to the end of the data.
      end = data.find(wire::kWhite, end + 1);
      if (end == std::string_view::npos) end = data.size();
      const std::string_view piece = data.substr(at, end - at);
      Message m;
      const bool prompted = piece.ends_with(wire::kPrompt);
      const std::string why = Classify(world, piece, prompted, &m);
      if (!why.empty()) {
        // Refusals are normal here: a farewell is first cut before the white code that follows
        // "Bye Bye", and only a later cut fits. The first one is kept in case the whole search
        // fails.
        if (first_error.empty()) first_error = why;
        continue;
      }
      got.push_back(std::move(m));
      if (from(end)) return true;
      // The rest did not parse, so this message is taken back before a longer piece is tried.
      got.pop_back();
    }
    dead.insert(at);
    return false;
  };
  // Empty data succeeds with no messages. On failure `out` keeps what it had.
  if (!from(0)) {
    return "cannot cut into messages (" + first_error + "): \"" +
           Printable(data, 2000) + "\"";
  }
  *out = std::move(got);
  return "";
}

std::string Printable(std::string_view text, size_t limit) {
  std::string out;
  // The limit counts characters written, not bytes read. It is tested before each byte, so an
  // escape is not cut in two and may run up to 3 characters over.
  for (size_t i = 0; i < text.size() && out.size() < limit; ++i) {
    // Unsigned, since where char is signed the bytes from 0x80 up would be negative and %02x would
    // print them sign-extended.
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == 0x1b) {
      out += "\\e";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c < 0x20 || c >= 0x7f) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02x", c);
      out += hex;
    } else {
      out += static_cast<char>(c);
    }
  }
  if (out.size() >= limit) out += "...";
  return out;
}

}  // namespace longrun
