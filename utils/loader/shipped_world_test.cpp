// The world shipped in data/: it loads cleanly (the loader's own lines and
// nothing else: no missing field, no exit that cannot be parsed, no item
// that cannot be placed), has at least two start locations, can be walked
// from a start location to every location and from each back to a start,
// and Widow Pell's stall lists its items to one player and is a crowd with
// two.
#include <gtest/gtest.h>

#include <deque>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "entities/location/location.h"
#include "entities/mobile/mobile_testing.h"
#include "platform/log.h"
#include "utils/loader/loader.h"
#include "utils/loader/loader_testing.h"

namespace loader {
namespace {

using namespace mobile::testing;

// The shipped world, loaded once for the whole binary (start locations are
// process-wide), with the messages the load logged; never destroyed.
const std::vector<std::string>& LoadMessages() {
  static const auto* messages = new std::vector<std::string>([] {
    platform::log::Capture capture;
    Load(std::string(TAVROSK_SOURCE_DIR) + "/data/");
    return capture.Messages();
  }());
  return *messages;
}

// Every start location: 200 draws miss one of a handful only by a chance
// too small to matter.
std::set<location::Interface*> Starts() {
  LoadMessages();
  std::set<location::Interface*> starts;
  for (int i = 0; i < 200; ++i) starts.insert(location::GetStart().get());
  return starts;
}

// Where each location reached from `from` leads, found as a player finds
// it: by standing there and trying every direction.
using Map = std::map<location::Interface*, std::set<location::Interface*>>;
Map Walk(const std::set<location::Interface*>& from) {
  auto walker = NewIssuer("walker");
  Map map;
  std::deque<location::Interface*> todo(from.begin(), from.end());
  while (!todo.empty()) {
    location::Interface* here = todo.front();
    todo.pop_front();
    if (!map.try_emplace(here).second) continue;
    for (std::string_view way : location::directionLongNames) {
      Place(*here, walker);
      RunCommand(*walker, way);
      location::Interface* there = walker->Locate();
      Unplace(*there, *walker);
      if (there == here) continue;
      map[here].insert(there);
      todo.push_back(there);
    }
  }
  return map;
}

TEST(ShippedWorld, LoadsWithTheLoadersOwnLinesOnly) {
  const testing::LogCount count = testing::CountLog(LoadMessages());
  for (const std::string& m : count.others) {
    ADD_FAILURE() << "unexpected log line: " << m;
  }
  EXPECT_GE(count.files, 2);
  EXPECT_GE(count.objects, 20);
  EXPECT_GE(count.placed, 1);
  EXPECT_GE(Starts().size(), 2u);
}

TEST(ShippedWorld, EveryLocationIsReachedFromAStartAndLeadsBackToOne) {
  // The names of the locations loaded, from the lines "Loaded: name (type)".
  std::multiset<std::string> loaded;
  for (const std::string& m : LoadMessages()) {
    if (m.ends_with(" (basic)") || m.ends_with(" (start)")) {
      loaded.insert(m.substr(8, m.rfind(" (") - 8));
    }
  }
  const std::set<location::Interface*> starts = Starts();
  const Map map = Walk(starts);
  std::multiset<std::string> reached;
  for (const auto& [here, ways] : map) reached.insert(here->Name());
  EXPECT_EQ(reached, loaded);

  // The locations that lead to a start: the starts, and every location with
  // a way into one already known, until no more join.
  std::set<location::Interface*> home = starts;
  for (size_t before = 0; before != home.size();) {
    before = home.size();
    for (const auto& [here, ways] : map) {
      for (location::Interface* there : ways) {
        if (home.contains(there)) home.insert(here);
      }
    }
  }
  for (const auto& [here, ways] : map) {
    EXPECT_TRUE(home.contains(here)) << here->Name() << " leads to no start";
  }
}

TEST(ShippedWorld, WidowPellsStallListsItsItemsToOneAndIsACrowdWithTwo) {
  location::Interface* stall = nullptr;
  for (const auto& [here, ways] : Walk(Starts())) {
    if (here->Name() == "Widow Pell's Stall") stall = here;
  }
  ASSERT_NE(stall, nullptr);

  auto one = NewIssuer("one");
  Place(*stall, one);
  RunCommand(*one, "LOOK");
  std::string block = "[GREEN]";
  for (const thing::Ptr& t : Contents(*stall, {one.get()})) {
    block += "You can see " + t->Name() + " here.\n";
  }
  ASSERT_GT(block.size(), std::string("[GREEN]").size());
  EXPECT_NE(one->Heard.back().find(block), std::string::npos)
      << one->Heard.back();

  auto two = NewIssuer("two");
  Place(*stall, two);
  RunCommand(*two, "LOOK");
  EXPECT_NE(two->Heard.back().find("[GREEN]You can see a crowd here.\n"),
            std::string::npos)
      << two->Heard.back();
  Unplace(*stall, *two);
  Unplace(*stall, *one);
}

}  // namespace
}  // namespace loader
