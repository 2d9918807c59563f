// The log of many sessions checked whole; the server's threads and sessions
// waited for.
#include "tests/longrun/session_log.h"

#include <chrono>
#include <set>
#include <thread>

#include "tests/support/child_process.h"

namespace longrun {
namespace {

// The name at the start of "Player 12 is quitting", or empty.
std::string_view LeadingPlayer(std::string_view text) {
  if (!text.starts_with("Player ")) return {};
  size_t i = 7;
  while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
  return i == 7 ? std::string_view() : text.substr(0, i);
}

bool IsPlayerName(std::string_view text) {
  return !text.empty() && LeadingPlayer(text) == text;
}

// Whether `error`, logged for a session that ended as `ending`, fits it.
// A peer that goes away without QUIT is seen by the read as the end of the
// stream or a reset; a write to it from another thread may fail first, and
// the first error is the one kept. A reset can even read as the end of the
// stream: the system reports it once, so when a write on another thread
// took the report, the read that follows sees only that the connection is
// shut (and may store its EOF before the writer stores its error).
bool ErrorFits(Ending ending, std::string_view error) {
  const bool reset = error.ends_with(": Connection reset by peer") ||
                     error.ends_with(": Broken pipe");
  switch (ending) {
    case Ending::kQuit:
      return false;
    case Ending::kClose:
    case Ending::kReset:
      return error == "EOF" || reset;
    case Ending::kStalled:
      return error.starts_with("write tcp ") &&
             error.ends_with(": i/o timeout");
  }
  return false;
}

// "EOF", or the error without the addresses: "read: Connection reset by
// peer".
std::string ErrorShape(std::string_view error) {
  if (error == "EOF") return "EOF";
  const std::string_view op = error.substr(0, error.find(' '));
  const size_t colon = error.rfind(": ");
  return std::string(op) + ":" +
         std::string(colon == std::string_view::npos ? error
                                                     : error.substr(colon + 1));
}

// The names of the players whose sessions `log` says have ended.
std::set<std::string, std::less<>> EndedSessions(
    const std::vector<std::string>& log) {
  std::set<std::string, std::less<>> ended;
  for (const std::string& m : log) {
    if (m.starts_with("Spawn ending for ")) ended.insert(m.substr(17));
  }
  return ended;
}

}  // namespace

std::string CheckSessionLog(const std::vector<std::string>& log,
                            const std::vector<Run::Departure>& sessions,
                            std::map<std::string, long>* errors) {
  std::vector<std::string> problems;
  auto problem = [&](std::string p) {
    if (problems.size() < 40) problems.push_back(std::move(p));
  };

  // What each session logged, in order: "created", "quitting", "receiver",
  // "comms:<error>", "spawn".
  std::map<std::string, std::vector<std::string>, std::less<>> events;
  size_t connections = 0;
  bool started = false;
  for (const std::string& line : log) {
    std::string_view m = line;
    if (!started) {
      started = m.starts_with("Accepting connections on: ");
      continue;
    }
    std::string_view name;
    std::string event;
    if (m.starts_with("Connection from ") && m.ends_with(".")) {
      ++connections;
      continue;
    } else if (m.starts_with("Client created: ")) {
      name = m.substr(16);
      event = "created";
    } else if (m.starts_with("receiver ending for ")) {
      name = m.substr(20);
      event = "receiver";
    } else if (m.starts_with("Spawn ending for ")) {
      name = m.substr(17);
      event = "spawn";
    } else if (m.starts_with("Comms error for: ")) {
      const std::string_view rest = m.substr(17);
      name = LeadingPlayer(rest);
      if (!rest.substr(name.size()).starts_with(", ")) name = {};
      event = "comms:" + std::string(rest.substr(name.size() + 2));
    } else if (m.ends_with(" is quitting")) {
      name = m.substr(0, m.size() - 12);
      event = "quitting";
    }
    if (!IsPlayerName(name)) {
      problem("unexpected log line: " + line);
      continue;
    }
    events[std::string(name)].push_back(std::move(event));
  }
  if (!started) problem("the log never says it accepts connections");
  if (connections != sessions.size()) {
    problem(std::to_string(connections) + " \"Connection from\" lines for " +
            std::to_string(sessions.size()) + " sessions");
  }

  std::set<std::string> expected;
  for (const Run::Departure& s : sessions) {
    expected.insert(s.name);
    const auto found = events.find(s.name);
    if (found == events.end()) {
      problem(s.name + ": no log lines at all");
      continue;
    }
    const std::vector<std::string>& got = found->second;
    std::vector<std::string> want = {"created"};
    if (s.ending == Ending::kQuit) want.push_back("quitting");
    want.push_back("receiver");
    std::string error;
    if (s.ending != Ending::kQuit) {
      // The error text is checked below; take the one logged, if any.
      for (const std::string& e : got) {
        if (e.starts_with("comms:")) error = e.substr(6);
      }
      want.push_back("comms:" + error);
    }
    want.push_back("spawn");
    if (got != want) {
      std::string shown;
      for (const std::string& e : got) shown += " [" + e + "]";
      problem(s.name + " (" + std::string(EndingName(s.ending)) +
              ") logged:" + shown);
      continue;
    }
    if (s.ending != Ending::kQuit) {
      if (!ErrorFits(s.ending, error)) {
        problem(s.name + " (" + std::string(EndingName(s.ending)) +
                ") ended with the error \"" + error + "\"");
      }
      ++(*errors)[std::string(EndingName(s.ending)) + ": " + ErrorShape(error)];
    }
  }
  for (const auto& [name, list] : events) {
    if (expected.count(name) == 0) problem(name + ": a session nobody ran");
  }

  std::string out;
  for (const std::string& p : problems) out += p + "\n";
  return out;
}

int ServerThreads(const support::ServerProcess& server) {
  auto [sample, err] = support::ReadProc(server.pid());
  return err ? -1 : static_cast<int>(sample.threads);
}

int IdleServerThreads(Run& run, const support::ServerProcess& server) {
  Bot probe(run, 0);
  if (!probe.Join()) return -1;
  const int with_session = ServerThreads(server);
  if (!probe.Quit() ||
      !WaitForSessionEnds(server, {probe.name()}, std::chrono::seconds(10)) ||
      !WaitForServerThreads(server, with_session - 1,
                            std::chrono::seconds(10))) {
    return -1;
  }
  return ServerThreads(server);
}

bool WaitForServerThreads(const support::ServerProcess& server, int count,
                          platform::Duration timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    const int now = ServerThreads(server);
    if (now >= 0 && now <= count) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

bool WaitForSessionEnds(const support::ServerProcess& server,
                        const std::vector<std::string>& names,
                        platform::Duration timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    const std::set<std::string, std::less<>> ended =
        EndedSessions(server.LogMessages());
    bool all = true;
    for (const std::string& name : names) all = all && ended.count(name) != 0;
    if (all) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

std::string DescribeUnendedSessions(const support::ServerProcess& server,
                                    const std::vector<std::string>& names) {
  const std::vector<std::string> log = server.LogMessages();
  const std::set<std::string, std::less<>> ended = EndedSessions(log);
  std::string report = "sessions without \"Spawn ending\":";
  for (const std::string& name : names) {
    if (ended.count(name) != 0) continue;
    report += "\n  " + name + ":";
    for (const std::string& m : log) {
      // "Player 1" must not match "Player 12".
      const size_t at = m.find(name);
      if (at == std::string::npos) continue;
      const size_t after = at + name.size();
      if (after < m.size() && m[after] >= '0' && m[after] <= '9') continue;
      report += "\n    " + m;
    }
  }
  report += "\nserver threads:\n";
  support::ChildProcess::Options gdb;
  gdb.argv = {"/bin/sh", "-c",
              "gdb -p " + std::to_string(server.pid()) +
                  " -batch -ex 'thread apply all bt' 2>&1"};
  report += support::RunToEnd(gdb).first.output;
  return report;
}

}  // namespace longrun
