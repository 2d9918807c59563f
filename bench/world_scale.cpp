// world_scale: how long loading a large world takes and how much memory it
// holds, against the record-jar reader alone on the same files.
//
//   build/bench/world_scale [--runs N] [--dir DIR] [--keep]
//                           [--rows R] [--columns C] [--items N]
//                           [--location-files F] [--item-files F]
//
// The world (by default a 250 x 400 grid of 100,000 locations, 8 of them
// start locations, and 100,000 items; see world_scale_world.h) is written
// into a new directory under $TMPDIR (or /tmp), removed at the end unless
// --keep is given. Every measurement then runs in a fresh process of this
// same program, started with its standard error redirected as the server's
// would be, so each one pays for its own fresh memory and none inherits a
// heap from another:
//   - reader alone: open and recordjar::Read every data file, nothing else;
//   - loader::Load with the log going to /dev/null, for the whole world and
//     for the grid files alone (which gives the memory of a location without
//     the items);
//   - loader::Load with the log going to a file, whose lines are counted and
//     checked: a well-formed world logs nothing but file, object and
//     placement lines;
//   - the log alone: as many log lines as the load wrote, to /dev/null.
// Times are the best and the median of --runs processes (default 3), the
// loads' with their CPU time. Memory is measured in the process that loaded:
// the resident set (/proc/self/statm) before, right after, and once the
// allocator has given freed pages back (which leaves what the world holds),
// and the allocator's count of bytes in use.
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "bench/world_scale_world.h"
#include "platform/file.h"
#include "platform/log.h"
#include "platform/memstats.h"
#include "platform/path.h"
#include "tests/support/child_process.h"
#include "tests/support/server_process.h"
#include "tests/support/temp_dir.h"
#include "utils/loader/loader.h"
#include "utils/loader/loader_testing.h"
#include "utils/recordjar/recordjar.h"

#if defined(TAVROSK_HAVE_PROFILERS)
#include <jemalloc/jemalloc.h>
#endif

namespace {

using Clock = std::chrono::steady_clock;
// A measurement's figures, by name, as a child process reports them.
using Figures = std::map<std::string, int64_t>;

int64_t nanosSince(Clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() -
                                                              start)
      .count();
}

// The resident set of this process in bytes; 0 when it cannot be read.
int64_t residentBytes() {
  FILE* statm = std::fopen("/proc/self/statm", "r");
  if (statm == nullptr) return 0;
  long size = 0;
  long resident = 0;
  const int got = std::fscanf(statm, "%ld %ld", &size, &resident);
  std::fclose(statm);
  if (got != 2) return 0;
  return int64_t{resident} * sysconf(_SC_PAGESIZE);
}

// The peak resident set (VmHWM) in bytes; 0 when it cannot be read.
int64_t peakResidentBytes() {
  FILE* status = std::fopen("/proc/self/status", "r");
  if (status == nullptr) return 0;
  char line[256];
  int64_t kib = 0;
  while (std::fgets(line, sizeof line, status) != nullptr) {
    if (std::strncmp(line, "VmHWM:", 6) == 0) {
      kib = std::strtoll(line + 6, nullptr, 10);
      break;
    }
  }
  std::fclose(status);
  return kib * 1024;
}

// CPU time of this process so far, in user and in system mode.
std::pair<int64_t, int64_t> cpuNanos() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  const auto ns = [](const timeval& t) {
    return int64_t{t.tv_sec} * 1000000000 + int64_t{t.tv_usec} * 1000;
  };
  return {ns(usage.ru_utime), ns(usage.ru_stime)};
}

// Gives the pages of freed memory back to the system, so that the resident
// set holds only what is in use. Does nothing without jemalloc.
void purgeFreedPages() {
#if defined(TAVROSK_HAVE_PROFILERS)
  platform::memstats::Collect();
  const std::string purge =
      "arena." + std::to_string(MALLCTL_ARENAS_ALL) + ".purge";
  mallctl(purge.c_str(), nullptr, nullptr, nullptr, 0);
#endif
}

