// The search list, the built-in values, and reading the configuration
// file.
#include "utils/config/config.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "platform/duration.h"
#include "platform/error.h"
#include "platform/log.h"
#include "platform/path.h"
#include "platform/prof.h"
#include "tests/support/temp_dir.h"

namespace config {

// For failure messages.
void PrintTo(const Settings& s, std::ostream* os) {
  *os << "{" << s.ListenAddress << ", " << s.ListenPort << ", "
      << platform::duration::String(s.StatsRate) << ", " << s.DataDir << ", "
      << s.HeapSampleInterval << "}";
}

namespace {

using namespace std::chrono_literals;
using Lines = std::vector<std::string>;
using Paths = std::vector<std::string>;

TEST(SearchPaths, ProgramStartedByBareName) {
  // The executable's directory is the working directory: left out, so the
  // "data" subdirectory is searched twice.
  const Paths want = {"/home/mud", "/home/mud/data", "/home/mud/data",
                      "/home/mud/../src/tavrosk/data"};
  // A bare name has no directory part, so its directory is ".", which joined to "/home/mud" cleans
  // back to "/home/mud". Only the first entry is compared with the executable's directory before
  // adding it; the entries after it are appended without a check for repeats.
  EXPECT_EQ(BuildSearchPaths("/home/mud", "tavrosk"), want);
  EXPECT_EQ(BuildSearchPaths("/home/mud", "./tavrosk"), want);
}

TEST(SearchPaths, ProgramStartedByPath) {
  // An absolute start path is used as it stands, so "/srv" plays no part in the last three
  // entries. The "/../" in the last one stays, because only the executable's directory itself is
  // cleaned.
  EXPECT_EQ(BuildSearchPaths("/srv", "/usr/local/bin/tavrosk"),
            (Paths{"/srv", "/srv/data", "/usr/local/bin", "/usr/local/bin/data",
                   "/usr/local/bin/../src/tavrosk/data"}));
  // A relative start path is made absolute against the working directory
  // and cleaned.
  EXPECT_EQ(
      BuildSearchPaths("/home/mud", "bin/../build//tavrosk"),
      (Paths{"/home/mud", "/home/mud/data", "/home/mud/build",
             "/home/mud/build/data", "/home/mud/build/../src/tavrosk/data"}));
}

TEST(SearchPaths, UnknownWorkingDirectoryOrStartPath) {
  // With an absolute start path the unknown working directory only costs its own two entries, and
  // the executable's directory becomes the first.
  EXPECT_EQ(
      BuildSearchPaths(std::nullopt, "/opt/mud/tavrosk"),
      (Paths{"/opt/mud", "/opt/mud/data", "/opt/mud/../src/tavrosk/data"}));
  // A relative start path cannot be resolved without a working directory, so the list is empty and
  // ReadFrom would open nothing.
  EXPECT_EQ(BuildSearchPaths(std::nullopt, "tavrosk"), Paths{});
  EXPECT_EQ(BuildSearchPaths("/home/mud", ""),
            (Paths{"/home/mud", "/home/mud/data"}));
}

TEST(SearchPaths, BuiltOnFirstUse) {
  // The list is fixed by the first call, so this comparison holds only while the process still has
  // the working directory it had then.
  EXPECT_EQ(searchPaths(), BuildSearchPaths(platform::path::WorkingDirectory(),
                                            platform::path::StartPath()));
  // The same address twice shows that one list is kept and handed out by reference, not rebuilt
  // for each caller.
  EXPECT_EQ(&searchPaths(), &searchPaths());
}

// Depends on nothing in this test program calling Read before it, since the settings are
// process-wide. The other tests use ReadFrom, which returns its settings and leaves those in force
// alone.
TEST(Settings, BuiltInValuesUntilReadFindsAFile) {
  EXPECT_EQ(ListenAddress(), "127.0.0.1");
  EXPECT_EQ(ListenPort(), "4001");
  EXPECT_EQ(StatsRate(), std::chrono::minutes(5));
  EXPECT_EQ(DataDir(), "./");
  EXPECT_EQ(HeapSampleInterval(), platform::prof::kDefaultHeapSampleInterval);
}

// Runs in a fresh temporary directory and captures the log.
class ConfigRead : public ::testing::Test {
 protected:
  // A failed ASSERT in SetUp keeps the test body from running, so no test works on a directory
  // that was not created.
  void SetUp() override { ASSERT_TRUE(tmp_.ok()); }

  void TearDown() override {
    // The overload taking an error code does not throw, and its result is dropped so that a
    // failure here cannot fail a test that passed.
    std::error_code ignored;
    std::filesystem::permissions(root_, std::filesystem::perms::owner_all,
                                 ignored);
  }

  // Creates the directory root_/dir (with its parents) and returns its path.
  std::string dir(const std::string& dir) {
    const std::string p = tmp_.File(dir);
    // An existing directory is no error, so a test may ask for the same one repeatedly, as the
    // loop over data.dir values does.
    std::filesystem::create_directories(p);
    return p;
  }

