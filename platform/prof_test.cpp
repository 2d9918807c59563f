// The profile files: created, written until stopped, following the heap
// sampling interval.
#include "platform/prof.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <limits>
#include <memory>
#include <sstream>
#include <string>

#include "platform/prof_testing.h"
#include "tests/support/temp_dir.h"

#ifdef TAVROSK_HAVE_PROFILERS
#include <gperftools/profiler.h>
#include <jemalloc/jemalloc.h>
#endif

namespace platform::prof {
namespace {

using testing::BurnCPU;
using testing::IsCPUProfile;

std::string readFile(const std::string& path) {
  return support::ReadFile(path).value_or("");
}

// Each test gets a fresh directory of its own; the CPU profiler is stopped
// and the heap interval restored after every test, as both are process-wide.
class ProfTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(dir_.ok()); }
  void TearDown() override {
    StopCPUProfile();
    SetHeapSampleInterval(kDefaultHeapSampleInterval);
  }
  std::string Path(const std::string& name) const { return dir_.File(name); }

  support::TempDir dir_{"prof_test"};
};

// Paths at which no file can be created, whoever runs the test: inside a
// directory that does not exist, and below a plain file.
TEST_F(ProfTest, FileThatCannotBeCreatedIsAnError) {
  support::WriteFile(Path("plain"), "x");
  for (const std::string& path :
       {Path("missing/cpuprof"), Path("plain/cpuprof")}) {
    SCOPED_TRACE(path);
    Error err = StartCPUProfile(path);
    ASSERT_TRUE(err);
    EXPECT_EQ(err.Message().rfind("open " + path + ": ", 0), 0u)
        << err.Message();
    EXPECT_FALSE(CPUProfileRunning());

    err = WriteHeapProfile(path);
    ASSERT_TRUE(err);
    EXPECT_EQ(err.Message().rfind("open " + path + ": ", 0), 0u)
        << err.Message();
  }
}

#ifdef TAVROSK_HAVE_PROFILERS

std::string firstLine(const std::string& text) {
  return text.substr(0, text.find('\n'));
}

TEST_F(ProfTest, CPUProfileIsWrittenUntilStopped) {
  support::WriteFile(Path("cpuprof"), "old content");
  StopCPUProfile();  // none running: nothing happens
  ASSERT_FALSE(StartCPUProfile(Path("cpuprof")));
  EXPECT_TRUE(CPUProfileRunning());
  BurnCPU(std::chrono::milliseconds(300));
  StopCPUProfile();
  EXPECT_FALSE(CPUProfileRunning());
  StopCPUProfile();

  const std::string data = readFile(Path("cpuprof"));
  EXPECT_TRUE(IsCPUProfile(data));
  EXPECT_EQ(data.find("old content"), std::string::npos);
}

TEST_F(ProfTest, StartWhileRunningLeavesFilesAlone) {
  ASSERT_FALSE(StartCPUProfile(Path("cpuprof")));
  BurnCPU(std::chrono::milliseconds(100));
  ProfilerFlush();
  const auto written = std::filesystem::file_size(Path("cpuprof"));
  ASSERT_GT(written, 0u);
  support::WriteFile(Path("other"), "keep");

  EXPECT_FALSE(StartCPUProfile(Path("cpuprof")));
  EXPECT_FALSE(StartCPUProfile(Path("other")));
  EXPECT_FALSE(StartCPUProfile(Path("missing/cpuprof")));
  EXPECT_TRUE(CPUProfileRunning());
  EXPECT_GE(std::filesystem::file_size(Path("cpuprof")), written);
  EXPECT_EQ(readFile(Path("other")), "keep");

  StopCPUProfile();
  EXPECT_TRUE(IsCPUProfile(readFile(Path("cpuprof"))));
}

// The header line of the heap profile's text format names the sampling
// interval.
TEST_F(ProfTest, HeapProfileFollowsTheSampleInterval) {
  support::WriteFile(Path("memprof"), "old content");
  ASSERT_FALSE(WriteHeapProfile(Path("memprof")));
  EXPECT_EQ(firstLine(readFile(Path("memprof"))), "heap_v2/524288");

  SetHeapSampleInterval(4096);
  ASSERT_FALSE(WriteHeapProfile(Path("memprof")));
  EXPECT_EQ(firstLine(readFile(Path("memprof"))), "heap_v2/4096");

  SetHeapSampleInterval(0);
  ASSERT_FALSE(WriteHeapProfile(Path("memprof")));
  EXPECT_EQ(firstLine(readFile(Path("memprof"))).rfind("heap_v2/", 0), 0u);
}

// Where a test publishes a block, so that the compiler cannot leave its
// allocation out.
char* volatile published = nullptr;

// With every allocation sampled, a live block shows in the profile's total:
// the second line reads "  t*: <objects>: <bytes> [...]".
TEST_F(ProfTest, HeapProfileRecordsLiveAllocations) {
  SetHeapSampleInterval(1);
  constexpr size_t kBlock = 3 << 20;
  auto block = std::make_unique<char[]>(kBlock);
  std::memset(block.get(), 1, kBlock);
  published = block.get();
  ASSERT_FALSE(WriteHeapProfile(Path("memprof")));

  std::istringstream lines(readFile(Path("memprof")));
  std::string header, total;
  std::getline(lines, header);
  std::getline(lines, total);
  EXPECT_EQ(header, "heap_v2/1");
  std::istringstream fields(total);
  std::string label, objects;
  uint64_t bytes = 0;
  fields >> label >> objects >> bytes;
  EXPECT_EQ(label, "t*:");
  EXPECT_GE(bytes, kBlock);
}

TEST_F(ProfTest, SampleIntervalIsRoundedToAPowerOfTwo) {
  struct Case {
    int64_t bytes;
    bool active;
    size_t lg;  // checked when active
  };
  const Case cases[] = {
      {1, true, 0},       {2, true, 1},
      {3, true, 2},       {4096, true, 12},
      {6143, true, 12},   {6144, true, 13},
      {524288, true, 19}, {std::numeric_limits<int64_t>::max(), true, 63},
      {0, false, 0},      {-1, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    SetHeapSampleInterval(c.bytes);
    bool active = !c.active;
    size_t size = sizeof active;
    ASSERT_EQ(mallctl("prof.active", &active, &size, nullptr, 0), 0);
    EXPECT_EQ(active, c.active);
    if (!c.active) continue;
    size_t lg = 0;
    size = sizeof lg;
    ASSERT_EQ(mallctl("prof.lg_sample", &lg, &size, nullptr, 0), 0);
    EXPECT_EQ(lg, c.lg);
  }
}

#else  // no profilers in this build

TEST_F(ProfTest, ProfileFilesSayTheProfileIsUnavailable) {
  support::WriteFile(Path("cpuprof"), "old content");
  support::WriteFile(Path("memprof"), "old content");

  ASSERT_FALSE(StartCPUProfile(Path("cpuprof")));
  EXPECT_FALSE(CPUProfileRunning());
  StopCPUProfile();
  EXPECT_EQ(readFile(Path("cpuprof")),
            "CPU profile unavailable: this build has no CPU profiler\n");

  SetHeapSampleInterval(1);
  ASSERT_FALSE(WriteHeapProfile(Path("memprof")));
  EXPECT_EQ(readFile(Path("memprof")),
            "heap profile unavailable: this build has no heap profiler\n");
}

#endif

}  // namespace
}  // namespace platform::prof