void printFigures(const Figures& figures) {
  for (const auto& [name, value] : figures) {
    std::printf("%s=%lld\n", name.c_str(), static_cast<long long>(value));
  }
}

// ---- Child processes: one measurement each, figures on standard output.

// Opens and reads every data file of `dir`, and drops the records.
int childRead(const std::string& dir) {
  auto [paths, err] = platform::path::Glob(dir + "*.trj");
  if (err) return 1;
  Figures f;
  f["rss_before"] = residentBytes();
  int64_t records = 0;
  const Clock::time_point start = Clock::now();
  for (const std::string& path : paths) {
    auto [file, open_err] = platform::file::File::Open(path);
    if (open_err) return 1;
    records += static_cast<int64_t>(recordjar::Read(*file).first.size());
  }
  f["ns"] = nanosSince(start);
  f["records"] = records;
  f["rss_peak"] = peakResidentBytes();
  printFigures(f);
  return 0;
}

int childLoad(const std::string& dir) {
  Figures f;
  platform::memstats::Collect();
  f["rss_before"] = residentBytes();
  f["heap_before"] = static_cast<int64_t>(platform::memstats::Read().alloc);
  const auto [user_before, system_before] = cpuNanos();
  const Clock::time_point start = Clock::now();
  loader::Load(dir);
  f["ns"] = nanosSince(start);
  const auto [user_after, system_after] = cpuNanos();
  f["user_ns"] = user_after - user_before;
  f["system_ns"] = system_after - system_before;
  platform::memstats::Collect();
  f["rss_after"] = residentBytes();
  f["rss_peak"] = peakResidentBytes();
  const platform::memstats::Sample after = platform::memstats::Read();
  f["heap_after"] = static_cast<int64_t>(after.alloc);
  f["heap_objects_after"] = static_cast<int64_t>(after.heap_objects);
  purgeFreedPages();
  f["rss_purged"] = residentBytes();
  printFigures(f);
  return 0;
}

// `lines` log lines of the length of the loader's object lines.
int childLog(int64_t lines) {
  const std::string name = "The Crumbling Harbour by the Market";
  const std::string type = "basic";
  const Clock::time_point start = Clock::now();
  for (int64_t i = 0; i < lines; ++i) LOGF("Loaded: %s (%s)", name, type);
  Figures f;
  f["ns"] = nanosSince(start);
  printFigures(f);
  return 0;
}

// ---- The parent: runs the children and reports.

struct Options {
  world_scale::Shape shape;
  int runs = 3;
  std::string dir;  // empty: a new temporary directory
  bool keep = false;
};

// Runs this program again with `args`, its standard error going to
// `stderr_path`, and collects the figures it prints.
std::pair<Figures, bool> runChild(const std::vector<std::string>& args,
                                  const std::string& stderr_path) {
  support::ChildProcess::Options options;
  options.argv = {"/proc/self/exe"};
  options.argv.insert(options.argv.end(), args.begin(), args.end());
  options.stderr_path = stderr_path;
  auto [finished, err] = support::RunToEnd(options);
  if (err) return {{}, false};
  Figures figures;
  for (const std::string& line : support::CompleteLines(finished.output)) {
    const size_t eq = line.find('=');
    if (eq != std::string::npos) {
      figures[line.substr(0, eq)] =
          std::strtoll(line.c_str() + eq + 1, nullptr, 10);
    }
  }
  return {figures, finished.status == 0};
}

// The same child `runs` times; the figures of every run.
std::pair<std::vector<Figures>, bool> repeat(
    int runs, const std::vector<std::string>& args,
    const std::string& stderr_path) {
  std::vector<Figures> all;
  for (int i = 0; i < runs; ++i) {
    auto [figures, ok] = runChild(args, stderr_path);
    if (!ok) return {all, false};
    all.push_back(std::move(figures));
  }
  return {all, true};
}

