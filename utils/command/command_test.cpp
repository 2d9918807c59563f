// Parsing a line into a command, its lock set (also as an attempt takes it
// when memory runs out), and the flush of its buffers.
#include "utils/command/command.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <string>
#include <type_traits>
#include <vector>

#include "entities/thing/thing.h"
#include "entities/thing/thing_testing.h"
#include "platform/fmt.h"
#include "platform/sanitizer.h"
#include "utils/messaging/messaging.h"
#include "utils/uid/uid.h"

namespace {
// While set, every operator new of this thread fails, as when memory has run
// out; cleared, they allocate as usual.
thread_local bool failAllocations = false;
}  // namespace

// This binary's global allocation functions, for failAllocations. Kept out
// of line so that the compiler never pairs an inlined free with a new
// expression. ThreadSanitizer's runtime defines them itself, and there they
// cannot be replaced.
#ifndef TAVROSK_THREAD_SANITIZER
[[gnu::noinline]] void* operator new(std::size_t size) {
  if (!failAllocations) {
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  }
  throw std::bad_alloc();
}
[[gnu::noinline]] void operator delete(void* p) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete(void* p, std::size_t) noexcept {
  std::free(p);
}
#endif

namespace command {
namespace {

using Words = std::vector<std::string>;
using Ids = std::vector<uid::UID>;
using thing::testing::Fixed;

// One delivery to an issuer.
struct Call {
  std::string kind;    // "Respond" or "Broadcast"
  std::string format;  // as delivered
  size_t args;         // number of arguments delivered
  std::string text;    // format and arguments formatted
  Ids omit;            // ids of the omitted, in order
};

Call responded(std::string_view format, const platform::fmt::Args& any) {
  return {"Respond", std::string(format), any.size(),
          platform::fmt::Sprintf(format, any), {}};
}

Call broadcasted(const thing::Omit& omit, std::string_view format,
                 const platform::fmt::Args& any) {
  Ids ids;
  for (const thing::Interface* o : omit) ids.push_back(o->UniqueId());
  return {"Broadcast", std::string(format), any.size(),
          platform::fmt::Sprintf(format, any), ids};
}

// An issuer that takes both messaging roles and records every delivery.
class Recorder : public Fixed,
                 public messaging::Responder,
                 public messaging::Broadcaster {
 public:
  Recorder() : Fixed(100) {}

  void Respond(std::string_view format,
               const platform::fmt::Args& any) override {
    calls.push_back(responded(format, any));
  }
  void Broadcast(const thing::Omit& omit, std::string_view format,
                 const platform::fmt::Args& any) override {
    calls.push_back(broadcasted(omit, format, any));
  }

  std::vector<Call> calls;
};

// Issuers that take one messaging role only, recording into `calls`.
class RespondsOnly : public Fixed, public messaging::Responder {
 public:
  explicit RespondsOnly(std::vector<Call>& calls) : Fixed(101), calls_(calls) {}
  void Respond(std::string_view format,
               const platform::fmt::Args& any) override {
    calls_.push_back(responded(format, any));
  }

 private:
  std::vector<Call>& calls_;
};

class BroadcastsOnly : public Fixed, public messaging::Broadcaster {
 public:
  explicit BroadcastsOnly(std::vector<Call>& calls)
      : Fixed(102), calls_(calls) {}
  void Broadcast(const thing::Omit& omit, std::string_view format,
                 const platform::fmt::Args& any) override {
    calls_.push_back(broadcasted(omit, format, any));
  }

 private:
  std::vector<Call>& calls_;
};

// A thing that counts how often it is asked whether it is another: merging
// an omit list asks each entry about those already merged.
class Counted : public Fixed {
 public:
  explicit Counted(uid::UID id) : Fixed(id) {}
  bool IsAlso(const uid::Interface& other) const override {
    ++asked;
    return Fixed::IsAlso(other);
  }
  mutable int asked = 0;
};

// A lock with a chosen id; locking is not exercised here.
class FakeLock : public uid::UIDLocker {
 public:
  explicit FakeLock(uid::UID id) : id_(id) {}
  bool IsAlso(const uid::Interface& other) const override {
    return other.UniqueId() == id_;
  }
  uid::UID UniqueId() const override { return id_; }
  void Lock() override {}
  void Unlock() override {}

