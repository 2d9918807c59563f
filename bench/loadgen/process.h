// loadgen process: the programs under test, started as children, and what the
// kernel tells about a process through /proc.
#ifndef TAVROSK_BENCH_LOADGEN_PROCESS_H_
#define TAVROSK_BENCH_LOADGEN_PROCESS_H_

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/error.h"

namespace loadgen {

// A child process: started with a working directory and its standard output
// and error sent to files; killed (SIGKILL) when the object goes, and by the
// kernel when this process dies first. Not thread-safe.
class Child {
 public:
  Child() = default;
  ~Child();
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  // Starts argv[0] (a path) with the given arguments in `dir`, with this
  // process's environment and the "NAME=value" entries of `env`.
  platform::Error Start(const std::vector<std::string>& argv,
                        const std::string& dir, const std::string& out_path,
                        const std::string& err_path,
                        const std::vector<std::string>& env = {});
  // Waits until a line of `path` contains `marker` and returns what follows
  // the marker on that line; nothing when the time ran out or the child
  // ended first.
  std::optional<std::string> WaitForLine(const std::string& path,
                                         const std::string& marker,
                                         std::chrono::milliseconds timeout);
  bool Running();
  // Kills the child and reaps it; nothing when none runs.
  void Kill();
  pid_t pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
};

// What /proc/<pid>/ shows of a process at one moment.
struct ProcSample {
  uint64_t rss_bytes = 0;  // resident set (VmRSS)
  double user_seconds = 0;
  double system_seconds = 0;
  int64_t threads = 0;
};

// Reads /proc/<pid>/status and /proc/<pid>/stat; fails when the process is
// gone.
std::pair<ProcSample, platform::Error> ReadProc(pid_t pid);

// A new directory under /tmp named after `prefix`.
std::pair<std::string, platform::Error> MakeTempDir(const std::string& prefix);
// Removes a directory made by MakeTempDir and the files in it (no
// subdirectories are expected).
void RemoveTempDir(const std::string& dir);

// The text of a file, or nothing when it cannot be read.
std::optional<std::string> ReadFile(const std::string& path);

}  // namespace loadgen

#endif  // TAVROSK_BENCH_LOADGEN_PROCESS_H_