// The best and the median of one figure over runs.
std::pair<int64_t, int64_t> bestAndMedian(const std::vector<Figures>& runs,
                                          const std::string& name) {
  std::vector<int64_t> values;
  for (const Figures& f : runs) values.push_back(f.at(name));
  std::sort(values.begin(), values.end());
  return {values.front(), values[values.size() / 2]};
}

double seconds(int64_t ns) { return static_cast<double>(ns) / 1e9; }
double mib(int64_t bytes) { return static_cast<double>(bytes) / (1 << 20); }

// A load's log: its size, and its lines by kind.
struct LogCount {
  int64_t lines = 0;
  int64_t bytes = 0;
  loader::testing::LogCount kinds;
};

std::pair<LogCount, bool> countLog(const std::string& path) {
  const std::optional<std::string> text = support::ReadFile(path);
  if (!text) return {{}, false};
  std::vector<std::string> messages;
  for (const std::string& line : support::CompleteLines(*text)) {
    messages.push_back(support::StripLogPrefix(line));
  }
  LogCount count;
  count.lines = static_cast<int64_t>(messages.size());
  count.bytes = static_cast<int64_t>(text->size());
  count.kinds = loader::testing::CountLog(messages);
  return {count, true};
}

bool parseOptions(int argc, char** argv, Options* options) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    const bool has_value = i + 1 < argc;
    auto number = [&](int* to) {
      if (!has_value) return false;
      *to = std::atoi(argv[++i]);
      return *to > 0;
    };
    bool ok = true;
    if (arg == "--keep") {
      options->keep = true;
    } else if (arg == "--dir" && has_value) {
      options->dir = argv[++i];
      if (!options->dir.ends_with('/')) options->dir += '/';
    } else if (arg == "--runs") {
      ok = number(&options->runs);
    } else if (arg == "--rows") {
      ok = number(&options->shape.rows);
    } else if (arg == "--columns") {
      ok = number(&options->shape.columns);
    } else if (arg == "--items") {
      ok = number(&options->shape.items);
    } else if (arg == "--location-files") {
      ok = number(&options->shape.location_files);
    } else if (arg == "--item-files") {
      ok = number(&options->shape.item_files);
    } else {
      ok = false;
    }
    if (!ok) {
      std::fprintf(stderr, "world_scale: bad argument %s\n", argv[i]);
      return false;
    }
  }
  options->shape.location_files =
      std::min(options->shape.location_files, options->shape.rows);
  return true;
}

