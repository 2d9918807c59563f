// The profiling commands, run in a working directory of their own.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "entities/mobile/player/player.h"
#include "entities/mobile/player/player_testing.h"
#include "platform/file.h"
#include "platform/prof_testing.h"
#include "tests/support/temp_dir.h"

namespace player {
namespace {

using testing::Session;
using testing::TheWorld;
using Texts = std::vector<std::string>;
using support::TempWorkingDirectory;

// Runs `line` and returns what the player was told.
Texts Told(Session& s, const char* line) {
  s.out.Clear();
  s.p->Parse(line);
  return s.out.Texts();
}

TEST(PlayerCommandsTest, ProfilingCommandsWriteTheProfiles) {
  TheWorld();
  TempWorkingDirectory wd("player_prof");
  ASSERT_TRUE(wd.ok());
  Session a;

  EXPECT_EQ(Told(a, "cpustop"), Texts{"CPU profile stopped"});
  EXPECT_EQ(Told(a, "cpustart"), Texts{"CPU profile started"});
  platform::prof::testing::BurnCPU(std::chrono::milliseconds(300));
  // A second start while one runs is refused quietly and leaves its file.
  EXPECT_EQ(Told(a, "CPUSTART"), Texts{"CPU profile started"});
  platform::prof::testing::BurnCPU(std::chrono::milliseconds(100));
  EXPECT_EQ(Told(a, "cpustop"), Texts{"CPU profile stopped"});

  const std::string cpu =
      support::ReadFile(wd.dir().File("cpuprof")).value_or("");
  ASSERT_FALSE(cpu.empty());
#ifdef TAVROSK_HAVE_PROFILERS
  EXPECT_TRUE(platform::prof::testing::IsCPUProfile(cpu));
#endif

  EXPECT_EQ(Told(a, "memprof"), Texts{"Memory profile dumped"});
  const std::string heap =
      support::ReadFile(wd.dir().File("memprof")).value_or("");
  ASSERT_FALSE(heap.empty());
#ifdef TAVROSK_HAVE_PROFILERS
  EXPECT_EQ(heap.rfind("heap_v2/", 0), 0u) << heap.substr(0, 80);
#endif
}

TEST(PlayerCommandsTest, ProfileFilesThatCannotBeCreatedAreReported) {
  TheWorld();
  TempWorkingDirectory wd("player_prof");
  ASSERT_TRUE(wd.ok());
  // A working directory that no longer exists: nobody, root included, can
  // create a file in it.
  ASSERT_EQ(::rmdir(wd.dir().path().c_str()), 0);
  const platform::Error cpuErr = platform::file::File::Create("cpuprof").second;
  const platform::Error heapErr =
      platform::file::File::Create("memprof").second;
  ASSERT_TRUE(cpuErr);
  ASSERT_TRUE(heapErr);

  Session a;
  EXPECT_EQ(Told(a, "cpustart"),
            Texts{"CPU Profile Not Started: " + cpuErr.Message()});
  EXPECT_EQ(Told(a, "memprof"),
            Texts{"Memory Profile Not Dumped: " + heapErr.Message()});
  EXPECT_EQ(Told(a, "cpustop"), Texts{"CPU profile stopped"});
}

}  // namespace
}  // namespace player
