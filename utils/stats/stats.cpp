#include "utils/stats/stats.h"

#include <array>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "entities/mobile/player/player.h"
#include "platform/duration.h"
#include "platform/log.h"
#include "platform/memstats.h"
#include "utils/config/config.h"

namespace stats {

namespace {

constexpr std::array<std::string_view, 7> unitPrefixs = {
    "b", "kb", "Mb", "Gb", "Tb", "Pb", "Eb"};

using Clock = std::chrono::steady_clock;

// The statistics thread: samples at every tick of a timer with period
// `rate`. Ticks do not pile up: when sampling overran one or more ticks, the
// first of them is taken at once and the rest are dropped.
void collector(platform::Duration rate, stats* previous) {
  if (rate <= platform::Duration::zero()) {
    // No timer for a negative interval: wait for ever.
    std::mutex mu;
    std::condition_variable never;
    std::unique_lock<std::mutex> lock(mu);
    never.wait(lock, [] { return false; });
  }
  const auto period = std::chrono::duration_cast<Clock::duration>(rate);
  Clock::time_point next = Clock::now() + period;
  while (true) {
    std::this_thread::sleep_until(next);
    previous->collect();
    const Clock::time_point now = Clock::now();
    next += period;
    if (next <= now) next += ((now - next) / period) * period;
  }
}

}  // namespace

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

void stats::collect() {
  platform::memstats::Collect();
  std::this_thread::yield();
  const platform::memstats::Sample heap = platform::memstats::Read();
  Reading now;
  now.alloc = heap.alloc;
  now.heap_objects = heap.heap_objects;
  now.threads = platform::memstats::ThreadCount();
  now.players = player::PlayerList.Length();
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

void Start() {
  const platform::Duration rate = config::StatsRate;
  if (rate == platform::Duration::zero()) {
    LOGF("Stats collection disabled");
    return;
  }
  auto* previous = new stats;  // lives as long as the statistics thread
  previous->collect();
  std::thread(collector, rate, previous).detach();
  LOGF("Stats collection started, frequency: %s", rate);
}

}  // namespace stats
