// config: the server's process-wide settings and the configuration file
// that sets them.
//
// The settings hold built-in values from process start. Read, the first step
// of start-up, looks for "config.trj" in each directory of searchPaths() in
// turn and sets every setting from the first record of the first file it
// finds; when no file is found the built-in values stay.
//
// Everything here runs on the main thread before any other thread that
// reads the settings starts, and the settings do not change afterwards, so
// they need no lock.
#ifndef TAVROSK_UTILS_CONFIG_CONFIG_H_
#define TAVROSK_UTILS_CONFIG_CONFIG_H_

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/duration.h"
#include "platform/path.h"
#include "platform/prof.h"

namespace config {

// The five settings, holding their built-in values until set.
struct Settings {
  // The address and port the listener binds ("listen.address",
  // "listen.port").
  std::string ListenAddress = "127.0.0.1";
  std::string ListenPort = "4001";
  // The interval of the statistics line, zero for none ("stats.rate").
  platform::Duration StatsRate = std::chrono::minutes(5);
  // The directory of the world data files, always ending in the path
  // separator ("data.dir"); built in: the working directory.
  std::string DataDir = std::string(".") + platform::path::kSeparator;
  // The heap profiler's sampling interval in bytes per sample, 0 or less
  // for none ("mem.profile.rate"); built in: the profiler's own default.
  int64_t HeapSampleInterval = platform::prof::kDefaultHeapSampleInterval;

  friend bool operator==(const Settings&, const Settings&) = default;
};

// The settings in force: the built-in values until Read finds a file, and
// from then on what it set.
const std::string& ListenAddress();
const std::string& ListenPort();
platform::Duration StatsRate();
const std::string& DataDir();
// As last handed to the profiler (platform::prof::SetHeapSampleInterval).
int64_t HeapSampleInterval();

// The configuration file's name.
inline constexpr std::string_view configName = "config.trj";

// The project's directory in a source tree: the last search entry is
// <executable's directory>/../src/<kSourcePath>/data.
inline constexpr std::string_view kSourcePath = "tavrosk";

// The directories searched for the configuration file, in order: the
// working directory and the path the program was started by, as they are at
// the first call, given to BuildSearchPaths. Built on that first call (by
// Read at start-up) and never changed.
const std::vector<std::string>& searchPaths();

// The search list for a working directory (nullopt when it is unknown) and
// the path the program was started by (empty when unknown): the working
// directory, its "data" subdirectory, the executable's directory (left out
// when it is the first entry already), its "data" subdirectory and the
// source tree's data directory. Entries are not cleaned after the
// executable's directory is made absolute.
std::vector<std::string> BuildSearchPaths(
    const std::optional<std::string>& working_directory,
    std::string_view start_path);

// Finds the configuration file in `search_paths` and reads the settings
// from its first record, logging what it does. Nothing when no file is
// found or the file holds no record. Sets nothing itself.
std::optional<Settings> ReadFrom(const std::vector<std::string>& search_paths);

// The first step of start-up: ReadFrom(searchPaths()); the settings found,
// if any, become the settings in force and their sampling interval is handed
// to the heap profiler. Runs once, on the main thread, before any thread
// that reads the settings starts.
void Read();

}  // namespace config

#endif  // TAVROSK_UTILS_CONFIG_CONFIG_H_