// The median of one figure over runs, or of the difference of two.
int64_t median(const std::vector<Figures>& runs, const std::string& name,
               const std::string& minus = "") {
  std::vector<int64_t> values;
  for (const Figures& f : runs) {
    values.push_back(f.at(name) - (minus.empty() ? 0 : f.at(minus)));
  }
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

void reportTime(const std::string& what, const std::vector<Figures>& runs) {
  const auto [best, middle] = bestAndMedian(runs, "ns");
  std::printf("%-46s best %6.3f s   median %6.3f s", what.c_str(),
              seconds(best), seconds(middle));
  if (runs.front().contains("user_ns")) {
    std::printf("   (CPU: user %.3f s, system %.3f s)",
                seconds(median(runs, "user_ns")),
                seconds(median(runs, "system_ns")));
  }
  std::printf("\n");
}

// The data files on disk: the whole world in `dir`, the grid files again
// (hard links) in `grid_dir`.
struct OnDisk {
  std::string dir;
  std::string grid_dir;
  std::string log_path;
  int64_t grid_bytes = 0;
  std::vector<std::string> made;  // every file made, for removing them
};

std::pair<OnDisk, bool> writeWorld(const world_scale::World& world,
                                   const std::string& dir) {
  OnDisk disk;
  disk.dir = dir;
  auto [paths, err] = world_scale::Write(world, dir);
  if (err) {
    std::fprintf(stderr, "world_scale: %s\n", err.Message().c_str());
    return {disk, false};
  }
  disk.made = paths;
  disk.grid_dir = dir + "locations/";
  mkdir(disk.grid_dir.c_str(), 0755);
  for (size_t i = 0; i < world.files.size(); ++i) {
    if (!world.files[i].first.starts_with("grid-")) continue;
    const std::string linked = disk.grid_dir + world.files[i].first;
    unlink(linked.c_str());
    if (link(paths[i].c_str(), linked.c_str()) != 0) {
      std::fprintf(stderr, "world_scale: cannot link %s\n", linked.c_str());
      return {disk, false};
    }
    disk.made.push_back(linked);
    disk.grid_bytes += static_cast<int64_t>(world.files[i].second.size());
  }
  disk.log_path = dir + "load.log";
  disk.made.push_back(disk.log_path);
  return {disk, true};
}

void removeWorld(const OnDisk& disk) {
  for (const std::string& f : disk.made) unlink(f.c_str());
  rmdir(disk.grid_dir.c_str());
}

// Every measurement's runs.
struct Measured {
  std::vector<Figures> read, load, grid, logged, log_alone;
  LogCount log;
};

std::pair<Measured, bool> measure(const OnDisk& disk, int runs) {
  Measured m;
  bool ok = true;
  const auto run = [&](std::vector<Figures>* to, int times,
                       const std::vector<std::string>& args,
                       const std::string& stderr_path) {
    if (!ok) return;
    auto [figures, fine] = repeat(times, args, stderr_path);
    *to = std::move(figures);
    ok = fine;
  };
  run(&m.read, runs, {"--child-read", disk.dir}, "/dev/null");
  run(&m.load, runs, {"--child-load", disk.dir}, "/dev/null");
  run(&m.grid, runs, {"--child-load", disk.grid_dir}, "/dev/null");
  run(&m.logged, 1, {"--child-load", disk.dir}, disk.log_path);
  if (ok) {
    auto [count, counted] = countLog(disk.log_path);
    m.log = std::move(count);
    ok = counted;
  }
  run(&m.log_alone, runs, {"--child-log", std::to_string(m.log.lines)},
      "/dev/null");
  if (!ok) std::fprintf(stderr, "world_scale: a measurement failed\n");
  return {std::move(m), ok};
}

void reportTimes(const world_scale::World& world, const Measured& m) {
  reportTime("reader alone (open + recordjar::Read)", m.read);
  reportTime("loader::Load, log to /dev/null", m.load);
  reportTime("loader::Load of the grid files alone", m.grid);
  reportTime("loader::Load, log to a file (one run)", m.logged);
  reportTime(
      "log alone: " + std::to_string(m.log.lines) + " lines to /dev/null",
      m.log_alone);
  const double objects = static_cast<double>(world.locations + world.items);
  const double load = static_cast<double>(median(m.load, "ns"));
  std::printf(
      "\n%lld records read; loading takes %.1f times as long as reading "
      "(medians), %.2f us per object\n",
      static_cast<long long>(m.read.front().at("records")),
      load / static_cast<double>(median(m.read, "ns")), load / 1e3 / objects);
}

// Memory: medians over the loads with the log to /dev/null. "After" is as
// Load returns; "purged" once the allocator has given freed pages back,
// which leaves what the world itself holds.
void reportMemory(const world_scale::World& world, const Measured& m) {
  const double locations = static_cast<double>(world.locations);
  const double items = static_cast<double>(world.items);
  const double objects = locations + items;
  const auto per = [](int64_t bytes, double count) {
    return static_cast<double>(bytes) / count;
  };
  const int64_t rss = median(m.load, "rss_after", "rss_before");
  const int64_t kept = median(m.load, "rss_purged", "rss_before");
  const int64_t heap = median(m.load, "heap_after", "heap_before");
  const int64_t grid_kept = median(m.grid, "rss_purged", "rss_before");
  const int64_t grid_heap = median(m.grid, "heap_after", "heap_before");
  std::printf(
      "\nresident memory (/proc/self/statm), whole world:\n"
      "  %.1f MiB before, %.1f MiB after, %.1f MiB after purging freed pages,"
      " peak %.1f MiB\n"
      "  grown %.1f MiB (%.1f MiB after purging): %.0f bytes per location,"
      " %.0f per object (%.0f and %.0f after purging)\n"
      "  heap in use (allocator statistics) grown %.1f MiB: %.0f bytes per "
      "object\n",
      mib(median(m.load, "rss_before")), mib(median(m.load, "rss_after")),
      mib(median(m.load, "rss_purged")), mib(median(m.load, "rss_peak")),
      mib(rss), mib(kept), per(rss, locations), per(rss, objects),
      per(kept, locations), per(kept, objects), mib(heap), per(heap, objects));
  std::printf(
      "grid files alone (no items), after purging: %.0f bytes resident per "
      "location (heap %.0f)\n"
      "  so an item takes %.0f bytes resident (heap %.0f)\n",
      per(grid_kept, locations), per(grid_heap, locations),
      per(kept - grid_kept, items), per(heap - grid_heap, items));
  std::printf("reader alone: peak resident %.1f MiB\n",
              mib(median(m.read, "rss_peak")));
}

// Whether the log is what this world should log, with a line saying so.
bool reportLog(const world_scale::World& world, const LogCount& log) {
  const loader::testing::LogCount& kinds = log.kinds;
  std::printf(
      "\nlog: %lld lines, %.1f MiB: %lld files, %lld objects, %lld "
      "placements, %zu others\n",
      static_cast<long long>(log.lines), mib(log.bytes),
      static_cast<long long>(kinds.files),
      static_cast<long long>(kinds.objects),
      static_cast<long long>(kinds.placed), kinds.others.size());
  for (size_t i = 0; i < kinds.others.size() && i < 5; ++i) {
    std::printf("  unexpected: %s\n", kinds.others[i].c_str());
  }
  const bool sound = kinds.others.empty() &&
                     kinds.objects == world.locations + world.items &&
                     kinds.placed == world.items &&
                     kinds.files == static_cast<int64_t>(world.files.size());
  if (!sound) std::printf("world_scale: the log does not match the world\n");
  return sound;
}

int runParent(const Options& options) {
  // The world goes into --dir, else into a directory of its own that goes at
  // the end with everything in it (unless --keep).
  std::optional<support::TempDir> own;
  std::string dir = options.dir;
  if (dir.empty()) {
    own.emplace("world_scale");
    if (!own->ok()) {
      std::fprintf(stderr, "world_scale: cannot make a temporary directory\n");
      return 1;
    }
    if (options.keep) own->Keep();
    dir = own->path() + "/";
  }
  const Clock::time_point start = Clock::now();
  const world_scale::World world = world_scale::Generate(options.shape);
  const int64_t generate_ns = nanosSince(start);
  auto [disk, written] = writeWorld(world, dir);
  if (!written) {
    if (!options.keep) removeWorld(disk);
    return 1;
  }
  std::printf(
      "world: %lld locations (%lld start), %lld items, %lld exits, "
      "%zu files, %.1f MiB (grid files %.1f MiB), generated in %.2f s\n"
      "       in %s\n"
      "times: best and median of %d fresh processes\n\n",
      static_cast<long long>(world.locations),
      static_cast<long long>(world.starts), static_cast<long long>(world.items),
      static_cast<long long>(world.exits), world.files.size(), mib(world.bytes),
      mib(disk.grid_bytes), seconds(generate_ns), dir.c_str(), options.runs);
  std::fflush(stdout);

  auto [measured, ok] = measure(disk, options.runs);
  bool sound = false;
  if (ok) {
    reportTimes(world, measured);
    reportMemory(world, measured);
    sound = reportLog(world, measured.log);
  }
  if (options.keep) {
    std::printf("\nkept %s\n", dir.c_str());
  } else {
    removeWorld(disk);
  }
  return ok && sound ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3) {
    const std::string_view mode = argv[1];
    if (mode == "--child-read") return childRead(argv[2]);
    if (mode == "--child-load") return childLoad(argv[2]);
    if (mode == "--child-log") return childLog(std::atoll(argv[2]));
  }
  Options options;
  if (!parseOptions(argc, argv, &options)) return 2;
  return runParent(options);
}
