#include "tests/support/server_process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

extern char** environ;

namespace e2e {
namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kPollInterval = std::chrono::milliseconds(10);

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Whether `text` starts with "YYYY/MM/DD HH:MM:SS ".
bool hasTimestamp(std::string_view text) {
  static constexpr std::string_view kShape = "0000/00/00 00:00:00 ";
  if (text.size() < kShape.size()) return false;
  for (size_t i = 0; i < kShape.size(); ++i) {
    if (kShape[i] == '0' ? !isDigit(text[i]) : text[i] != kShape[i]) {
      return false;
    }
  }
  return true;
}

// Reports `code` (an errno) to the parent and ends the child. Only
// async-signal-safe calls: this runs in the child of a threaded process.
[[noreturn]] void childFail(int report_fd, int code) {
  ssize_t ignored = write(report_fd, &code, sizeof code);
  (void)ignored;
  _exit(127);
}

}  // namespace

std::string StripLogPrefix(std::string_view line) {
  if (!hasTimestamp(line)) return std::string(line);
  std::string_view rest = line.substr(20);
  // "file.cpp:123: message": the first ':' followed by digits and ": ".
  const size_t colon = rest.find(':');
  if (colon == std::string_view::npos) return std::string(line);
  size_t i = colon + 1;
  while (i < rest.size() && isDigit(rest[i])) ++i;
  if (i == colon + 1 || rest.substr(i, 2) != ": ") return std::string(line);
  return std::string(rest.substr(i + 2));
}

ServerProcess::ServerProcess() {
  std::error_code ec;
  std::string pattern =
      (std::filesystem::temp_directory_path(ec) / "tavrosk-e2e-XXXXXX")
          .string();
  if (ec || mkdtemp(pattern.data()) == nullptr) return;
  root_ = pattern;
  work_dir_ = root_ + "/work";
  log_path_ = root_ + "/stderr.log";
  std::filesystem::create_directory(work_dir_, ec);
}

ServerProcess::~ServerProcess() {
  Stop();
  if (!root_.empty() && std::getenv("TAVROSK_E2E_KEEP") == nullptr) {
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
  }
}

platform::Error ServerProcess::WriteFile(std::string_view relative_path,
                                         std::string_view contents) {
  if (root_.empty()) return platform::Error("no temporary directory");
  const std::filesystem::path path =
      std::filesystem::path(work_dir_) / relative_path;
  std::error_code ec;
  std::filesystem::create_directories(path.parent_path(), ec);
  if (ec) {
    return platform::Error("mkdir " + path.string() + ": " + ec.message());
  }
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(contents.data(), static_cast<std::streamsize>(contents.size()));
  out.close();
  if (!out) return platform::Error("write " + path.string() + " failed");
  return platform::Error();
}

void ServerProcess::SetEnv(std::string name, std::string value) {
  env_.emplace_back(std::move(name), std::move(value));
}

void ServerProcess::SetOpenFileLimit(uint64_t soft_limit,
                                     std::optional<uint64_t> hard_limit) {
  open_file_soft_ = soft_limit;
  open_file_hard_ = hard_limit;
}

