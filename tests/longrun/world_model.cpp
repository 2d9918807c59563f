// The world of a long test: building it, writing it out, finding ways in it.
#include "tests/longrun/world_model.h"

#include <cctype>
#include <deque>
#include <utility>

#include "tests/support/wire.h"

namespace longrun {

namespace wire = support::wire;

// Directions 0 to 7 run clockwise round the compass, so half a turn is four steps modulo 8: kWest
// (6) gives 10 % 8 = 2, kEast. Up and Down lie outside that ring and must be tested first; kUp (8)
// would otherwise come out as 4, kSouth.
int Opposite(int direction) {
  if (direction == kUp) return kDown;
  if (direction == kDown) return kUp;
  return (direction + 4) % 8;
}

// Exits appear in index order, whatever order Link set them in. The text ends without a line end
// or a closing colour, so a caller needing exact bytes has to add what follows.
std::string Location::ExitsLine() const {
  std::string names;
  for (int d = 0; d < kDirections; ++d) {
    if (exits[d] < 0) continue;
    if (!names.empty()) names += ", ";
    names += kDirectionNames[d];
  }
  if (names.empty()) {
    return std::string(wire::kCyan) +
           "You can see no immediate exits from here.";
  }
  return std::string(wire::kCyan) +
         "You can see exits: " + std::string(wire::kYellow) + names;
}

// Only `word` is folded to upper case. An alias stored with a lower-case letter would never match.
bool Item::HasAlias(std::string_view word) const {
  std::string upper(word);
  for (char& c : upper) c = static_cast<char>(std::toupper(c));
  for (const std::string& alias : aliases) {
    if (alias == upper) return true;
  }
  return false;
}

int World::AddLocation(std::string ref, std::string name,
                       std::string description, bool start) {
  Location l;
  l.ref = std::move(ref);
  l.name = std::move(name);
  l.description = std::move(description);
  l.start = start;
  // The array has no initial value of its own, and 0 is a valid location index, so each exit must
  // be set to -1 before Link fills some in.
  l.exits.fill(-1);
  const int index = static_cast<int>(locations_.size());
  // This must come before the move below, which takes the name out of `l`. emplace keeps an
  // existing entry, so when names repeat LocationNamed finds the location added first.
  location_names_.emplace(l.name, index);
  locations_.push_back(std::move(l));
  return index;
}

// Replaces whatever exit was there, on the far side too when `both` is set. The at() calls throw
// on a bad index, but a one-way link stores `to` unchecked.
void World::Link(int from, int direction, int to, bool both) {
  locations_.at(from).exits.at(direction) = to;
  if (both) locations_.at(to).exits.at(Opposite(direction)) = from;
}

// `home` is not checked here; Trj throws if it names no location by the time the world is written.
int World::AddItem(std::string ref, std::string name, std::string description,
                   std::vector<std::string> aliases, int weight, int home) {
  Item i;
  i.ref = std::move(ref);
  i.name = std::move(name);
  i.description = std::move(description);
  i.aliases = std::move(aliases);
  i.weight = weight;
  i.weight_text = WeightText(weight);
  i.home = home;
  const int index = static_cast<int>(items_.size());
  item_names_.emplace(i.name, index);
  items_.push_back(std::move(i));
  return index;
}

std::string World::Trj() const {
  std::string out;
  for (const Location& l : locations_) {
    // The separator goes between records, so the first location has none before it.
    if (!out.empty()) out += "%%\n";
    out += "Ref: " + l.ref + "\n";
    out += std::string("Type: ") + (l.start ? "start" : "basic") + "\n";
    out += "Name: " + l.name + "\n";
    out += "Aliases: " + l.ref + "\n";
    std::string exits;
    for (int d = 0; d < kDirections; ++d) {
      if (l.exits[d] < 0) continue;
      if (!exits.empty()) exits += ' ';
      exits +=
          std::string(kDirectionShort[d]) + ":" + locations_[l.exits[d]].ref;
    }
    if (!exits.empty()) out += "Exits: " + exits + "\n";
    out += "\n" + l.description + "\n";
  }
  for (const Item& i : items_) {
    out += "%%\n";
    out += "Ref: " + i.ref + "\n";
    out += "Type: item\n";
    out += "Name: " + i.name + "\n";
    out += "Aliases:";
    for (const std::string& alias : i.aliases) out += " " + alias;
    out += "\n";
    out += "Weight: " + std::to_string(i.weight) + "\n";
    out += "Location: " + locations_.at(i.home).ref + "\n";
    out += "\n" + i.description + "\n";
  }
  return out;
}

int World::LocationNamed(std::string_view name) const {
  const auto found = location_names_.find(name);
  return found == location_names_.end() ? -1 : found->second;
}

int World::ItemNamed(std::string_view name) const {
  const auto found = item_names_.find(name);
  return found == item_names_.end() ? -1 : found->second;
}

std::vector<int> World::Path(int from, int to, bool* ok) const {
  // Breadth first from `from`; how[l] is the step that first reached l.
  std::vector<std::pair<int, int>> how(locations_.size(), {-1, -1});
  std::deque<int> queue = {from};
  // The start counts as its own predecessor, which marks it as reached. Its -1 is never returned,
  // because the walk back stops at `from`.
  how.at(from) = {from, -1};
  while (!queue.empty() && how.at(to).first < 0) {
    const int here = queue.front();
    queue.pop_front();
    for (int d = 0; d < kDirections; ++d) {
      const int next = locations_[here].exits[d];
      // A location keeps its first predecessor, which makes the way shortest; between equally
      // short ways, earlier directions are tried first.
      if (next < 0 || how[next].first >= 0) continue;
      how[next] = {here, d};
      queue.push_back(next);
    }
  }
  std::vector<int> steps;
  *ok = how.at(to).first >= 0;
  if (!*ok) return steps;
  // Follows predecessors back from `to`, putting each step in front so the list reads from the
  // start.
  for (int at = to; at != from; at = how[at].first) {
    steps.insert(steps.begin(), how[at].second);
  }
  return steps;
}

std::vector<std::vector<int>> AddGrid(
    World& world, int rows, int cols,
    const std::vector<std::pair<int, int>>& starts) {
  std::vector<std::vector<int>> grid(rows, std::vector<int>(cols, -1));
  for (int r = 1; r <= rows; ++r) {
    for (int c = 1; c <= cols; ++c) {
      bool start = false;
      for (const auto& [sr, sc] : starts) start = start || (sr == r && sc == c);
      const std::string at = std::to_string(r) + "-" + std::to_string(c);
      grid[r - 1][c - 1] = world.AddLocation(
          "R" + std::to_string(r) + "C" + std::to_string(c), "Grid Room " + at,
          "A bare stone room, number " + at + " of the grid.", start);
    }
  }
  // North is row - 1, East is column + 1.
  const struct {
    int direction, dr, dc;
  } steps[] = {
      {kNorth, -1, 0}, {kNortheast, -1, 1}, {kEast, 0, 1}, {kSoutheast, 1, 1}};
  // Linking needs a second pass because both ends must already exist. Four directions are enough,
  // as Link adds the way back: East from R1C1 also gives R1C2 its West.
  for (int r = 0; r < rows; ++r) {
    for (int c = 0; c < cols; ++c) {
      for (const auto& s : steps) {
        const int tr = r + s.dr, tc = c + s.dc;
        if (tr < 0 || tr >= rows || tc < 0 || tc >= cols) continue;
        world.Link(grid[r][c], s.direction, grid[tr][tc]);
      }
    }
  }
  return grid;
}

std::vector<int> AddTokens(World& world, int first, int count,
                           const std::vector<int>& homes) {
  static constexpr int kWeights[] = {0, 4, 8, 16, 20, 41, 100};
  std::vector<int> tokens;
  for (int i = 0; i < count; ++i) {
    // The weight follows the token's number, not its place in this batch: T9 takes kWeights[9 %
    // 7], 8 ounces. Homes go by place in the batch, and `homes` must not be empty when `count` is
    // positive.
    const std::string mark = "T" + std::to_string(first + i);
    tokens.push_back(world.AddItem(
        mark, "the token marked " + mark, "A brass token stamped " + mark + ".",
        {mark, "TOKEN"}, kWeights[(first + i) % std::size(kWeights)],
        homes.at(i % homes.size())));
  }
  return tokens;
}

// A fixed table, not a formula: 20 keeps its ounces while 41 and 100 become whole pounds. A weight
// added to kWeights needs a case here, or its tokens get an empty weight text.
std::string WeightText(int ounces) {
  switch (ounces) {
    case 0:
      return "nothing";
    case 4:
      return "4oz";
    case 8:
      return "half a pound";
    case 16:
      return "a pound";
    case 20:
      return "1lb and 4oz";
    case 41:
      return "3lb";
    case 100:
      return "6lb";
    default:
      return "";
  }
}

}  // namespace longrun
