// The generated grid world and the configuration of a server under load.
#include "bench/loadgen/world.h"

#include "platform/fmt.h"

namespace loadgen {

namespace {

// Filler prose for the descriptions: a few sentences, picked by location so
// that neighbours differ, about as long as the shipped world's.
constexpr std::array<std::string_view, 6> kSentences = {{
    "Worn flagstones run between low stone walls, their joints green with "
    "moss, and a thin wind carries the smell of wood smoke from somewhere "
    "out of sight.",
    "An old signpost leans at the corner, its painted arms long since "
    "bleached to the colour of driftwood, every name on them lost.",
    "Rain has gathered in the ruts of a cart track, and the puddles hold a "
    "grey copy of the sky that shivers whenever a crow lands nearby.",
    "A row of beehives stands against a sunny wall, and the air above them "
    "is busy and warm with the steady hum of the bees at work.",
    "Nettles and foxgloves crowd the foot of a crumbling tower whose upper "
    "windows are dark, though a ladder still leans against the lowest one.",
    "The ground slopes gently here, and from the top of the rise you can "
    "make out roofs and fields stretching away in every direction.",
}};

// Builds both a location's own ref and the refs in exits and item locations, so the two spellings
// can't drift apart. Items use the prefix I, which keeps item 5 distinct from location 5.
std::string ref(int index) { return "R" + std::to_string(index); }

}  // namespace

// Cells are numbered row by row, index = y * side + x. The text depends on nothing but `side`,
// which must be positive and small enough for side * side to fit an int; 0 yields the heading
// comment alone.
std::string GridWorld(int side) {
  std::string out =
      "// A generated grid world for load tests: every location is a start\n"
      "// location with four exits (the edges wrap round) and one item.\n";
  const int count = side * side;
  for (int i = 0; i < count; ++i) {
    const int x = i % side;
    const int y = i / side;
    // Adding side - 1 steps back by one without a negative operand, for which % would give a
    // negative result. With side 3, cell 0 gets north 6, south 3, east 1 and west 2.
    const int north = ((y + side - 1) % side) * side + x;
    const int south = ((y + 1) % side) * side + x;
    const int east = y * side + (x + 1) % side;
    const int west = y * side + (x + side - 1) % side;
    out += "%%\nref: " + ref(i) + "\ntype: start\n";
    out += platform::fmt::Format("name: Field %d, %d\n", x, y);
    out += "aliases: FIELD\n";
    out += "exits: N:" + ref(north) + " E:" + ref(east) + " S:" + ref(south) +
           " W:" + ref(west) + "\n\n";
    // Halving the index in the second pick stretches the cycle from 6 locations to 12: location 0
    // takes sentences 0, 3, 2 and location 6 takes 0, 0, 2.
    out += kSentences[i % kSentences.size()];
    out += " ";
    out += kSentences[(i / 2 + 3) % kSentences.size()];
    out += "\n\n";
    out += kSentences[(i + 2) % kSentences.size()];
    out += "\n";
  }
  // Items follow all the locations, so each names a location already written. Kinds cycle with the
  // index; when side is a multiple of 4, a whole column holds one kind.
  for (int i = 0; i < count; ++i) {
    const ItemKind& kind = kItemKinds[i % kItemKinds.size()];
    out += "%%\nref: I" + std::to_string(i) + "\ntype: item\n";
    out += "name: " + std::string(kind.name) + "\n";
    out += "aliases: " + std::string(kind.alias) + "\n";
    out += "weight: 8\nlocation: " + ref(i) + "\n\n";
    out += "Just what it looks like, and nothing more.\n";
  }
  return out;
}

// `stats_rate` goes in unchecked and unquoted, so it must be a single-line value.
std::string ServerConfig(std::string_view stats_rate) {
  return "// Written by the load test.\n"
         "listen.address: 127.0.0.1\n"
         "listen.port: 0\n"
         "stats.rate: " +
         std::string(stats_rate) +
         "\n"
         "mem.profile.rate: 524288\n"
         "data.dir:\n";
}

}  // namespace loadgen
