// stats: the periodic statistics line in the log.
//
// At the configured interval the server logs heap memory in use and its
// change since the last line, heap objects in use and their change, the
// number of threads and its change, and the number of players now and the
// most seen at any sample:
//   A[   3Mb    +3Mb] HO[           812      +812] GO[     4     +4] PL 0/0
// The first sample is taken at once by Start, on the calling thread; later
// ones on the statistics thread, which lives until the process ends.
#ifndef TAVROSK_UTILS_STATS_STATS_H_
#define TAVROSK_UTILS_STATS_STATS_H_

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace stats {

// The number of players in the world now. Called at every sample, on the
// thread that takes it, holding no lock of the caller's.
using PlayerCount = std::function<int64_t()>;

// Reads config::StatsRate() once: zero disables statistics; otherwise takes
// the first sample and starts the statistics thread (which, for a negative
// interval, never samples again), counting players with `players`.
void Start(PlayerCount players);

// One reading of the process.
struct Reading {
  uint64_t alloc = 0;         // bytes allocated and in use
  uint64_t heap_objects = 0;  // heap objects in use
  int64_t threads = 0;
  int64_t players = 0;
};

// The previous sample. Written by the first sample before the statistics
// thread starts, and afterwards only by that thread, so it needs no lock.
class stats {
 public:
  // Takes a reading of the process, with the players counted by `players`,
  // logs it and keeps it.
  void collect(const PlayerCount& players);
  // Logs `now` against the previous sample and keeps it.
  void record(const Reading& now);

  uint64_t Alloc = 0;
  uint64_t HeapObjects = 0;
  int64_t Threads = 0;
  int64_t MaxPlayers = 0;
};

using Clock = std::chrono::steady_clock;

// When the statistics thread's timer of period `period` ticks after the
// tick due at `due`, seen at `now` once that tick's sample is taken: one
// period later; or, when sampling overran one or more ticks, the latest of
// them that has passed (taken at once; the others are dropped). Empty when
// the period is not positive or one period after `due` lies past the end
// of the clock: that tick is never due. No step overflows.
std::optional<Clock::time_point> nextTick(Clock::time_point due,
                                         Clock::time_point now,
                                         Clock::duration period);

// A byte count divided by 1024 until it is at most 1023 (truncating each
// time), with the unit that many divisions give: "b", "kb", "Mb" ... "Eb".
std::pair<int64_t, std::string_view> uscale(uint64_t bytes);
// The same for a signed count: a negative count scales its magnitude.
std::pair<int64_t, std::string_view> scale(int64_t bytes);

}  // namespace stats

#endif  // TAVROSK_UTILS_STATS_STATS_H_
