// loadgen driver: many players on one machine, driven from a few threads.
//
// Each driver thread owns an epoll set and a share of the connections, so
// one process can hold 10,000 of them. A connection reads the greeting
// banner and the first view of its start location (that is "joined"), and
// then, if it is active, plays: it sends one command, waits for the answer
// to that command, and only then sends the next, drawing each command from a
// fixed mix with a random generator seeded per connection (so a run with
// the same seed sends the same commands in the same order, as far as the
// world's answers agree).
//
// Robots and people. By default a player is a robot: it sends its next
// command the moment the answer to the last one has arrived (a closed
// loop). With a rate R it plays like a person at a keyboard: its commands
// are due every 1/R seconds on a fixed schedule (the players' first due
// times spread evenly over the first period), a command is sent when it is
// due, and the player still waits for each answer before its next command.
// A command whose time comes while the last answer is still outstanding is
// sent as soon as that answer arrives; the schedule does not move, so a
// player that falls behind sends at once until it has caught up. Round
// trips are measured from the sending of each command; beside them the
// time from when the command was due, which adds the wait for the answer
// before it.
//
// Telling answers from broadcasts. Every message from the server ends in
// the prompt ESC "[35m" CR LF ">" and begins with the white code ESC "[37m".
// What others cause (their SAY, their arrival or departure, a distant
// sneeze, a WHO) reaches this connection at any moment, as a message of its
// own, and always starts with a line break right after the white code: the
// server puts a newline in front of every broadcast. The answer to this
// connection's own command never does (of the commands played here; QUIT's
// farewell would), and it is the only message the server sends for that
// command to this connection. So the driver cuts the stream at each prompt,
// counts a message that starts with white + CR LF as a broadcast, and takes
// any other message as the answer to its outstanding command; the round
// trip ends when that answer's prompt has arrived. SAY answers are checked
// to carry the words that were said (a per-connection counter makes them
// unique), so an answer taken for the wrong command shows as a mismatch.
//
// Against the echo floor (bench/echo) the same rules hold: it sends the
// same banner, answers each line with one message that repeats the line,
// and its one broadcast, the distant sneeze of its fan-out, starts with the
// line break as the server's do.
//
// Threads: Connect, Run and Hold each start the driver threads and return
// when they have all finished; the connections and their state stay in the
// driver between calls. Results are kept per thread and merged after the
// threads have been joined, so nothing is shared while they run except the
// phase's fixed times.
#ifndef TAVROSK_BENCH_LOADGEN_DRIVER_H_
#define TAVROSK_BENCH_LOADGEN_DRIVER_H_

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/error.h"

namespace loadgen {

using Clock = std::chrono::steady_clock;

// The commands a player gives.
enum class Verb { kLook, kExits, kMove, kGet, kDrop, kSay, kWho, kSneeze };
inline constexpr int kVerbCount = 8;
// The verb as --mix names it ("look", "exits", ...).
std::string_view VerbName(Verb verb);

// How often each verb is drawn, as relative weights.
struct Mix {
  std::array<double, kVerbCount> weight{};

