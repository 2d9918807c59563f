// The server binary in a temporary directory of its own, and its log.
#include "tests/support/server_process.h"

#include <cstdlib>
#include <filesystem>

namespace support {
namespace {

// Runs a server binary inside a temporary directory and learns about it through the log file that
// receives its standard error. Files and limits are gathered first, Start hands them to the child
// process, and the waiting calls then read the log again until the wanted text shows up. Log lines
// are split and stripped of their prefix on every call; nothing of the log is cached.
bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Whether `text` starts with "YYYY/MM/DD HH:MM:SS ".
bool hasTimestamp(std::string_view text) {
  // A '0' stands for a digit and other characters for themselves. Only the shape is checked, so
  // "9999/99/99 99:99:99 " passes too.
  static constexpr std::string_view kShape = "0000/00/00 00:00:00 ";
  if (text.size() < kShape.size()) return false;
  for (size_t i = 0; i < kShape.size(); ++i) {
    if (kShape[i] == '0' ? !isDigit(text[i]) : text[i] != kShape[i]) {
      return false;
    }
  }
  return true;
}

}  // namespace

std::string StripLogPrefix(std::string_view line) {
  if (!hasTimestamp(line)) return std::string(line);
  // 20 is the length of kShape, which hasTimestamp has just matched.
  std::string_view rest = line.substr(20);
  // "file.cpp:123: message": the first ':' followed by digits and ": ".
  const size_t colon = rest.find(':');
  if (colon == std::string_view::npos) return std::string(line);
  size_t i = colon + 1;
  while (i < rest.size() && isDigit(rest[i])) ++i;
  // At least one digit must follow the colon. "main.cpp:12: ready" passes and leaves "ready";
  // "note: ready" fails, and the whole line comes back with its timestamp.
  if (i == colon + 1 || rest.substr(i, 2) != ": ") return std::string(line);
  return std::string(rest.substr(i + 2));
}

ServerProcess::ServerProcess(std::string_view prefix) : root_(prefix) {
  // Both paths stay empty then: Log gives an empty text and Start reports the error.
  if (!root_.ok()) return;
  work_dir_ = root_.File("work");
  log_path_ = root_.File("stderr.log");
  std::error_code ec;
  // The error code overload does not throw. If "work" is not there, the child cannot enter it and
  // Start fails with that reason.
  std::filesystem::create_directory(work_dir_, ec);
  if (std::getenv("TAVROSK_E2E_KEEP") != nullptr) root_.Keep();
}

// The child goes before its directory.
ServerProcess::~ServerProcess() { Stop(); }

platform::Error ServerProcess::WriteFile(std::string_view relative_path,
                                         std::string_view contents) {
  return root_.Write("work/" + std::string(relative_path), contents);
}

void ServerProcess::SetEnv(std::string name, std::string value) {
  options_.env.emplace_back(std::move(name), std::move(value));
}

void ServerProcess::SetOpenFileLimit(uint64_t soft_limit,
                                     std::optional<uint64_t> hard_limit) {
  options_.open_file_soft = soft_limit;
  options_.open_file_hard = hard_limit;
}

void ServerProcess::SetAddressSpaceLimit(uint64_t bytes) {
  options_.address_space = bytes;
}

platform::Error ServerProcess::Start(const std::string& binary) {
  if (!root_.ok()) return platform::Error("no temporary directory");
  // The pid stays set after the child ends, so an object that has forked once cannot start again,
  // unlike ChildProcess itself.
  if (child_.pid() > 0) return platform::Error("already started");
  options_.argv = {binary};
  options_.dir = work_dir_;
  options_.stdout_path = root_.File("stdout.log");
  options_.stderr_path = log_path_;
  return child_.Start(options_);
}

int ServerProcess::StartWith(const std::string& binary, std::string_view world,
                             std::string_view config,
                             platform::Duration timeout) {
  // An Error is true on failure, so the first failing step skips the rest. The files come before
  // Start so that the server finds them.
  if (WriteFile("config.trj", config) || WriteFile("world.trj", world) ||
      Start(binary)) {
    return 0;
  }
  return WaitForPort(timeout);
}

bool ServerProcess::Running() { return child_.Running(); }

std::optional<int> ServerProcess::WaitExit(platform::Duration timeout) {
  return child_.WaitExit(timeout);
}

void ServerProcess::Stop() { child_.Kill(); }

std::string ServerProcess::Log() const {
  if (log_path_.empty()) return "";
  return ReadFile(log_path_).value_or("");
}

std::vector<std::string> ServerProcess::LogLines() const {
  return CompleteLines(Log());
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
  // Counting begins anew over the whole log on each poll, so lines written before this call count
  // as well.
  return child_.WaitFor(timeout, [&] {
    int found = 0;
    for (const std::string& line : LogLines()) {
      if (line.find(text) != std::string::npos) ++found;
    }
    return found >= count;
  });
}

int ServerProcess::WaitForPort(platform::Duration timeout) {
  const std::optional<std::string> address =
      WaitForLine(child_, log_path_, "Accepting connections on: ", timeout);
  return address ? PortOf(*address) : 0;
}

}  // namespace support
