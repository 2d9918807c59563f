// tavrosk_load: a load generator for the server, and for the echo floor.
//
//   tavrosk_load --server=build/tavrosk --echo=build/bench/tavrosk_echo
//                --players=1000
//
// starts the server in a fresh directory on a generated world, plays 1000
// players against it, then starts the echo server and plays the same
// players against that, and prints both figures and their ratio. The
// players are robots that send each command the moment the last is
// answered; --rate=R makes them people who type R commands a second. The
// echo runs as the fan-out floor (tavrosk_echo --fanout), so a SNEEZE costs
// it what a distant sneeze costs the server with nothing else, and the
// cost of one delivered message is printed for both. Other
// modes: --idle=M holds M connections open after their greeting and reports
// the server's resident memory per connection; --stall plays a few players
// beside one that stops reading, all in one location, and shows how long the
// others are held up. --port=N (with --pid=P for the /proc figures) drives a
// server that is already running instead. Run with --help for every option.
//
// Only loopback addresses are accepted as targets.
#include <arpa/inet.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "bench/loadgen/driver.h"
#include "bench/loadgen/world.h"
#include "tests/support/child_process.h"
#include "tests/support/server_process.h"
#include "tests/support/temp_dir.h"

namespace loadgen {
namespace {

using std::chrono::milliseconds;
using support::ProcSample;

// Only --help prints this text. The defaults it names are set elsewhere: in the Options
// initializers, in DefaultThreads, and in the value_or calls of RunActive (10 s), RunIdle (5 s)
// and StallMode (6 players, 100 s). A changed default has to be changed in both places.
constexpr std::string_view kUsage =
    "usage: tavrosk_load [options]\n"
    "target (one of):\n"
    "  --server=PATH     start this server binary on a generated world\n"
    "  --port=N          drive what listens on --host:N (--pid=P: its pid)\n"
    "  --echo=PATH       with --server: also run the echo floor, print ratios\n"
    "mode (one of; the default plays --players active players):\n"
    "  --players=N       active players (default 1)\n"
    "  --rate=R          each player sends R commands a second on a fixed\n"
    "                    schedule, still waiting for each answer (default:\n"
    "                    a closed loop, the next command at once)\n"
    "  --idle=M          hold M idle connections, report RSS per connection\n"
    "  --stall           --players (default 6) and one peer that stops "
    "reading,\n"
    "                    all in one location (generated world of side 1);\n"
    "                    they SAY 200-byte lines (unless --mix is given)\n"
    "options:\n"
    "  --seconds=S       measured seconds (default 10; --stall: 100;\n"
    "                    --idle: how long the connections are held, 5)\n"
    "  --warmup=S        seconds played before measuring (default 2)\n"
    "  --threads=T       driver threads (default: one per 32 players, 1 to 8)\n"
    "  --seed=N          seed of the players' choices (default 1)\n"
    "  --mix=LIST        verb:weight,... of look exits move get drop say who\n"
    "                    sneeze (default look:20,exits:10,move:30,get:10,\n"
    "                    drop:10,say:16,who:2,sneeze:2)\n"
    "  --grid=SIDE       side of the generated grid world (default 16)\n"
    "  --reply-bytes=B   the echo's answer size (default: the mean answer\n"
    "                    size just measured on the server, else 256)\n"
    "  --host=ADDR       loopback address to connect to (default 127.0.0.1)\n"
    "  --runs=K          with --echo: K runs of each, taken in turn; the\n"
    "                    medians are compared (default 1)\n"
    "  --busy-poll       experiment: the driver threads never sleep, so the\n"
    "                    server's writes do not wake them (a core each)\n"
    "  --server-nodelay  experiment: preload libtavrosk_nodelay.so into the\n"
    "                    server, so that its sockets send small writes at "
    "once\n"
    "  --keep            keep the started server's directory and log\n";

// The command line as parsed. `players` and `seconds` are optional because their defaults differ
// by mode, so each mode fills them in itself. For port, pid, idle, threads, reply_bytes and rate,
// 0 stands for "not given".
struct Options {
  std::string server;
  std::string echo;
  int port = 0;
  pid_t pid = 0;
  std::string host = "127.0.0.1";
  std::optional<int> players;
  int idle = 0;
  bool stall = false;
  std::optional<double> seconds;
  double warmup = 2;
  int threads = 0;
  uint64_t seed = 1;
  Mix mix = Mix::Default();
  bool mix_given = false;
  int grid = 16;
  int reply_bytes = 0;
  int runs = 1;
  double rate = 0;
  bool busy_poll = false;
  bool server_nodelay = false;
  bool keep = false;
};

// Ends the program with status 2, which keeps a bad command line or a failed start apart from the
// 1 that ActiveMode returns when a run measured no answer. The precision in the format is needed
// because a string_view need not end in a NUL.
[[noreturn]] void Die(std::string_view message) {
  std::fprintf(stderr, "tavrosk_load: %.*s\n", static_cast<int>(message.size()),
               message.data());
  std::exit(2);
}

// Accepts numeric addresses only: a name such as "localhost" parses as neither family and is
// refused.
bool IsLoopback(const std::string& host) {
  in_addr v4{};
  if (inet_pton(AF_INET, host.c_str(), &v4) == 1) {
    return (ntohl(v4.s_addr) >> 24) == 127;
  }
  in6_addr v6{};
  if (inet_pton(AF_INET6, host.c_str(), &v6) == 1) {
    return IN6_IS_ADDR_LOOPBACK(&v6);
  }
  return false;
}

// Exits through Die on bad input, so callers need no error check.
long ToInt(const std::string& name, const std::string& value) {
  char* end = nullptr;
  const long n = std::strtol(value.c_str(), &end, 10);
  // strtol stops at the first character it cannot use, so "12x" leaves `end` on the x and is
  // refused. An empty value leaves `end` on the terminator and would pass as 0, hence the separate
  // test.
  if (value.empty() || *end != '\0' || n < 0) {
    Die("--" + name + " wants a whole number, not \"" + value + "\"");
  }
  return n;
}

// A number of `what` (seconds, commands a second), 0 or more.
double ToAmount(const std::string& name, const std::string& value,
                std::string_view what) {
  char* end = nullptr;
  // Fractions are allowed, so --warmup=0.5 becomes 500 ms when RunActive converts it.
  const double s = std::strtod(value.c_str(), &end);
  if (value.empty() || *end != '\0' || s < 0) {
    Die("--" + name + " wants " + std::string(what) + ", not \"" + value +
        "\"");
  }
  return s;
}

// Turns the arguments into Options in two steps: the loop reads each argument by itself, and the
// checks after it look at combinations, so the order of the arguments does not matter. A repeated
// option keeps its last value.
Options ParseOptions(int argc, char** argv) {
  Options o;
  // The options without a value.
  const std::pair<std::string_view, bool*> switches[] = {
      {"--stall", &o.stall},
      {"--keep", &o.keep},
      {"--server-nodelay", &o.server_nodelay},
      {"--busy-poll", &o.busy_poll}};
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      std::fwrite(kUsage.data(), 1, kUsage.size(), stdout);
      std::exit(0);
    }
    // The match is on the whole argument, so "--stall=1" is not taken as a switch; it falls
    // through to the name=value branch and ends there as an unknown option.
    const auto* on =
        std::find_if(std::begin(switches), std::end(switches),
                     [&arg](const auto& s) { return s.first == arg; });
    if (on != std::end(switches)) {
      *on->second = true;
      continue;
    }
    // Splits at the first '=' only, so a value may contain more of them. For "--seed=7" eq is 6,
    // the name is the 4 characters from index 2, and the value is "7".
    const size_t eq = arg.find('=');
    // A value has to be joined with '='; "--players 5" is refused at "--players".
    if (!arg.starts_with("--") || eq == std::string::npos) {
      Die("unknown argument \"" + arg + "\" (see --help)");
    }
    const std::string name = arg.substr(2, eq - 2);
    const std::string value = arg.substr(eq + 1);
    if (name == "server")
      o.server = value;
    else if (name == "echo")
      o.echo = value;
    else if (name == "port")
      o.port = static_cast<int>(ToInt(name, value));
    else if (name == "pid")
      o.pid = static_cast<pid_t>(ToInt(name, value));
    else if (name == "host")
      o.host = value;
    else if (name == "players")
      o.players = static_cast<int>(ToInt(name, value));
    else if (name == "idle")
      o.idle = static_cast<int>(ToInt(name, value));
    else if (name == "seconds")
      o.seconds = ToAmount(name, value, "seconds");
    else if (name == "warmup")
      o.warmup = ToAmount(name, value, "seconds");
    else if (name == "threads")
      o.threads = static_cast<int>(ToInt(name, value));
    else if (name == "seed")
      o.seed = static_cast<uint64_t>(ToInt(name, value));
    else if (name == "grid")
      o.grid = static_cast<int>(ToInt(name, value));
    else if (name == "reply-bytes")
      o.reply_bytes = static_cast<int>(ToInt(name, value));
    else if (name == "runs")
      o.runs = static_cast<int>(ToInt(name, value));
    else if (name == "rate")
      o.rate = ToAmount(name, value, "commands a second");
    else if (name == "mix") {
      auto [mix, err] = Mix::Parse(value);
      if (err) Die(err.Message());
      o.mix = mix;
      // Remembered separately because o.mix is never empty: StallMode has to tell a mix the user
      // asked for from the default one, which it replaces with SAYs.
      o.mix_given = true;
    } else {
      Die("unknown option --" + name + " (see --help)");
    }
  }
  // True when both are missing or both are given, so exactly one target is required. --port=0
  // counts as not given.
  if (o.server.empty() == (o.port == 0)) Die("give one of --server and --port");
  // The programs start in directories of their own.
  for (std::string* path : {&o.server, &o.echo}) {
    if (path->empty()) continue;
    // A relative path would be looked up from the child's directory instead of this one, so it is
    // made absolute while the current directory is still the caller's. With a null buffer realpath
    // allocates the result, which is why it is freed below.
    char* absolute = realpath(path->c_str(), nullptr);
    if (absolute == nullptr) Die("no such program: " + *path);
    *path = absolute;
    std::free(absolute);
  }
  // The echo run is sized from and compared with a server started here, so --echo together with
  // --port is refused.
  if (!o.echo.empty() && o.server.empty()) Die("--echo needs --server");
  if (!IsLoopback(o.host)) Die("only loopback addresses are driven: " + o.host);
  if (o.grid < 1 || o.grid > 300) Die("--grid wants a side from 1 to 300");
  if (o.stall && o.idle > 0) Die("--stall and --idle do not go together");
  if (o.runs < 1) Die("--runs wants at least 1");
  // Neither RunIdle nor StallMode passes a rate to the driver, so the option is refused there
  // instead of being ignored.
  if (o.rate > 0 && (o.stall || o.idle > 0))
    Die("--rate goes with --players only");
  // The preload works through the environment of a process being started, so it cannot reach a
  // server that is already running.
  if (o.server_nodelay && o.server.empty())
    Die("--server-nodelay needs --server");
  return o;
}

