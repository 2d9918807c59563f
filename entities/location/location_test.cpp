// Locations: the exits field, the exits line, crowding, broadcasts and the
// choice of a start location.
#include "entities/location/location.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <iostream>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "entities/mobile/mobile_testing.h"
#include "platform/fmt.h"
#include "platform/log.h"
#include "platform/mutex.h"
#include "tests/support/child_process.h"
#include "utils/recordjar/recordjar.h"
#include "utils/text/text.h"

namespace location {
namespace {

using namespace mobile::testing;

// Where each exit of `l` leads, as "E=L2 NW=L17" in direction order, found
// by walking a fresh mobile through every direction.
std::string exitsOf(Basic& l) {
  std::string out;
  for (direction d = 0; d < kDirections; ++d) {
    auto probe = NewIssuer("probe");
    Place(l, probe);
    RunCommand(*probe, directionShortNames[d]);
    const bool stayed = probe->Locate() == &l &&
                        probe->Heard.back().starts_with("[RED]You can't go");
    if (!stayed) {
      if (!out.empty()) out += ' ';
      out +=
          std::string(directionShortNames[d]) + "=" + probe->Locate()->Name();
    }
    Unplace(*probe->Locate(), *probe);
  }
  return out;
}

TEST(ExitsFieldTest, Entries) {
  struct Case {
    const char* field;  // null: no "exits" field at all
    const char* exits;  // where each exit leads
    std::vector<std::string> logged;
  };
  const Case cases[] = {
      {nullptr, "", {}},
      {"", "", {}},
      {"U-L3 E:L2 NW/L17", "E=L2 NW=L17 U=L3", {}},
      {"N:L2 N:L3", "N=L3", {}},
      {"n:L2 X:L2 N:l2 N:L9 N:LAMP", "", {}},
      {"E : L2",
       "",
       {"Cannot parse exits for (L1) Here: [E]",
        "Cannot parse exits for (L1) Here: []",
        "Cannot parse exits for (L1) Here: [L2]"}},
      {"E:L_2", "", {"Cannot parse exits for (L1) Here: [E L 2]"}},
      {"EL2", "", {"Cannot parse exits for (L1) Here: [EL2]"}},
      {"E:L2:X", "", {"Cannot parse exits for (L1) Here: [E L2 X]"}},
      {"D:L1", "D=Here", {}},
      {"D->L17 :E:L2: \t SW=L3\n", "E=L2 SW=L3 D=L17", {}},
      // Letters of any script; a byte that is not UTF-8 separates.
      {"N:H\xc3\xb6hle S\xffL3", "N=Cave S=L3", {}},
      // Entries apart by white space beyond ASCII (no-break and ideographic
      // spaces).
      {"N:L2\xc2\xa0S:L3\xe3\x80\x80", "N=L2 S=L3", {}},
  };
  auto l2 = NewLocation("L2");
  auto l3 = NewLocation("L3");
  auto l17 = NewLocation("L17");
  auto cave = NewLocation("Cave");
  auto lamp = NewItem("a lamp", "lamp");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.field == nullptr ? "(none)" : c.field);
    auto here = NewLocation("Here");
    const thing::Refs refs = {
        {"L1", here},           {"L2", l2},    {"L3", l3}, {"L17", l17},
        {"H\xc3\xb6hle", cave}, {"LAMP", lamp}};
    recordjar::Record r{{"ref", "L1"}, {"name", "Here"}};
    if (c.field != nullptr) r.Set("exits", c.field);
    platform::log::Capture capture;
    here->Init(r, refs);
    EXPECT_EQ(capture.Messages(), c.logged);
    EXPECT_EQ(exitsOf(*here), c.exits);
  }
}

TEST(ExitsFieldTest, RecordWithoutRefLogsTheMissingRefFirst) {
  auto here = NewLocation("Here");
  platform::log::Capture capture;
  here->Init(recordjar::Record{{"exits", "EL2"}}, {});
  EXPECT_EQ(capture.Messages(),
            (std::vector<std::string>{
                "Property \"ref\" not found. Defaulting to empty string",
                "Cannot parse exits for () Here: [EL2]"}));
}

TEST(ExitsLineTest, NamesInDirectionOrder) {
  auto l = NewLocation("Here");
  EXPECT_EQ(l->String(), "[CYAN]You can see no immediate exits from here.");
  auto other = NewLocation("There");
  l->LinkExit(Up, other.get());
  l->LinkExit(North, other.get());
  l->LinkExit(East, other.get());
  EXPECT_EQ(l->String(), "[CYAN]You can see exits: [YELLOW]North, East, Up");
  for (direction d = 0; d < kDirections; ++d) l->LinkExit(d, other.get());
  EXPECT_EQ(l->String(),
            "[CYAN]You can see exits: [YELLOW]North, Northeast, East, "
            "Southeast, South, Southwest, West, Northwest, Up, Down");
}

TEST(ContentsTest, AddAndRemoveKeepTheMobileInStep) {
  auto l = NewLocation("Here");
  platform::MutexLock hold(l->Mu());
  auto p = NewIssuer("Alice");
  l->Add(p);
  l->Add(p);
  EXPECT_EQ(l->Length(), 1);
  EXPECT_EQ(p->Locate(), l.get());
  l->Remove(*p);
  EXPECT_EQ(l->Length(), 0);
  EXPECT_EQ(p->Locate(), nullptr);
  // Removing a mobile that is not here still makes it stand nowhere.
  auto elsewhere = NewLocation("There");
  platform::MutexLock holdThere(elsewhere->Mu());
  elsewhere->Add(p);
  l->Remove(*p);
  EXPECT_EQ(p->Locate(), nullptr);
  EXPECT_TRUE(elsewhere->Contains(*p));
}

