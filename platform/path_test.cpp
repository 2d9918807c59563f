// Lexical path operations, Abs, Match and Glob.
#include "platform/path.h"

#include <gtest/gtest.h>

#include "tests/support/temp_dir.h"

namespace platform::path {
namespace {

// Checks the lexical functions on literal text, Abs against the real working directory, and Glob
// on files created in a temporary directory. Clean and Match run through tables whose failures
// print the input, so a wrong row can be told apart. GlobTest supplies the directory, and gtest
// builds a new fixture for each of its tests.
TEST(Path, LexicalOperations) {
  const std::vector<std::pair<std::string, std::string>> clean = {
      {"", "."},          {".", "."},         {"a/b/../c", "a/c"},
      {"/../x", "/x"},    {"../../x", "../../x"},
      {"a//b/./c/", "a/b/c"}, {"/srv/game/../world", "/srv/world"},
      {"/srv/game/var/world/", "/srv/game/var/world"},
      {"/a/b/../src/x/data", "/a/src/x/data"},
  };
  for (const auto& [in, want] : clean) EXPECT_EQ(Clean(in), want) << in;

  EXPECT_EQ(Dir("tavrosk"), ".");
  EXPECT_EQ(Dir("./tavrosk"), ".");
  EXPECT_EQ(Dir("build/tavrosk"), "build");
  EXPECT_EQ(Dir("/usr/bin/tavrosk"), "/usr/bin");
  EXPECT_EQ(Dir("/tavrosk"), "/");
  EXPECT_EQ(Base("/srv/data/world.trj"), "world.trj");
  EXPECT_EQ(Base("world.trj"), "world.trj");
  EXPECT_EQ(Base("/srv/data/"), "data");
  EXPECT_EQ(Base(""), ".");
  EXPECT_EQ(Base("//"), "/");
}

TEST(Path, AbsAgainstTheWorkingDirectory) {
  const std::optional<std::string> wd = WorkingDirectory();
  ASSERT_TRUE(wd);
  // Holds because getcwd returns a path already in clean form.
  EXPECT_EQ(Abs(".").first, *wd);
  EXPECT_EQ(Abs("/x/./y").first, "/x/y");
  // Purely lexical: no directory "sub" has to exist.
  EXPECT_EQ(Abs("sub/../file").first, Clean(*wd + "/file"));
  EXPECT_FALSE(StartPath().empty());
}

TEST(Path, Match) {
  struct Case {
    std::string pattern, name;
    bool want;
  };
  // Once C++ has read its own escapes, "[\\]]" is a class holding only "]", and "\\*" matches a
  // literal star. The last row has a two-byte character, matched byte by byte.
  const std::vector<Case> cases = {
      {"*.trj", "world.trj", true},   {"*.trj", ".trj", true},
      {"*.trj", "world.TRJ", false},  {"*.trj", "a/b.trj", false},
      {"a?c", "abc", true},           {"a?c", "a/c", false},
      {"[a-c]x", "bx", true},         {"[^a-c]x", "bx", false},
      {"[\\]]", "]", true},           {"\\*", "*", true},
      {"*a*b*", "xaybz", true},       {"*a*b", "xaybz", false},
      {"\u00e9*", "\u00e9t\u00e9", true},
  };
  for (const Case& c : cases) {
    auto [matched, err] = Match(c.pattern, c.name);
    EXPECT_FALSE(err) << c.pattern;
    EXPECT_EQ(matched, c.want) << c.pattern << " " << c.name;
  }
  // Unclosed classes, an empty one, an escape with nothing after it, and "-" lacking an endpoint
  // on either side.
  for (const std::string bad : {"[", "[a", "[]", "a\\", "[a-]", "[-a]"}) {
    auto [matched, err] = Match(bad, "a");
    EXPECT_EQ(err.Message(), "syntax error in pattern") << bad;
  }
}

class GlobTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(dir_.ok()); }
  void Touch(const std::string& name) { ASSERT_FALSE(dir_.Write(name, "")); }
  std::string Path(const std::string& name) const { return dir_.File(name); }

  support::TempDir dir_{"tavrosk-glob"};
};

TEST_F(GlobTest, ListsMatchesInByteOrder) {
  for (const char* name : {"abc.trj", "Zoo.trj", "9.trj", "10.trj",
                           "notes.TRJ", "config.trj", "x.trjz"}) {
    Touch(name);
  }
  auto [paths, err] = Glob(Path("*.trj"));
  EXPECT_FALSE(err);
  // Digits sort before capitals and capitals before small letters; "10" precedes "9" as "1" < "9".
  // "notes.TRJ" and "x.trjz" are left out: case counts and the whole name must match.
  const std::vector<std::string> want = {Path("10.trj"), Path("9.trj"),
                                         Path("Zoo.trj"), Path("abc.trj"),
                                         Path("config.trj")};
  EXPECT_EQ(paths, want);
}

TEST_F(GlobTest, MissingDirectoryAndBadPattern) {
  auto [none, err] = Glob(Path("nothing/*.trj"));
  EXPECT_FALSE(err);
  EXPECT_TRUE(none.empty());
  auto [bad, bad_err] = Glob(Path("[/*.trj"));
  EXPECT_EQ(bad_err.Message(), "syntax error in pattern");
  // Wildcards in the directory part are honoured.
  Touch("w1/a.trj");
  // The directory part is globbed first and gives w1, whose entries are then matched against
  // "*.trj".
  auto [found, found_err] = Glob(Path("w?/*.trj"));
  EXPECT_FALSE(found_err);
  EXPECT_EQ(found, std::vector<std::string>{Path("w1/a.trj")});
}

}  // namespace
}  // namespace platform::path
