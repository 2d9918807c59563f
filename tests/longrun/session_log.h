// longrun::CheckSessionLog: the server's log of many sessions, checked whole.
//
// Every session must leave its lines once each, in order: "Client created",
// "is quitting" exactly when it quit, "receiver ending", a "Comms error"
// line exactly when it did not quit (with a text that fits how it ended),
// and "Spawn ending" last. No session may be logged that the test did not
// run, and after start-up nothing else may be logged but the "Connection
// from" line of each session.
#ifndef TAVROSK_TESTS_LONGRUN_SESSION_LOG_H_
#define TAVROSK_TESTS_LONGRUN_SESSION_LOG_H_

#include <map>
#include <string>
#include <vector>

#include "platform/duration.h"
#include "tests/longrun/bot.h"
#include "tests/longrun/world_model.h"
#include "tests/support/server_process.h"

namespace longrun {

// Checks `log` (the log without its prefixes) against `sessions`. Returns
// the problems found, empty when there are none; `errors` counts the
// "Comms error" texts by ending ("close: EOF", "reset: ... reset by peer").
std::string CheckSessionLog(const std::vector<std::string>& log,
                            const std::vector<Run::Departure>& sessions,
                            std::map<std::string, long>* errors);

// The number of threads the server process runs now; -1 when unknown.
int ServerThreads(const support::ServerProcess& server);

// Lets one player come and go, then returns the number of threads the
// server runs without sessions (threads it starts on its first connection
// included); -1 when that fails.
int IdleServerThreads(Run& run, const support::ServerProcess& server);

// Waits until the server runs no more than `count` threads: the session
// threads of sessions that have ended must be gone.
bool WaitForServerThreads(const support::ServerProcess& server, int count,
                          platform::Duration timeout);

// Waits until "Spawn ending for NAME" is logged for every one of `names`.
bool WaitForSessionEnds(const support::ServerProcess& server,
                        const std::vector<std::string>& names,
                        platform::Duration timeout);

// For a failure message: which of `names` have no "Spawn ending" line, what
// the log says of them, and where every server thread is (a stack dump,
// when gdb is at hand), so that a hang can be told from a slow machine.
std::string DescribeUnendedSessions(const support::ServerProcess& server,
                                    const std::vector<std::string>& names);

}  // namespace longrun

#endif  // TAVROSK_TESTS_LONGRUN_SESSION_LOG_H_
