// command::Run, the driver of the lock-set protocol, with real locations:
// which locks each attempt takes, in what order it releases them, and what
// the issuer is told.
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "entities/location/location.h"
#include "entities/mobile/mobile_testing.h"
#include "entities/thing/thing.h"
#include "utils/command/command.h"

namespace location {
namespace {

using namespace mobile::testing;

using Lines = std::vector<std::string>;

// A location that notes in a journal when its lock is taken and released.
class Journaled : public Basic {
 public:
  void Lock() override ACQUIRE(Mu()) {
    Basic::Lock();
    journal->push_back("lock " + Name());
  }
  void Unlock() override RELEASE(Mu()) {
    journal->push_back("unlock " + Name());
    Basic::Unlock();
  }

  Lines* journal = nullptr;
};

std::shared_ptr<Journaled> newJournaled(std::string_view name, Lines& journal) {
  auto l = NewLocation<Journaled>(name, "");
  l->journal = &journal;
  return l;
}

// A thing whose handler throws at every command offered to it.
class Thrower : public thing::Thing, public virtual command::Interface {
 public:
  bool Process(command::Command&) override {
    throw std::runtime_error("handler failed");
  }
};

// Ids are drawn in the order things are made, so To comes first in the set.
TEST(RunTest, MoveTakesBothLocksInIdOrderAndReleasesInReverse) {
  Lines journal;
  auto from = newJournaled("From", journal);
  auto to = newJournaled("To", journal);
  from->LinkExit(North, to.get());
  auto me = NewIssuer("Mover");
  me->Journal = &journal;
  Place(*from, me);
  journal.clear();

  EXPECT_EQ(RunCommand(*me, "n"), 2);
  // The destination's view is delivered while both locks are held.
  ASSERT_EQ(journal.size(), 7u);
  EXPECT_EQ(Lines(journal.begin(), journal.begin() + 4),
            (Lines{"lock From", "unlock From", "lock To", "lock From"}));
  EXPECT_TRUE(journal[4].starts_with("Mover: [CYAN]To\n"));
  EXPECT_EQ(Lines(journal.begin() + 5, journal.end()),
            (Lines{"unlock From", "unlock To"}));
}

TEST(RunTest, AHandlerThatThrowsReleasesWhatTheAttemptTook) {
  Lines journal;
  auto here = newJournaled("Here", journal);
  auto thrower = std::make_shared<Thrower>();
  thrower->Unmarshal(mobile::testing::ThingRecord("a trap", "trap"));
  auto me = NewIssuer("Victim");
  Place(*here, thrower);
  Place(*here, me);
  journal.clear();

  EXPECT_THROW(RunCommand(*me, "poke"), std::runtime_error);
  EXPECT_EQ(journal, (Lines{"lock Here", "unlock Here"}));
  EXPECT_TRUE(me->Heard.empty());
}

TEST(RunTest, AnIssuerStandingNowhereIsAnsweredWithoutLocks) {
  auto me = NewIssuer("Drifter");
  EXPECT_EQ(RunCommand(*me, "inventory"), 1);
  EXPECT_EQ(RunCommand(*me, "look"), 1);
  EXPECT_EQ(me->Heard, (Lines{"You are not carrying anything.", "[RED]Eh?"}));
}

// Where the issuer stands is asked again once the set is locked: an issuer
// found outside the set (moved meanwhile) runs nothing until an attempt
// holds where it stands.
TEST(RunTest, AnIssuerFoundOutsideTheSetIsRunAgainWithItsLocation) {
  Lines journal;
  auto stale = newJournaled("Stale", journal);
  auto actual = newJournaled("Actual", journal);
  auto me = NewIssuer("Walker");
  Place(*actual, me);
  journal.clear();

  int asked = 0;
  command::Command cmd(*me, "look");
  const int attempts = command::Run(cmd, *me, [&]() -> uid::UIDLocker* {
    // The seed of the first attempt is stale; every later answer is true.
    return ++asked == 1 ? stale.get() : actual.get();
  });
  EXPECT_EQ(attempts, 2);
  EXPECT_EQ(journal, (Lines{"lock Stale", "unlock Stale", "lock Actual",
                            "lock Stale", "unlock Stale", "unlock Actual"}));
  ASSERT_EQ(me->Heard.size(), 1u);
  EXPECT_TRUE(me->Heard[0].starts_with("[CYAN]Actual\n"));
}

}  // namespace
}  // namespace location
