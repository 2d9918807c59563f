// A world without a start location. In a binary of its own: the start
// locations and the player counter are process-wide, and this test needs
// both untouched.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "entities/location/location.h"
#include "entities/mobile/player/player.h"
#include "platform/log.h"
#include "tests/support/temp_dir.h"
#include "utils/loader/loader.h"
#include "utils/sender/sender_testing.h"

namespace loader {
namespace {

using Lines = std::vector<std::string>;

TEST(LoaderNoStartTest, AWorldWithoutAStartLocationTakesNoPlayer) {
  support::TempDir data("loader_test");
  data.Write("world.trj",
             "Ref: L1\nType: basic\nName: Cellar\nAliases: CELLAR\n\nDark.\n"
             "%%\nRef: BOX\nType: item\nName: a box\nAliases: BOX\n"
             "Weight: 3\nLocation: L1\n\nA box.\n");
  {
    platform::log::Capture log;
    Load(data.path() + "/");
    EXPECT_EQ(log.Messages(),
              (Lines{"Loading data file: world.trj", "Loaded: Cellar (basic)",
                     "Loaded: a box (item)", "Added a box to L1"}));
  }
  EXPECT_EQ(location::GetStart(), nullptr);

  sender::testing::Recorder refused;
  EXPECT_EQ(player::New(refused), nullptr);
  EXPECT_TRUE(refused.Texts().empty());
  EXPECT_EQ(player::PlayerList().Length(), 0);

  // Nobody was counted: once there is a start, the first player is Player 1.
  support::TempDir more("loader_test");
  more.Write("start.trj",
             "Ref: S\nType: start\nName: Gate\nAliases: GATE\n\nA gate.\n");
  Load(more.path() + "/");
  sender::testing::Recorder out;
  std::shared_ptr<player::Player> p = player::New(out);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->Name(), "Player 1");
  p->Destroy();
}

}  // namespace
}  // namespace loader
