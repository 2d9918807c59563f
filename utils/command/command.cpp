// Commands: parsing a line, the lock set, the buffered output and its
// flush, and command::Run, the driver of the lock-set protocol.
#include "utils/command/command.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/unicode.h"

namespace command {

namespace {

namespace unicode = platform::unicode;

// White space as unicode::IsSpace has it, for the ASCII range.
bool isAsciiSpace(unsigned char byte) {
  return byte == ' ' || (byte >= '\t' && byte <= '\r');
}

// Calls `word` with each run of characters between runs of white space;
// white space at either end gives no empty word. ASCII bytes are tested
// here; anything else is decoded, and a byte that is not UTF-8 is never
// white space.
template <class F>
void eachWord(std::string_view s, F word) {
  size_t start = 0;
  bool inWord = false;
  for (size_t i = 0; i < s.size();) {
    const auto byte = static_cast<unsigned char>(s[i]);
    bool space = isAsciiSpace(byte);
    size_t size = 1;
    if (byte >= 0x80) {
      const unicode::Decoded d = unicode::DecodeRune(s.substr(i));
      space = unicode::IsSpace(d.rune);
      size = d.size;
    }
    if (space) {
      if (inWord) word(s.substr(start, i - start));
      inWord = false;
    } else if (!inWord) {
      inWord = true;
      start = i;
    }
    i += size;
  }
  if (inWord) word(s.substr(start));
}

size_t countWords(std::string_view s) {
  size_t n = 0;
  eachWord(s, [&n](std::string_view) { ++n; });
  return n;
}

// The texts joined with one line feed between each two.
std::string joinLines(const std::vector<std::string>& texts) {
  size_t size = texts.size() - 1;
  for (const std::string& t : texts) size += t.size();
  std::string out;
  out.reserve(size);
  for (size_t i = 0; i < texts.size(); ++i) {
    if (i > 0) out.push_back('\n');
    out += texts[i];
  }
  return out;
}

// The locks one attempt took, released in the reverse order of taking on
// every way out of the attempt, however the set grew meanwhile.
class heldLocks {
 public:
  heldLocks() = default;
  heldLocks(const heldLocks&) = delete;
  heldLocks& operator=(const heldLocks&) = delete;
  ~heldLocks() {
    for (auto it = held_.rbegin(); it != held_.rend(); ++it) (*it)->Unlock();
  }

  // Takes every lock of `set`, in its order. Room for the whole set is made
  // before the first is taken, so recording a lock once it is taken cannot
  // fail: no lock is ever held that the destructor would not release.
  void TakeAll(const std::vector<uid::UIDLocker*>& set) {
    held_.reserve(set.size());
    for (uid::UIDLocker* lock : set) {
      lock->Lock();
      held_.push_back(lock);  // within the room made above
    }
  }

