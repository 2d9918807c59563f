// Adding, removing and listing things, and offering a command to them.
#include "utils/inventory/inventory.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "entities/thing/thing.h"
#include "entities/thing/thing_testing.h"
#include "utils/command/command.h"

namespace inventory {
namespace {

using Ids = std::vector<uid::UID>;
using thing::testing::Fixed;

// A thing that handles commands: counts the offers, runs `onOffer` and
// answers `handles`.
class Handler : public Fixed, public command::Interface {
 public:
  Handler(uid::UID id, bool handles) : Fixed(id), handles_(handles) {}
  bool Process(command::Command&) override {
    // Counted before the callback runs, so the offer is on record whatever the callback does to
    // the inventory.
    ++offers;
    // Calling an empty std::function throws, so handlers without a callback skip it.
    if (onOffer) onOffer();
    return handles_;
  }

  int offers = 0;
  std::function<void()> onOffer;

 private:
  bool handles_;
};

// Reduces a list to its ids in list order, so one comparison checks both membership and order.
Ids ids(const thing::List& list) {
  Ids out;
  for (const thing::Ptr& t : list) out.push_back(t->UniqueId());
  return out;
}

// Each test starts with a fresh inventory holding 1, 2, 3 in that order. The members are
// initialised before the constructor body adds them.
class InventoryTest : public ::testing::Test {
 protected:
  InventoryTest() {
    inv.Add(a);
    inv.Add(b);
    inv.Add(c);
  }

  std::shared_ptr<Fixed> a = std::make_shared<Fixed>(1);
  std::shared_ptr<Fixed> b = std::make_shared<Fixed>(2);
  std::shared_ptr<Fixed> c = std::make_shared<Fixed>(3);
  Inventory inv;
};

TEST_F(InventoryTest, AddingAHeldThingAgainChangesNothing) {
  inv.Add(b);
  inv.Add(std::make_shared<Fixed>(2));  // another object, the same thing
  EXPECT_EQ(ids(inv.List()), (Ids{1, 2, 3}));
  EXPECT_EQ(inv.Length(), 3);
  // Compares pointers, not ids: the object held first stays, and the later one with id 2 does not
  // replace it.
  EXPECT_EQ(inv.List()[1], b);
  EXPECT_TRUE(inv.Contains(Fixed(3)));
  EXPECT_FALSE(inv.Contains(Fixed(4)));
}

TEST_F(InventoryTest, RemoveKeepsTheOrderOfTheOthers) {
  inv.Remove(*b);
  EXPECT_EQ(ids(inv.List()), (Ids{1, 3}));
  // The id is no longer held, so this second removal finds nothing and returns early.
  inv.Remove(*b);
  EXPECT_EQ(ids(inv.List()), (Ids{1, 3}));

  // Matching is by id, so a separate object with id 1 takes out a.
  Fixed alsoA(1);
  inv.Remove(alsoA);
  inv.Remove(*c);
  EXPECT_EQ(inv.Length(), 0);
  EXPECT_TRUE(inv.List().empty());

  // An inventory that has been emptied still accepts things.
  inv.Add(b);
  EXPECT_EQ(ids(inv.List()), Ids{2});
}

TEST_F(InventoryTest, ListLeavesOutWhatEachOmitEntryHides) {
  Fixed alsoA(1), alsoB(2), other(9);
  // Omit entries match by id and each hides at most one thing. With b and alsoB, both id 2, the
  // first hides the held 2 and the second finds nothing left, giving 1, 3.
  const struct {
    thing::Omit omit;
    Ids want;
  } cases[] = {
      {{}, {1, 2, 3}},
      {{b.get()}, {1, 3}},
      {{c.get(), a.get()}, {2}},
      {{b.get(), &alsoB}, {1, 3}},
      {{&other}, {1, 2, 3}},
      {{&alsoA, b.get(), c.get()}, {}},
  };
  for (const auto& tc : cases) {
    const thing::Omit before = tc.omit;
    EXPECT_EQ(ids(inv.List(tc.omit)), tc.want);
    EXPECT_EQ(tc.omit, before);  // the caller's list is left alone
  }
}

TEST_F(InventoryTest, ListIsACopy) {
  const thing::List listed = inv.List();
  inv.Remove(*b);
  EXPECT_EQ(ids(listed), (Ids{1, 2, 3}));
}

TEST(InventoryProcess, NobodyToOfferTo) {
  // It would answer true if asked, so a false result below also shows that it was passed over.
  auto issuer = std::make_shared<Handler>(1, true);
  command::Command cmd(*issuer, "get lamp");

  Inventory empty;
  EXPECT_FALSE(empty.Process(cmd));

  Inventory onlyIssuer;
  onlyIssuer.Add(issuer);
  EXPECT_FALSE(onlyIssuer.Process(cmd));
  EXPECT_EQ(issuer->offers, 0);
}

TEST(InventoryProcess, FirstHandlerInOrderTakesIt) {
  auto issuer = std::make_shared<Handler>(1, true);
  auto plain = std::make_shared<Fixed>(2);
  auto declines = std::make_shared<Handler>(3, false);
  auto first = std::make_shared<Handler>(4, true);
  auto second = std::make_shared<Handler>(5, true);
  Inventory inv;
  for (const thing::Ptr& t :
       thing::List{plain, issuer, declines, first, second}) {
    inv.Add(t);
  }
  command::Command cmd(*issuer, "get lamp");

  // The walk skips 2, which is no handler, and 1, the issuer; 3 declines, 4 accepts and ends it
  // before 5.
  EXPECT_TRUE(inv.Process(cmd));
  EXPECT_EQ(issuer->offers, 0);
  EXPECT_EQ(declines->offers, 1);
  EXPECT_EQ(first->offers, 1);
  EXPECT_EQ(second->offers, 0);
}

TEST(InventoryProcess, WalksTheContentsAsTheyWereAtTheStart) {
  auto issuer = std::make_shared<Fixed>(1);
  auto leaves = std::make_shared<Handler>(2, false);
  auto next = std::make_shared<Handler>(3, false);
  auto late = std::make_shared<Handler>(4, true);
  Inventory inv;
  inv.Add(leaves);
  inv.Add(next);
  // The first one takes itself out and brings in another: the walk still
  // reaches the second, and not the newcomer.
  leaves->onOffer = [&] {
    // The contents go from 2, 3 to 3 and then to 3, 4 while the walk is still at its first thing.
    inv.Remove(*leaves);
    inv.Add(late);
  };
  command::Command cmd(*issuer, "look");

  // The newcomer would have answered true, so false means that only 2 and 3 were asked.
  EXPECT_FALSE(inv.Process(cmd));
  EXPECT_EQ(next->offers, 1);
  EXPECT_EQ(late->offers, 0);
  EXPECT_EQ(ids(inv.List()), (Ids{3, 4}));
}

}  // namespace
}  // namespace inventory