  // Writes config.trj into root_/dir and returns the directory's path.
  std::string configIn(const std::string& dir_name, const std::string& text) {
    const std::string p = dir(dir_name);
    support::WriteFile(p + "/config.trj", text);
    return p;
  }

  Lines messages() const { return capture_.Messages(); }

  // Members are initialised in the order of declaration: root_ copies the path of tmp_ and so must
  // stay below it.
  const support::TempDir tmp_{"config_test"};
  const std::string root_ = tmp_.path();
  platform::log::Capture capture_;

};

// Covers a comment line, a key in mixed case, blanks around a value and a data.dir that climbs out
// of the file's directory.
constexpr char kFullConfig[] =
    "// Server settings\n"
    "Listen.Address: 0.0.0.0\n"
    "listen.port:    4040  \n"
    "mem.profile.rate: 4096\n"
    "stats.rate: 90s\n"
    "data.dir: ../world\n";

TEST_F(ConfigRead, NoFileAnywhereKeepsBuiltInValues) {
  const std::string empty = dir("empty");
  // A missing file or directory is the normal case of a search, so only the "Checking" lines are
  // logged and no error follows them.
  EXPECT_EQ(ReadFrom({empty, root_ + "/missing", empty + "/data"}),
            std::nullopt);
  EXPECT_EQ(messages(),
            (Lines{"Checking for config.trj in: " + empty,
                   "Checking for config.trj in: " + root_ + "/missing",
                   "Checking for config.trj in: " + empty + "/data"}));
}

TEST_F(ConfigRead, FileInTheWorkingDirectorysDataSubdirectory) {
  configIn("game/data", kFullConfig);
  const std::string wd = root_ + "/game";
  // The file is found in the second entry, wd/data. Its data.dir is joined to that entry, not to
  // the working directory: wd/data/../world cleans to wd/world, and the separator is added last.
  const std::optional<Settings> s = ReadFrom(BuildSearchPaths(wd, "tavrosk"));
  ASSERT_TRUE(s.has_value());
  EXPECT_EQ(messages(), (Lines{
                            "Checking for config.trj in: " + wd,
                            "Checking for config.trj in: " + wd + "/data",
                            "Using: " + wd + "/data/config.trj",
                            "listen.address: 0.0.0.0",
                            "listen.port: 4040",
                            "mem.profile.rate: 4096",
                            "stats.rate: 1m30s",
                            "data.dir: " + wd + "/world/",
                        }));
  EXPECT_EQ(*s, (Settings{.ListenAddress = "0.0.0.0",
                          .ListenPort = "4040",
                          .StatsRate = 90s,
                          .DataDir = wd + "/world/",
                          .HeapSampleInterval = 4096}));
}

TEST_F(ConfigRead, OnlyTheFirstFileFoundIsRead) {
  const std::string first = configIn("first", "listen.port: 1111\n");
  const std::string second = configIn("second", "listen.port: 2222\n");
  const std::optional<Settings> s = ReadFrom({root_ + "/none", first, second});
  ASSERT_TRUE(s.has_value());
  const Lines lines = messages();
  // Guards the index below: two "Checking" lines, for "none" and "first", come before the "Using"
  // line at index 2.
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines[2], "Using: " + first + "/config.trj");
  EXPECT_EQ(s->ListenPort, "1111");
  // No line may mention the second directory, which shows that the search stopped before even
  // checking it.
  for (const std::string& line : lines) {
    EXPECT_EQ(line.find(second), std::string::npos) << line;
  }
}

TEST_F(ConfigRead, DataDirIsJoinedToTheFilesDirectory) {
  struct Case {
    std::string field;
    std::string want;  // below root_
  };
  // An absolute value is joined too: /srv/game + "/" + /var/world cleans to /srv/game/var/world. A
  // missing key and an empty value both give the file's own directory.
  const Case cases[] = {
      {"data.dir: ../world\n", "/srv/world/"},
      {"", "/srv/game/"},
      {"data.dir:\n", "/srv/game/"},
      {"data.dir: /var/world\n", "/srv/game/var/world/"},
      {"data.dir: ./a/../b/\n", "/srv/game/b/"},
  };
  for (const Case& c : cases) {
    // The listen.port line keeps the file from being empty when the case adds no field; without a
    // record ReadFrom would return nothing.
    const std::string game = configIn("srv/game", "listen.port: 1\n" + c.field);
    // Drops the messages of the previous round and of the set-up; data.dir is logged last, hence
    // the check of back() below.
    capture_.Clear();
    const std::optional<Settings> s = ReadFrom({game});
    ASSERT_TRUE(s.has_value());
    EXPECT_EQ(s->DataDir, root_ + c.want) << c.field;
    EXPECT_EQ(messages().back(), "data.dir: " + root_ + c.want);
  }
}

TEST_F(ConfigRead, MissingKeysGetTheAccessorsDefaults) {
  // Only the first record counts; the second one's keys are ignored.
  const std::string found =
      configIn("found", "other: x\n%%\nlisten.port: 4001\nstats.rate: 5m\n");
  const std::optional<Settings> s = ReadFrom({found});
  ASSERT_TRUE(s.has_value());
  // All keys are read before any setting is logged, so the four notices precede the five values.
  // The data.dir key is looked up with Find and a fallback, and so gives no notice.
  EXPECT_EQ(
      messages(),
      (Lines{
          "Checking for config.trj in: " + found,
          "Using: " + found + "/config.trj",
          "Property \"listen.address\" not found. Defaulting to empty "
          "string",
          "Property \"listen.port\" not found. Defaulting to empty string",
          "Property \"mem.profile.rate\" not found. Defaulting to zero",
          "Property \"stats.rate\" not found. Defaulting to zero",
          "listen.address: ",
          "listen.port: ",
          "mem.profile.rate: 0",
          "stats.rate: 0",
          "data.dir: " + found + "/",
      }));
  // Once a record is read, a missing key does not keep its built-in value: the port is empty, not
  // 4001. The second record repeats the built-in port and rate, so either mistake would show here.
  EXPECT_EQ(*s, (Settings{.ListenAddress = "",
                          .ListenPort = "",
                          .StatsRate = 0ns,
                          .DataDir = found + "/",
                          .HeapSampleInterval = 0}));
}

TEST_F(ConfigRead, BadValuesAndRepeatedKeys) {
  const std::string found =
      configIn("found",
               "listen.address: ::1\nlisten.port: 4001\nLISTEN.PORT: 4002\n"
               "mem.profile.rate: lots\nstats.rate: 5\n");
  const std::optional<Settings> s = ReadFrom({found});
  ASSERT_TRUE(s.has_value());
  const Lines lines = messages();
  // Two search lines, two complaints about bad values and five settings. The repeated port is no
  // complaint: its values are joined by a blank, whatever the case of the key.
  ASSERT_EQ(lines.size(), 9u);
  EXPECT_EQ(lines[2],
            "Error retrieving \"lots\" as type int: parsing \"lots\": invalid "
            "syntax. Defaulting to zero.");
  EXPECT_EQ(lines[3],
            "Error parsing \"5\" as type time.Duration: missing unit in "
            "duration \"5\". Defaulting to zero.");
  EXPECT_EQ(lines[4], "listen.address: ::1");
  EXPECT_EQ(lines[5], "listen.port: 4001 4002");
  EXPECT_EQ(lines[6], "mem.profile.rate: 0");
  EXPECT_EQ(lines[7], "stats.rate: 0");
  EXPECT_EQ(s->ListenPort, "4001 4002");
  EXPECT_EQ(s->StatsRate, 0ns);
}

TEST_F(ConfigRead, FileWithoutRecordsKeepsBuiltInValues) {
  const std::string found = configIn("found", "// nothing yet\n%%\n%%\n");
  // A file without records still ends the search: the complete file in "later" is not even
  // checked.
  EXPECT_EQ(ReadFrom({found, configIn("later", kFullConfig)}), std::nullopt);
  EXPECT_EQ(messages(), (Lines{"Checking for config.trj in: " + found,
                               "Using: " + found + "/config.trj"}));
}

TEST_F(ConfigRead, EntriesThatCannotBeOpenedAreReportedAndSkipped) {
  // A symbolic link to itself, and a directory named like the file.
  const std::string loop = dir("loop");
  ASSERT_EQ(::symlink("config.trj", (loop + "/config.trj").c_str()), 0);
  const std::string is_dir = dir("isdir/config.trj");
  const std::string is_dir_entry = root_ + "/isdir";
  const std::string good = configIn("good", "listen.port: 7\n");
  Paths paths = {loop, is_dir_entry};
  Lines want = {
      "Checking for config.trj in: " + loop,
      "Error checking for config.trj: " +
          platform::SystemError("open " + loop + "/config.trj", ELOOP)
              .Message(),
      "Checking for config.trj in: " + is_dir_entry,
      "Error checking for config.trj: " +
          platform::SystemError("open " + is_dir, EISDIR).Message(),
  };
  // A file without read permission; root may read it anyway.
  if (::geteuid() != 0) {
    const std::string locked = configIn("locked", "listen.port: 8\n");
    ASSERT_EQ(::chmod((locked + "/config.trj").c_str(), 0), 0);
    paths.push_back(locked);
    want.push_back("Checking for config.trj in: " + locked);
    want.push_back(
        "Error checking for config.trj: " +
        platform::SystemError("open " + locked + "/config.trj", EACCES)
            .Message());
  }
  paths.push_back(good);
  want.push_back("Checking for config.trj in: " + good);
  want.push_back("Using: " + good + "/config.trj");
  const std::optional<Settings> s = ReadFrom(paths);
  ASSERT_TRUE(s.has_value());
  Lines lines = messages();
  ASSERT_GE(lines.size(), want.size());
  lines.resize(want.size());
  EXPECT_EQ(lines, want);
  EXPECT_EQ(s->ListenPort, "7");
}

}  // namespace
}  // namespace config
