// The log line's form, its one write to standard error, what libraries
// write on standard error made log lines, and log captures.
#include "platform/log.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <string>

namespace platform::log {

namespace {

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

// The line "date time file:line: message" with its LF.
std::string LineOf(const char* file, int line, std::string_view message) {
  std::string text;
  text.reserve(message.size() + 48);
  AppendTimestamp(text);
  text += BaseName(file);
  text += ':';
  text += std::to_string(line);
  text += ": ";
  text += message;
  if (text.back() != '\n') text += '\n';
  return text;
}

// Points `fd` at what `to` refers to, retrying while the call is
// interrupted; false when it cannot.
bool PointAt(int fd, int to) {
  while (::dup2(to, fd) < 0) {
    if (errno != EINTR && errno != EBUSY) return false;
  }
  return true;
}

// All that the file `fd` holds, from its start.
std::string ReadAll(int fd) {
  std::string text;
  char buf[4096];
  for (;;) {
    const auto at = static_cast<off_t>(text.size());
    const ssize_t n = ::pread(fd, buf, sizeof buf, at);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return text;
    text.append(buf, static_cast<size_t>(n));
  }
}

// Runs `call` with standard error pointed at a fresh in-memory file and
// returns what was written there. An in-memory file, not a pipe: a pipe that
// fills would block the writer, which we only read once it is done. When
// there is no descriptor for it, `call` runs with standard error as it is.
std::string StderrOf(const std::function<void()>& call) {
  const int memory = ::memfd_create("stderr", MFD_CLOEXEC);
  if (memory < 0) {
    call();
    return "";
  }
  const int saved = ::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 0);
  std::fflush(stderr);  // what stdio holds goes where it was meant to go
  if (saved < 0 || !PointAt(STDERR_FILENO, memory)) {
    if (saved >= 0) ::close(saved);
    ::close(memory);
    call();
    return "";
  }
  call();
  std::fflush(stderr);
  PointAt(STDERR_FILENO, saved);
  ::close(saved);
  std::string text = ReadAll(memory);
  ::close(memory);
  return text;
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

// Where log lines go. Its lock guards the active capture and standard error
// itself: it serialises writes there, so a line longer than the pipe's
// atomic size still comes out whole, and it is held while WriteStderrOf
// points standard error elsewhere. Lock order: platform/mutex.h.
struct Output {
  Mutex mu;
  Capture* active_capture GUARDED_BY(mu) = nullptr;

  // Writes one whole line to the active capture or to standard error.
  void Emit(std::string line) REQUIRES(mu) {
    if (active_capture != nullptr) {
      active_capture->Record(std::move(line));
      return;
    }
    WriteAll(STDERR_FILENO, line);
  }
};

namespace {

Output& output() {
  static auto* out = new Output;  // never destroyed: threads may log late
  return *out;
}

}  // namespace

void Write(const char* file, int line, std::string_view message) {
  std::string text = LineOf(file, line, message);
  Output& out = output();
  MutexLock guard(out.mu);
  out.Emit(std::move(text));
}

void WriteStderrOf(const char* file, int line,
                   const std::function<void()>& call) {
  Output& out = output();
  MutexLock guard(out.mu);
  const std::string text = StderrOf(call);
  std::string_view rest = text;
  while (!rest.empty()) {
    const size_t end = rest.find('\n');
    const std::string_view message = rest.substr(0, end);
    out.Emit(LineOf(file, line, message));
    rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
  }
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
