// Colour markup and wrapping on what a player typically receives: a room
// description of about 600 bytes with colour tags, as a session sends it.
// Each case runs beside a plain copy of the same bytes into a std::string,
// so the cost of the work over a copy is visible in the bytes per second.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>

#include "tests/support/wire.h"
#include "utils/text/text.h"

namespace {

// A location as LOOK shows it: name, description, what is here, exits.
const std::string& roomMessage() {
  static const auto* message = new std::string(
      "[CYAN]The Crossroads[WHITE]\n"
      "You are standing at a busy crossroads in the middle of an old market "
      "town. Worn cobbles run off in all four directions between leaning "
      "timber houses, and a weathered stone cross stands in the centre, its "
      "steps polished smooth by the feet of travellers. To the north the road "
      "climbs towards the castle gate; to the south it falls away to the "
      "river and the mill. A faint smell of fresh bread drifts from a bakery "
      "on the corner, and somewhere a dog barks at the passing carts.\n"
      "You can see a [YELLOW]small brass lantern[WHITE] and a "
      "[YELLOW]rusty iron key[WHITE] here.\n"
      "[GREEN]Player 12[WHITE] is here.\n"
      "[GREEN]You can see exits: [YELLOW]North, East, South, West, Up[WHITE]");
  return *message;
}

// What Send colorizes: the white code, the message and the normal prompt.
const std::string& sendData() {
  static const auto* data =
      new std::string(std::string(support::wire::kWhite) + roomMessage() +
                      std::string(support::wire::kPromptText));
  return *data;
}

void copyInto(benchmark::State& state, const std::string& in) {
  for (auto _ : state) {
    std::string out(in.size(), '\0');
    std::memcpy(out.data(), in.data(), in.size());
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(in.size()));
}

void BM_CopyMessage(benchmark::State& state) { copyInto(state, sendData()); }

void BM_Colorize(benchmark::State& state) {
  const std::string& in = sendData();
  for (auto _ : state) {
    std::string out = text::Colorize(in);
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(in.size()));
}

// Fold's input as the session hands it over: already colorized.
void BM_CopyColorized(benchmark::State& state) {
  copyInto(state, text::Colorize(sendData()));
}

void BM_Fold80(benchmark::State& state) {
  const std::string in = text::Colorize(sendData());
  for (auto _ : state) {
    std::string out = text::Fold(in, 80);
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(in.size()));
}

// The whole of what every message goes through: Colorize, then Fold at 80.
void BM_ColorizeFold80(benchmark::State& state) {
  const std::string& in = sendData();
  for (auto _ : state) {
    std::string out = text::Fold(text::Colorize(in), 80);
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(in.size()));
}

BENCHMARK(BM_CopyMessage);
BENCHMARK(BM_Colorize);
BENCHMARK(BM_CopyColorized);
BENCHMARK(BM_Fold80);
BENCHMARK(BM_ColorizeFold80);

}  // namespace