platform::Error ServerProcess::Start(const std::string& binary) {
  if (root_.empty()) return platform::Error("no temporary directory");
  if (pid_ > 0) return platform::Error("already started");

  // Everything the child needs is made before fork: after it, the child of
  // a threaded process may only make async-signal-safe calls.
  std::vector<std::string> env_texts;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string_view text(*entry);
    const std::string_view name = text.substr(0, text.find('='));
    bool replaced = false;
    for (const auto& [key, value] : env_) replaced |= key == name;
    if (!replaced) env_texts.emplace_back(text);
  }
  for (const auto& [key, value] : env_) env_texts.push_back(key + "=" + value);
  std::vector<char*> envp;
  for (auto& text : env_texts) envp.push_back(text.data());
  envp.push_back(nullptr);
  std::string argv0 = binary;
  char* argv[] = {argv0.data(), nullptr};
  const std::string stdout_path = root_ + "/stdout.log";
  rlimit limit{};
  getrlimit(RLIMIT_NOFILE, &limit);
  if (open_file_soft_) limit.rlim_cur = *open_file_soft_;
  if (open_file_hard_) limit.rlim_max = *open_file_hard_;
  const bool set_limit = open_file_soft_.has_value();

  // The child reports a failure before exec through this pipe; exec closes
  // it, so the parent reading end-of-stream means the binary runs.
  int report[2];
  if (pipe2(report, O_CLOEXEC) != 0) {
    return platform::SystemError("pipe", errno);
  }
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
    if (getppid() != parent) _exit(127);
    const int in = open("/dev/null", O_RDONLY);
    const int out =
        open(stdout_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err = open(log_path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in < 0 || out < 0 || err < 0) childFail(report[1], errno);
    if (dup2(in, 0) < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0) {
      childFail(report[1], errno);
    }
    if (chdir(work_dir_.c_str()) != 0) childFail(report[1], errno);
    if (set_limit && setrlimit(RLIMIT_NOFILE, &limit) != 0) {
      childFail(report[1], errno);
    }
    // Nothing else of the test process leaks into the server.
    for (int fd = 3; fd < 1024; ++fd) {
      if (fd != report[1]) close(fd);
    }
    execve(argv0.c_str(), argv, envp.data());
    childFail(report[1], errno);
  }
  close(report[1]);
  pid_ = pid;
  int code = 0;
  ssize_t n;
  do {
    n = read(report[0], &code, sizeof code);
  } while (n < 0 && errno == EINTR);
  close(report[0]);
  if (n > 0) {
    reap(true);
    return platform::SystemError("start " + binary, code);
  }
  return platform::Error();
}

bool ServerProcess::reap(bool wait) {
  if (pid_ <= 0 || reaped_) return reaped_;
  int status = 0;
  pid_t got;
  do {
    got = waitpid(pid_, &status, wait ? 0 : WNOHANG);
  } while (got < 0 && errno == EINTR);
  if (got != pid_) return false;
  reaped_ = true;
  if (WIFEXITED(status)) {
    exit_status_ = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    exit_status_ = 128 + WTERMSIG(status);
  }
  return true;
}

bool ServerProcess::Running() { return pid_ > 0 && !reap(false); }

std::optional<int> ServerProcess::WaitExit(platform::Duration timeout) {
  if (pid_ <= 0) return std::nullopt;
  const auto deadline = Clock::now() + timeout;
  while (!reap(false)) {
    if (Clock::now() >= deadline) return std::nullopt;
    std::this_thread::sleep_for(kPollInterval);
  }
  return exit_status_;
}

void ServerProcess::Stop() {
  if (pid_ <= 0 || reaped_) return;
  kill(pid_, SIGKILL);
  reap(true);
}

std::string ServerProcess::Log() const {
  if (log_path_.empty()) return "";
  return readFile(log_path_);
}

std::vector<std::string> ServerProcess::LogLines() const {
  const std::string log = Log();
  std::vector<std::string> lines;
  size_t start = 0;
  size_t lf;
  while ((lf = log.find('\n', start)) != std::string::npos) {
    lines.push_back(log.substr(start, lf - start));
    start = lf + 1;
  }
  return lines;
}

std::vector<std::string> ServerProcess::LogMessages() const {
  std::vector<std::string> messages;
  for (const std::string& line : LogLines()) {
    messages.push_back(StripLogPrefix(line));
  }
  return messages;
}

bool ServerProcess::WaitForLog(std::string_view text,
                               platform::Duration timeout, int count) {
  const auto deadline = Clock::now() + timeout;
  for (;;) {
    // Whether the child still runs is read before the log, so the lines of
    // a child that just ended are all looked at once more.
    const bool running = Running();
    int found = 0;
    for (const std::string& line : LogLines()) {
      if (line.find(text) != std::string::npos) ++found;
    }
    if (found >= count) return true;
    if (!running || Clock::now() >= deadline) return false;
    std::this_thread::sleep_for(kPollInterval);
  }
}

int ServerProcess::WaitForPort(platform::Duration timeout) {
  static constexpr std::string_view kLine = "Accepting connections on: ";
  if (!WaitForLog(kLine, timeout)) return 0;
  for (const std::string& line : LogLines()) {
    const size_t at = line.find(kLine);
    if (at == std::string::npos) continue;
    const size_t colon = line.rfind(':');
    if (colon < at + kLine.size()) return 0;
    int port = 0;
    for (size_t i = colon + 1; i < line.size(); ++i) {
      if (!isDigit(line[i]) || port > 65535) return 0;
      port = port * 10 + (line[i] - '0');
    }
    return port <= 65535 ? port : 0;
  }
  return 0;
}

}  // namespace e2e