 private:
  std::vector<uid::UIDLocker*> held_;
};

// One attempt of Run; true when the command must be run again.
bool attempt(Command& cmd, Interface& chain, const Whereabouts& where) {
  // Taken through uid::UIDLocker, which names no lock to the thread-safety
  // analysis: the set is known only at run time. A handler that reaches a
  // location of the set says so with Mutex::AssertHeld (location.h).
  heldLocks held;
  held.TakeAll(cmd.Locks());

  // Moved by another thread since the set was seeded: seed it again.
  const uid::UIDLocker* here = where();
  if (here != nullptr && !cmd.CanLock(*here)) return true;

  const bool handled = chain.Process(cmd);
  const bool retry = cmd.LocksModified();
  if (!handled && !retry) cmd.Respond("[RED]Eh?");
  if (!retry) cmd.Flush();
  return retry;
}

}  // namespace

Command::Command(thing::Interface& issuer, std::string_view input)
    : Issuer(issuer) {
  New(input);
}

void Command::New(std::string_view input) {
  Input.clear();
  Verb.clear();
  Nouns.clear();
  Target.clear();

  // Upper-casing turns no character into white space or out of it, so the
  // line and its upper-cased copy have the same number of words: one count
  // sizes both lists.
  const size_t words = countWords(input);
  if (words == 0) return;
  Input.reserve(words);
  eachWord(input, [this](std::string_view w) { Input.emplace_back(w); });

  // One upper-cased copy of the whole line, split again: a character's upper
  // case form may take a different number of bytes.
  const std::string upper = unicode::ToUpper(input);
  Nouns.reserve(words - 1);
  bool first = true;
  eachWord(upper, [this, &first](std::string_view w) {
    if (first) {
      Verb = w;
      first = false;
    } else {
      Nouns.emplace_back(w);
    }
  });
  if (!Nouns.empty()) Target = Nouns.front();
}

void Command::AddLock(uid::UIDLocker* lock) {
  if (lock == nullptr || CanLock(*lock)) return;
  locksModified_ = true;
  // Before the first entry with a smaller id, so the set stays in descending
  // id order; at the end when there is none.
  const uid::UID id = lock->UniqueId();
  auto at = locks_.begin();
  while (at != locks_.end() && (*at)->UniqueId() >= id) ++at;
  locks_.insert(at, lock);
}

bool Command::CanLock(const uid::Interface& lock) const {
  for (const uid::UIDLocker* entry : locks_) {
    if (lock.IsAlso(*entry)) return true;
  }
  return false;
}

bool Command::LocksModified() {
  const bool modified = locksModified_;
  locksModified_ = false;
  return modified;
}

void Command::Respond(std::string_view format, const platform::fmt::Args& any) {
  if (dynamic_cast<messaging::Responder*>(&Issuer) == nullptr) return;
  response_.format.emplace_back(format);
  response_.any.insert(response_.any.end(), any.begin(), any.end());
}

void Command::Broadcast(const thing::Omit& omit, std::string_view format,
                        const platform::fmt::Args& any) {
  if (dynamic_cast<messaging::Broadcaster*>(&Issuer) == nullptr) return;
  // The union by id, in the order each thing was first named; entries added
  // earlier in this loop count, so a thing named twice is kept once.
  for (const thing::Interface* o : omit) {
    bool known = false;
    for (const thing::Interface* entry : broadcast_.omit) {
      if (o->IsAlso(*entry)) {
        known = true;
        break;
      }
    }
    if (!known) broadcast_.omit.push_back(o);
  }
  broadcast_.format.emplace_back(format);
  broadcast_.any.insert(broadcast_.any.end(), any.begin(), any.end());
}

void Command::Flush() {
  // Each buffer is emptied before its delivery, so whatever the receiver
  // does, it is delivered once.
  if (!response_.format.empty()) {
    const std::string format = joinLines(response_.format);
    const platform::fmt::Args any = std::move(response_.any);
    response_.reset();
    if (auto* to = dynamic_cast<messaging::Responder*>(&Issuer)) {
      to->Respond(format, any);
    }
  }
  if (!broadcast_.format.empty()) {
    const std::string format = joinLines(broadcast_.format);
    const platform::fmt::Args any = std::move(broadcast_.any);
    const thing::Omit omit = std::move(broadcast_.omit);
    broadcast_.reset();
    if (auto* to = dynamic_cast<messaging::Broadcaster*>(&Issuer)) {
      to->Broadcast(omit, format, any);
    }
  }
}

int Run(Command& cmd, Interface& chain, const Whereabouts& where) {
  int attempts = 0;
  bool retry = true;
  while (retry) {
    ++attempts;
    cmd.AddLock(where());
    cmd.LocksModified();
    retry = attempt(cmd, chain, where);
  }
  return attempts;
}

void Command::responseBuffer::reset() {
  format.clear();
  any.clear();
}

void Command::broadcastBuffer::reset() {
  responseBuffer::reset();
  omit.clear();
}

}  // namespace command
