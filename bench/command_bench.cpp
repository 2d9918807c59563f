// Parsing a typed line into a command: the words as typed, one upper-cased
// copy of the line and its words as verb, nouns and target. Each case runs
// beside a plain copy of the same 40 bytes into a std::string, and counts
// the heap allocations it makes per line ("allocs").
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "bench/alloc_count.h"
#include "entities/thing/thing.h"
#include "utils/command/command.h"

namespace {

// What a player typically types: a verb and a handful of short words.
constexpr std::string_view kAsciiLine =
    "get the small brass lamp from the table.";
// The same length with a few characters beyond ASCII.
constexpr std::string_view kAccentedLine =
    "say Gr\u00fc\u00dfe, J\u00fcrgen, vom B\u00e4cker am Tor";
static_assert(kAsciiLine.size() == 40 && kAccentedLine.size() == 40);

template <class Body>
void run(benchmark::State& state, std::string_view line, Body body) {
  const uint64_t before = bench::Allocations();
  for (auto _ : state) body();
  state.counters["allocs"] =
      benchmark::Counter(static_cast<double>(bench::Allocations() - before),
                         benchmark::Counter::kAvgIterations);
  state.SetBytesProcessed(state.iterations() *
                          static_cast<int64_t>(line.size()));
}

void BM_CopyLine(benchmark::State& state) {
  run(state, kAsciiLine, [] {
    std::string copy(kAsciiLine);
    benchmark::DoNotOptimize(copy.data());
    benchmark::ClobberMemory();
  });
}

void parseNew(benchmark::State& state, std::string_view line) {
  thing::Thing issuer;
  run(state, line, [&] {
    command::Command cmd(issuer, line);
    benchmark::DoNotOptimize(cmd.Target.data());
    benchmark::ClobberMemory();
  });
}

void BM_CommandAscii(benchmark::State& state) { parseNew(state, kAsciiLine); }
void BM_CommandAccented(benchmark::State& state) {
  parseNew(state, kAccentedLine);
}

// Re-parsing into an existing command, as QUIT does for each dropped thing:
// the word lists keep their storage.
void BM_ReparseAscii(benchmark::State& state) {
  thing::Thing issuer;
  command::Command cmd(issuer, kAsciiLine);
  run(state, kAsciiLine, [&] {
    cmd.New(kAsciiLine);
    benchmark::DoNotOptimize(cmd.Target.data());
    benchmark::ClobberMemory();
  });
}

BENCHMARK(BM_CopyLine);
BENCHMARK(BM_CommandAscii);
BENCHMARK(BM_CommandAccented);
BENCHMARK(BM_ReparseAscii);

}  // namespace
