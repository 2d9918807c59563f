// The server's own work for one delivered message, without the network:
// a distant sneeze from the list of players, a SAY heard in a location and
// a player's own answer, each down through Player::Respond and
// client::Client::Send to a connection that takes every byte at once. Each
// case counts the heap allocations (operator new) and the bytes they ask
// for, per delivered message, and writes nothing else. BM_WriteFloor is
// what the echo's fan-out does for the same receivers: one finished
// message written to each of them under one lock.
//
//   build/bench/broadcast_bench --benchmark_counters_tabular=true
#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "bench/alloc_count.h"
#include "client/client.h"
#include "entities/mobile/player/player.h"
#include "entities/mobile/player/player_testing.h"
#include "platform/mutex.h"
#include "platform/net.h"
#include "tests/support/wire.h"

namespace {

namespace wire = support::wire;
using platform::net::Address;
using platform::net::TimePoint;
using platform::net::WriteResult;

// A connection whose peer takes every byte at once; it keeps the last
// message written, so a case can show what went out.
class SinkConn : public platform::net::Conn {
 public:
  platform::Error SetKeepAlive(bool) override { return {}; }
  platform::Error SetLinger(int) override { return {}; }
  platform::Error SetNoDelay(bool) override { return {}; }
  platform::Error SetReadDeadline(TimePoint) override { return {}; }
  std::pair<size_t, platform::Error> Read(char*, size_t) override {
    return {0, platform::Error::EndOfFile()};
  }
  WriteResult Write(std::string_view data, TimePoint) override {
    last.assign(data);
    written += data.size();
    WriteResult r;
    r.written = data.size();
    return r;
  }
  platform::Error Close() override { return {}; }
  Address LocalAddr() const override { return {}; }
  Address RemoteAddr() const override { return {}; }

  std::string last;
  uint64_t written = 0;
};

// One connected player: its session over a SinkConn, with the normal
// prompt, and its player in the test world's square.
struct Seat {
  Seat() {
    auto owned = std::make_unique<SinkConn>();
    conn = owned.get();
    session = std::make_unique<client::Client>(std::move(owned));
    session->Prompt(std::string(wire::kPromptText));
    p = player::New(*session);
  }
  ~Seat() { p->Destroy(); }
  Seat(const Seat&) = delete;
  Seat& operator=(const Seat&) = delete;

  SinkConn* conn;
  std::unique_ptr<client::Client> session;
  std::shared_ptr<player::Player> p;
};

// `players` seats in the square; the first is the one who acts.
std::vector<std::unique_ptr<Seat>> seats(int players) {
  player::testing::TheWorld();
  std::vector<std::unique_ptr<Seat>> all;
  for (int i = 0; i < players; ++i) all.push_back(std::make_unique<Seat>());
  return all;
}

// Runs `deliver` (which delivers `per_run` messages) and reports the
// allocations and bytes asked for per delivered message.
template <class Deliver>
void run(benchmark::State& state, int per_run, Deliver deliver) {
  const uint64_t before = bench::Allocations();
  const uint64_t bytes_before = bench::AllocatedBytes();
  for (auto _ : state) deliver();
  const double messages = static_cast<double>(state.iterations()) * per_run;
  state.counters["allocs"] =
      static_cast<double>(bench::Allocations() - before) / messages;
  state.counters["bytes"] =
      static_cast<double>(bench::AllocatedBytes() - bytes_before) / messages;
  state.counters["per_msg"] = benchmark::Counter(
      messages, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// The sneeze heard elsewhere, as SNEEZE hands it to the list of players:
// everybody but the sneezer receives "\n" and the text, colorized once.
void BM_DistantSneeze(benchmark::State& state) {
  const int players = static_cast<int>(state.range(0));
  const auto all = seats(players);
  const thing::Omit omit{all.front()->p.get()};
  run(state, players - 1,
      [&] { player::PlayerList().Broadcast(omit, "You hear a loud sneeze."); });
  if (all.back()->conn->last != wire::kDistantSneeze) {
    state.SkipWithError("the sneeze went out with other bytes");
  }
}
BENCHMARK(BM_DistantSneeze)->Arg(8)->Arg(256);

// A SAY heard by the others in the speaker's location, as the command's
// flush hands it to the location.
void BM_LocationSay(benchmark::State& state) {
  const int players = static_cast<int>(state.range(0));
  const auto all = seats(players);
  location::Interface& here = *all.front()->p->Locate();
  const thing::Omit omit{all.front()->p.get()};
  const platform::fmt::Args any{all.front()->p->Name(),
                                "has anyone seen the brass lamp"};
  run(state, players - 1, [&] {
    platform::MutexLock guard(here.Mu());
    here.Broadcast(omit, "[CYAN]%s says: %s", any);
  });
}
BENCHMARK(BM_LocationSay)->Arg(8);

// A player's own answer with arguments, longer than a line: LOOK's format
// with a description of about the load test's length.
void BM_OwnAnswer(benchmark::State& state) {
  const auto all = seats(1);
  const platform::fmt::Args any{
      "Field 3, 7",
      "Worn flagstones run between low stone walls, their joints green with "
      "moss, and a thin wind carries the smell of wood smoke from somewhere "
      "out of sight. An old signpost leans at the corner, its painted arms "
      "long since bleached to the colour of driftwood.",
      "[GREEN]You can see a brass lamp here.\n",
      "[CYAN]You can see exits: [YELLOW]North, East, South, West"};
  run(state, 1,
      [&] { all.front()->p->Respond("[CYAN]%s\n[WHITE]%s\n%s\n%s", any); });
}
BENCHMARK(BM_OwnAnswer);

// The floor: the finished 38 bytes written to every receiver, one after
// another, under one lock, each under the receiver's own write lock.
void BM_WriteFloor(benchmark::State& state) {
  const int players = static_cast<int>(state.range(0));
  struct Peer {
    SinkConn conn;
    std::mutex write_mu;
  };
  std::vector<std::unique_ptr<Peer>> peers;
  for (int i = 1; i < players; ++i) peers.push_back(std::make_unique<Peer>());
  std::mutex everyone;
  run(state, players - 1, [&] {
    std::lock_guard<std::mutex> guard(everyone);
    for (const std::unique_ptr<Peer>& peer : peers) {
      std::lock_guard<std::mutex> writing(peer->write_mu);
      peer->conn.Write(wire::kDistantSneeze, platform::net::kNoDeadline);
    }
  });
}
BENCHMARK(BM_WriteFloor)->Arg(8)->Arg(256);

}  // namespace
