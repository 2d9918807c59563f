// A session's input path on typical lines: what taking the controls out of
// a line costs beside trimming it, and a whole read, telnet commands taken
// out, cut into lines. Plain ASCII lines take the fast path; lines with
// other UTF-8 are decoded; lines with escape sequences (and, in a read, a
// telnet command) are compacted in place.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>
#include <string_view>

#include "client/line_buffer.h"
#include "client/telnet_filter.h"

namespace {

constexpr std::string_view kAscii =
    "say Has anybody seen the brass lamp from the hall?";
constexpr std::string_view kUtf8 =
    "say \xd0\x9a\xd1\x82\xd0\xbe \xd0\xb2\xd0\xb8\xd0\xb4\xd0\xb5\xd0\xbb "
    "\xd0\xbb\xd0\xb0\xd0\xbc\xd0\xbf\xd1\x83? \xc3\xa9t\xc3\xa9 \xe2\x80\x94 "
    "caf\xc3\xa9";
constexpr std::string_view kEscapes =
    "say hi\x1b[2J\x1b]0;owned\x07 \xff\xfb\x01there\x1b]52;c;aGk=\x07";

// RemoveControls on a fresh copy of the line each time (the copy is what a
// read would have put in the buffer), then the trim.
void removeAndTrim(benchmark::State& state, std::string_view line) {
  std::string buffer(line);
  for (auto _ : state) {
    std::copy(line.begin(), line.end(), buffer.begin());
    const std::string_view kept =
        client::RemoveControls(buffer.data(), buffer.size());
    benchmark::DoNotOptimize(client::TrimTrailingSpace(kept));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(line.size()));
}

// The trim alone, as the line went before controls were taken out.
void trimOnly(benchmark::State& state, std::string_view line) {
  std::string buffer(line);
  for (auto _ : state) {
    std::copy(line.begin(), line.end(), buffer.begin());
    benchmark::DoNotOptimize(buffer.data());
    benchmark::DoNotOptimize(client::TrimTrailingSpace(buffer));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(line.size()));
}

// Reads of four lines each, as a session takes them: telnet commands out,
// then through a LineBuffer.
void received(benchmark::State& state, std::string_view line) {
  std::string read;
  for (int i = 0; i < 4; ++i) read.append(line).append("\r\n");
  client::TelnetFilter telnet;
  std::string refusals;
  client::LineBuffer buffer;
  size_t lines = 0;
  const client::LineBuffer::LineFunc count = [&lines](std::string_view l) {
    lines += !l.empty();
  };
  for (auto _ : state) {
    std::copy(read.begin(), read.end(), buffer.Space());
    const size_t kept = telnet.Filter(buffer.Space(), read.size(), refusals);
    refusals.clear();
    buffer.Received(kept, count);
  }
  benchmark::DoNotOptimize(lines);
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * 4);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(read.size()));
}

BENCHMARK_CAPTURE(trimOnly, ascii, kAscii);
BENCHMARK_CAPTURE(removeAndTrim, ascii, kAscii);
BENCHMARK_CAPTURE(trimOnly, utf8, kUtf8);
BENCHMARK_CAPTURE(removeAndTrim, utf8, kUtf8);
BENCHMARK_CAPTURE(trimOnly, escapes, kEscapes);
BENCHMARK_CAPTURE(removeAndTrim, escapes, kEscapes);
BENCHMARK_CAPTURE(received, ascii, kAscii);
BENCHMARK_CAPTURE(received, utf8, kUtf8);
BENCHMARK_CAPTURE(received, escapes, kEscapes);

}  // namespace
