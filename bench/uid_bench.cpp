// The cost of taking an id from the generator thread: one taker in a tight
// loop, 16 takers at once (each one's real time per take is how long it
// waits while the others take theirs; items_per_second is the ids handed
// over by all of them), and a take after an idle spell in which the
// generator has parked.
#include <benchmark/benchmark.h>

#include <chrono>
#include <thread>

#include "utils/uid/uid.h"

namespace {

using Clock = std::chrono::steady_clock;

void BM_Take(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(uid::Next());
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Take)->Threads(1)->Threads(16)->UseRealTime();

// Each take follows 2 ms without one, far longer than either side spins
// before it parks; only the take itself is timed.
void BM_TakeAfterIdle(benchmark::State& state) {
  for (auto _ : state) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    const Clock::time_point start = Clock::now();
    benchmark::DoNotOptimize(uid::Next());
    state.SetIterationTime(
        std::chrono::duration<double>(Clock::now() - start).count());
  }
}
BENCHMARK(BM_TakeAfterIdle)->UseManualTime()->Iterations(500);

}  // namespace
