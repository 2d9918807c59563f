// support::ServerProcess: the server binary run as a child process, for
// tests and tools that talk to the real thing over TCP.
//
// Each ServerProcess owns a fresh temporary directory (TempDir). The caller
// writes the files the server should find there (config.trj, world data),
// then starts the binary with the directory's "work" subdirectory as its
// working directory, without arguments (ChildProcess). Its standard error
// (the log) goes to a file beside "work", so the server's directory holds
// only what the caller wrote and what the server writes itself. The child is
// killed if the thread that started it dies. The destructor kills the child
// and removes the directory; Keep, or TAVROSK_E2E_KEEP in the environment,
// keeps it for a look afterwards.
//
// A test names the binary through its own compile definition, e.g.
//   target_compile_definitions(my_e2e_test PRIVATE
//       TAVROSK_BINARY="$<TARGET_FILE:tavrosk>")
//
// Not thread-safe: one thread drives it.
#ifndef TAVROSK_TESTS_SUPPORT_SERVER_PROCESS_H_
#define TAVROSK_TESTS_SUPPORT_SERVER_PROCESS_H_

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/duration.h"
#include "platform/error.h"
#include "tests/support/child_process.h"
#include "tests/support/temp_dir.h"

namespace support {

// A configuration for a test server: loopback, a port the system picks
// (see WaitForPort), no statistics, no heap profile sampling, and the world's
// data files in the server's working directory.
inline constexpr std::string_view kTestConfig =
    "listen.address: 127.0.0.1\n"
    "listen.port: 0\n"
    "stats.rate: 0\n"
    "mem.profile.rate: 0\n"
    "data.dir:\n";

class ServerProcess {
 public:
  // Makes the temporary directory, named after `prefix`. A failure shows in
  // Start's result.
  explicit ServerProcess(std::string_view prefix = "tavrosk-e2e");
  // Kills the child and removes the directory (unless kept).
  ~ServerProcess();
  ServerProcess(const ServerProcess&) = delete;
  ServerProcess& operator=(const ServerProcess&) = delete;

  // The server's working directory.
  const std::string& dir() const { return work_dir_; }
  // The file that receives the server's standard error.
  const std::string& log_path() const { return log_path_; }
  // Leaves the directory in place when the object goes.
  void Keep() { root_.Keep(); }

  // Before Start: writes `contents` to `relative_path` under dir(), making
  // the directories on the way ("config.trj", "data/zone.trj").
  platform::Error WriteFile(std::string_view relative_path,
                            std::string_view contents);
  // Before Start: the child's environment is this process's environment with
  // these variables set.
  void SetEnv(std::string name, std::string value);
  // Before Start: the child's limits on open files (RLIMIT_NOFILE). The soft
  // limit cannot exceed the hard one; the hard limit stays as it is unless
  // given (lower it too when the server might raise its soft limit).
  void SetOpenFileLimit(uint64_t soft_limit,
                        std::optional<uint64_t> hard_limit = std::nullopt);
  // Before Start: the child's limit on its address space, in bytes
  // (RLIMIT_AS); not for sanitizer builds.
  void SetAddressSpaceLimit(uint64_t bytes);

  // Starts `binary`. Fails when the directory could not be made, the process
  // could not be forked or the binary could not be executed.
  platform::Error Start(const std::string& binary);
  // Writes `config` as config.trj and `world` as world.trj, starts `binary`
  // and waits up to `timeout` for it to listen: the port; 0 when it did not
  // start or listen.
  int StartWith(const std::string& binary, std::string_view world,
                std::string_view config = kTestConfig,
                platform::Duration timeout = std::chrono::seconds(10));

  // Waits until at least `count` complete log lines contain `text`; false
  // when the time ran out or the process ended first.
  bool WaitForLog(std::string_view text, platform::Duration timeout,
                  int count = 1);
  // Waits for the line "Accepting connections on: HOST:PORT" and returns
  // PORT; 0 when the line did not come in time.
  int WaitForPort(platform::Duration timeout);

  // The complete lines of the log so far, without their LF.
  std::vector<std::string> LogLines() const;
  // The same lines without their "2026/12/26 02:52:39 file.cpp:123: "
  // prefix; a line without that prefix is kept whole.
  std::vector<std::string> LogMessages() const;
  // The whole log, for failure messages.
  std::string Log() const;

  // Whether the child is still running.
  bool Running();
  // Waits for the child to end: its exit status, or 128 + the signal that
  // ended it; nothing when it still runs after `timeout`.
  std::optional<int> WaitExit(platform::Duration timeout);
  // Kills the child (SIGKILL) and reaps it. Nothing happens when it has
  // already ended.
  void Stop();

  // The child's process id; -1 before Start.
  pid_t pid() const { return child_.pid(); }

 private:
  TempDir root_;
  std::string work_dir_;  // root_/work, the server's working directory
  std::string log_path_;  // root_/stderr.log
  ChildProcess::Options options_;
  ChildProcess child_;
};

// `line` without its log prefix "YYYY/MM/DD HH:MM:SS file:line: "; the line
// unchanged when it has no such prefix.
std::string StripLogPrefix(std::string_view line);

}  // namespace support

#endif  // TAVROSK_TESTS_SUPPORT_SERVER_PROCESS_H_
