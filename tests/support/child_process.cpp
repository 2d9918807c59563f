// Starting, watching and ending a child process; the files it writes; /proc.
#include "tests/support/child_process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <sstream>
#include <thread>

#include "tests/support/temp_dir.h"

// Runs a program by fork and execve with its standard streams redirected, then follows it through
// a pid, a reaped flag and an exit status that the waiting and killing calls share. Start sets
// that state; reap alone calls waitpid and records how the child ended, and the other calls go
// through it. Output is looked at by reading the files again on a short poll, with no pipe between
// parent and running child. The free functions build on this to find a marker line, run a program
// to its end or sample /proc.
extern char** environ;

namespace support {
namespace {

using Clock = std::chrono::steady_clock;
// WaitExit and WaitFor sleep this long between looks, so either may overrun its timeout by about
// one interval.
constexpr auto kPollInterval = std::chrono::milliseconds(10);

// Reports `code` (an errno) to the parent and ends the child. Only
// async-signal-safe calls: this runs in the child of a threaded process.
[[noreturn]] void childFail(int report_fd, int code) {
  ssize_t ignored = write(report_fd, &code, sizeof code);
  (void)ignored;
  // _exit, not exit: exit would run this process's atexit handlers and flush its copied stdio
  // buffers a second time from the child.
  _exit(127);
}

// This process's environment with `set` put over it, as "NAME=value" texts.
std::vector<std::string> environment(
    const std::vector<std::pair<std::string, std::string>>& set) {
  std::vector<std::string> texts;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string_view text(*entry);
    // An entry without '=' makes find return npos, so the whole text counts as the name.
    const std::string_view name = text.substr(0, text.find('='));
    bool replaced = false;
    for (const auto& [key, value] : set) replaced |= key == name;
    if (!replaced) texts.emplace_back(text);
  }
  // With "A=0" inherited and {"A", "1"} in `set`, the loop above drops the old entry and "A=1" is
  // added here. Names repeated within `set` are all added, in order.
  for (const auto& [key, value] : set) texts.push_back(key + "=" + value);
  return texts;
}

// The array execve expects: pointers into the strings' own buffers, ended by a null pointer.
// `texts` must outlive the result and stay unchanged, or the pointers dangle.
std::vector<char*> pointers(std::vector<std::string>& texts) {
  std::vector<char*> out;
  for (std::string& text : texts) out.push_back(text.data());
  out.push_back(nullptr);
  return out;
}

}  // namespace

ChildProcess::~ChildProcess() { Kill(); }

