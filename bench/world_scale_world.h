// world_scale: a large generated world for measuring the loader.
//
// The world is a grid of locations, `rows` by `columns`, cut into bands of
// whole rows, one data file per band ("grid-00.trj", ...). Inside a band
// every location has exits both ways to its neighbours north, east, south
// and west. A file can name only refs of its own and of earlier files, so
// across the seam between two bands the first row of the later band leads
// north into the earlier band, one way. A few locations spread over the grid
// are start locations. The items follow in files of their own
// ("items-00.trj", ...), which sort after every grid file, each item placed
// in one location drawn from the whole grid, with a weight, two or three
// aliases and a short description. Locations have a name, aliases and a
// description of two paragraphs over a few lines, now and then a comment.
//
// The text depends only on the shape and the seed, so every run of the
// benchmark reads the same bytes. Refs are upper case letters and digits
// (R<row>C<column> and I<number>), as exits and item placements need.
#ifndef TAVROSK_BENCH_WORLD_SCALE_WORLD_H_
#define TAVROSK_BENCH_WORLD_SCALE_WORLD_H_

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform/error.h"

namespace world_scale {

// The size of the world and the seed of its text.
struct Shape {
  int rows = 250;
  int columns = 400;
  int location_files = 10;  // bands of rows; at most `rows`
  int items = 100000;
  int item_files = 5;
  int starts = 8;  // at most rows * columns
  uint64_t seed = 20261226;

  // The number of locations: rows * columns.
  int64_t Locations() const { return int64_t{rows} * columns; }
};

// The generated data files and what they hold.
struct World {
  // (file name, contents), in load order.
  std::vector<std::pair<std::string, std::string>> files;
  int64_t bytes = 0;
  int64_t locations = 0;
  int64_t starts = 0;
  int64_t items = 0;
  int64_t exits = 0;  // one-way exits; a way there and back counts two
};

// The data files of a world of `shape`, made in memory.
World Generate(const Shape& shape);

// Writes the files of `world` into `dir`, a directory path ending in "/",
// replacing files of the same names. The result is the paths written, in
// load order.
std::pair<std::vector<std::string>, platform::Error> Write(
    const World& world, const std::string& dir);

}  // namespace world_scale

#endif  // TAVROSK_BENCH_WORLD_SCALE_WORLD_H_
