// The statistics: taking a sample, the line it logs, and the thread that
// samples at each tick.
#include "utils/stats/stats.h"

#include <array>
#include <atomic>
#include <chrono>
#include <optional>
#include <thread>
#include <type_traits>
#include <utility>

#include "platform/duration.h"
#include "platform/log.h"
#include "platform/memstats.h"
#include "utils/config/config.h"

namespace stats {

namespace {

constexpr std::array<std::string_view, 7> unitPrefixs = {
    "b", "kb", "Mb", "Gb", "Tb", "Pb", "Eb"};

static_assert(std::is_same_v<Clock::duration, platform::Duration>,
              "the interval serves as the clock's period unconverted");

// Holds the statistics thread for ever, holding no lock.
[[noreturn]] void waitForever() {
  const std::atomic<bool> never{false};
  while (true) never.wait(false);
}

// The statistics thread: samples at every tick of a timer with period
// `rate`; ticks missed while sampling do not pile up (nextTick). A negative
// rate gives no tick, and a rate too long to add to the clock a tick that
// is never due: the thread then waits for ever.
[[noreturn]] void collector(platform::Duration rate, stats* previous,
                            const PlayerCount& players) {
  const Clock::time_point start = Clock::now();
  std::optional<Clock::time_point> next = nextTick(start, start, rate);
  while (next.has_value()) {
    std::this_thread::sleep_until(*next);
    previous->collect(players);
    next = nextTick(*next, Clock::now(), rate);
  }
  waitForever();
}

}  // namespace

std::optional<Clock::time_point> nextTick(Clock::time_point due,
                                         Clock::time_point now,
                                         Clock::duration period) {
  if (period <= Clock::duration::zero()) return std::nullopt;
  if (due.time_since_epoch() > Clock::duration::max() - period) {
    return std::nullopt;  // past the end of the clock
  }
  const Clock::time_point next = due + period;
  if (next > now) return next;
  // Overran: the latest tick that has passed, now - ((now - next) % period),
  // in unsigned arithmetic, which cannot overflow: the distance is below
  // 2^64 and the result lies between next and now.
  using Ticks = std::make_unsigned_t<Clock::rep>;
  const auto from = static_cast<Ticks>(next.time_since_epoch().count());
  const auto to = static_cast<Ticks>(now.time_since_epoch().count());
  const Ticks latest = to - (to - from) % static_cast<Ticks>(period.count());
  return Clock::time_point(Clock::duration(static_cast<Clock::rep>(latest)));
}

std::pair<int64_t, std::string_view> uscale(uint64_t bytes) {
  size_t i = 0;
  while (bytes > 1023) {
    bytes >>= 10;
    ++i;
  }
  return {static_cast<int64_t>(bytes), unitPrefixs[i]};
}

std::pair<int64_t, std::string_view> scale(int64_t bytes) {
  if (bytes < 0) {
    auto [n, unit] = uscale(0 - static_cast<uint64_t>(bytes));
    return {-n, unit};
  }
  return uscale(static_cast<uint64_t>(bytes));
}

void stats::collect(const PlayerCount& players) {
  platform::memstats::Collect();
  std::this_thread::yield();
  const platform::memstats::Sample heap = platform::memstats::Read();
  Reading now;
  now.alloc = heap.alloc;
  now.heap_objects = heap.heap_objects;
  now.threads = platform::memstats::ThreadCount();
  now.players = players();
  record(now);
}

void stats::record(const Reading& now) {
  // Wrapping differences, read as signed numbers.
  const auto alloc_change = static_cast<int64_t>(now.alloc - Alloc);
  const auto objects_change = static_cast<int64_t>(now.heap_objects - HeapObjects);
  const int64_t threads_change = now.threads - Threads;
  const int64_t max_players = now.players > MaxPlayers ? now.players : MaxPlayers;

  const auto [an, au] = uscale(now.alloc);
  const auto [dn, du] = scale(alloc_change);
  LOGF("A[%4d%-2s %+5d%-2s] HO[%14d %+9d] GO[%6d %+6d] PL %d/%d", an, au, dn,
       du, now.heap_objects, objects_change, now.threads, threads_change,
       now.players, max_players);

  Alloc = now.alloc;
  HeapObjects = now.heap_objects;
  Threads = now.threads;
  MaxPlayers = max_players;
}

void Start(PlayerCount players) {
  const platform::Duration rate = config::StatsRate();
  if (rate == platform::Duration::zero()) {
    LOGF("Stats collection disabled");
    return;
  }
  auto* previous = new stats;  // lives as long as the statistics thread
  previous->collect(players);
  std::thread(collector, rate, previous, std::move(players)).detach();
  LOGF("Stats collection started, frequency: %s", rate);
}

}  // namespace stats
