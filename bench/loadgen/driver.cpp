// The driver threads: many connections over epoll, played in a closed loop
// or on a schedule.
#include "bench/loadgen/driver.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/epoll.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <thread>

#include "bench/loadgen/world.h"
#include "platform/net.h"
#include "tests/support/wire.h"

namespace loadgen {

namespace {

using std::chrono::duration_cast;
using std::chrono::milliseconds;
using std::chrono::nanoseconds;
namespace wire = support::wire;

constexpr std::string_view kExitsLine = "You can see exits: ";
constexpr std::string_view kNoExits = "You can see no immediate exits";
constexpr std::string_view kPickedUp = "You pickup ";
constexpr std::string_view kDropped = "You drop ";

constexpr std::array<std::string_view, kVerbCount> kVerbNames = {
    "look", "exits", "move", "get", "drop", "say", "who", "sneeze"};
constexpr std::array<std::string_view, kFailureCount> kFailureNames = {
    "connect", "closed", "protocol", "mismatch", "timeout"};

// What players say, after the word that makes each SAY unique.
constexpr std::array<std::string_view, 4> kPhrases = {
    "hello there, anybody about?", "the weather is turning again",
    "has anyone seen the brass lamp", "meet me by the old signpost"};

// A small, fast generator (splitmix64); one per connection.
class Rng {
 public:
  explicit Rng(uint64_t seed = 0) : state_(seed) {}
  uint64_t Next() {
    uint64_t z = (state_ += 0x9e3779b97f4a7c15ULL);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
  }
  uint64_t Below(uint64_t n) { return Next() % n; }
  double Uniform() { return static_cast<double>(Next() >> 11) * 0x1.0p-53; }

 private:
  uint64_t state_;
};

enum class State {
  kConnecting,  // connect() under way
  kGreeting,    // waiting for the banner
  kJoining,     // banner read, waiting for the first view
  kReady,       // joined, nothing outstanding
  kWaiting,     // a command sent, its answer not yet complete
  kStalled,     // joined, and never read again
  kDead,        // closed after a failure
};

struct Conn {
  int fd = -1;
  int index = 0;  // over the whole driver; names the connection's SAYs
  bool active = false;
  bool stalled = false;
  State state = State::kConnecting;
  std::string in;      // bytes received and not yet cut into messages
  size_t scanned = 0;  // no prompt starts before this offset of `in`
  std::string out;     // what a short send left of the command
  bool waiting_for_room = false;  // watching for EPOLLOUT to send `out`
  Rng rng;

  // The player's knowledge of where it stands, from the last view.
  std::vector<int> exits;  // indices into wire::kDirectionNames
  std::array<bool, kItemKinds.size()> items_here{};
  std::vector<int> carried;  // item kinds picked up, in order

