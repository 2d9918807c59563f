// platform::log: the server's log on standard error.
//
// Every line has the form
//   2026/12/26 02:52:39 basic.cpp:123: message
// (local date and time, the base name and line of the logging call, the
// message) and ends in one LF, added when the message lacks it. Each line is
// written with a single write, so lines from different threads never mix.
// What a library writes on standard error by itself is made log lines too,
// by running the library's call through WriteStderrOf. Safe to call from any
// thread.
#ifndef TAVROSK_PLATFORM_LOG_H_
#define TAVROSK_PLATFORM_LOG_H_

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/fmt.h"
#include "platform/mutex.h"

namespace platform::log {

// Writes one log line for the call site file:line.
void Write(const char* file, int line, std::string_view message);

// Writes one log line for file:line with `format` formatted with `args`
// (platform::fmt); LOGF below passes the call site.
template <class... T>
void Printf(const char* file, int line, std::string_view format,
            const T&... args) {
  Write(file, line, fmt::Format(format, args...));
}

// Runs `call` with standard error pointed at an in-memory file, then points
// it back and logs each line that `call` wrote there as a line of file:line
// (a last line without LF included); LOG_STDERR_OF below passes the call
// site. The log's lock is held throughout, so no other log line falls into
// or between those lines, and anything written to standard error meanwhile
// is logged with them. For library functions that report on standard error
// themselves. `call` must not log (the lock is not re-entrant) and must not
// wait for a thread that logs. Should no descriptor be left for the
// in-memory file, `call` runs with standard error as it is.
void WriteStderrOf(const char* file, int line,
                   const std::function<void()>& call);

// Where log lines go: standard error or the active capture (log.cpp).
struct Output;

// While a Capture is alive, log lines are recorded in it instead of being
// written to standard error (for tests). Captures nest: the newest one wins.
class Capture {
 public:
  // Starts recording, in front of any capture already alive.
  Capture();
  // Stops recording; the capture before it records again.
  ~Capture();
  Capture(const Capture&) = delete;
  Capture& operator=(const Capture&) = delete;

  // Whole lines, prefix and LF included.
  std::vector<std::string> Lines() const EXCLUDES(mu_);
  // The messages alone: each line without its date, time and call site, and
  // without its LF.
  std::vector<std::string> Messages() const EXCLUDES(mu_);
  // Forgets the lines recorded so far.
  void Clear() EXCLUDES(mu_);

 private:
  friend struct Output;
  void Record(std::string line) EXCLUDES(mu_);

  mutable Mutex mu_;
  std::vector<std::string> lines_ GUARDED_BY(mu_);
  // The capture that was active before this one; read and written under
  // the log's lock (Output, log.cpp), by the constructor and the destructor
  // only.
  Capture* previous_;
};

}  // namespace platform::log

// LOGF("Client created: %s", name): one log line from this call site.
#define LOGF(...) ::platform::log::Printf(__FILE__, __LINE__, __VA_ARGS__)

// LOG_STDERR_OF([] { ProfilerStop(); }): what the call writes on standard
// error, as log lines of this call site.
#define LOG_STDERR_OF(call) \
  ::platform::log::WriteStderrOf(__FILE__, __LINE__, call)

#endif  // TAVROSK_PLATFORM_LOG_H_
