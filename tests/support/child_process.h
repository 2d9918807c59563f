// support::ChildProcess: a program run as a child of this process, for tests
// and tools that start the server (or a stand-in) and watch it.
//
// Start forks and runs a program with arguments of the caller's choosing, in
// a working directory of its own, with standard input from /dev/null and
// standard output and error sent to files. The child has this process's
// environment with the caller's variables set on top, none of this process's
// open files and, if asked, other limits on open files and on its address
// space. The kernel kills it (SIGKILL) when the thread that started it dies;
// the destructor kills it too, and reaps it.
//
// Beside it: reading what a child writes to a file while it runs, running a
// program to its end for its output, and what /proc tells of a process.
//
// Not thread-safe: one thread drives a ChildProcess.
#ifndef TAVROSK_TESTS_SUPPORT_CHILD_PROCESS_H_
#define TAVROSK_TESTS_SUPPORT_CHILD_PROCESS_H_

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/duration.h"
#include "platform/error.h"

namespace support {

class ChildProcess {
 public:
  struct Options {
    // The program's path first, then its arguments.
    std::vector<std::string> argv;
    // The child's working directory; empty: this process's.
    std::string dir;
    // Where its standard output and error go (created, or truncated).
    std::string stdout_path = "/dev/null";
    std::string stderr_path = "/dev/null";
    // Set in the child's environment, over this process's variables.
    std::vector<std::pair<std::string, std::string>> env;
    // The child's limits on open files (RLIMIT_NOFILE): the soft limit when
    // given, and the hard one when given too (the soft one cannot exceed it).
    std::optional<uint64_t> open_file_soft;
    std::optional<uint64_t> open_file_hard;
    // The child's limit on its address space in bytes (RLIMIT_AS, soft and
    // hard), when given: a child that runs away with memory then fails to
    // allocate rather than taking the machine's. Sanitizers reserve far
    // more address space than any such limit allows.
    std::optional<uint64_t> address_space;
  };

  // Nothing runs until Start.
  ChildProcess() = default;
  // Kills and reaps the child if it still runs.
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  // Starts the program. Fails when one already runs here, argv is empty,
  // the files cannot be opened, the directory entered, the process forked
  // or the program executed (with the reason the child met).
  platform::Error Start(const Options& options);

  // Whether the child still runs (reaping it when it has ended).
  bool Running();
  // Waits for the child to end: its exit status, or 128 + the signal that
  // ended it; nothing when it still runs after `timeout` or never started.
  std::optional<int> WaitExit(platform::Duration timeout);
  // Waits as long as it takes: the exit status as WaitExit gives it; -1
  // when the child never started.
  int Wait();
  // Asks `done` every 10 ms until it answers true (true then), `timeout`
  // passes or the child ends (false then). After the child has ended `done`
  // is asked once more, so what it wrote last is seen.
  bool WaitFor(platform::Duration timeout, const std::function<bool()>& done);
  // Kills the child (SIGKILL) and reaps it; nothing when none runs.
  void Kill();

  // The child's process id; -1 before Start.
  pid_t pid() const { return pid_; }

 private:
  bool reap(bool wait);

  pid_t pid_ = -1;
  bool reaped_ = false;
  int exit_status_ = -1;
};

// The complete lines of `text` (each ended by LF, without it): a last line
// without its LF, which a child may still be writing, is left out.
std::vector<std::string> CompleteLines(std::string_view text);

// Waits until a complete line of the file at `path` contains `marker`, and
// returns what follows the marker on that line; nothing when `timeout`
// passes or `child` ends first.
std::optional<std::string> WaitForLine(ChildProcess& child,
                                       const std::string& path,
                                       std::string_view marker,
                                       platform::Duration timeout);

// The port of "HOST:PORT" (the digits after the last ':'); 0 when there is
// no such port.
int PortOf(std::string_view address);

// A program run to its end: what it wrote to standard output, and its exit
// status (or 128 + the signal that ended it).
struct Finished {
  std::string output;
  int status = -1;
};
// Runs `options` (whose stdout_path is not used) and waits for it to end.
std::pair<Finished, platform::Error> RunToEnd(ChildProcess::Options options);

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

}  // namespace support

#endif  // TAVROSK_TESTS_SUPPORT_CHILD_PROCESS_H_