  // The outstanding command, or with a rate the next one: when it was (or
  // will be) due, and when it was sent.
  Verb verb = Verb::kLook;
  int item = 0;
  uint64_t said = 0;
  std::string token;
  Clock::time_point due;
  Clock::time_point sent;
  bool behind = false;  // sent when the answer before it came, past its time
  // With a rate: when the schedule started.
  Clock::time_point first_due;
};

// The length of the union of `spans` (sorted by start) within [from, to).
uint64_t unionWithin(const std::vector<std::pair<uint64_t, uint64_t>>& spans,
                     uint64_t from, uint64_t to) {
  uint64_t total = 0;
  uint64_t covered = from;  // [from, covered) is counted
  for (auto [start, end] : spans) {
    start = std::max(start, covered);
    end = std::min(end, to);
    if (start >= end) continue;
    total += end - start;
    covered = end;
  }
  return total;
}

bool joiningState(State s) {
  return s == State::kConnecting || s == State::kGreeting ||
         s == State::kJoining;
}

}  // namespace

std::string_view VerbName(Verb verb) {
  return kVerbNames[static_cast<int>(verb)];
}

std::string_view FailureName(Failure failure) {
  return kFailureNames[static_cast<int>(failure)];
}

Mix Mix::Default() {
  Mix mix;
  auto set = [&mix](Verb verb, double weight) {
    mix.weight[static_cast<int>(verb)] = weight;
  };
  set(Verb::kLook, 20);
  set(Verb::kExits, 10);
  set(Verb::kMove, 30);
  set(Verb::kGet, 10);
  set(Verb::kDrop, 10);
  set(Verb::kSay, 16);
  set(Verb::kWho, 2);
  set(Verb::kSneeze, 2);
  return mix;
}

std::pair<Mix, platform::Error> Mix::Parse(std::string_view text) {
  Mix mix;
  double total = 0;
  while (!text.empty()) {
    const size_t comma = text.find(',');
    const std::string_view entry = text.substr(0, comma);
    text = comma == std::string_view::npos ? std::string_view()
                                           : text.substr(comma + 1);
    const size_t colon = entry.find(':');
    const std::string_view name = entry.substr(0, colon);
    const auto found = std::find(kVerbNames.begin(), kVerbNames.end(), name);
    if (colon == std::string_view::npos || found == kVerbNames.end()) {
      return {mix, platform::Error("bad mix entry \"" + std::string(entry) +
                                   "\" (want verb:weight)")};
    }
    const std::string number(entry.substr(colon + 1));
    char* end = nullptr;
    const double weight = std::strtod(number.c_str(), &end);
    if (number.empty() || *end != '\0' || weight < 0) {
      return {mix, platform::Error("bad weight in mix entry \"" +
                                   std::string(entry) + "\"")};
    }
    mix.weight[found - kVerbNames.begin()] = weight;
    total += weight;
  }
  if (total <= 0) return {mix, platform::Error("the mix weighs nothing")};
  return {mix, platform::Error()};
}

std::string Mix::String() const {
  std::string out;
  for (int i = 0; i < kVerbCount; ++i) {
    if (weight[i] <= 0) continue;
    if (!out.empty()) out += ',';
    char number[32];
    std::snprintf(number, sizeof number, "%g", weight[i]);
    out += std::string(kVerbNames[i]) + ":" + number;
  }
  return out;
}

uint64_t Results::Failures() const {
  uint64_t sum = 0;
  for (uint64_t count : failures) sum += count;
  return sum;
}

uint64_t QuantileOf(const std::vector<uint64_t>& sorted, double q) {
  if (sorted.empty()) return 0;
  const size_t rank = static_cast<size_t>(q * (sorted.size() - 1) + 0.5);
  return sorted[std::min(rank, sorted.size() - 1)];
}

uint64_t Results::Quantile(double q) const { return QuantileOf(latency_ns, q); }

// One driver thread's connections, its epoll set and what it saw.
struct Driver::Shard {
  const DriverOptions* options = nullptr;
  int epoll_fd = -1;
  std::vector<Conn> conns;
  size_t next_to_open = 0;
  int joining = 0;
  int join_limit = 1;
  bool opening = false;
  platform::net::SockAddr address;
  double mix_total = 0;

  const Times* times = nullptr;
  Results results;
  char buffer[64 * 1024];

  // With a rate: the time between two commands of a player, and the
  // players waiting for their next command's time, earliest first.
  Clock::duration period{};
  using Timer = std::pair<Clock::time_point, uint32_t>;  // due, conn index
  std::vector<Timer> timers;

  ~Shard() {
    for (Conn& c : conns) {
      if (c.fd >= 0) ::close(c.fd);
    }
    if (epoll_fd >= 0) ::close(epoll_fd);
  }

  void Run(const Times& t);

