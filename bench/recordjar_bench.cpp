// The record-jar reader against the bare cost of cutting the same bytes into
// lines through the same input buffer. Both print MB/s; the reader should
// stay within three times the split.
//
//   build/bench/recordjar_bench --benchmark_counters_tabular=true
#include <benchmark/benchmark.h>

#include <cstdint>
#include <iterator>
#include <random>
#include <string>
#include <string_view>
#include <utility>

#include "platform/file.h"
#include "utils/recordjar/line_reader.h"
#include "utils/recordjar/recordjar.h"

namespace {

constexpr size_t kWorldBytes = 50u << 20;

constexpr std::string_view kWords[] = {
    "a",        "the",      "old",     "stone",   "bridge",  "narrow",
    "path",     "winds",    "through", "dark",    "forest",  "where",
    "tall",     "pines",    "whisper", "in",      "wind",    "small",
    "cobbled",  "yard",     "opens",   "to",      "sky",     "and",
    "fountain", "splashes", "quietly", "near",    "wooden",  "door",
    "leads",    "north",    "into",    "tavern",  "of",      "merchants",
    "long",     "hall",     "with",    "high",    "ceiling", "dusty",
    "shelves",  "line",     "walls",   "lantern", "hangs",   "from",
    "beam",     "river",    "flows",   "slowly",  "past",    "mill"};

constexpr std::string_view kDirections[] = {"N",  "NE", "E",  "SE", "S",
                                            "SW", "W",  "NW", "U",  "D"};

class WorldWriter {
 public:
  std::string Generate(size_t bytes) {
    out_.reserve(bytes + 4096);
    for (int n = 0; out_.size() < bytes; ++n) {
      if (n % 4 == 3) {
        item(n);
      } else {
        location(n);
      }
    }
    return std::move(out_);
  }

 private:
  size_t pick(size_t n) { return static_cast<size_t>(random_() % n); }

  void words(size_t count) {
    for (size_t i = 0; i < count; ++i) {
      if (i > 0) out_ += ' ';
      out_ += kWords[pick(std::size(kWords))];
    }
  }

  // A body of a few paragraphs of wrapped lines, some of them indented.
  void body(size_t paragraphs) {
    out_ += '\n';
    for (size_t p = 0; p < paragraphs; ++p) {
      if (p > 0) out_ += '\n';
      const size_t lines = 1 + pick(4);
      for (size_t l = 0; l < lines; ++l) {
        if (pick(6) == 0) out_ += "  ";
        words(9 + pick(5));
        out_ += '\n';
      }
    }
  }

  void location(int n) {
    out_ += "%%\n";
    if (pick(3) == 0) out_ += "// " + std::to_string(n) + "\n";
    out_ += "Ref: L" + std::to_string(n) + "\n";
    out_ += pick(20) == 0 ? "Type: start\n" : "Type: basic\n";
    out_ += "Name: The ";
    words(3 + pick(3));
    out_ += "\nAliases: ";
    words(2);
    out_ += "\n         ";
    words(1);
    out_ += "\nExits: ";
    const size_t exits = 1 + pick(4);
    for (size_t e = 0; e < exits; ++e) {
      if (e == 2) out_ += "\n       ";  // a continuation line
      out_ += kDirections[pick(std::size(kDirections))];
      out_ += ":L" + std::to_string(pick(static_cast<size_t>(n) + 1)) + " ";
    }
    out_ += '\n';
    body(1 + pick(3));
  }

  void item(int n) {
    out_ += "%%\n";
    out_ += "Ref: I" + std::to_string(n) + "\n";
    out_ += "Type: item\n";
    out_ += "Name: a ";
    words(2 + pick(2));
    out_ += "\nAliases: ";
    words(1 + pick(3));
    out_ += "\nWeight: " + std::to_string(pick(200)) + "\n";
    out_ +=
        "Location: L" + std::to_string(pick(static_cast<size_t>(n) + 1)) + "\n";
    body(1 + pick(2));
  }

  std::mt19937_64 random_{20261226};
  std::string out_;
};

const std::string& world() {
  static const std::string* text =
      new std::string(WorldWriter().Generate(kWorldBytes));
  return *text;
}

// Reads the world again and again. The jar of one round is freed after the
// next round has read its own, so the heap keeps its pages and the figure is
// the reader's own work.
void BM_Read(benchmark::State& state) {
  const std::string& text = world();
  recordjar::RecordJar previous;
  for (auto _ : state) {
    platform::file::StringReader in(text);
    auto [jar, err] = recordjar::Read(in);
    if (err || jar.empty()) state.SkipWithError("reading the world failed");
    state.PauseTiming();
    previous = std::move(jar);
    state.ResumeTiming();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(text.size()));
  state.counters["records"] = static_cast<double>(previous.size());
}
BENCHMARK(BM_Read)->Unit(benchmark::kMillisecond);

// As BM_Read, but each jar is freed before the next round, so the allocator
// may hand its memory back to the system and every round pays again for
// fresh pages, as the first reading in a process does.
void BM_ReadFreshPages(benchmark::State& state) {
  const std::string& text = world();
  for (auto _ : state) {
    platform::file::StringReader in(text);
    auto [jar, err] = recordjar::Read(in);
    if (err || jar.empty()) state.SkipWithError("reading the world failed");
    state.PauseTiming();
    recordjar::RecordJar().swap(jar);
    state.ResumeTiming();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_ReadFreshPages)->Unit(benchmark::kMillisecond);

void BM_SplitLines(benchmark::State& state) {
  const std::string& text = world();
  size_t count = 0;
  for (auto _ : state) {
    platform::file::StringReader in(text);
    recordjar::LineReader lines(in);
    std::string_view line;
    bool last = false;
    count = 0;
    while (!last) {
      if (lines.Next(&line, &last)) {
        state.SkipWithError("splitting the world failed");
        break;
      }
      benchmark::DoNotOptimize(line.data());
      ++count;
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(text.size()));
  state.counters["lines"] = static_cast<double>(count);
}
BENCHMARK(BM_SplitLines)->Unit(benchmark::kMillisecond);

}  // namespace
