// loadgen world: the files a server under load test starts from.
//
// The load test brings its own world, so its figures do not change when the
// shipped world does: a square grid of start locations joined north, east,
// south and west (the edges wrap round, so every location has four exits),
// each with a description of about the shipped world's length and one item
// of four kinds. Players are placed at random over the whole grid; a grid
// of side 1 puts everybody in one location, whose four exits lead back into
// it.
#ifndef TAVROSK_BENCH_LOADGEN_WORLD_H_
#define TAVROSK_BENCH_LOADGEN_WORLD_H_

#include <array>
#include <string>
#include <string_view>

namespace loadgen {

// The four kinds of item: the name LOOK shows and the alias GET and DROP
// take. The player model reads the names out of the views it is shown.
struct ItemKind {
  std::string_view name;
  std::string_view alias;
};
inline constexpr std::array<ItemKind, 4> kItemKinds = {{
    {"a brass lamp", "LAMP"},
    {"a copper coin", "COIN"},
    {"an iron key", "KEY"},
    {"a smooth stone", "STONE"},
}};

// The record-jar text of a grid of side `side` (side * side locations).
std::string GridWorld(int side);

// The configuration of a server under load: loopback, port 0 so that the
// server picks a free one, statistics every `stats_rate`, heap sampling as
// shipped, the world in the server's directory.
std::string ServerConfig(std::string_view stats_rate);

}  // namespace loadgen

#endif  // TAVROSK_BENCH_LOADGEN_WORLD_H_