TEST(ContentsTest, CrowdedFromTenThings) {
  auto l = NewLocation("Here");
  platform::MutexLock hold(l->Mu());
  for (int i = 0; i < 9; ++i) l->Add(NewItem("a pebble", "pebble"));
  EXPECT_FALSE(l->Crowded());
  l->Add(NewIssuer("Alice"));
  EXPECT_TRUE(l->Crowded());
}

// A thing that passes messages on but cannot be told one itself.
class Relay : public thing::Thing, public virtual messaging::Broadcaster {
 public:
  void Broadcast(const thing::Omit& omit, std::string_view format,
                 const platform::fmt::Args& any = {}) override {
    omitted = omit.size();
    this->format = std::string(format);
    arguments = any.size();
  }
  size_t omitted = 0;
  std::string format;
  size_t arguments = 0;
};

TEST(BroadcastTest, FormatsOnceAndReachesResponders) {
  auto l = NewLocation("Here");
  platform::MutexLock hold(l->Mu());
  auto alice = NewIssuer("Alice");
  auto bob = NewIssuer("Bob");
  auto relay = std::make_shared<Relay>();
  relay->Unmarshal(mobile::testing::ThingRecord("relay"));
  l->Add(alice);
  l->Add(NewItem("a lamp", "lamp"));
  l->Add(relay);
  l->Add(bob);

  l->Broadcast({alice.get()}, "[YELLOW]%s says 100%%, %d times.",
               {"[RED]%s%d", 3});
  ASSERT_EQ(bob->Heard.size(), 1u);
  // Tags inside the arguments take effect; "%s" inside them stays as it is.
  EXPECT_EQ(bob->Heard[0], "\n\x1b[33m\x1b[31m%s%d says 100%, 3 times.");
  EXPECT_EQ(bob->Arguments[0], 0u);
  EXPECT_TRUE(alice->Heard.empty());
  // A broadcaster that is no responder gets the original message.
  EXPECT_EQ(relay->format, "[YELLOW]%s says 100%%, %d times.");
  EXPECT_EQ(relay->arguments, 2u);
  EXPECT_EQ(relay->omitted, 1u);

  // Formatted even without arguments, and only once: "%%s" reaches the
  // players as "%s", not as a directive formatted again.
  l->Broadcast({}, "%%s at 100%%");
  EXPECT_EQ(alice->Heard, std::vector<std::string>{"\n%s at 100%"});
  EXPECT_EQ(bob->Heard.back(), "\n%s at 100%");
}

TEST(BroadcastTest, OmittingSomethingAbsentReachesEverybody) {
  auto l = NewLocation("Here");
  platform::MutexLock hold(l->Mu());
  auto alice = NewIssuer("Alice");
  auto stranger = NewIssuer("Stranger");
  l->Add(alice);
  l->Broadcast({stranger.get()}, "hello");
  EXPECT_EQ(alice->Heard, std::vector<std::string>{"\nhello"});
}

TEST(BroadcastTest, OnlyItemsAndTheOmittedHearNothing) {
  auto l = NewLocation("Here");
  platform::MutexLock hold(l->Mu());
  auto alice = NewIssuer("Alice");
  l->Add(NewItem("a lamp", "lamp"));
  l->Add(alice);
  l->Broadcast({alice.get()}, "hello");
  EXPECT_TRUE(alice->Heard.empty());
}

// Run in a child process by SameDrawsInEveryProcess: a fresh process draws
// from a fresh generator.
TEST(GetStartTest, DISABLED_PrintDraws) {
  std::cout << "empty: " << (GetStart() == nullptr) << "\n";
  std::vector<std::shared_ptr<Start>> starts;
  for (int i = 0; i < 4; ++i) {
    starts.push_back(NewLocation<Start>("S" + std::to_string(i)));
  }
  std::cout << "draws:";
  for (int i = 0; i < 40; ++i) std::cout << " " << GetStart()->Name();
  std::cout << "\n" << std::flush;
}

// Runs the test binary with only DISABLED_PrintDraws and returns its lines
// that start with "empty:" or "draws:".
std::string printDrawsInChild() {
  support::ChildProcess::Options options;
  options.argv = {"/proc/self/exe",
                  "--gtest_filter=GetStartTest.DISABLED_PrintDraws",
                  "--gtest_also_run_disabled_tests"};
  auto [finished, err] = support::RunToEnd(options);
  if (err) return "no child: " + err.Message();
  std::istringstream lines(finished.output);
  std::string wanted;
  for (std::string line; std::getline(lines, line);) {
    if (line.starts_with("empty:") || line.starts_with("draws:")) {
      wanted += line + "\n";
    }
  }
  return wanted;
}

TEST(GetStartTest, SameDrawsInEveryProcess) {
  const std::string first = printDrawsInChild();
  const std::string second = printDrawsInChild();
  EXPECT_EQ(first, second);
  ASSERT_TRUE(first.starts_with("empty: 1\ndraws:")) << first;
  // Every start location is drawn, and nothing else is.
  std::istringstream words(first.substr(first.find("draws:") + 6));
  std::multiset<std::string> drawn;
  for (std::string w; words >> w;) drawn.insert(w);
  EXPECT_EQ(drawn.size(), 40u);
  for (const char* s : {"S0", "S1", "S2", "S3"}) {
    EXPECT_GT(drawn.count(s), 0u) << s;
  }
}

TEST(GetStartTest, StartLocationJoinsTheStartList) {
  auto s = NewLocation<Start>("The only start");
  bool found = false;
  for (int i = 0; i < 10000 && !found; ++i) found = GetStart() == s;
  EXPECT_TRUE(found);
}

}  // namespace
}  // namespace location
