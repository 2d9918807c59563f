// config: the server's process-wide settings and the configuration file
// that sets them.
//
// The settings hold built-in values from process start. Read, the first step
// of start-up, looks for "config.trj" in each directory of searchPaths in
// turn and sets every setting from the first record of the first file it
// finds; when no file is found the built-in values stay.
//
// Everything here runs on the main thread before any other thread that
// reads the settings starts, and the settings do not change afterwards, so
// they need no lock.
#ifndef TAVROSK_UTILS_CONFIG_CONFIG_H_
#define TAVROSK_UTILS_CONFIG_CONFIG_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/duration.h"

namespace config {

// The address and port the listener binds ("listen.address",
// "listen.port"); built in: "127.0.0.1" and "4001".
extern std::string ListenAddress;
extern std::string ListenPort;
// The interval of the statistics line, zero for none ("stats.rate"); built
// in: 5 minutes.
extern platform::Duration StatsRate;
// The directory of the world data files, always ending in the path
// separator ("data.dir"); built in: "./".
extern std::string DataDir;
// The heap profiler's sampling interval in bytes per sample, 0 or less for
// none ("mem.profile.rate"), as last handed to the profiler; built in: the
// profiler's own default. Read applies it through
// platform::prof::SetHeapSampleInterval.
extern int64_t HeapSampleInterval;

// The configuration file's name.
inline constexpr std::string_view configName = "config.trj";

// The project's directory in a source tree: the last search entry is
// <executable's directory>/../src/<kSourcePath>/data.
inline constexpr std::string_view kSourcePath = "tavrosk";

// The directories searched for the configuration file, in order; built when
// the program is initialised from the working directory and the path the
// program was started by.
extern const std::vector<std::string> searchPaths;

// The search list for a working directory (nullopt when it is unknown) and
// the path the program was started by (empty when unknown): the working
// directory, its "data" subdirectory, the executable's directory (left out
// when it is the first entry already), its "data" subdirectory and the
// source tree's data directory. Entries are not cleaned after the
// executable's directory is made absolute.
std::vector<std::string> BuildSearchPaths(
    const std::optional<std::string>& working_directory,
    std::string_view start_path);

// Finds the configuration file in `search_paths`, reads it and sets the
// settings, logging what it does.
void ReadFrom(const std::vector<std::string>& search_paths);

// ReadFrom(searchPaths).
void Read();

}  // namespace config

#endif  // TAVROSK_UTILS_CONFIG_CONFIG_H_