 private:
  bool connectDone() const {
    return joining == 0 && next_to_open == conns.size();
  }
  void openMore();
  void open(Conn& c);
  void watch(Conn& c, int op, uint32_t events);
  void fail(Conn& c, Failure why);
  void onEvent(Conn& c, uint32_t events);
  void readAll(Conn& c);
  void cut(Conn& c);
  void onMessage(Conn& c, std::string_view message);
  void complete(Conn& c, std::string_view answer);
  void learnView(Conn& c, std::string_view view, bool with_items);
  bool paced() const { return options->rate > 0; }
  uint64_t sinceStart(Clock::time_point at) const {
    return static_cast<uint64_t>(
        duration_cast<nanoseconds>(at - times->start).count());
  }
  void startSchedules();
  void next(Conn& c, Clock::time_point now);
  void schedule(Conn& c);
  Clock::time_point fireTimers(Clock::time_point now);
  void countDue();
  void sendNext(Conn& c);
  void flush(Conn& c);
  void checkTimeouts(Clock::time_point now);
};

void Driver::Shard::Run(const Times& t) {
  // Paced commands leave when they are due, not up to the default 50 us
  // of timer slack later.
  prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
  times = &t;
  results = Results();
  // One bucket per second of the phase, the last one perhaps partial.
  const auto span = t.end - t.start;
  results.per_second.assign(
      static_cast<size_t>(
          std::chrono::ceil<std::chrono::seconds>(span).count()),
      0);
  timers.clear();
  if (t.phase == Phase::kConnect) openMore();
  if (t.phase == Phase::kRun) {
    if (paced()) {
      startSchedules();
    } else {
      for (Conn& c : conns) {
        if (c.active && c.state == State::kReady) {
          c.due = Clock::now();
          sendNext(c);
        }
      }
    }
  }
  epoll_event events[256];
  Clock::time_point next_check = Clock::now() + milliseconds(100);
  while (true) {
    Clock::time_point now = Clock::now();
    if (now >= t.end) break;
    if (t.phase == Phase::kConnect && connectDone()) break;
    if (now >= next_check) {
      checkTimeouts(now);
      next_check = now + milliseconds(100);
    }
    // Wakes for the next command due, else at least every 50 ms.
    const Clock::time_point wake =
        std::min({fireTimers(now), now + milliseconds(50), t.end});
    now = Clock::now();
    const auto wait_ns =
        std::max<int64_t>(0, duration_cast<nanoseconds>(wake - now).count());
    const timespec wait =
        options->busy_poll ? timespec{0, 0}
                           : timespec{static_cast<time_t>(wait_ns / 1000000000),
                                      static_cast<long>(wait_ns % 1000000000)};
    const int n = epoll_pwait2(epoll_fd, events, 256, &wait, nullptr);
    for (int i = 0; i < n; ++i) {
      Conn& c = conns[events[i].data.u32];
      if (c.state == State::kDead || c.state == State::kStalled) continue;
      onEvent(c, events[i].events);
    }
  }
  if (t.phase == Phase::kConnect) {
    // Whoever has not joined in the time allowed has failed.
    for (Conn& c : conns) {
      if (joiningState(c.state) && c.fd >= 0) fail(c, Failure::kTimeout);
    }
    for (; next_to_open < conns.size(); ++next_to_open) {
      ++results.failures[static_cast<int>(Failure::kTimeout)];
    }
  }
  for (const Conn& c : conns) {
    if (c.state != State::kWaiting) continue;
    ++results.unfinished;
    if (t.phase == Phase::kRun && c.verb == Verb::kSneeze) {
      results.sneeze_spans.emplace_back(sinceStart(c.sent), sinceStart(t.end));
    }
  }
  if (t.phase == Phase::kRun && paced()) countDue();
}

// Each playing connection's first command is due within the first period,
// the players spread evenly over it (by the golden ratio, so that any
// number of them covers the period without bunching).
void Driver::Shard::startSchedules() {
  period = duration_cast<Clock::duration>(
      std::chrono::duration<double>(1.0 / options->rate));
  for (Conn& c : conns) {
    if (!c.active || c.state != State::kReady) continue;
    double offset = static_cast<double>(c.index) * 0.6180339887498949;
    offset -= static_cast<double>(static_cast<uint64_t>(offset));
    c.first_due =
        times->start + duration_cast<Clock::duration>(offset * period);
    c.due = c.first_due;
    schedule(c);
  }
}

// After an answer: the next command at once, or when it is due.
void Driver::Shard::next(Conn& c, Clock::time_point now) {
  if (!paced()) {
    c.due = now;
    sendNext(c);
    return;
  }
  c.due += period;
  if (c.due <= now) {
    c.behind = true;  // its time came while the last answer was out
    sendNext(c);
  } else {
    schedule(c);
  }
}

void Driver::Shard::schedule(Conn& c) {
  timers.emplace_back(c.due, static_cast<uint32_t>(&c - conns.data()));
  std::push_heap(timers.begin(), timers.end(), std::greater<>());
}

// Sends every command whose time has come; returns when the next one is
// due (the end of time when none waits).
Clock::time_point Driver::Shard::fireTimers(Clock::time_point now) {
  while (!timers.empty() && timers.front().first <= now) {
    const uint32_t index = timers.front().second;
    std::pop_heap(timers.begin(), timers.end(), std::greater<>());
    timers.pop_back();
    Conn& c = conns[index];
    if (c.state == State::kReady && now < times->end) sendNext(c);
  }
  return timers.empty() ? Clock::time_point::max() : timers.front().first;
}

// The commands whose time came in the measured window, by each playing
// connection's schedule (those that failed before the window count none).
void Driver::Shard::countDue() {
  const Clock::duration window_start = times->measure.time_since_epoch();
  const Clock::duration window_end = times->end.time_since_epoch();
  for (const Conn& c : conns) {
    if (!c.active || c.first_due == Clock::time_point()) continue;
    if (c.state == State::kDead && c.sent < times->measure) continue;
    // Due times first_due + k * period; those in [measure, end).
    const auto first = c.first_due.time_since_epoch();
    auto count_before = [&](Clock::duration at) -> uint64_t {
      if (at <= first) return 0;
      return static_cast<uint64_t>((at - first + period - Clock::duration(1)) /
                                   period);
    };
    results.due += count_before(window_end) - count_before(window_start);
  }
}

void Driver::Shard::openMore() {
  // A connection that fails at once calls back here; the loop below goes
  // on in its place, so failures do not nest.
  if (opening) return;
  opening = true;
  while (joining < join_limit && next_to_open < conns.size()) {
    open(conns[next_to_open++]);
  }
  opening = false;
}

void Driver::Shard::open(Conn& c) {
  ++joining;
  c.fd = socket(address.family(), SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC,
                0);
  if (c.fd < 0) {
    fail(c, Failure::kConnect);
    return;
  }
  if (c.stalled) {
    setsockopt(c.fd, SOL_SOCKET, SO_RCVBUF, &options->stalled_receive_buffer,
               sizeof options->stalled_receive_buffer);
  }
  const int on = 1;
  setsockopt(c.fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  if (connect(c.fd, address.get(), address.size) == 0) {
    c.state = State::kGreeting;
    watch(c, EPOLL_CTL_ADD, EPOLLIN);
  } else if (errno == EINPROGRESS) {
    c.state = State::kConnecting;
    watch(c, EPOLL_CTL_ADD, EPOLLIN | EPOLLOUT);
  } else {
    fail(c, Failure::kConnect);
  }
}

void Driver::Shard::watch(Conn& c, int op, uint32_t events) {
  epoll_event event{};
  event.events = events;
  event.data.u32 = static_cast<uint32_t>(&c - conns.data());
  epoll_ctl(epoll_fd, op, c.fd, &event);
}

void Driver::Shard::fail(Conn& c, Failure why) {
  ++results.failures[static_cast<int>(why)];
  if (joiningState(c.state)) {
    --joining;
  }
  if (c.fd >= 0) ::close(c.fd);  // also leaves the epoll set
  c.fd = -1;
  c.state = State::kDead;
  c.in.clear();
  c.out.clear();
  if (times != nullptr && times->phase == Phase::kConnect) openMore();
}

void Driver::Shard::onEvent(Conn& c, uint32_t events) {
  if (c.state == State::kConnecting) {
    int error = 0;
    socklen_t size = sizeof error;
    getsockopt(c.fd, SOL_SOCKET, SO_ERROR, &error, &size);
    if (error != 0) {
      fail(c, Failure::kConnect);
      return;
    }
    if ((events & (EPOLLOUT | EPOLLIN)) == 0) return;
    c.state = State::kGreeting;
    watch(c, EPOLL_CTL_MOD, EPOLLIN);
  }
  if (events & EPOLLOUT) {
    flush(c);
    if (c.state == State::kDead) return;
  }
  if (events & (EPOLLIN | EPOLLHUP | EPOLLERR)) readAll(c);
}

void Driver::Shard::readAll(Conn& c) {
  while (true) {
    const ssize_t n = ::recv(c.fd, buffer, sizeof buffer, 0);
    if (n > 0) {
      c.in.append(buffer, static_cast<size_t>(n));
      if (static_cast<size_t>(n) < sizeof buffer) break;
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
    // The end of the stream, or a reset: the messages already complete
    // still count.
    cut(c);
    if (c.state != State::kDead) fail(c, Failure::kClosed);
    return;
  }
  cut(c);
}

// Cuts the pending bytes into messages at each prompt and handles them.
void Driver::Shard::cut(Conn& c) {
  size_t pos = 0;
  if (c.state == State::kGreeting) {
    const size_t have = std::min(c.in.size(), wire::kBanner.size());
    if (std::string_view(c.in).substr(0, have) !=
        wire::kBanner.substr(0, have)) {
      fail(c, Failure::kProtocol);
      return;
    }
    if (have < wire::kBanner.size()) return;
    pos = wire::kBanner.size();
    c.scanned = pos;
    c.state = State::kJoining;
  }
  while (c.state != State::kDead && c.state != State::kStalled) {
    const size_t found = c.in.find(wire::kPrompt, std::max(pos, c.scanned));
    if (found == std::string::npos) {
      const size_t tail = wire::kPrompt.size() - 1;
      c.scanned = std::max(pos, c.in.size() > tail ? c.in.size() - tail : 0);
      break;
    }
    const size_t end = found + wire::kPrompt.size();
    onMessage(c, std::string_view(c.in).substr(pos, end - pos));
    pos = end;
  }
  if (c.state == State::kDead) return;
  c.in.erase(0, pos);
  c.scanned = c.scanned > pos ? c.scanned - pos : 0;
}

void Driver::Shard::onMessage(Conn& c, std::string_view message) {
  if (message.starts_with(wire::kBroadcastStart)) {
    ++results.broadcasts;
    results.broadcast_bytes += message.size();
    if (times->phase == Phase::kRun) {
      const Clock::time_point now = Clock::now();
      if (now >= times->measure && now <= times->end) {
        ++results.measured_broadcasts;
        if (message == wire::kDistantSneeze) ++results.distant_sneezes;
      }
      if (message == wire::kDistantSneeze) ++results.all_distant_sneezes;
    }
    return;
  }
  switch (c.state) {
    case State::kJoining:
      learnView(c, message, true);
      --joining;
      ++results.joined;
      if (c.stalled) {
        // From now on nothing is read: the server's writes to it pile up.
        epoll_ctl(epoll_fd, EPOLL_CTL_DEL, c.fd, nullptr);
        c.state = State::kStalled;
      } else {
        c.state = State::kReady;
      }
      if (times->phase == Phase::kConnect) openMore();
      return;
    case State::kWaiting:
      complete(c, message);
      return;
    default:
      fail(c, Failure::kProtocol);
  }
}

void Driver::Shard::complete(Conn& c, std::string_view answer) {
  const Clock::time_point now = Clock::now();
  const uint64_t rtt =
      static_cast<uint64_t>(duration_cast<nanoseconds>(now - c.sent).count());
  results.max_any_ns = std::max(results.max_any_ns, rtt);
  const auto second = static_cast<size_t>(
      duration_cast<std::chrono::seconds>(now - times->start).count());
  if (second < results.per_second.size()) ++results.per_second[second];

  if (times->phase == Phase::kRun && c.verb == Verb::kSneeze) {
    results.sneeze_spans.emplace_back(sinceStart(c.sent), sinceStart(now));
    ++results.sneezes_answered;
  }
  const bool eh = answer == wire::kEh;
  switch (c.verb) {
    case Verb::kLook:
    case Verb::kMove:
      learnView(c, answer, true);
      break;
    case Verb::kExits:
      learnView(c, answer, false);
      break;
    case Verb::kGet:
      if (answer.find(kPickedUp) != std::string_view::npos) {
        c.carried.push_back(c.item);
      }
      c.items_here[c.item] = false;
      break;
    case Verb::kDrop:
      if (answer.find(kDropped) != std::string_view::npos) {
        if (!c.carried.empty()) c.carried.pop_back();
        c.items_here[c.item] = true;
      }
      break;
    case Verb::kSay:
      if (answer.find(c.token) == std::string_view::npos) {
        ++results.failures[static_cast<int>(Failure::kMismatch)];
      }
      break;
    case Verb::kWho:
    case Verb::kSneeze:
      break;
  }
  if (c.sent >= times->measure && now <= times->end) {
    results.latency_ns.push_back(rtt);
    results.from_due_ns.push_back(
        static_cast<uint64_t>(duration_cast<nanoseconds>(now - c.due).count()));
    results.answer_bytes += answer.size();
    results.eh_answers += eh ? 1 : 0;
    results.by_verb[static_cast<int>(c.verb)].push_back(rtt);
  }
  c.state = State::kReady;
  if (times->phase == Phase::kRun && c.active && now < times->end) next(c, now);
}

// Reads the exits (and, from a LOOK or a move, the items lying here) out of
// a view of the location. An answer without an exits line teaches nothing.
void Driver::Shard::learnView(Conn& c, std::string_view view, bool with_items) {
  if (view.find(kNoExits) != std::string_view::npos) {
    c.exits.clear();
  } else if (const size_t at = view.find(kExitsLine);
             at != std::string_view::npos) {
    c.exits.clear();
    // The names, in yellow, run to the prompt; folding may break the line.
    std::string_view rest = view.substr(at + kExitsLine.size());
    if (rest.starts_with(wire::kYellow))
      rest.remove_prefix(wire::kYellow.size());
    rest = rest.substr(0, rest.find('\x1b'));
    size_t i = 0;
    while (i < rest.size()) {
      while (i < rest.size() &&
             !std::isalpha(static_cast<unsigned char>(rest[i])))
        ++i;
      size_t j = i;
      while (j < rest.size() &&
             std::isalpha(static_cast<unsigned char>(rest[j])))
        ++j;
      const std::string_view word = rest.substr(i, j - i);
      for (size_t d = 0; d < wire::kDirectionNames.size(); ++d) {
        if (wire::kDirectionNames[d] == word) {
          c.exits.push_back(static_cast<int>(d));
        }
      }
      i = j;
    }
  }
  if (!with_items) return;
  for (size_t k = 0; k < kItemKinds.size(); ++k) {
    std::string line = "You can see ";
    line += kItemKinds[k].name;
    line += " here.";
    c.items_here[k] = view.find(line) != std::string_view::npos;
  }
}

void Driver::Shard::sendNext(Conn& c) {
  double draw = c.rng.Uniform() * mix_total;
  int verb = 0;
  for (; verb < kVerbCount - 1; ++verb) {
    draw -= options->mix.weight[verb];
    if (draw < 0) break;
  }
  while (options->mix.weight[verb] <= 0)
    verb = (verb + kVerbCount - 1) % kVerbCount;
  c.verb = static_cast<Verb>(verb);

  std::string line;
  switch (c.verb) {
    case Verb::kLook:
      line = "LOOK";
      break;
    case Verb::kExits:
      line = "EXITS";
      break;
    case Verb::kMove: {
      const int d = c.exits.empty()
                        ? static_cast<int>(c.rng.Below(4) * 2)  // N, E, S, W
                        : c.exits[c.rng.Below(c.exits.size())];
      line = wire::kDirectionShort[d];
      break;
    }
    case Verb::kGet: {
      int here[kItemKinds.size()];
      int count = 0;
      for (size_t k = 0; k < kItemKinds.size(); ++k) {
        if (c.items_here[k]) here[count++] = static_cast<int>(k);
      }
      c.item = count > 0 ? here[c.rng.Below(count)]
                         : static_cast<int>(c.rng.Below(kItemKinds.size()));
      line = "GET " + std::string(kItemKinds[c.item].alias);
      break;
    }
    case Verb::kDrop:
      c.item = !c.carried.empty()
                   ? c.carried.back()
                   : static_cast<int>(c.rng.Below(kItemKinds.size()));
      line = "DROP " + std::string(kItemKinds[c.item].alias);
      break;
    case Verb::kSay:
      ++c.said;
      c.token =
          "k" + std::to_string(c.index) + "x" + std::to_string(c.said) + " ";
      line = "SAY " + c.token + std::string(kPhrases[c.said % kPhrases.size()]);
      while (static_cast<int>(line.size()) <
             std::min(options->say_bytes, 240)) {
        line += " and so on";
      }
      break;
    case Verb::kWho:
      line = "WHO";
      break;
    case Verb::kSneeze:
      line = "SNEEZE";
      break;
  }
  line += '\n';
  c.state = State::kWaiting;
  c.sent = Clock::now();
  if (c.sent >= times->measure && c.sent < times->end) {
    ++results.sent;
    if (!paced()) ++results.due;
    // Only a command that waited for the answer before it counts as late,
    // not one whose timer fired a little after its time.
    if (c.behind) {
      ++results.late;
      results.late_ns += static_cast<uint64_t>(
          duration_cast<nanoseconds>(c.sent - c.due).count());
    }
  }
  c.behind = false;
  c.out = std::move(line);
  flush(c);
}

void Driver::Shard::flush(Conn& c) {
  if (c.out.empty()) return;
  while (!c.out.empty()) {
    const ssize_t n = ::send(c.fd, c.out.data(), c.out.size(), MSG_NOSIGNAL);
    if (n >= 0) {
      c.out.erase(0, static_cast<size_t>(n));
      continue;
    }
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK) {
      if (!c.waiting_for_room) watch(c, EPOLL_CTL_MOD, EPOLLIN | EPOLLOUT);
      c.waiting_for_room = true;
      return;
    }
    fail(c, Failure::kClosed);
    return;
  }
  if (c.waiting_for_room) watch(c, EPOLL_CTL_MOD, EPOLLIN);
  c.waiting_for_room = false;
}

void Driver::Shard::checkTimeouts(Clock::time_point now) {
  for (Conn& c : conns) {
    if (c.state == State::kWaiting && now - c.sent > options->answer_timeout) {
      fail(c, Failure::kTimeout);
    }
  }
}

Driver::Driver(DriverOptions options) : options_(std::move(options)) {
  const int threads = std::max(1, options_.threads);
  const int total = options_.active + options_.idle + options_.stalled;
  // A host that does not resolve leaves the address empty: every connect
  // then fails and is counted.
  const platform::net::SockAddr address =
      platform::net::SockAddrOf({options_.host, options_.port}, "dial").first;
  double mix_total = 0;
  for (double w : options_.mix.weight) mix_total += w;
  for (int s = 0; s < threads; ++s) {
    auto shard = std::make_unique<Shard>();
    shard->options = &options_;
    shard->epoll_fd = epoll_create1(EPOLL_CLOEXEC);
    shard->join_limit = std::max(1, options_.connect_parallel / threads);
    shard->mix_total = mix_total;
    shard->address = address;
    shards_.push_back(std::move(shard));
  }
  for (int i = 0; i < total; ++i) {
    Shard& shard = *shards_[i % threads];
    Conn c;
    c.index = i;
    c.active = i < options_.active;
    c.stalled = i >= options_.active + options_.idle;
    c.rng = Rng(options_.seed * 0x100000001b3ULL + static_cast<uint64_t>(i));
    shard.conns.push_back(std::move(c));
  }
}

Driver::~Driver() = default;

Results Driver::runPhase(const Times& times,
                         const std::function<void()>& at_measure,
                         const std::function<void()>& at_end) {
  std::vector<std::thread> threads;
  for (auto& shard : shards_) {
    Shard* s = shard.get();
    threads.emplace_back([s, &times] { s->Run(times); });
  }
  if (at_measure) {
    std::this_thread::sleep_until(times.measure);
    at_measure();
  }
  if (at_end) {
    std::this_thread::sleep_until(times.end);
    at_end();
  }
  for (std::thread& t : threads) t.join();

  Results all;
  all.measured_seconds =
      std::chrono::duration<double>(times.end - times.measure).count();
  const auto append = [](auto& to, const auto& from) {
    to.insert(to.end(), from.begin(), from.end());
  };
  for (auto& shard : shards_) {
    const Results& r = shard->results;
    append(all.latency_ns, r.latency_ns);
    append(all.from_due_ns, r.from_due_ns);
    all.due += r.due;
    all.sent += r.sent;
    all.late += r.late;
    all.late_ns += r.late_ns;
    all.measured_broadcasts += r.measured_broadcasts;
    all.distant_sneezes += r.distant_sneezes;
    all.all_distant_sneezes += r.all_distant_sneezes;
    all.sneezes_answered += r.sneezes_answered;
    append(all.sneeze_spans, r.sneeze_spans);
    all.answer_bytes += r.answer_bytes;
    all.eh_answers += r.eh_answers;
    all.broadcasts += r.broadcasts;
    all.broadcast_bytes += r.broadcast_bytes;
    all.unfinished += r.unfinished;
    all.max_any_ns = std::max(all.max_any_ns, r.max_any_ns);
    all.joined += r.joined;
    for (int i = 0; i < kVerbCount; ++i) append(all.by_verb[i], r.by_verb[i]);
    for (int i = 0; i < kFailureCount; ++i) all.failures[i] += r.failures[i];
    if (all.per_second.size() < r.per_second.size()) {
      all.per_second.resize(r.per_second.size(), 0);
    }
    for (size_t i = 0; i < r.per_second.size(); ++i) {
      all.per_second[i] += r.per_second[i];
    }
  }
  std::sort(all.latency_ns.begin(), all.latency_ns.end());
  std::sort(all.from_due_ns.begin(), all.from_due_ns.end());
  std::sort(all.sneeze_spans.begin(), all.sneeze_spans.end());
  all.sneezing_ns = unionWithin(
      all.sneeze_spans,
      static_cast<uint64_t>(
          duration_cast<nanoseconds>(times.measure - times.start).count()),
      static_cast<uint64_t>(
          duration_cast<nanoseconds>(times.end - times.start).count()));
  for (std::vector<uint64_t>& v : all.by_verb) std::sort(v.begin(), v.end());
  return all;
}

Results Driver::Connect() {
  Times times;
  times.phase = Phase::kConnect;
  times.start = Clock::now();
  times.measure = times.start;
  times.end = times.start + options_.connect_timeout;
  return runPhase(times, nullptr, nullptr);
}

Results Driver::Run(std::chrono::milliseconds warmup,
                    std::chrono::milliseconds measure,
                    const std::function<void()>& at_measure,
                    const std::function<void()>& at_end) {
  Times times;
  times.phase = Phase::kRun;
  times.start = Clock::now();
  times.measure = times.start + warmup;
  times.end = times.measure + measure;
  return runPhase(times, at_measure, at_end);
}

Results Driver::Hold(std::chrono::milliseconds time) {
  Times times;
  times.phase = Phase::kHold;
  times.start = Clock::now();
  times.measure = times.start;
  times.end = times.start + time;
  return runPhase(times, nullptr, nullptr);
}

void Driver::Close() {
  for (auto& shard : shards_) {
    for (Conn& c : shard->conns) {
      if (c.fd >= 0) ::close(c.fd);
      c.fd = -1;
      c.state = State::kDead;
    }
  }
}

}  // namespace loadgen