// A program under test: the server or the echo floor, started here or
// already running.
struct Target {
  // Heads the printed report of each run.
  std::string label;
  int port = 0;
  pid_t pid = 0;  // 0: unknown, no /proc figures
  std::unique_ptr<support::ServerProcess> server;
  // The echo's directory goes after the echo itself.
  std::unique_ptr<support::TempDir> echo_dir;
  // Members are destroyed in reverse order of declaration, so this has to stay below echo_dir for
  // the process object to go before its directory.
  support::ChildProcess echo;
};

// Applies to the server and the echo alike; a program that has not reported its port by then ends
// the whole run.
constexpr auto kStartTimeout = std::chrono::seconds(30);

// The experiment library, built beside this program.
std::string NodelayLibrary() {
  // The link leads to the running binary itself, so the result depends neither on argv[0] nor on
  // the current directory.
  char* self = realpath("/proc/self/exe", nullptr);
  if (self == nullptr) Die("cannot find this program's directory");
  std::string path = self;
  std::free(self);
  // Replaces the file name after the last slash: "/a/b/tavrosk_load" gives
  // "/a/b/libtavrosk_nodelay.so".
  path = path.substr(0, path.rfind('/')) + "/libtavrosk_nodelay.so";
  // The dynamic loader only warns about a preload it cannot open and starts the program anyway, so
  // without this check the run would carry the no-delay label while measuring an ordinary server.
  if (access(path.c_str(), R_OK) != 0) Die("missing " + path);
  return path;
}

