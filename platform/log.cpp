// The log line's form, its one write to standard error, and log captures.
#include "platform/log.h"

#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <string>

namespace platform::log {

namespace {

// Where log lines go. Its lock guards the active capture and serialises
// writes to standard error, so a line longer than the pipe's atomic size
// still comes out whole. Lock order: platform/mutex.h.
struct Output {
  Mutex mu;
  Capture* active_capture GUARDED_BY(mu) = nullptr;
};

Output& output() {
  static auto* out = new Output;  // never destroyed: threads may log late
  return *out;
}

std::string_view BaseName(const char* file) {
  std::string_view path(file);
  const size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

void AppendTwoDigits(std::string& out, int value) {
  out += static_cast<char>('0' + value / 10 % 10);
  out += static_cast<char>('0' + value % 10);
}

// "2026/12/26 02:52:39 " in local time.
void AppendTimestamp(std::string& out) {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  out += std::to_string(local.tm_year + 1900);
  out += '/';
  AppendTwoDigits(out, local.tm_mon + 1);
  out += '/';
  AppendTwoDigits(out, local.tm_mday);
  out += ' ';
  AppendTwoDigits(out, local.tm_hour);
  out += ':';
  AppendTwoDigits(out, local.tm_min);
  out += ':';
  AppendTwoDigits(out, local.tm_sec);
  out += ' ';
}

void WriteAll(int fd, std::string_view data) {
  while (!data.empty()) {
    const ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return;  // nowhere left to report a failing log
    }
    data.remove_prefix(static_cast<size_t>(n));
  }
}

// The message part of a whole line: after "date time file:line: ".
std::string_view MessageOf(std::string_view line) {
  // Skip the date and the time, then the call site up to ": ".
  size_t space = line.find(' ');
  if (space != std::string_view::npos) space = line.find(' ', space + 1);
  if (space == std::string_view::npos) return line;
  const size_t colon = line.find(": ", space + 1);
  if (colon == std::string_view::npos) return line;
  std::string_view message = line.substr(colon + 2);
  if (!message.empty() && message.back() == '\n') message.remove_suffix(1);
  return message;
}

}  // namespace

void Write(const char* file, int line, std::string_view message) {
  std::string text;
  text.reserve(message.size() + 48);
  AppendTimestamp(text);
  text += BaseName(file);
  text += ':';
  text += std::to_string(line);
  text += ": ";
  text += message;
  if (text.back() != '\n') text += '\n';

  Output& out = output();
  MutexLock guard(out.mu);
  if (out.active_capture != nullptr) {
    out.active_capture->Record(std::move(text));
    return;
  }
  WriteAll(STDERR_FILENO, text);
}

Capture::Capture() {
  Output& out = output();
  MutexLock guard(out.mu);
  previous_ = out.active_capture;
  out.active_capture = this;
}

Capture::~Capture() {
  Output& out = output();
  MutexLock guard(out.mu);
  out.active_capture = previous_;
}

void Capture::Record(std::string line) {
  MutexLock guard(mu_);
  lines_.push_back(std::move(line));
}

std::vector<std::string> Capture::Lines() const {
  MutexLock guard(mu_);
  return lines_;
}

std::vector<std::string> Capture::Messages() const {
  MutexLock guard(mu_);
  std::vector<std::string> messages;
  messages.reserve(lines_.size());
  for (const std::string& line : lines_) {
    messages.emplace_back(MessageOf(line));
  }
  return messages;
}

void Capture::Clear() {
  MutexLock guard(mu_);
  lines_.clear();
}

}  // namespace platform::log