 private:
  uid::UID id_;
};

// A lock with a chosen id that counts how often it is held.
class CountedLock : public FakeLock {
 public:
  explicit CountedLock(uid::UID id) : FakeLock(id) {}
  void Lock() override { ++held; }
  void Unlock() override { --held; }
  int held = 0;
};

// A handler chain that handles every command.
class HandlesAll : public Interface {
 public:
  bool Process(Command&) override { return true; }
};

Ids lockIds(const Command& cmd) {
  Ids ids;
  for (const uid::UIDLocker* l : cmd.Locks()) ids.push_back(l->UniqueId());
  return ids;
}

TEST(CommandParse, SplitsAndUpperCases) {
  const struct {
    const char* line;
    Words input;
    const char* verb;
    Words nouns;
    const char* target;
  } cases[] = {
      {"", {}, "", {}, ""},
      {" \t\r\n\v\f ", {}, "", {}, ""},
      {"\u00a0\u3000\u0085", {}, "", {}, ""},
      {"look", {"look"}, "LOOK", {}, ""},
      {"  get   the  lamp  ",
       {"get", "the", "lamp"}, "GET", {"THE", "LAMP"}, "THE"},
      {"say Hello there",
       {"say", "Hello", "there"}, "SAY", {"HELLO", "THERE"}, "HELLO"},
      {"drop\tLamp", {"drop", "Lamp"}, "DROP", {"LAMP"}, "LAMP"},
      {"drop\u00a0Lamp\u2003\u2003now",
       {"drop", "Lamp", "now"}, "DROP", {"LAMP", "NOW"}, "LAMP"},
      {"' hi", {"'", "hi"}, "'", {"HI"}, "HI"},
      // Upper-cased forms of other lengths: U+0131 becomes the one byte "I".
      {"get \u0131i \u00f1and\u00fa",
       {"get", "\u0131i", "\u00f1and\u00fa"}, "GET",
       {"II", "\u00d1AND\u00da"}, "II"},
      // Bytes that are not UTF-8 are no white space and stay as they are.
      {"get \xff\xfe lamp\xc2",
       {"get", "\xff\xfe", "lamp\xc2"}, "GET", {"\xff\xfe", "LAMP\xc2"},
       "\xff\xfe"},
  };
  Fixed issuer(1);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    Command cmd(issuer, c.line);
    EXPECT_EQ(cmd.Input, c.input);
    EXPECT_EQ(cmd.Verb, c.verb);
    EXPECT_EQ(cmd.Nouns, c.nouns);
    EXPECT_EQ(cmd.Target, c.target);
  }
}

TEST(CommandParse, ReparseReplacesOnlyTheWords) {
  Recorder issuer;
  FakeLock here(5);
  Command cmd(issuer, "quit now");
  cmd.AddLock(&here);
  cmd.Respond("one");

  cmd.New("drop brass lamp");
  EXPECT_EQ(cmd.Input, (Words{"drop", "brass", "lamp"}));
  EXPECT_EQ(cmd.Verb, "DROP");
  EXPECT_EQ(cmd.Nouns, (Words{"BRASS", "LAMP"}));
  EXPECT_EQ(cmd.Target, "BRASS");
  EXPECT_EQ(&cmd.Issuer, &issuer);
  EXPECT_EQ(lockIds(cmd), Ids{5});
  EXPECT_TRUE(cmd.LocksModified());

  cmd.Respond("two %s", {"x"});
  cmd.New("");
  EXPECT_TRUE(cmd.Input.empty());
  EXPECT_EQ(cmd.Verb, "");
  EXPECT_TRUE(cmd.Nouns.empty());
  EXPECT_EQ(cmd.Target, "");

  cmd.Flush();
  ASSERT_EQ(issuer.calls.size(), 1u);
  EXPECT_EQ(issuer.calls[0].text, "one\ntwo x");
}

TEST(CommandLocks, KeptInDescendingIdOrder) {
  const struct {
    Ids added;
    Ids want;
  } cases[] = {
      {{5, 9, 7}, {9, 7, 5}},
      {{1, 2, 3}, {3, 2, 1}},
      {{3, 2, 1}, {3, 2, 1}},
      {{2, 3, 1, 3, 2}, {3, 2, 1}},
      // Unsigned order: the top bit set is the largest id.
      {{1, uint64_t{1} << 63, 7}, {uint64_t{1} << 63, 7, 1}},
  };
  for (const auto& c : cases) {
    std::vector<FakeLock> locks;
    locks.reserve(c.added.size());
    for (uid::UID id : c.added) locks.emplace_back(id);
    Fixed issuer(1);
    Command cmd(issuer, "look");
    for (FakeLock& l : locks) cmd.AddLock(&l);
    EXPECT_EQ(lockIds(cmd), c.want);
  }
}

TEST(CommandLocks, OnlyRealAdditionsSetTheFlag) {
  Fixed issuer(1);
  Command cmd(issuer, "north");
  FakeLock five(5), nine(9), nineAgain(9), seven(7);
  EXPECT_FALSE(cmd.CanLock(five));
  EXPECT_FALSE(cmd.LocksModified());

  cmd.AddLock(&five);
  cmd.AddLock(&nine);
  cmd.AddLock(&seven);
  EXPECT_TRUE(cmd.LocksModified());
  EXPECT_FALSE(cmd.LocksModified());  // read and cleared

  // Another object with a held id is the same lock: nothing changes.
  cmd.AddLock(&nineAgain);
  cmd.AddLock(nullptr);
  EXPECT_FALSE(cmd.LocksModified());
  EXPECT_EQ(lockIds(cmd), (Ids{9, 7, 5}));
  EXPECT_EQ(cmd.Locks()[0], &nine);
  EXPECT_TRUE(cmd.CanLock(nineAgain));
  EXPECT_FALSE(cmd.CanLock(FakeLock(8)));

  // Nor does a repeat clear a flag already set.
  FakeLock three(3);
  cmd.AddLock(&three);
  cmd.AddLock(&three);
  EXPECT_TRUE(cmd.LocksModified());
}

// An attempt records each lock it takes, so as to release it. When memory
// runs out, it must run out before any lock is taken: a lock taken and not
// recorded would stay taken for good.
TEST(CommandRun, AnAttemptWithoutMemoryHoldsNoLock) {
#ifdef TAVROSK_THREAD_SANITIZER
  GTEST_SKIP() << "needs allocations that can be made to fail";
#endif
  CountedLock here(9), there(5);
  Fixed issuer(1);
  Command cmd(issuer, "north");
  cmd.AddLock(&here);
  cmd.AddLock(&there);
  HandlesAll chain;
  const Whereabouts where = [&here] { return &here; };

  bool ranOutOfMemory = false;
  failAllocations = true;
  try {
    command::Run(cmd, chain, where);
  } catch (const std::bad_alloc&) {
    ranOutOfMemory = true;
  }
  failAllocations = false;
  ASSERT_TRUE(ranOutOfMemory);
  EXPECT_EQ(here.held, 0);
  EXPECT_EQ(there.held, 0);

  // With memory back, the command runs as usual and lets both go.
  EXPECT_EQ(command::Run(cmd, chain, where), 1);
  EXPECT_EQ(here.held, 0);
  EXPECT_EQ(there.held, 0);
}

TEST(CommandFlush, NothingBufferedCallsNothing) {
  Recorder issuer;
  Command cmd(issuer, "look");
  cmd.Flush();
  EXPECT_TRUE(issuer.calls.empty());
}

TEST(CommandFlush, ResponsesAreJoinedIntoOneRespond) {
  Recorder issuer;
  Command cmd(issuer, "look");
  cmd.Respond("[CYAN]The Inn");
  cmd.Respond("You see %s here.", {"a lamp"});
  cmd.Respond("[RED]Eh?");
  cmd.Flush();

  ASSERT_EQ(issuer.calls.size(), 1u);
  const Call& c = issuer.calls[0];
  EXPECT_EQ(c.kind, "Respond");
  EXPECT_EQ(c.format, "[CYAN]The Inn\nYou see %s here.\n[RED]Eh?");
  EXPECT_EQ(c.args, 1u);
  EXPECT_EQ(c.text, "[CYAN]The Inn\nYou see a lamp here.\n[RED]Eh?");

  cmd.Flush();  // nothing buffered since
  EXPECT_EQ(issuer.calls.size(), 1u);
}

TEST(CommandFlush, OnlyBroadcastsCallOnlyBroadcast) {
  Recorder issuer;
  Command cmd(issuer, "sneeze");
  cmd.Broadcast({&issuer}, "%s sneezes.", {"Player 1"});
  cmd.Flush();
  ASSERT_EQ(issuer.calls.size(), 1u);
  EXPECT_EQ(issuer.calls[0].kind, "Broadcast");
  EXPECT_EQ(issuer.calls[0].text, "Player 1 sneezes.");
  EXPECT_EQ(issuer.calls[0].omit, Ids{100});
}

TEST(CommandFlush, ResponseFirstThenOneBroadcastOmittingTheUnion) {
  Recorder issuer;
  Fixed a(1), b(2), alsoA(1);
  Command cmd(issuer, "get lamp");
  cmd.Broadcast({&a}, "one");
  cmd.Respond("mine");
  cmd.Broadcast({&b, &alsoA, &b}, "two %d", {7});
  cmd.Flush();

  ASSERT_EQ(issuer.calls.size(), 2u);
  EXPECT_EQ(issuer.calls[0].kind, "Respond");
  EXPECT_EQ(issuer.calls[0].text, "mine");
  const Call& c = issuer.calls[1];
  EXPECT_EQ(c.kind, "Broadcast");
  EXPECT_EQ(c.format, "one\ntwo %d");
  EXPECT_EQ(c.text, "one\ntwo 7");
  EXPECT_EQ(c.omit, (Ids{1, 2}));

  // The omit union starts afresh after a flush.
  cmd.Broadcast({&b}, "three");
  cmd.Flush();
  ASSERT_EQ(issuer.calls.size(), 3u);
  EXPECT_EQ(issuer.calls[2].omit, Ids{2});
}

// Each buffer is kept only when the issuer takes its role: a response for a
// Responder, a broadcast (and its omit list) for a Broadcaster; an issuer
// with neither role buffers nothing, and its flush delivers nothing.
TEST(CommandFlush, IssuerGetsOnlyTheBuffersOfItsRoles) {
  std::vector<Call> calls;
  Fixed neither(1);
  RespondsOnly responds(calls);
  BroadcastsOnly broadcasts(calls);
  const struct {
    const char* name;
    thing::Interface* issuer;
    std::vector<std::string> delivered;  // each call: kind, text, omitted
    bool omitMerged;
  } cases[] = {
      {"neither", &neither, {}, false},
      {"Responder only", &responds, {"Respond You say hi"}, false},
      {"Broadcaster only", &broadcasts, {"Broadcast says hi omitting 2"}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    calls.clear();
    Counted other(2);
    Command cmd(*c.issuer, "say hi");
    cmd.Respond("You say %s", {"hi"});
    cmd.Broadcast({&other, &other}, "says %s", {"hi"});
    cmd.Flush();

    std::vector<std::string> delivered;
    for (const Call& call : calls) {
      std::string d = call.kind + " " + call.text;
      for (uid::UID id : call.omit) d += " omitting " + std::to_string(id);
      delivered.push_back(d);
    }
    EXPECT_EQ(delivered, c.delivered);
    EXPECT_EQ(other.asked > 0, c.omitMerged);
  }
}

// One typed line is one command.
static_assert(!std::is_copy_constructible_v<Command>);
static_assert(!std::is_copy_assignable_v<Command>);

}  // namespace
}  // namespace command