// Fills `t` with a running server and its port, or exits. The grid side is a parameter of its own
// because StallMode wants a world of side 1 whatever --grid says.
void StartServer(const Options& o, int grid, Target& t) {
  t.label = o.server_nodelay ? "tavrosk (no-delay on, preloaded)" : "tavrosk";
  t.server = std::make_unique<support::ServerProcess>("tavrosk-load");
  if (o.keep) t.server->Keep();
  // Has to come before StartWith, since a process gets its environment when it starts.
  if (o.server_nodelay) t.server->SetEnv("LD_PRELOAD", NodelayLibrary());
  t.port = t.server->StartWith(o.server, GridWorld(grid), ServerConfig("5m"),
                               kStartTimeout);
  // Port 0 is the sign of a failed start; the log path is printed because the reason is to be
  // looked for there.
  if (t.port == 0) {
    Die("the server did not start listening; see " + t.server->log_path());
  }
  t.pid = t.server->pid();
}

// Starts the echo with answers of `reply_bytes` bytes and fills in `t`, or exits. The echo picks
// its own port, so the port is read back from what it prints.
void StartEcho(const Options& o, int reply_bytes, Target& t) {
  t.label = "echo";
  t.echo_dir = std::make_unique<support::TempDir>("tavrosk-echo");
  if (!t.echo_dir->ok()) Die("cannot make a temporary directory");
  if (o.keep) t.echo_dir->Keep();
  support::ChildProcess::Options options;
  // The path in argv[0] is already absolute from ParseOptions, which matters because the child
  // runs in echo_dir.
  options.argv = {o.echo, "--port=0",
                  "--reply-bytes=" + std::to_string(reply_bytes), "--fanout"};
  options.dir = t.echo_dir->path();
  options.stdout_path = t.echo_dir->File("echo.out");
  options.stderr_path = t.echo_dir->File("echo.err");
  if (platform::Error e = t.echo.Start(options)) Die(e.Message());
  // Looks in the file that receives the echo's standard output, so the prefix must match the
  // echo's own wording. No such line in time and a line without a usable port both end as port 0
  // below.
  std::optional<std::string> address = support::WaitForLine(
      t.echo, options.stdout_path, "listening on ", kStartTimeout);
  t.port = address ? support::PortOf(*address) : 0;
  if (t.port == 0) Die("the echo server did not start listening");
  t.pid = t.echo.pid();
}

// Nothing is started or owned here, so dropping this Target leaves the program running. Without
// --pid the pid stays 0 and the reports go without /proc figures.
void UseRunning(const Options& o, Target& t) {
  t.label = "target";
  t.port = o.port;
  t.pid = o.pid;
}

// Empty when the pid is unknown or its figures cannot be read. The reports then say so and carry
// on, because the round trips are measured without /proc.
std::optional<ProcSample> Sample(const Target& t) {
  if (t.pid <= 0) return std::nullopt;
  auto [sample, err] = support::ReadProc(t.pid);
  if (err) return std::nullopt;
  return sample;
}

// One thread per 32 players, rounded up and held between 1 and 8: 32 players give 1, 33 give 2,
// and 1000 would give 32 but get 8.
int DefaultThreads(int active) {
  const int t = (active + 31) / 32;
  return t < 1 ? 1 : (t > 8 ? 8 : t);
}

