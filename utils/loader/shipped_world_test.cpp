// The world shipped in data/ loads cleanly: the loader's own lines and
// nothing else (no missing field, no exit that cannot be parsed, no item
// that cannot be placed), with at least two start locations to play in.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "entities/location/location.h"
#include "platform/log.h"
#include "utils/loader/loader.h"

namespace loader {
namespace {

TEST(ShippedWorld, LoadsWithTheLoadersOwnLinesOnly) {
  platform::log::Capture capture;
  Load(std::string(TAVROSK_SOURCE_DIR) + "/data/");
  const std::vector<std::string> messages = capture.Messages();
  int files = 0, objects = 0, placements = 0;
  for (const std::string& m : messages) {
    if (m.starts_with("Loading data file: ")) {
      ++files;
    } else if (m.starts_with("Loaded: ")) {
      ++objects;
    } else if (m.starts_with("Added ")) {
      ++placements;
    } else {
      ADD_FAILURE() << "unexpected log line: " << m;
    }
  }
  EXPECT_GE(files, 2);
  EXPECT_GE(objects, 20);
  EXPECT_GE(placements, 1);

  // Both start locations are drawn sooner or later.
  std::set<uid::UID> starts;
  for (int i = 0; i < 200; ++i) starts.insert(location::GetStart()->UniqueId());
  EXPECT_GE(starts.size(), 2u);
}

}  // namespace
}  // namespace loader
