// location::Basic: contents, exits, the lock, broadcasts and the location's
// own commands (LOOK, EXITS and the directions).
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "entities/location/location.h"
#include "entities/location/registry.h"
#include "platform/fmt.h"
#include "platform/log.h"
#include "platform/unicode.h"
#include "utils/recordjar/recordjar.h"
#include "utils/text/text.h"

namespace location {

namespace {

// The command words of the directions besides their short names.
constexpr std::array<std::string_view, kDirections> kDirectionWords = {
    "NORTH",     "NORTHEAST", "EAST",      "SOUTHEAST", "SOUTH",
    "SOUTHWEST", "WEST",      "NORTHWEST", "UP",        "DOWN",
};

// Whether `r` separates the parts of an exit entry: anything that is neither
// a letter nor a decimal digit (a byte that is not UTF-8 included).
bool splitter(char32_t r) {
  return !platform::unicode::IsLetter(r) && !platform::unicode::IsDigit(r);
}

// The next run of characters of `s` that `separator` does not take, looking
// from *at on; an empty view when no such character is left. *at moves to
// the end of the run.
template <class Separator>
std::string_view nextRun(std::string_view s, size_t* at, Separator separator) {
  size_t pos = *at;
  size_t start = std::string_view::npos;
  while (pos < s.size()) {
    const platform::unicode::Decoded d =
        platform::unicode::DecodeRune(s.substr(pos));
    if (separator(d.rune)) {
      if (start != std::string_view::npos) break;
    } else if (start == std::string_view::npos) {
      start = pos;
    }
    pos += d.size;
  }
  *at = pos;
  if (start == std::string_view::npos) return {};
  return s.substr(start, pos - start);
}

// The parts of one exit entry: the runs between runs of splitter
// characters, never empty.
std::vector<std::string> splitExit(std::string_view entry) {
  std::vector<std::string> parts;
  size_t start = 0;
  size_t pos = 0;
  while (pos < entry.size()) {
    const platform::unicode::Decoded d =
        platform::unicode::DecodeRune(entry.substr(pos));
    if (splitter(d.rune)) {
      if (pos > start) parts.emplace_back(entry.substr(start, pos - start));
      start = pos + d.size;
    }
    pos += d.size;
  }
  if (pos > start) parts.emplace_back(entry.substr(start, pos - start));
  return parts;
}

// The shared reference under which `t` is owned, or null when no
// std::shared_ptr owns it.
thing::Ptr shared(thing::Interface& t) {
  auto* owned = dynamic_cast<thing::Thing*>(&t);
  if (owned == nullptr) return nullptr;
  return owned->weak_from_this().lock();
}

}  // namespace

void Basic::Unmarshal(const recordjar::Record& r) {
  Thing::Unmarshal(r);
  // The lock exists (unlocked) from construction. A location not owned by a
  // shared_ptr is the caller's to keep alive and is not registered.
  registerLocation(std::static_pointer_cast<Basic>(weak_from_this().lock()));
}

void Basic::Init(const recordjar::Record& ref, const thing::Refs& refs) {
  // Taken raw: untrimmed, case kept, and no log line when missing.
  const std::optional<std::string_view> field = ref.Find("exits");
  if (!field.has_value()) return;
  // The entries are the words of the field; each must have exactly two
  // parts, a direction and a ref. Entries and parts are views into the
  // field: only a malformed entry, whose parts are logged, is split into
  // texts.
  const auto isSpace = [](char32_t r) { return platform::unicode::IsSpace(r); };
  size_t next_entry = 0;
  for (;;) {
    const std::string_view entry = nextRun(*field, &next_entry, isSpace);
    if (entry.empty()) break;
    size_t next_part = 0;
    const std::string_view way = nextRun(entry, &next_part, splitter);
    const std::string_view target = nextRun(entry, &next_part, splitter);
    if (target.empty() || !nextRun(entry, &next_part, splitter).empty()) {
      LOGF("Cannot parse exits for (%s) %s: %s", ref.String("ref"), Name(),
           splitExit(entry));
      continue;
    }
    const auto found = refs.find(std::string(target));
    if (found == refs.end()) continue;
    auto* to = dynamic_cast<location::Interface*>(found->second.get());
    if (to == nullptr) continue;
    for (direction d = 0; d < kDirections; ++d) {
      if (way == directionShortNames[d]) {
        LinkExit(d, to);
        break;
      }
    }
  }
}

void Basic::LinkExit(direction d, location::Interface* to) {
  if (d >= kDirections) return;
  exits_.Set(d, to);
}

void Basic::Add(const thing::Ptr& t) {
  if (t == nullptr) return;
  if (auto* l = dynamic_cast<Locateable*>(t.get())) l->Relocate(this);
  Inventory::Add(t);
}

void Basic::Remove(thing::Interface& t) {
  if (auto* l = dynamic_cast<Locateable*>(&t)) l->Relocate(nullptr);
  Inventory::Remove(t);
}

bool Basic::Crowded() const { return Length() >= kCrowdLimit; }

void Basic::Broadcast(const thing::Omit& omit, std::string_view format,
                      const platform::fmt::Args& any) {
  // Formatted even without arguments, so "%%" reaches everybody as "%".
  std::string finished = "\n";
  platform::fmt::Append(finished, format, any);
  text::ColorizeInPlace(finished);
  for (const thing::Ptr& t : List(omit)) {
    if (auto* r = dynamic_cast<messaging::Responder*>(t.get())) {
      r->Respond(finished);
    } else if (auto* b = dynamic_cast<messaging::Broadcaster*>(t.get())) {
      b->Broadcast(omit, format, any);
    }
  }
}

bool Basic::Process(command::Command& cmd) {
  if (Inventory::Process(cmd)) return true;
  // Only the issuer's own location answers its commands.
  if (auto* l = dynamic_cast<Locateable*>(&cmd.Issuer)) {
    const location::Interface* where = l->Locate();
    if (where == nullptr || !where->IsAlso(*this)) return false;
  }
  if (cmd.Verb == "L" || cmd.Verb == "LOOK") return look(cmd);
  if (cmd.Verb == "EX" || cmd.Verb == "EXITS") return exits(cmd);
  for (direction d = 0; d < kDirections; ++d) {
    if (cmd.Verb == directionShortNames[d] || cmd.Verb == kDirectionWords[d]) {
      return move(cmd, d);
    }
  }
  return false;
}

bool Basic::look(command::Command& cmd) {
  std::string block;
  if (Crowded()) {
    block = "[GREEN]You can see a crowd here.\n";
  } else {
    const thing::List here = List({&cmd.Issuer});
    for (const thing::Ptr& t : here) {
      block += block.empty() ? "[GREEN]" : "\n";
      block += "You can see ";
      block += t->Name();
      block += " here.";
    }
    if (!block.empty()) block += '\n';
  }
  cmd.Respond("[CYAN]%s\n[WHITE]%s\n%s\n%s",
              {Name(), Description(), block, exits_.String()});
  return true;
}

bool Basic::exits(command::Command& cmd) {
  cmd.Respond("%s", {exits_.String()});
  return true;
}

bool Basic::move(command::Command& cmd, direction d) {
  location::Interface* to = exits_.Get(d);
  if (to == nullptr) {
    cmd.Respond("[RED]You can't go %s from here!", {directionLongNames[d]});
    return true;
  }
  // Ask for the destination's lock and end this attempt before touching or
  // buffering anything; the next attempt holds both locks.
  if (!cmd.CanLock(*to)) {
    cmd.AddLock(to);
    return true;
  }
  to->Mu().AssertHeld();  // the lock set holds it
  // Keeps the mover alive between Remove and Add, where this location's
  // entry may be its only owner. A mover that no shared_ptr owns could not
  // be added to the destination, so it stays where it is.
  const thing::Ptr mover = shared(cmd.Issuer);
  if (mover == nullptr) return true;
  const std::string& name = cmd.Issuer.Name();
  Remove(cmd.Issuer);
  if (!Crowded()) {
    Broadcast({&cmd.Issuer}, "[YELLOW]You see %s go %s.",
              {name, directionLongNames[d]});
  }
  to->Add(mover);
  if (!to->Crowded()) {
    to->Broadcast({&cmd.Issuer}, "[YELLOW]You see %s walk in.", {name});
  }
  to->look(cmd);
  return true;
}

}  // namespace location