double Ms(uint64_t ns) { return static_cast<double>(ns) / 1e6; }
double MiB(uint64_t bytes) {
  return static_cast<double>(bytes) / (1024.0 * 1024.0);
}

// Prints the total and, if it is not zero, the kinds that occurred, in the form "errors      3
// (connect 1, closed 2)".
void PrintFailures(const Results& r) {
  std::printf("errors      %llu",
              static_cast<unsigned long long>(r.Failures()));
  if (r.Failures() > 0) {
    std::printf(" (");
    bool first = true;
    // The index is cast to Failure, so the enum has to keep counting from 0 without gaps and
    // kFailureCount has to match it.
    for (int i = 0; i < kFailureCount; ++i) {
      if (r.failures[i] == 0) continue;
      const std::string_view name = FailureName(static_cast<Failure>(i));
      std::printf("%s%.*s %llu", first ? "" : ", ",
                  static_cast<int>(name.size()), name.data(),
                  static_cast<unsigned long long>(r.failures[i]));
      first = false;
    }
    std::printf(")");
  }
  std::printf("\n");
}

// The measured figures of one active run.
struct Figures {
  // Answers per second of the measured window, without the warm-up.
  double per_second = 0;
  uint64_t median_ns = 0, p99_ns = 0, max_ns = 0;
  // From when each command was due (paced players).
  uint64_t due_median_ns = 0, due_p99_ns = 0;
  // ActiveMode sizes the echo's answers from this figure of the first server run.
  double mean_answer_bytes = 0;
  // Answers and broadcasts the players received, a second.
  double delivered_per_second = 0;
  // The time some sneeze was under way over the distant sneezes delivered
  // (0 without sneezes), the players one sneeze reached, and the share of
  // the window some sneeze was under way.
  double delivery_ns = 0;
  double sneeze_receivers = 0;
  double sneezing_share = 0;
  // Paced players: the share of the commands due that were sent.
  double kept_up = 1;
  // Set when at least one answer was measured. ActiveMode compares runs only if all of them have
  // it, which keeps empty runs out of the medians and ratios.
  bool ok = false;
};

// The cost of one distant-sneeze delivery: the time in the window during
// which some SNEEZE was under way (from its sending to its answer) over the
// distant sneezes heard in the window. Sneezes are delivered one at a time,
// each within its span, so this is an upper bound of the time one delivery
// holds the lock: it also holds the sneezers' own answers and, when no
// sneeze queues behind another, the trips to and from the server. When the
// sneezes keep the lock busy all the time it is the cost itself.
void SneezeCost(const Results& r, Figures& f) {
  // Leaves the three figures at 0, and a delivery_ns of 0 makes PrintActive and ActiveMode leave
  // out their sneeze lines.
  if (r.sneezes_answered == 0 || r.distant_sneezes == 0) return;
  // Sneezes still queued at the end have reached nobody; the one under way
  // then has reached some players unanswered, which can make this up to
  // one sneeze's worth too high.
  f.sneeze_receivers =
      double(r.all_distant_sneezes) / double(r.sneezes_answered);
  // Both numbers here come from the measured window, while the receivers above use counts of the
  // whole phase. For example, 0.5 s of sneezing with 100,000 distant sneezes heard gives 5000 ns,
  // printed as 5.00 us.
  f.delivery_ns = double(r.sneezing_ns) / double(r.distant_sneezes);
  f.sneezing_share = r.measured_seconds > 0
                         ? double(r.sneezing_ns) / (r.measured_seconds * 1e9)
                         : 0;
}