platform::Error ChildProcess::Start(const Options& options) {
  // A child that has been reaped does not block a new Start; one that ended but was not yet reaped
  // does.
  if (pid_ > 0 && !reaped_) return platform::Error("already started");
  if (options.argv.empty()) return platform::Error("no program to start");

  // Everything the child needs is made before fork: after it, the child of
  // a threaded process may only make async-signal-safe calls.
  std::vector<std::string> args = options.argv;
  std::vector<char*> argv = pointers(args);
  std::vector<std::string> env_texts = environment(options.env);
  std::vector<char*> envp = pointers(env_texts);
  rlimit limit{};
  // Starting from the current limits keeps whatever the caller leaves out: 1024 soft and 4096 hard
  // with a soft limit of 256 asked for becomes 256 and 4096.
  getrlimit(RLIMIT_NOFILE, &limit);
  if (options.open_file_soft) limit.rlim_cur = *options.open_file_soft;
  if (options.open_file_hard) limit.rlim_max = *options.open_file_hard;
  const bool set_limit = options.open_file_soft.has_value();
  rlimit memory{};
  if (options.address_space) {
    memory.rlim_cur = memory.rlim_max = *options.address_space;
  }
  const bool set_memory = options.address_space.has_value();
  const char* dir = options.dir.empty() ? nullptr : options.dir.c_str();
  const char* out_path = options.stdout_path.c_str();
  const char* err_path = options.stderr_path.c_str();

  // The child reports a failure before exec through this pipe; exec closes
  // it, so the parent reading end-of-stream means the program runs.
  int report[2];
  if (pipe2(report, O_CLOEXEC) != 0) {
    return platform::SystemError("pipe", errno);
  }
  // Taken before fork so that the child can tell whether its parent is still the same process.
  const pid_t parent = getpid();
  const pid_t pid = fork();
  if (pid < 0) {
    const int code = errno;
    close(report[0]);
    close(report[1]);
    return platform::SystemError("fork", code);
  }
  if (pid == 0) {
    close(report[0]);
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    // The parent may have died before prctl took effect, and then no death signal would come. A
    // changed parent pid reveals that, and the child ends itself.
    if (getppid() != parent) _exit(127);
    const int in = open("/dev/null", O_RDONLY);
    const int out = open(out_path, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err = open(err_path, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in < 0 || out < 0 || err < 0) childFail(report[1], errno);
    if (dup2(in, 0) < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0) {
      childFail(report[1], errno);
    }
    // The output files are already open here, so their relative paths start from the parent's
    // directory. A relative argv[0] is resolved by execve after this step, so it starts from
    // `dir`.
    if (dir != nullptr && chdir(dir) != 0) childFail(report[1], errno);
    if (set_limit && setrlimit(RLIMIT_NOFILE, &limit) != 0) {
      childFail(report[1], errno);
    }
    if (set_memory && setrlimit(RLIMIT_AS, &memory) != 0) {
      childFail(report[1], errno);
    }
    // Nothing else of this process leaks into the child.
    for (int fd = 3; fd < 1024; ++fd) {
      // The report pipe is spared because a failing execve must still send its errno; O_CLOEXEC
      // closes it when execve succeeds.
      if (fd != report[1]) close(fd);
    }
    execve(argv[0], argv.data(), envp.data());
    childFail(report[1], errno);
  }
  // The parent's copy of the write end must go first: while it is open, the read below would never
  // see end-of-stream.
  close(report[1]);
  pid_ = pid;
  reaped_ = false;
  exit_status_ = -1;
  int code = 0;
  ssize_t n;
  do {
    n = read(report[0], &code, sizeof code);
  } while (n < 0 && errno == EINTR);
  close(report[0]);
  if (n > 0) {
    // The child exits right after reporting, so this blocking wait is short. It leaves no zombie
    // and allows another Start.
    reap(true);
    return platform::SystemError("start " + options.argv[0], code);
  }
  return platform::Error();
}

// True once the child's end has been recorded; later calls answer from reaped_ without waitpid.
// With `wait` false it returns at once.
bool ChildProcess::reap(bool wait) {
  if (pid_ <= 0 || reaped_) return reaped_;
  int status = 0;
  pid_t got;
  do {
    got = waitpid(pid_, &status, wait ? 0 : WNOHANG);
  } while (got < 0 && errno == EINTR);
  // With WNOHANG, 0 means the child still runs; that and an error both leave the state untouched.
  if (got != pid_) return false;
  reaped_ = true;
  if (WIFEXITED(status)) {
    exit_status_ = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    // A child killed by SIGKILL (9) gives 137.
    exit_status_ = 128 + WTERMSIG(status);
  }
  return true;
}

bool ChildProcess::Running() { return pid_ > 0 && !reap(false); }

std::optional<int> ChildProcess::WaitExit(platform::Duration timeout) {
  if (pid_ <= 0) return std::nullopt;
  const auto deadline = Clock::now() + timeout;
  // The child is checked before the clock, so even a zero timeout notices one that has already
  // ended.
  while (!reap(false)) {
    if (Clock::now() >= deadline) return std::nullopt;
    std::this_thread::sleep_for(kPollInterval);
  }
  return exit_status_;
}

int ChildProcess::Wait() {
  if (pid_ <= 0) return -1;
  reap(true);
  return exit_status_;
}

bool ChildProcess::WaitFor(platform::Duration timeout,
                           const std::function<bool()>& done) {
  const auto deadline = Clock::now() + timeout;
  for (;;) {
    // Whether the child still runs is asked first, so that what a child
    // that just ended wrote is looked at once more.
    const bool running = Running();
    // A true answer wins even if the child has ended or the deadline has passed.
    if (done()) return true;
    if (!running || Clock::now() >= deadline) return false;
    std::this_thread::sleep_for(kPollInterval);
  }
}

void ChildProcess::Kill() {
  if (pid_ <= 0 || reaped_) return;
  // The pid is not reaped yet, so the kernel cannot have given it to another process.
  kill(pid_, SIGKILL);
  reap(true);
}

// "a\n\nb" gives "a" and "": empty lines count, and the unfinished "b" does not.
std::vector<std::string> CompleteLines(std::string_view text) {
  std::vector<std::string> lines;
  size_t start = 0;
  size_t lf;
  while ((lf = text.find('\n', start)) != std::string_view::npos) {
    lines.emplace_back(text.substr(start, lf - start));
    start = lf + 1;
  }
  return lines;
}

std::optional<std::string> WaitForLine(ChildProcess& child,
                                       const std::string& path,
                                       std::string_view marker,
                                       platform::Duration timeout) {
  std::optional<std::string> rest;
  child.WaitFor(timeout, [&] {
    // The whole file is read again on each poll; one that cannot be read yet counts as empty.
    for (const std::string& line : CompleteLines(ReadFile(path).value_or(""))) {
      const size_t at = line.find(marker);
      if (at == std::string::npos) continue;
      rest = line.substr(at + marker.size());
      return true;
    }
    return false;
  });
  return rest;
}

int PortOf(std::string_view address) {
  // The last ':' is the one before the port, so "[::1]:80" gives 80.
  const size_t colon = address.rfind(':');
  if (colon == std::string_view::npos || colon + 1 == address.size()) return 0;
  int port = 0;
  for (const char c : address.substr(colon + 1)) {
    // Testing `port` before it grows keeps the int from overflowing: "9999999999" stops at its
    // sixth digit, when port is 99999.
    if (c < '0' || c > '9' || port > 65535) return 0;
    port = port * 10 + (c - '0');
  }
  return port <= 65535 ? port : 0;
}

std::pair<Finished, platform::Error> RunToEnd(ChildProcess::Options options) {
  TempDir capture("tavrosk-run");
  if (!capture.ok()) {
    return {Finished{}, platform::Error("no temporary directory")};
  }
  // `options` is a copy, so the caller's own stdout_path is not changed.
  options.stdout_path = capture.File("stdout");
  ChildProcess child;
  if (platform::Error err = child.Start(options)) return {Finished{}, err};
  Finished finished;
  finished.status = child.Wait();
  // Read after Wait, when the output is complete, and before `capture` removes the file on return.
  finished.output = ReadFile(options.stdout_path).value_or("");
  return {std::move(finished), platform::Error()};
}

std::pair<ProcSample, platform::Error> ReadProc(pid_t pid) {
  ProcSample sample;
  const std::string base = "/proc/" + std::to_string(pid);
  std::optional<std::string> status = ReadFile(base + "/status");
  std::optional<std::string> stat = ReadFile(base + "/stat");
  if (!status || !stat) {
    return {sample,
            platform::Error("process " + std::to_string(pid) + " is gone")};
  }
  std::istringstream lines(*status);
  std::string line;
  while (std::getline(lines, line)) {
    if (line.rfind("VmRSS:", 0) == 0) {
      // strtoull skips the blanks and stops at the unit: "VmRSS:   2048 kB" gives 2048 * 1024 =
      // 2097152 bytes. Without such a line the value stays 0.
      sample.rss_bytes = std::strtoull(line.c_str() + 6, nullptr, 10) * 1024;
    } else if (line.rfind("Threads:", 0) == 0) {
      sample.threads = std::strtoll(line.c_str() + 8, nullptr, 10);
    }
  }
  // The command name may hold blanks and parentheses: fields are counted
  // from the last ')'. utime and stime are fields 14 and 15.
  const size_t close = stat->rfind(')');
  if (close == std::string::npos) {
    return {sample, platform::Error("unexpected " + base + "/stat")};
  }
  // Skips ") ", so "42 (a b) S 1" leaves "S 1" and the first text read is field 3, where `number`
  // starts.
  std::istringstream fields(stat->substr(close + 2));
  std::string field;
  const double tick = static_cast<double>(sysconf(_SC_CLK_TCK));
  for (int number = 3; fields >> field; ++number) {
    if (number == 14) {
      // The kernel counts in clock ticks: 250 at 100 ticks a second is 2.5 seconds.
      sample.user_seconds = std::strtod(field.c_str(), nullptr) / tick;
    }
    if (number == 15) {
      sample.system_seconds = std::strtod(field.c_str(), nullptr) / tick;
      break;
    }
  }
  return {sample, platform::Error()};
}

}  // namespace support