  // Mostly walking about and looking, some item handling and talk, a little
  // of the two commands that reach the whole world (WHO, SNEEZE).
  static Mix Default();
  // "look:20,exits:10,move:30,...": verbs not named weigh nothing.
  static std::pair<Mix, platform::Error> Parse(std::string_view text);
  // The same form as Parse reads.
  std::string String() const;
};

enum class Failure {
  kConnect,   // the connection could not be made
  kClosed,    // the server closed or reset it
  kProtocol,  // a banner that is not the greeting, an answer nobody asked for
  kMismatch,  // a SAY answer without the words said
  kTimeout,   // no answer within the time allowed
};
inline constexpr int kFailureCount = 5;
// The failure as the report names it ("connect", "closed", ...).
std::string_view FailureName(Failure failure);

// What a Driver plays: where, how many connections of each kind, on how
// many threads, which commands.
struct DriverOptions {
  std::string host = "127.0.0.1";
  int port = 0;
  int active = 0;   // connections that play
  int idle = 0;     // connections that only read what comes
  int stalled = 0;  // connections that join and then never read again
  int threads = 1;
  Mix mix = Mix::Default();
  uint64_t seed = 1;
  // Connections still joining at one time, over all threads.
  int connect_parallel = 256;
  // A command whose answer takes longer fails the connection.
  std::chrono::milliseconds answer_timeout{120000};
  // How long joining may take, for all connections together.
  std::chrono::milliseconds connect_timeout{180000};
  // The receive buffer of a stalled connection, asked for before connecting.
  int stalled_receive_buffer = 4096;
  // SAY texts are padded with words to at least this many bytes (0: the
  // short phrases alone). Lines stay under the server's 255-byte limit.
  int say_bytes = 0;
  // Commands a second per active player, on a fixed schedule; 0 plays in a
  // closed loop.
  double rate = 0;
  // The driver threads poll their connections without ever sleeping, so
  // that a message to a player does not cost its sender the wake-up of a
  // sleeping driver thread (which a remote player would not cost it). Each
  // driver thread then keeps a core busy.
  bool busy_poll = false;
};

// What a phase saw, over every thread.
struct Results {
  // Round trips of the measured window, in nanoseconds, sorted: from the
  // sending of each command sent in the window to its answer.
  std::vector<uint64_t> latency_ns;
  // The same commands' answers, measured from when each was due (paced
  // players; the same as latency_ns in a closed loop), sorted.
  std::vector<uint64_t> from_due_ns;
  // Commands whose time came in the measured window (paced players: by
  // their schedules; in a closed loop every command is due when it is
  // sent), and the commands sent in it.
  uint64_t due = 0;
  uint64_t sent = 0;
  // Of the commands sent in the window, those sent after their time
  // because the answer before them came late, and the sum of their delays.
  uint64_t late = 0;
  uint64_t late_ns = 0;
  // Broadcasts that arrived in the measured window, and of them the
  // distant sneezes (support::wire::kDistantSneeze).
  uint64_t measured_broadcasts = 0;
  uint64_t distant_sneezes = 0;
  // Every SNEEZE of the phase as the span from its sending to its answer
  // (to the end of the phase when unanswered), in nanoseconds from the
  // start of the phase; the SNEEZEs answered and the distant sneezes heard
  // over the whole phase.
  std::vector<std::pair<uint64_t, uint64_t>> sneeze_spans;
  uint64_t sneezes_answered = 0;
  uint64_t all_distant_sneezes = 0;
  // How much of the measured window some SNEEZE was under way, in
  // nanoseconds: the union of the spans, clipped to the window. The server
  // and the echo deliver one sneeze at a time, each inside its span, so
  // this bounds the time spent delivering sneezes.
  uint64_t sneezing_ns = 0;
  double measured_seconds = 0;
  uint64_t answer_bytes = 0;  // of the measured answers
  uint64_t eh_answers = 0;    // measured answers "Eh?" (nothing to get/drop)
  uint64_t broadcasts = 0;    // messages caused by others, whole phase
  uint64_t broadcast_bytes = 0;
  uint64_t unfinished = 0;  // commands still unanswered when the phase ended
  // The longest round trip of the whole phase, warm-up included.
  uint64_t max_any_ns = 0;
  // The measured round trips of each verb, sorted.
  std::array<std::vector<uint64_t>, kVerbCount> by_verb;
  std::array<uint64_t, kFailureCount> failures{};  // whole phase
  // Answers per second of the phase, warm-up included.
  std::vector<uint64_t> per_second;
  int joined = 0;  // connections that joined (Connect)

  // The measured answers, and the failures of every kind together.
  uint64_t Answered() const { return latency_ns.size(); }
  uint64_t Failures() const;
  // The q-quantile of the measured round trips (0 when there are none).
  uint64_t Quantile(double q) const;
};

// The q-quantile of sorted values (0 when there are none).
uint64_t QuantileOf(const std::vector<uint64_t>& sorted, double q);

// The players of a load test, played over epoll from a few threads, each
// thread (shard) driving its share of the connections.
class Driver {
 public:
  // Resolves the address and shares the connections out; nothing is
  // connected until Connect.
  explicit Driver(DriverOptions options);
  // Closes what is still open.
  ~Driver();
  Driver(const Driver&) = delete;
  Driver& operator=(const Driver&) = delete;

  // Opens every connection and waits until each has joined or failed.
  Results Connect();
  // Plays the active connections for `warmup` and then `measure`; the
  // idle ones read what comes. `at_measure` runs on the calling thread when
  // the measured window opens, `at_end` when it closes.
  Results Run(std::chrono::milliseconds warmup,
              std::chrono::milliseconds measure,
              const std::function<void()>& at_measure,
              const std::function<void()>& at_end);
  // Only reads, for `time`.
  Results Hold(std::chrono::milliseconds time);
  // Closes every connection.
  void Close();

 private:
  struct Shard;
  enum class Phase { kConnect, kRun, kHold };
  struct Times {
    Phase phase;
    Clock::time_point start, measure, end;
  };
  // Runs every shard through `times` on a thread of its own and adds up
  // their results.
  Results runPhase(const Times& times, const std::function<void()>& at_measure,
                   const std::function<void()>& at_end);

  DriverOptions options_;
  std::vector<std::unique_ptr<Shard>> shards_;
};

}  // namespace loadgen

#endif  // TAVROSK_BENCH_LOADGEN_DRIVER_H_