// Derives the figures of one run, prints its report and returns the figures for the comparison.
// `players` is the number asked for, and `before` and `after` are the /proc samples from the two
// ends of the measured window.
Figures PrintActive(const Target& t, const Options& o, const Results& r,
                    int players, int threads,
                    const std::optional<ProcSample>& before,
                    const std::optional<ProcSample>& after) {
  Figures f;
  const uint64_t answered = r.Answered();
  f.per_second = r.measured_seconds > 0 ? answered / r.measured_seconds : 0;
  f.median_ns = r.Quantile(0.5);
  f.p99_ns = r.Quantile(0.99);
  // The round trips are sorted, so the last one is the longest; the test keeps back() off an empty
  // vector.
  f.max_ns = answered > 0 ? r.latency_ns.back() : 0;
  f.due_median_ns = QuantileOf(r.from_due_ns, 0.5);
  f.due_p99_ns = QuantileOf(r.from_due_ns, 0.99);
  f.mean_answer_bytes = answered > 0 ? double(r.answer_bytes) / answered : 0;
  f.delivered_per_second =
      r.measured_seconds > 0
          ? double(answered + r.measured_broadcasts) / r.measured_seconds
          : 0;
  // Late commands count in the window they are sent in, so a backlog from the warm-up can lift
  // this above 1. In a closed loop a command is due when it is sent and the share is 1.
  f.kept_up = r.due > 0 ? double(r.sent) / double(r.due) : 1;
  SneezeCost(r, f);
  f.ok = answered > 0;
  std::printf(
      "== %s: %d active player%s, %d driver thread%s, %.0f s measured "
      "after %.0f s warm-up\n",
      t.label.c_str(), players, players == 1 ? "" : "s", threads,
      threads == 1 ? "" : "s", r.measured_seconds, o.warmup);
  // In a closed loop due and sent are the same and nothing is late, so these lines would say
  // nothing new.
  if (o.rate > 0) {
    std::printf(
        "paced       %g commands a second each: %llu due, %llu sent (%.1f%%); "
        "%llu sent late, by %.3f ms on average\n",
        o.rate, static_cast<unsigned long long>(r.due),
        static_cast<unsigned long long>(r.sent), 100.0 * f.kept_up,
        static_cast<unsigned long long>(r.late),
        r.late > 0 ? Ms(r.late_ns / r.late) : 0.0);
  }
  std::printf("commands    %llu answered, %.0f/s\n",
              static_cast<unsigned long long>(answered), f.per_second);
  std::printf(
      "round trip  median %.3f ms, p99 %.3f ms, max %.3f ms (from "
      "sending)\n",
      Ms(f.median_ns), Ms(f.p99_ns), Ms(f.max_ns));
  if (o.rate > 0) {
    std::printf("from due    median %.3f ms, p99 %.3f ms\n",
                Ms(f.due_median_ns), Ms(f.due_p99_ns));
  }
  PrintFailures(r);
  std::printf(
      "answers     mean %.0f bytes; %.1f%% were \"Eh?\" (GET or DROP "
      "with nothing to take); %llu in flight at the end\n",
      f.mean_answer_bytes, answered > 0 ? 100.0 * r.eh_answers / answered : 0.0,
      static_cast<unsigned long long>(r.unfinished));
  // These broadcasts are counted over the whole phase, so their rate is taken over warm-up and
  // window together: 12,000 in 2 s and 10 s is 1000/s. The line below counts the window alone.
  std::printf(
      "broadcasts  %llu received (%.0f/s), mean %.0f bytes\n",
      static_cast<unsigned long long>(r.broadcasts),
      r.broadcasts / (r.measured_seconds + o.warmup),
      r.broadcasts > 0 ? double(r.broadcast_bytes) / r.broadcasts : 0.0);
  std::printf(
      "delivered   %.0f messages/s (answers and broadcasts received "
      "in the window)\n",
      f.delivered_per_second);
  if (f.delivery_ns > 0) {
    std::printf(
        "sneeze      each heard by %.0f players; some sneeze under way %.0f%% "
        "of the window: %.2f us per delivery\n",
        f.sneeze_receivers, 100 * f.sneezing_share, f.delivery_ns / 1000);
  }
  std::printf("by verb     count / median / p99 / max ms:\n");
  // The index is both the slot in by_verb and the Verb value. Verbs without a measured answer are
  // skipped, which also keeps back() valid.
  for (int i = 0; i < kVerbCount; ++i) {
    const std::vector<uint64_t>& v = r.by_verb[i];
    if (v.empty()) continue;
    const std::string_view name = VerbName(static_cast<Verb>(i));
    std::printf("  %-7.*s %9zu %9.3f %9.3f %9.3f\n",
                static_cast<int>(name.size()), name.data(), v.size(),
                Ms(QuantileOf(v, 0.5)), Ms(QuantileOf(v, 0.99)), Ms(v.back()));
  }
  if (before && after) {
    // The CPU times add up over the life of the process, so only the difference between the
    // samples belongs to the window: 15 CPU seconds over 10 s print as 1.50 cores. RSS and thread
    // count are the values at the end of it.
    const double cpu = (after->user_seconds + after->system_seconds) -
                       (before->user_seconds + before->system_seconds);
    std::printf(
        "server      RSS %.1f MiB; CPU %.2f cores over the window "
        "(user %.2f s, system %.2f s); %lld threads\n",
        MiB(after->rss_bytes), cpu / r.measured_seconds,
        after->user_seconds - before->user_seconds,
        after->system_seconds - before->system_seconds,
        static_cast<long long>(after->threads));
  } else {
    std::printf("server      no /proc figures (give --pid)\n");
  }
  // Shows each report as soon as its run is done, even when the output goes to a pipe or a file
  // and is buffered.
  std::fflush(stdout);
  return f;
}

// Connects the players, plays warm-up and window against a target that is already listening, and
// prints the report. The same options and seed go to the server and to the echo, so both face the
// same players.
Figures RunActive(const Options& o, Target& t, int players) {
  DriverOptions d;
  d.host = o.host;
  d.port = t.port;
  d.active = players;
  d.threads = o.threads > 0 ? o.threads : DefaultThreads(players);
  d.mix = o.mix;
  d.seed = o.seed;
  d.rate = o.rate;
  d.busy_poll = o.busy_poll;
  Driver driver(d);
  const Results joined = driver.Connect();
  // A partial join is reported but does not end the run: the players that did join still play.
  if (joined.joined != players) {
    std::printf("== %s: only %d of %d players joined\n", t.label.c_str(),
                joined.joined, players);
    PrintFailures(joined);
  }
  // Filled by the two callbacks, which Run calls on this thread when the window opens and closes,
  // so they need no lock and leave the warm-up out of the CPU figures.
  std::optional<ProcSample> before, after;
  const Results r = driver.Run(
      milliseconds(static_cast<int64_t>(o.warmup * 1000)),
      milliseconds(static_cast<int64_t>(o.seconds.value_or(10) * 1000)),
      [&] { before = Sample(t); }, [&] { after = Sample(t); });
  driver.Close();
  return PrintActive(t, o, r, players, d.threads, before, after);
}

