// longrun::World: a world a test writes, and the test's own knowledge of it.
//
// Long-running tests build the world they play in here, write it out as a
// data file for the server, and then use the same description to predict
// what the server must say: every location's name, description and exits
// line, every item's names, description and weight in words, and the way
// from one location to another.
//
// Not thread-safe while being built; read-only (and so shared freely by many
// threads) afterwards.
#ifndef TAVROSK_TESTS_LONGRUN_WORLD_MODEL_H_
#define TAVROSK_TESTS_LONGRUN_WORLD_MODEL_H_

#include <array>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tests/support/wire.h"

namespace longrun {

// The ten directions, by index in the server's order.
inline constexpr int kDirections =
    static_cast<int>(support::wire::kDirectionNames.size());
inline constexpr int kNorth = 0, kNortheast = 1, kEast = 2, kSoutheast = 3,
                     kSouth = 4, kSouthwest = 5, kWest = 6, kNorthwest = 7,
                     kUp = 8, kDown = 9;

// "North" ... "Down", as players read them, and "N" ... "D", as the data
// files and the short commands write them (wire.h's).
inline constexpr const auto& kDirectionNames = support::wire::kDirectionNames;
inline constexpr const auto& kDirectionShort = support::wire::kDirectionShort;
// The direction the other way: North for South, Up for Down.
int Opposite(int direction);

// The things a location holds from which LOOK shows a crowd.
inline constexpr int kCrowdLimit = 10;

// A location as the test wrote it.
struct Location {
  std::string ref;
  std::string name;
  std::string description;
  bool start = false;
  std::array<int, kDirections> exits;  // location index, -1 for none

  // The exits line as it reaches a player, colours as escape sequences.
  std::string ExitsLine() const;
};

// An item as the test wrote it.
struct Item {
  std::string ref;
  std::string name;
  std::string description;
  std::vector<std::string> aliases;  // upper case, as the server keeps them
  int weight = 0;                    // ounces
  std::string weight_text;           // the weight in words
  int home = -1;                     // the location it is loaded into

  bool HasAlias(std::string_view word) const;  // `word` in any case
};

// The locations and items of a world, each known by its index.
class World {
 public:
  // Adds a location with no exits; returns its index.
  int AddLocation(std::string ref, std::string name, std::string description,
                  bool start);
  // An exit from `from` in `direction` to `to`, and with `both` the way back.
  void Link(int from, int direction, int to, bool both = true);
  // Adds an item lying in location `home`. `weight` must be one of the
  // weights this file knows the words for (see WeightText).
  int AddItem(std::string ref, std::string name, std::string description,
              std::vector<std::string> aliases, int weight, int home);

  // The world as one data file.
  std::string Trj() const;

  // Every location and item, by index; one of them by its index.
  const std::vector<Location>& locations() const { return locations_; }
  const std::vector<Item>& items() const { return items_; }
  const Location& location(int i) const { return locations_.at(i); }
  const Item& item(int i) const { return items_.at(i); }

  // Index of the location or item with this name; -1 when there is none.
  int LocationNamed(std::string_view name) const;
  int ItemNamed(std::string_view name) const;

  // The directions of a shortest way from `from` to `to` (empty when they
  // are the same); `ok` false when there is no way.
  std::vector<int> Path(int from, int to, bool* ok) const;

 private:
  std::vector<Location> locations_;
  std::vector<Item> items_;
  std::map<std::string, int, std::less<>> location_names_;
  std::map<std::string, int, std::less<>> item_names_;
};

// Adds a grid of rows x cols locations, each joined to its (up to eight)
// neighbours both ways: location "R<r>C<c>", named "Grid Room r-c". Those at
// `starts` (row and column, counted from 1) are start locations. Returns the
// indexes, grid[r - 1][c - 1].
std::vector<std::vector<int>> AddGrid(
    World& world, int rows, int cols,
    const std::vector<std::pair<int, int>>& starts);

// Adds `count` tokens "T<n>" (n from `first`), each with its own alias T<n>
// and the alias TOKEN shared by all, named "the token marked T<n>", placed in
// `homes` in turn. Returns their indexes.
std::vector<int> AddTokens(World& world, int first, int count,
                           const std::vector<int>& homes);

// The words for a weight in ounces, for the weights worlds here use (0, 4,
// 8, 16, 20, 41, 100); empty for others.
std::string WeightText(int ounces);

}  // namespace longrun

#endif  // TAVROSK_TESTS_LONGRUN_WORLD_MODEL_H_
