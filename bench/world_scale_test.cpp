// The generated world of the world_scale benchmark, at a small size: it must
// load without a single complaint, and its exits must follow the bands.
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "bench/world_scale_world.h"
#include "entities/location/location.h"
#include "platform/log.h"
#include "tests/support/temp_dir.h"
#include "utils/loader/loader.h"
#include "utils/loader/loader_testing.h"

namespace world_scale {
namespace {

// 6 rows of 5 columns in 3 bands of 2 rows; the two start locations are
// locations 7 (row 1, the last row of the first band) and 22 (row 4, the
// first row of the last band).
constexpr Shape kSmallShape{.rows = 6,
                            .columns = 5,
                            .location_files = 3,
                            .items = 20,
                            .item_files = 2,
                            .starts = 2};

TEST(WorldScaleTest, SmallWorldLoadsWithoutComplaint) {
  const World world = Generate(kSmallShape);
  EXPECT_EQ(world.locations, 30);
  EXPECT_EQ(world.starts, 2);
  EXPECT_EQ(world.items, 20);
  ASSERT_EQ(world.files.size(), 5u);
  EXPECT_EQ(world.files.front().first, "grid-00.trj");
  EXPECT_EQ(world.files.back().first, "items-01.trj");

  support::TempDir tmp("world_scale");
  const std::string dir = tmp.path() + "/";
  auto [paths, err] = Write(world, dir);
  ASSERT_FALSE(err) << err.Message();
  ASSERT_EQ(paths.size(), world.files.size());

  platform::log::Capture log;
  loader::Load(dir);
  const loader::testing::LogCount count =
      loader::testing::CountLog(log.Messages());
  for (const std::string& m : count.others) {
    ADD_FAILURE() << "unexpected log line: " << m;
  }
  EXPECT_EQ(count.files, 5);
  EXPECT_EQ(count.objects, 50);
  EXPECT_EQ(count.placed, 20);

  // Inside a band exits lead every way to the neighbours; the first row of
  // a later band also leads north, while the last row of an earlier band
  // has no way south.
  std::set<std::string> exits;
  for (int draw = 0; draw < 200 && exits.size() < 2; ++draw) {
    std::shared_ptr<location::Start> start = location::GetStart();
    ASSERT_NE(start, nullptr);
    exits.insert(start->String());
  }
  EXPECT_EQ(exits, (std::set<std::string>{
                       "[CYAN]You can see exits: [YELLOW]North, East, West",
                       "[CYAN]You can see exits: [YELLOW]North, East, South, "
                       "West"}));
}

TEST(WorldScaleTest, SameShapeSameText) {
  const World a = Generate(kSmallShape);
  const World b = Generate(kSmallShape);
  EXPECT_EQ(a.files, b.files);
  Shape other = kSmallShape;
  other.seed += 1;
  EXPECT_NE(Generate(other).files, a.files);
}

}  // namespace
}  // namespace world_scale
