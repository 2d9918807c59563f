// The loader over data directories written by the tests themselves.
//
// Only the first test loads a start location, so that every player of this
// binary enters the world there; the other worlds are reached through the
// log alone.
#include "utils/loader/loader.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "entities/location/location.h"
#include "entities/mobile/mobile_testing.h"
#include "entities/mobile/player/player.h"
#include "platform/file.h"
#include "platform/log.h"
#include "tests/support/temp_dir.h"
#include "utils/sender/sender_testing.h"

namespace loader {
namespace {

using mobile::testing::Contents;
using sender::testing::Recorder;
using Lines = std::vector<std::string>;

// The directory as the loader takes it, ending in "/".
std::string Dir(const support::TempDir& dir) { return dir.path() + "/"; }

std::string NotFound(const char* field, const char* defaulting) {
  return std::string("Property \"") + field + "\" not found. Defaulting to " +
         defaulting;
}

// A location record with every field a location reads.
std::string Basic(const std::string& ref, const std::string& name,
                  const std::string& exits = "") {
  std::string r = "Ref: " + ref + "\nType: basic\nName: " + name +
                  "\nAliases: " + ref + "\n";
  if (!exits.empty()) r += "Exits: " + exits + "\n";
  return r + "\nSomewhere.\n%%\n";
}

// An item record with every field an item reads.
std::string Item(const std::string& ref, const std::string& type,
                 const std::string& name, const std::string& where) {
  return "Ref: " + ref + "\nType: " + type + "\nName: " + name +
         "\nAliases: THING\nWeight: 1\nLocation: " + where +
         "\n\nA thing.\n%%\n";
}

Lines LoadAndLog(const std::string& dir) {
  platform::log::Capture log;
  Load(dir);
  return log.Messages();
}

TEST(LoaderTest, LoadsTheExampleWorld) {
  support::TempDir data("loader_test");
  data.Write("world.trj",
             "Ref: L1\nType: Start\nName: Town Square\nAliases: SQUARE\n"
             "Exits: E:L2\n\nYou stand in a small square.\n%%\n"
             "Ref: L2\nType: basic\nName: The Inn\nAliases: INN\n"
             "Exits: W:L1\n\nA warm, smoky room.\n%%\n"
             "Ref: LAMP1\nType: item\nName: a brass lamp\n"
             "Aliases: LAMP BRASS\nLocation: L1 L2\nWeight: 16\n\n"
             "An old lamp.\n");
  EXPECT_EQ(
      LoadAndLog(Dir(data)),
      (Lines{"Loading data file: world.trj", "Loaded: Town Square (Start)",
             "Loaded: The Inn (basic)", "Loaded: a brass lamp (item)",
             "Added a brass lamp to L1", "Added a brass lamp to L2"}));

  // The square is the only start location: its id comes first, then the
  // inn's, the lamp's and its copy's.
  std::shared_ptr<location::Start> square = location::GetStart();
  ASSERT_NE(square, nullptr);
  const uid::UID first = square->UniqueId();
  EXPECT_EQ(square->Name(), "Town Square");
  EXPECT_EQ(square->Description(), "You stand in a small square.");
  EXPECT_EQ(square->String(), "[CYAN]You can see exits: [YELLOW]East");
  const thing::List inSquare = Contents(*square);
  ASSERT_EQ(inSquare.size(), 1u);
  EXPECT_EQ(inSquare[0]->Name(), "a brass lamp");
  EXPECT_EQ(inSquare[0]->UniqueId(), first + 2);

  // Walk East to reach the inn.
  Recorder out;
  std::shared_ptr<player::Player> p = player::New(out);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->Locate(), square.get());
  p->Parse("east");
  location::Interface* inn = p->Locate();
  ASSERT_NE(inn, nullptr);
  EXPECT_EQ(inn->Name(), "The Inn");
  EXPECT_EQ(inn->UniqueId(), first + 1);
  const thing::List inInn = Contents(*inn, {p.get()});
  ASSERT_EQ(inInn.size(), 1u);
  EXPECT_EQ(inInn[0]->Name(), "a brass lamp");
  EXPECT_EQ(inInn[0]->UniqueId(), first + 3);
  p->Parse("w");
  EXPECT_EQ(p->Locate(), square.get());
  p->Destroy();
}

TEST(LoaderTest, FilesLoadInByteOrderOfTheirNames) {
  support::TempDir data("loader_test");
  for (const char* name : {"Zoo", "abc", "10", "9", "config", "oldconfig"}) {
    data.Write(std::string(name) + ".trj", Basic("R", name));
  }
  data.Write("notes.TRJ", Basic("R", "notes"));
  data.Write("CONFIG.trj", "listen.address: 127.0.0.1\nlisten.port: 4001\n");
  const std::string noRef = NotFound("ref", "empty string");
  EXPECT_EQ(LoadAndLog(Dir(data)),
            (Lines{"Loading data file: 10.trj", "Loaded: 10 (basic)",
                   "Loading data file: 9.trj", "Loaded: 9 (basic)",
                   "Loading data file: CONFIG.trj", noRef,
                   NotFound("type", "empty string"), "Unknown type: \"\"",
                   noRef, "Loading data file: Zoo.trj", "Loaded: Zoo (basic)",
                   "Loading data file: abc.trj", "Loaded: abc (basic)"}));
}

TEST(LoaderTest, LoadReadsTheConfiguredDataDirectory) {
  // No configuration was read: the data directory is the working directory.
  support::TempWorkingDirectory wd("loader_test");
  ASSERT_TRUE(wd.ok());
  wd.dir().Write("x.trj", Basic("X", "Room X"));
  platform::log::Capture log;
  Load();
  EXPECT_EQ(log.Messages(),
            (Lines{"Loading data file: x.trj", "Loaded: Room X (basic)"}));
}

TEST(LoaderTest, RecordTypesAndRepeatedRefs) {
  support::TempDir data("loader_test");
  data.Write("world.trj", Basic("ROOM", "Room") +
                              Item("BALL", "item", "first ball", "ROOM") +
                              Item("BALL", "Item", "second ball", "ROOM") +
                              Item("KEY", "ITEM", "a key", "ROOM") +
                              "Ref: BALL\nType: thing\nLocation: ROOM\n%%\n"
                              "Ref: X\nType: items\n%%\n"
                              "Ref: X\nType: basic start\n%%\n"
                              "Ref: ROOM\nName: Nameless\n%%\n");
  // The second ball takes over the ref: the first is never placed, and the
  // second is placed once for every record carrying the ref, the record of
  // an unknown type included. A record without a type makes nothing but
  // still links what its ref names.
  EXPECT_EQ(LoadAndLog(Dir(data)),
            (Lines{"Loading data file: world.trj", "Loaded: Room (basic)",
                   "Loaded: first ball (item)", "Loaded: second ball (Item)",
                   "Loaded: a key (ITEM)", "Unknown type: \"thing\"",
                   "Unknown type: \"items\"", "Unknown type: \"basic start\"",
                   NotFound("type", "empty string"), "Unknown type: \"\"",
                   "Added second ball to ROOM", "Added second ball to ROOM",
                   "Added a key to ROOM", "Added second ball to ROOM"}));
}

TEST(LoaderTest, RecordsWithoutARefShareTheEmptyRef) {
  support::TempDir data("loader_test");
  data.Write("world.trj",
             "Type: basic\nName: Nowhere\nAliases: NOWHERE\nExits: N:HERE\n"
             "\nNowhere at all.\n%%\n" +
                 Basic("HERE", "Here") +
                 "Type: item\nName: a stone\nAliases: STONE\nWeight: 1\n"
                 "Location: HERE\n\nA stone.\n%%\n");
  // Both records without a ref log that in each pass; the stone takes the
  // empty ref over, so pass 2 hands both records to the stone.
  const std::string noRef = NotFound("ref", "empty string");
  EXPECT_EQ(LoadAndLog(Dir(data)),
            (Lines{"Loading data file: world.trj", noRef,
                   "Loaded: Nowhere (basic)", "Loaded: Here (basic)", noRef,
                   "Loaded: a stone (item)", noRef,
                   NotFound("location", "empty list"), noRef,
                   "Added a stone to HERE"}));
}

TEST(LoaderTest, ObjectsNameTheirOwnFileAndEarlierFilesOnly) {
  support::TempDir data("loader_test");
  data.Write("a.trj", Item("LAMP", "item", "a lamp", "HERE THERE") +
                          Basic("HERE", "Here"));
  data.Write("b.trj", Basic("THERE", "There") +
                          Item("KEY", "item", "a key", "HERE THERE"));
  EXPECT_EQ(LoadAndLog(Dir(data)),
            (Lines{"Loading data file: a.trj", "Loaded: a lamp (item)",
                   "Loaded: Here (basic)", "Added a lamp to HERE",
                   "Cannot add \"a lamp\" to \"THERE\": Ref not found",
                   "Loading data file: b.trj", "Loaded: There (basic)",
                   "Loaded: a key (item)", "Added a key to HERE",
                   "Added a key to THERE"}));

  // The reference map is gone once Load has returned.
  support::TempDir later("loader_test");
  later.Write("c.trj", Item("CUP", "item", "a cup", "HERE"));
  EXPECT_EQ(LoadAndLog(Dir(later)),
            (Lines{"Loading data file: c.trj", "Loaded: a cup (item)",
                   "Cannot add \"a cup\" to \"HERE\": Ref not found"}));
}

TEST(LoaderTest, UnreadableFilesAndDirectories) {
  support::TempDir data("loader_test");
  ASSERT_EQ(::symlink(data.File("nowhere").c_str(), data.File("a.trj").c_str()),
            0);
  std::filesystem::create_directory(data.File("b.trj"));
  data.Write("c.trj", "");
  data.Write("d.trj", "// only a comment\n%%\n%%\n");
  data.Write("e.trj", Basic("E", "Room E"));
  const auto openError = [&data](const char* name) {
    return platform::file::File::Open(data.File(name)).second.Message();
  };
  ASSERT_NE(openError("a.trj").find(data.File("a.trj")), std::string::npos);
  // A file that cannot be opened (a dangling link, a directory) is skipped;
  // an empty file contributes nothing.
  EXPECT_EQ(LoadAndLog(Dir(data)),
            (Lines{"Failed to load data file: " + openError("a.trj"),
                   "Failed to load data file: " + openError("b.trj"),
                   "Loading data file: c.trj",
                   "Loading data file: d.trj", "Loading data file: e.trj",
                   "Loaded: Room E (basic)"}));

  EXPECT_EQ(LoadAndLog(data.File("missing/")), Lines{});
  EXPECT_EQ(LoadAndLog(data.File("e.trj") + "/"), Lines{});
  EXPECT_EQ(LoadAndLog(data.File("[bad/")),
            Lines{"Failed to find data files: syntax error in pattern"});
}

TEST(LoaderTest, NothingInADataFileStopsTheLoad) {
  support::TempDir data("loader_test");
  std::string odd;
  // Bytes that are not UTF-8, in field names, values and the body.
  odd += "Ref: \xff\xfe\nType: \xc3(\nName: \x80\x81\n\n\xf0\x28\x8c\x28\n%%\n";
  // Exits to an item, to itself, to nothing, to a later file, malformed.
  odd += Item("ITEM", "item", "an item", "ITEM SELF SELF NOWHERE");
  odd += Basic("SELF", "Self",
               "N:ITEM S:SELF E:NOWHERE W:LATER U:: D:a:b:c :: X:SELF n:SELF");
  // A location whose ref is then taken over by an item and another location.
  odd += "Ref: SELF\nType: item\nName: %s %d %%\nLocation: SELF\n%%\n";
  odd += "Ref: SELF\nType: basic\nExits: N:SELF\n%%\n";
  // An unparsable weight, a huge field, and fields without values.
  odd +=
      "Ref: BIG\nType: item\nWeight: heavy\nName: " + std::string(100000, 'x') +
      "\nAliases:\nLocation:\n%%\n";
  odd += "Ref:\nType:\n%%\n:\n::\n%%\n\n\n\n";
  data.Write("a.trj", odd);
  data.Write("b.trj", Basic("LATER", "Later", "E:SELF W:ITEM"));
  data.Write("c.trj", std::string("\0\0\0%%\0", 7));

  platform::log::Capture log;
  Load(Dir(data));
  const Lines messages = log.Messages();
  Lines files;
  for (const std::string& m : messages) {
    if (m.rfind("Loading data file: ", 0) == 0) files.push_back(m);
  }
  EXPECT_EQ(files,
            (Lines{"Loading data file: a.trj", "Loading data file: b.trj",
                   "Loading data file: c.trj"}));
  auto logged = [&](const std::string& line) {
    return std::find(messages.begin(), messages.end(), line) != messages.end();
  };
  EXPECT_TRUE(logged("Cannot add \"an item\" to \"ITEM\": Not an inventory"));
  EXPECT_TRUE(logged("Added an item to SELF"));
  EXPECT_TRUE(logged("Loaded: %s %d %% (item)"));
}

}  // namespace
}  // namespace loader
