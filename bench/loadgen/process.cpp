/*
 * Runs another program as a child process, watches its output files and samples its memory and CPU
 * use from Linux's /proc. Start forks and execs with stdout and stderr sent to files, and
 * WaitForLine can then poll such a file until a marker shows up, the child ends or time runs out.
 * The child's life hangs on pid_: a negative value means there is nothing to signal or reap, and
 * both Running and Kill reset it after reaping.
 */
#include "bench/loadgen/process.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string_view>
#include <thread>

namespace loadgen {

Child::~Child() { Kill(); }

platform::Error Child::Start(const std::vector<std::string>& argv,
                             const std::string& dir,
                             const std::string& out_path,
                             const std::string& err_path,
                             const std::vector<std::string>& env) {
  // Both pointer arrays are built before the fork, since allocating in the child could deadlock on
  // a lock held by another thread. They borrow the strings of argv and env, and argv needs at
  // least the program's path.
  std::vector<char*> args;
  for (const std::string& arg : argv)
    args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  // The entries of `env` replace inherited ones of the same name.
  std::vector<char*> environment;
  for (const std::string& entry : env) {
    environment.push_back(const_cast<char*>(entry.c_str()));
  }
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string_view inherited = *e;
    // Whole names are compared: an entry "PATH=/x" drops the inherited "PATH=/bin" but keeps
    // "PATHS=1".
    const std::string_view name = inherited.substr(0, inherited.find('='));
    bool replaced = false;
    for (const std::string& entry : env) {
      replaced = replaced || entry.substr(0, entry.find('=')) == name;
    }
    if (!replaced) environment.push_back(*e);
  }
  environment.push_back(nullptr);
  const pid_t parent = getpid();
  const pid_t pid = fork();
  if (pid < 0) return platform::SystemError("fork", errno);
  if (pid == 0) {
    // Only async-signal-safe calls from here to exec.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    // If the parent died before prctl took effect, no death signal would come; a changed parent
    // pid reveals that.
    if (getppid() != parent) _exit(127);
    // Opened before chdir, so relative output paths start from the caller's directory, while a
    // relative program path is resolved from dir.
    const int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (out < 0 || err < 0 || chdir(dir.c_str()) != 0) _exit(127);
    dup2(out, 1);
    dup2(err, 2);
    const int null = open("/dev/null", O_RDONLY);
    if (null >= 0) dup2(null, 0);
    execve(args[0], args.data(), environment.data());
    // Reached only when execve fails. Start has reported success by then, so the caller sees this
    // as a child that ended early.
    _exit(127);
  }
  pid_ = pid;
  return platform::Error();
}

std::optional<std::string> Child::WaitForLine(
    const std::string& path, const std::string& marker,
    std::chrono::milliseconds timeout) {
  const auto until = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < until) {
    if (std::optional<std::string> text = ReadFile(path)) {
      std::istringstream lines(*text);
      std::string line;
      while (std::getline(lines, line)) {
        // Only whole lines: the last one may still be being written.
        if (lines.eof()) break;
        const size_t at = line.find(marker);
        // With marker "port ", the line "on port 8080" yields "8080".
        if (at != std::string::npos) return line.substr(at + marker.size());
      }
    }
    if (!Running()) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return std::nullopt;
}

bool Child::Running() {
  if (pid_ < 0) return false;
  int status = 0;
  // WNOHANG gives 0 while the child still runs. Once it is reaped its pid may be reused, so pid_
  // is cleared to keep Kill from hitting a stranger.
  const pid_t done = waitpid(pid_, &status, WNOHANG);
  if (done == pid_) {
    pid_ = -1;
    return false;
  }
  return true;
}

void Child::Kill() {
  if (pid_ < 0) return;
  kill(pid_, SIGKILL);
  int status = 0;
  // Waiting leaves no zombie; a signal that interrupts the wait just repeats it.
  while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
  }
  pid_ = -1;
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
      // The kernel reports kB: "VmRSS: 2048 kB" becomes 2097152 bytes.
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
  // Skipping ") " makes the first word read field 3, hence the loop's start value.
  std::istringstream fields(stat->substr(close + 2));
  std::string field;
  // CPU times are in clock ticks: 250 ticks at 100 per second are 2.5 seconds.
  const double tick = static_cast<double>(sysconf(_SC_CLK_TCK));
  for (int number = 3; fields >> field; ++number) {
    if (number == 14)
      sample.user_seconds = std::strtod(field.c_str(), nullptr) / tick;
    if (number == 15) {
      sample.system_seconds = std::strtod(field.c_str(), nullptr) / tick;
      break;
    }
  }
  return {sample, platform::Error()};
}

std::pair<std::string, platform::Error> MakeTempDir(const std::string& prefix) {
  std::string pattern = "/tmp/" + prefix + "-XXXXXX";
  // mkdtemp writes the chosen name over the X's, so pattern then holds the real path.
  if (mkdtemp(pattern.data()) == nullptr) {
    return {"", platform::SystemError("mkdtemp", errno)};
  }
  return {pattern, platform::Error()};
}

void RemoveTempDir(const std::string& dir) {
  if (DIR* listing = opendir(dir.c_str())) {
    while (const dirent* entry = readdir(listing)) {
      const std::string name = entry->d_name;
      if (name == "." || name == "..") continue;
      // unlink does not remove subdirectories, so this suits flat directories only.
      unlink((dir + "/" + name).c_str());
    }
    closedir(listing);
  }
  rmdir(dir.c_str());
}

std::optional<std::string> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // Only a failed open gives nullopt; an empty file gives an empty string.
  if (!in) return std::nullopt;
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace loadgen
