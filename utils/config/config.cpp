// The settings, the search list and reading the configuration file.
#include "utils/config/config.h"

#include <chrono>
#include <utility>

#include "platform/file.h"
#include "platform/log.h"
#include "platform/path.h"
#include "platform/prof.h"
#include "utils/recordjar/recordjar.h"

namespace config {

namespace path = platform::path;

namespace {

constexpr char kSeparatorText[] = {path::kSeparator, '\0'};

// The settings in force; written only by Read.
Settings& current() {
  static auto* settings = new Settings;
  return *settings;
}

// `p` with each "/" turned into the platform's separator.
std::string fromSlash(std::string p) {
  for (char& c : p) {
    if (c == '/') c = path::kSeparator;
  }
  return p;
}

// The directory part of `start_path`, absolute against `working_directory`
// and cleaned; nothing when the start path or, for a relative one, the
// working directory is unknown.
std::optional<std::string> executableDirectory(
    const std::optional<std::string>& working_directory,
    std::string_view start_path) {
  if (start_path.empty()) return std::nullopt;
  const std::string dir = path::Dir(start_path);
  if (dir.front() == path::kSeparator) return path::Clean(dir);
  if (!working_directory) return std::nullopt;
  return path::Clean(*working_directory + path::kSeparator + dir);
}

// The data directory for a "data.dir" value `raw` in a file found in
// `entry`: always joined to the entry, absolute, cleaned, ending in the
// separator.
std::string dataDirectory(std::string_view entry, std::string_view raw) {
  std::string joined(entry);
  joined += path::kSeparator;
  joined += raw;
  // Abs fails only for a relative entry when the working directory is
  // unknown; the entry then stays relative.
  auto [dir, err] = path::Abs(joined);
  if (err) dir = path::Clean(joined);
  if (dir.back() != path::kSeparator) dir += path::kSeparator;
  return dir;
}

// The settings of `record`, the first record of the file found in `entry`,
// read in the order of the keys' table, and logged.
Settings settingsFrom(const recordjar::Record& record, std::string_view entry) {
  Settings s;
  s.ListenAddress = record.String("listen.address");
  s.ListenPort = record.String("listen.port");
  s.HeapSampleInterval = record.Int("mem.profile.rate");
  s.StatsRate = record.Duration("stats.rate");
  s.DataDir = dataDirectory(entry, record.Find("data.dir").value_or(""));

  LOGF("listen.address: %s", s.ListenAddress);
  LOGF("listen.port: %s", s.ListenPort);
  LOGF("mem.profile.rate: %d", s.HeapSampleInterval);
  LOGF("stats.rate: %s", s.StatsRate);
  LOGF("data.dir: %s", s.DataDir);
  return s;
}

}  // namespace

const std::string& ListenAddress() { return current().ListenAddress; }
const std::string& ListenPort() { return current().ListenPort; }
platform::Duration StatsRate() { return current().StatsRate; }
const std::string& DataDir() { return current().DataDir; }
int64_t HeapSampleInterval() { return current().HeapSampleInterval; }

std::vector<std::string> BuildSearchPaths(
    const std::optional<std::string>& working_directory,
    std::string_view start_path) {
  std::vector<std::string> paths;
  if (working_directory) {
    paths.push_back(*working_directory);
    paths.push_back(*working_directory + "/data");
  }
  if (std::optional<std::string> exe =
          executableDirectory(working_directory, start_path)) {
    if (paths.empty() || paths.front() != *exe) paths.push_back(*exe);
    paths.push_back(*exe + "/data");
    paths.push_back(*exe + "/../src/" + std::string(kSourcePath) + "/data");
  }
  for (std::string& p : paths) p = fromSlash(std::move(p));
  return paths;
}

const std::vector<std::string>& searchPaths() {
  static const auto* paths = new std::vector<std::string>(
      BuildSearchPaths(path::WorkingDirectory(), path::StartPath()));
  return *paths;
}

std::optional<Settings> ReadFrom(const std::vector<std::string>& search_paths) {
  for (const std::string& entry : search_paths) {
    LOGF("Checking for %s in: %s", configName, entry);
    const std::string file_path =
        entry + path::kSeparator + std::string(configName);
    auto [file, err] = platform::file::File::Open(file_path);
    if (err) {
      if (!err.IsNotExist()) LOGF("Error checking for %s: %s", configName, err);
      continue;
    }
    LOGF("Using: %s%s%s", entry, kSeparatorText, configName);
    const recordjar::RecordJar jar = recordjar::Read(*file).first;
    file->Close();
    // A file that yields no record (empty, comments and separators only, or
    // failing while read) keeps the built-in values: it sets nothing, and
    // start-up goes on as if no file had been found.
    if (jar.empty()) return std::nullopt;
    return settingsFrom(jar.front(), entry);
  }
  return std::nullopt;
}

void Read() {
  std::optional<Settings> found = ReadFrom(searchPaths());
  if (!found) return;
  current() = std::move(*found);
  platform::prof::SetHeapSampleInterval(current().HeapSampleInterval);
}

}  // namespace config