// Works on a copy, so the caller's order is kept. With an even count it takes the upper of the two
// middle values: {1, 2, 3, 4} gives 3. The vector must not be empty.
template <class T>
T MedianOf(std::vector<T> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// The median of each figure over several runs, and how far the runs spread
// around it (the largest distance from the median, as a share of it).
struct Summary {
  // Each figure is the median of its own column, so the set need not match any single run.
  Figures median;
  double spread_p50 = 0, spread_p99 = 0;
};

// Needs at least one run. Member pointers let the same two helpers serve every field of Figures; a
// new figure that is to be compared needs its own line here, or it stays at its initial value.
Summary Medians(const std::vector<Figures>& runs) {
  // One figure of every run, and its median.
  auto of = [&runs](auto Figures::*field) {
    // Everything goes through double so that integer and floating fields share one path.
    // Nanosecond counts stay exact up to 2^53, about 104 days.
    std::vector<double> values;
    for (const Figures& f : runs) values.push_back(double(f.*field));
    return values;
  };
  auto median = [&of](auto Figures::*field) { return MedianOf(of(field)); };
  auto spread = [](const std::vector<double>& values, double median) {
    double most = 0;
    for (double v : values) {
      // Runs of 1.8, 2.0 and 2.5 have the median 2.0 and a spread of 0.25, from the 2.5. A median
      // of 0 counts as no spread, which avoids dividing by it.
      most = std::max(most, median > 0 ? std::abs(v - median) / median : 0);
    }
    return most;
  };
  Summary s;
  Figures& m = s.median;
  m.per_second = median(&Figures::per_second);
  m.median_ns = static_cast<uint64_t>(median(&Figures::median_ns));
  m.p99_ns = static_cast<uint64_t>(median(&Figures::p99_ns));
  m.max_ns = static_cast<uint64_t>(median(&Figures::max_ns));
  m.due_median_ns = static_cast<uint64_t>(median(&Figures::due_median_ns));
  m.due_p99_ns = static_cast<uint64_t>(median(&Figures::due_p99_ns));
  m.delivered_per_second = median(&Figures::delivered_per_second);
  m.delivery_ns = median(&Figures::delivery_ns);
  m.sneeze_receivers = median(&Figures::sneeze_receivers);
  m.sneezing_share = median(&Figures::sneezing_share);
  m.kept_up = median(&Figures::kept_up);
  // Holds because ActiveMode has already turned away any run without answers.
  m.ok = true;
  s.spread_p50 = spread(of(&Figures::median_ns), double(m.median_ns));
  s.spread_p99 = spread(of(&Figures::p99_ns), double(m.p99_ns));
  return s;
}

// Plays the target and, with --echo, the echo floor in turn, then prints the ratios of the
// medians. Returns 0 when every run measured an answer and 1 otherwise; errors of single
// connections and a poor ratio do not change the status.
int ActiveMode(const Options& o) {
  const int players = o.players.value_or(1);
  std::printf("mix         %s; seed %llu", o.mix.String().c_str(),
              static_cast<unsigned long long>(o.seed));
  if (!o.server.empty()) std::printf("; generated grid %dx%d", o.grid, o.grid);
  if (o.rate > 0) std::printf("; %g commands a second a player", o.rate);
  if (o.busy_poll) std::printf("; driver threads busy-poll");
  std::printf("\n");
  // Without an echo there is nothing to compare, so --runs has no effect and a single run is
  // played.
  const int runs = o.echo.empty() ? 1 : o.runs;
  std::vector<Figures> server_runs, echo_runs;
  // Stays 0 until the first server run sets it and is then kept, so all echo runs answer with the
  // same size.
  int bytes = o.reply_bytes;
  for (int run = 0; run < runs; ++run) {
    {
      // The inner block destroys this Target before the echo's is created, so the server's process
      // object is gone before the echo is measured.
      Target t;
      if (o.server.empty())
        UseRunning(o, t);
      else
        StartServer(o, o.grid, t);
      server_runs.push_back(RunActive(o, t, players));
    }
    if (o.echo.empty()) return server_runs.back().ok ? 0 : 1;
    if (bytes == 0) {
      // Adding 0.5 before the cast rounds to the nearest byte: a mean of 181.6 becomes 182.
      bytes = server_runs.back().ok
                  ? static_cast<int>(server_runs.back().mean_answer_bytes + 0.5)
                  : 256;
    }
    Target t;
    StartEcho(o, bytes, t);
    std::printf(
        "(the echo answers every line with %d bytes; a SNEEZE first "
        "sends the distant sneeze to every other connection)\n",
        bytes);
    echo_runs.push_back(RunActive(o, t, players));
  }
  // Checked before any median is taken, because a run without answers has zeros that the ratios
  // below would divide by.
  for (const std::vector<Figures>* list : {&server_runs, &echo_runs}) {
    for (const Figures& f : *list) {
      if (!f.ok) return 1;
    }
  }
  const Summary server_summary = Medians(server_runs);
  const Summary echo_summary = Medians(echo_runs);
  const Figures& server = server_summary.median;
  const Figures& echo = echo_summary.median;
  std::printf("== tavrosk against the echo floor, %d player%s", players,
              players == 1 ? "" : "s");
  if (o.rate > 0) std::printf(" at %g commands a second each", o.rate);
  if (runs > 1) std::printf(", medians of %d runs each", runs);
  std::printf("\n");
  // More is better here, so a figure below 1 means the server is slower than the floor. The median
  // and p99 ratios below read the other way: above 1 is slower.
  std::printf("throughput  %.2f of the echo's (%.0f/s against %.0f/s)\n",
              server.per_second / echo.per_second, server.per_second,
              echo.per_second);
  if (o.rate > 0) {
    std::printf("kept up     %.1f%% of the commands due (echo %.1f%%)\n",
                100 * server.kept_up, 100 * echo.kept_up);
  }
  std::printf("median      %.2fx the echo's (%.3f ms against %.3f ms)\n",
              double(server.median_ns) / echo.median_ns, Ms(server.median_ns),
              Ms(echo.median_ns));
  std::printf("p99         %.2fx the echo's (%.3f ms against %.3f ms)\n",
              double(server.p99_ns) / echo.p99_ns, Ms(server.p99_ns),
              Ms(echo.p99_ns));
  if (runs > 1) {
    std::printf(
        "spread      runs within %.0f%% (median) and %.0f%% (p99) of the "
        "medians; echo %.0f%% and %.0f%%\n",
        100 * server_summary.spread_p50, 100 * server_summary.spread_p99,
        100 * echo_summary.spread_p50, 100 * echo_summary.spread_p99);
  }
  if (o.rate > 0) {
    std::printf(
        "from due    median %.3f ms, p99 %.3f ms (echo %.3f ms, %.3f "
        "ms)\n",
        Ms(server.due_median_ns), Ms(server.due_p99_ns), Ms(echo.due_median_ns),
        Ms(echo.due_p99_ns));
  }
  std::printf("delivered   %.0f messages/s against the echo's %.0f/s\n",
              server.delivered_per_second, echo.delivered_per_second);
  // Either cost is 0 when the mix has no sneezes or none were answered and heard in that target's
  // runs, and then there is no ratio to give.
  if (server.delivery_ns > 0 && echo.delivery_ns > 0) {
    std::printf(
        "delivery    %.2fx the floor's cost: %.2f us against %.2f us per "
        "distant sneeze delivered (%.0f and %.0f receivers; sneezing %.0f%% "
        "and %.0f%% of the time)\n",
        server.delivery_ns / echo.delivery_ns, server.delivery_ns / 1000,
        echo.delivery_ns / 1000, server.sneeze_receivers, echo.sneeze_receivers,
        100 * server.sneezing_share, 100 * echo.sneezing_share);
  }
  return 0;
}

// Measures what an open connection costs in memory: it samples RSS before connecting, after
// joining and after holding, and divides the growth by the connections that joined.
void RunIdle(const Options& o, Target& t) {
  DriverOptions d;
  d.host = o.host;
  d.port = t.port;
  d.idle = o.idle;
  d.threads = o.threads > 0 ? o.threads : 2;
  Driver driver(d);
  // Gives a target that has just started time to settle, so that its own start-up memory is less
  // likely to be counted as the connections'. The Driver already exists but has opened nothing
  // yet.
  std::this_thread::sleep_for(milliseconds(500));
  const std::optional<ProcSample> before = Sample(t);
  const auto start = Clock::now();
  const Results joined = driver.Connect();
  const double join_seconds =
      std::chrono::duration<double>(Clock::now() - start).count();
  std::printf("== %s: %d idle connections (greeting read, then nothing)\n",
              t.label.c_str(), o.idle);
  std::printf("joined      %d in %.1f s\n", joined.joined, join_seconds);
  PrintFailures(joined);
  auto report = [&](const char* when, const std::optional<ProcSample>& now) {
    if (!before || !now) {
      std::printf("%-11s no /proc figures (give --pid)\n", when);
      return;
    }
    // Growth from 20 MiB to 60 MiB over 10,000 connections is 40,960 KiB / 10,000, printed as 4.1
    // KiB. Subtracting as doubles lets a shrinking RSS show as a negative figure.
    const double per =
        joined.joined > 0
            ? (double(now->rss_bytes) - double(before->rss_bytes)) /
                  joined.joined / 1024.0
            : 0;
    std::printf(
        "%-11s RSS %.1f MiB (%.1f MiB before): %.1f KiB per "
        "connection; %lld threads\n",
        when, MiB(now->rss_bytes), MiB(before->rss_bytes), per,
        static_cast<long long>(now->threads));
  };
  // Reads for a second first, so that the "joined" sample is not taken in the middle of the
  // connecting itself.
  driver.Hold(milliseconds(1000));
  report("joined", Sample(t));
  const double hold = o.seconds.value_or(5);
  driver.Hold(milliseconds(static_cast<int64_t>(hold * 1000)));
  char when[32];
  // The extra 1 is the second already held above, so the default of 5 prints "after 6 s".
  std::snprintf(when, sizeof when, "after %.0f s", hold + 1);
  report(when, Sample(t));
  driver.Close();
  std::fflush(stdout);
}

// Holds the idle connections against the target and then, with --echo, against the echo, each
// Target living in a block of its own. It gives no verdict: the status is 0 even when connections
// failed.
int IdleMode(const Options& o) {
  {
    Target t;
    if (o.server.empty())
      UseRunning(o, t);
    else
      StartServer(o, o.grid, t);
    RunIdle(o, t);
  }
  if (!o.echo.empty()) {
    Target t;
    // Idle connections send no commands, so there is no measured answer size to take over and the
    // plain 256 is used.
    StartEcho(o, o.reply_bytes > 0 ? o.reply_bytes : 256, t);
    RunIdle(o, t);
  }
  return 0;
}

// Plays a few players beside one that stops reading and looks for gaps in the answers the others
// get. It always uses one driver thread and no warm-up, so --threads, --warmup and --busy-poll
// have no effect here.
int StallMode(const Options& o) {
  const int players = o.players.value_or(6);
  const double seconds = o.seconds.value_or(100);
  // Long SAYs: what the others say is what piles up in front of the peer
  // that does not read.
  const Mix mix = o.mix_given ? o.mix : Mix::Parse("say:1").first;
  Target t;
  if (o.server.empty())
    UseRunning(o, t);
  else
    StartServer(o, 1, t);
  DriverOptions d;
  d.host = o.host;
  d.port = t.port;
  d.active = players;
  d.stalled = 1;
  d.threads = 1;
  d.mix = mix;
  // Applies to a mix given with --mix as well, whenever it contains SAY.
  d.say_bytes = 200;
  d.seed = o.seed;
  // A minute longer than the run itself (100 s gives 160,000 ms), so a player held up for the
  // whole window shows as a long wait instead of being failed by the timeout.
  d.answer_timeout = milliseconds(static_cast<int64_t>(seconds * 1000) + 60000);
  Driver driver(d);
  const Results joined = driver.Connect();
  std::printf(
      "== %s: %d players and one peer that stops reading after its "
      "greeting, %.0f s\n",
      t.label.c_str(), players, seconds);
  if (o.server.empty()) {
    std::printf("(all must share one location: the server's world decides)\n");
  } else {
    std::printf("(generated world of one location: everybody shares it)\n");
  }
  std::printf("joined      %d; mix %s, SAYs of 200 bytes\n", joined.joined,
              mix.String().c_str());
  std::fflush(stdout);
  // With no warm-up, entry i of per_second is second i of the measured window. The callbacks are
  // left empty because this mode prints no /proc figures.
  const Results r = driver.Run(
      milliseconds(0), milliseconds(static_cast<int64_t>(seconds * 1000)),
      nullptr, nullptr);
  driver.Close();
  std::printf("answers per second:");
  // Ten seconds to a row, each row headed by the index of its first second.
  for (size_t i = 0; i < r.per_second.size(); ++i) {
    if (i % 10 == 0) std::printf("\n  %3zus ", i);
    std::printf(" %6llu", static_cast<unsigned long long>(r.per_second[i]));
  }
  std::printf("\n");
  // The longest stretch of whole seconds in which nobody got an answer.
  size_t best_start = 0, best_length = 0;
  // Jumps from one run of zeros to the next: {5, 0, 0, 3, 0} gives start 1 and length 2. Only a
  // strictly longer run replaces the best, so the earliest of equal ones is kept. Without any gap
  // both stay 0.
  for (size_t i = 0; i < r.per_second.size();) {
    if (r.per_second[i] != 0) {
      ++i;
      continue;
    }
    size_t j = i;
    while (j < r.per_second.size() && r.per_second[j] == 0) ++j;
    if (j - i > best_length) {
      best_start = i;
      best_length = j - i;
    }
    // j is past the end or on a second with answers, so the outer loop always moves on.
    i = j;
  }
  std::printf(
      "held up     longest round trip %.2f s; no answer at all from "
      "second %zu for %zu s\n",
      Ms(r.max_any_ns) / 1000, best_start, best_length);
  std::printf("after       %llu answers in all, median %.3f ms, p99 %.3f ms\n",
              static_cast<unsigned long long>(r.Answered()),
              Ms(r.Quantile(0.5)), Ms(r.Quantile(0.99)));
  PrintFailures(r);
  std::fflush(stdout);
  return 0;
}

// Every connection takes a file descriptor, and thousands can exceed the usual soft limit. Raising
// it as far as the hard limit needs no privilege. A failure is not reported here; it would show
// later as connections that fail.
void RaiseFileLimit() {
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) == 0 &&
      limit.rlim_cur < limit.rlim_max) {
    limit.rlim_cur = limit.rlim_max;
    setrlimit(RLIMIT_NOFILE, &limit);
  }
}

}  // namespace
}  // namespace loadgen

// The options are checked before anything is started. The file limit is raised before the modes
// run because child processes inherit it, so a server or echo started here gets the higher limit
// too.
int main(int argc, char** argv) {
  const loadgen::Options o = loadgen::ParseOptions(argc, argv);
  loadgen::RaiseFileLimit();
  // Writing to a connection the other side has closed would otherwise kill the whole process; with
  // the signal ignored the write fails with EPIPE instead.
  signal(SIGPIPE, SIG_IGN);
  // ParseOptions refuses --stall together with --idle, so the order of these tests hides no
  // request. Without either, the players are active.
  if (o.stall) return loadgen::StallMode(o);
  if (o.idle > 0) return loadgen::IdleMode(o);
  return loadgen::ActiveMode(o);
}
