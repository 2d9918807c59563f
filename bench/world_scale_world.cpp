// The generator of the large world: its grid files, its item files and the
// figures of what it wrote.
#include "bench/world_scale_world.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/file.h"

namespace world_scale {

namespace {

// Each list's declared size is the range that any() draws from, so a list with fewer words than
// its size would leave empty ones to be drawn. Adding or moving words changes the text that a
// given seed produces.
constexpr std::array<std::string_view, 40> kAdjectives = {
    "old",    "narrow",    "mossy",   "crooked", "quiet",     "windy",  "dusty",
    "sunken", "broken",    "silent",  "muddy",   "stony",     "green",  "grey",
    "tall",   "low",       "ancient", "hidden",  "shady",     "bright", "cold",
    "damp",   "overgrown", "ruined",  "winding", "steep",     "wide",   "empty",
    "busy",   "smoky",     "golden",  "dark",    "crumbling", "lonely", "misty",
    "frozen", "sandy",     "rocky",   "gentle",  "wild"};

constexpr std::array<std::string_view, 40> kPlaces = {
    "path",     "bridge", "clearing", "meadow", "ford",   "hollow", "orchard",
    "lane",     "square", "alley",    "grove",  "ridge",  "marsh",  "field",
    "crossing", "gate",   "yard",     "quarry", "mill",   "chapel", "cellar",
    "tower",    "wall",   "garden",   "cave",   "pool",   "spring", "barn",
    "ruin",     "stair",  "terrace",  "hill",   "valley", "wood",   "heath",
    "dune",     "shore",  "harbour",  "market", "well"};

constexpr std::array<std::string_view, 32> kThings = {
    "lamp",   "rope",    "key",    "coin",   "dagger", "shield", "helmet",
    "boot",   "cloak",   "bottle", "book",   "scroll", "candle", "pebble",
    "apple",  "loaf",    "ring",   "amulet", "pouch",  "bucket", "hammer",
    "chisel", "flute",   "drum",   "map",    "comb",   "spoon",  "bowl",
    "basket", "feather", "bell",   "whistle"};

constexpr std::array<std::string_view, 16> kMaterials = {
    "brass", "iron",  "copper",  "wooden", "leather", "silver",
    "clay",  "bone",  "linen",   "wicker", "pewter",  "horn",
    "glass", "stone", "woollen", "tin"};

constexpr std::array<std::string_view, 24> kVerbs = {
    "leads",   "winds",   "climbs",  "drops",  "runs",    "bends",
    "opens",   "narrows", "slopes",  "twists", "wanders", "rises",
    "falls",   "turns",   "crosses", "skirts", "follows", "passes",
    "reaches", "touches", "meets",   "leaves", "joins",   "circles"};

constexpr std::array<std::string_view, 12> kPrepositions = {
    "towards", "past",  "beside", "along",  "under", "over",
    "through", "round", "beyond", "across", "below", "above"};

constexpr std::array<std::string_view, 12> kSounds = {
    "Somewhere nearby water drips steadily onto stone.",
    "A cold wind carries the smell of rain.",
    "Birds call to each other from the branches overhead.",
    "The only sound is your own breathing.",
    "Far away a dog barks, then falls silent.",
    "Crickets chirp in the long grass.",
    "The air is thick with the scent of wild thyme.",
    "Dry leaves rustle and skitter across the ground.",
    "A bell tolls once in the distance.",
    "Smoke from a hidden chimney drifts past.",
    "The ground is soft and gives a little under your feet.",
    "Moss grows thickly over everything here."};

// The short names of the four directions of the grid, with the row and
// column steps that lead there.
struct Step {
  std::string_view name;
  int rows;
  int columns;
};
// The order here is the order of the directions in each exits line.
constexpr std::array<Step, 4> kSteps = {Step{"N", -1, 0}, Step{"E", 0, 1},
                                        Step{"S", 1, 0}, Step{"W", 0, -1}};

// Text lines are wrapped before this column.
constexpr size_t kWrap = 72;

// Only ASCII a to z is shifted, by 32, so the result does not depend on the locale.
std::string capitalised(std::string_view word) {
  std::string s(word);
  if (!s.empty() && s[0] >= 'a' && s[0] <= 'z')
    s[0] = static_cast<char>(s[0] - 32);
  return s;
}

std::string upper(std::string_view word) {
  std::string s(word);
  for (char& c : s) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  }
  return s;
}

// "a" or "an", as `word` begins.
std::string_view article(std::string_view word) {
  // Only the first letter counts, and only in lower case, which is how the word lists are written:
  // "old" takes "an", "mossy" takes "a". Callers capitalise the article afterwards.
  return !word.empty() && std::string_view("aeiou").find(word[0]) !=
                              std::string_view::npos
             ? "an"
             : "a";
}

// 7 becomes "07". A number of three digits is left as it is, so file names sort in number order
// only for 0 to 99.
std::string twoDigits(int n) {
  std::string s = std::to_string(n);
  return s.size() < 2 ? "0" + s : s;
}

class Generator {
 public:
  explicit Generator(const Shape& shape) : shape_(shape), random_(shape.seed) {}

  // Starts are chosen first because locationRecord() asks isStart() for each location. Grid files
  // come before item files, so that an item's location is loaded before the item. The helpers
  // write through world_, which points at the local here, so they may run only inside this call. A
  // Generator serves one Run(), since starts_ is only appended to.
  World Run() {
    World world;
    world_ = &world;
    chooseStarts();
    for (int band = 0; band < shape_.location_files; ++band) locationFile(band);
    for (int f = 0; f < shape_.item_files; ++f) itemFile(f);
    for (const auto& [name, text] : world.files) {
      world.bytes += static_cast<int64_t>(text.size());
    }
    return world;
  }

 private:
  // The result lies in 0 to n - 1, and n must not be zero. Every call uses up one value of the
  // engine, so adding, dropping or reordering a draw changes all the text after it. The plain
  // remainder gives the same numbers with every standard library, which
  // std::uniform_int_distribution does not promise.
  size_t pick(size_t n) { return static_cast<size_t>(random_() % n); }

  template <class T, size_t N>
  std::string_view any(const std::array<T, N>& words) {
    return words[pick(N)];
  }

  // The letter between the numbers keeps refs distinct: row 1, column 12 is R1C12, and row 11,
  // column 2 is R11C2.
  static std::string ref(int row, int column) {
    return "R" + std::to_string(row) + "C" + std::to_string(column);
  }

  // Rows [first, end) of band `band`: the rows are shared out evenly.
  int bandStart(int band) const {
    // The product is taken in 64 bits before the division. 7 rows in 3 bands start at 0, 2 and 4,
    // and bandStart(3) gives 7, so the bands cover every row without gap or overlap and differ in
    // size by at most one row.
    return static_cast<int>(int64_t{shape_.rows} * band /
                            shape_.location_files);
  }

  void chooseStarts() {
    const int64_t n = shape_.Locations();
    // With no more starts than locations, the indexes computed below are all different. A count of
    // zero skips the loop and its divisions.
    const int64_t count = std::min<int64_t>(shape_.starts, n);
    for (int64_t i = 0; i < count; ++i) {
      // This takes the middle of each of `count` equal stretches of the grid. For 30 locations and
      // 2 starts: 0 + 7 = 7 and 15 + 7 = 22. The values come out ascending, as the binary search
      // in isStart() requires.
      starts_.push_back(n * i / count + n / (2 * count));
    }
  }

  bool isStart(int64_t index) const {
    return std::binary_search(starts_.begin(), starts_.end(), index);
  }

  // Appends `sentences` to `out` as wrapped lines of a body.
  static void wrap(std::string& out,
                   const std::vector<std::string>& sentences) {
    // The column is carried from one sentence to the next, so sentences run on within a line as
    // one paragraph.
    size_t column = 0;
    for (const std::string& sentence : sentences) {
      size_t from = 0;
      while (from < sentence.size()) {
        size_t to = sentence.find(' ', from);
        // The last word has no space after it. It ends at the sentence's end, and `from` then
        // moves past the size and stops the loop.
        if (to == std::string::npos) to = sentence.size();
        const std::string_view word(sentence.data() + from, to - from);
        // The 1 is the space before the word. At column 68 a word of 3 letters still fits, making
        // 72, while one of 4 goes to the next line. An empty line is never broken, so an overlong
        // word gets a line to itself.
        if (column > 0 && column + 1 + word.size() > kWrap) {
          out += '\n';
          column = 0;
        } else if (column > 0) {
          out += ' ';
          ++column;
        }
        out += word;
        column += word.size();
        from = to + 1;
      }
    }
    out += '\n';
  }

  std::string placeSentence() {
    std::string s = "The ";
    s += any(kAdjectives);
    s += ' ';
    s += any(kPlaces);
    s += ' ';
    s += any(kVerbs);
    s += ' ';
    s += any(kPrepositions);
    // Drawn before it is written, because the article in front depends on it.
    const std::string_view other = any(kAdjectives);
    s += ' ';
    s += article(other);
    s += ' ';
    s += other;
    s += ' ';
    s += any(kPlaces);
    s += pick(3) == 0 ? ", and then on to the " : " and the ";
    s += any(kAdjectives);
    s += ' ';
    s += any(kPlaces);
    s += " beyond it.";
    return s;
  }

  void locationRecord(std::string& out, int row, int column, int first_row,
                      int end_row) {
    // Locations are numbered row by row, the same numbering as in starts_: with 5 columns, row 4,
    // column 2 is 22. itemRecord() does the reverse.
    const int64_t index = int64_t{row} * shape_.columns + column;
    const std::string_view adjective = any(kAdjectives);
    const std::string_view place = any(kPlaces);
    out += "%%\n";
    if (column == 0) out += "// Row " + std::to_string(row) + "\n";
    out += "ref: " + ref(row, column) + "\n";
    const bool start = isStart(index);
    out += start ? "type: start\n" : "type: basic\n";
    out += "name: The " + capitalised(adjective) + " " + capitalised(place);
    if (pick(4) == 0) out += " by the " + capitalised(any(kPlaces));
    out += "\naliases: " + upper(place) + " " + upper(adjective) + "\n";
    world_->locations++;
    if (start) world_->starts++;

    // Every neighbour inside the band, and north across the seam into the
    // earlier band, which is loaded already.
    std::vector<std::string> exits;
    for (const Step& step : kSteps) {
      const int r = row + step.rows;
      const int c = column + step.columns;
      // The limit below is the band's end, not the grid's, which drops the way south over a seam.
      // With 5 columns and a band of rows 2 and 3, R2C0 gets N:R1C0, E:R2C1 and S:R3C0, while R3C0
      // gets no south exit because row 4 is in a later file.
      if (c < 0 || c >= shape_.columns || r < 0 || r >= end_row) continue;
      if (r < first_row && step.rows != -1) continue;
      exits.push_back(std::string(step.name) + ":" + ref(r, c));
    }
    // For 6 rows of 5 columns in 3 bands this adds up to 88: 48 east and west, 25 north and 15
    // south.
    world_->exits += static_cast<int64_t>(exits.size());
    out += "exits:";
    // The draw for the continuation line happens only at a third exit, so the number of exits also
    // affects which random values the later text gets.
    for (size_t e = 0; e < exits.size(); ++e) {
      // Now and then the field goes on in a continuation line.
      if (e == 2 && pick(6) == 0) out += "\n      ";
      out += ' ';
      out += exits[e];
    }
    out += "\n\n";

    std::vector<std::string> first;
    // Two to four sentences.
    const size_t sentences = 2 + pick(3);
    for (size_t s = 0; s < sentences; ++s) first.push_back(placeSentence());
    wrap(out, first);
    out += '\n';
    // A braced list is evaluated from left to right, so the sound is drawn before the sentence. As
    // arguments of an ordinary function call the two could be drawn in either order, and the text
    // could differ between compilers.
    wrap(out, {std::string(any(kSounds)), placeSentence()});
  }

  void locationFile(int band) {
    const int first_row = bandStart(band);
    const int end_row = bandStart(band + 1);
    std::string out;
    // `end_row` is exclusive, hence the minus 1: the second of 3 bands over 6 rows reads "Grid
    // rows 2 to 3 of 6".
    out += "// Grid rows " + std::to_string(first_row) + " to " +
           std::to_string(end_row - 1) + " of " + std::to_string(shape_.rows) +
           ", " + std::to_string(shape_.columns) + " columns.\n";
    out += "// Exits lead both ways between neighbours of these rows; the\n";
    out += "// first row also leads north into the file before this one.\n";
    for (int row = first_row; row < end_row; ++row) {
      for (int column = 0; column < shape_.columns; ++column) {
        locationRecord(out, row, column, first_row, end_row);
      }
    }
    world_->files.emplace_back("grid-" + twoDigits(band) + ".trj",
                               std::move(out));
  }

  void itemRecord(std::string& out, int64_t number) {
    const std::string_view material = any(kMaterials);
    const std::string_view thing = any(kThings);
    const std::string_view adjective = any(kAdjectives);
    // The grid needs at least one location here, as pick() divides by the count.
    const int64_t where =
        static_cast<int64_t>(pick(static_cast<size_t>(shape_.Locations())));
    // Index 22 with 5 columns gives row 4, column 2, so the ref is always one that a grid file
    // defines.
    const int row = static_cast<int>(where / shape_.columns);
    const int column = static_cast<int>(where % shape_.columns);
    out += "%%\n";
    out += "ref: I" + std::to_string(number) + "\n";
    out += "type: item\n";
    out += "name: " + std::string(article(adjective)) + " " +
           std::string(adjective) + " " + std::string(material) + " " +
           std::string(thing) + "\n";
    out += "aliases: " + upper(thing) + " " + upper(material);
    if (pick(2) == 0) out += " " + upper(adjective);
    // Weights run from 1 to 320.
    out += "\nweight: " + std::to_string(1 + pick(320)) + "\n";
    out += "location: " + ref(row, column) + "\n\n";
    std::vector<std::string> sentences = {
        capitalised(article(adjective)) + " " + std::string(adjective) + " " +
        std::string(thing) + " made of " + std::string(material) + ", " +
        std::string(any(kAdjectives)) + " with age and use."};
    if (pick(2) == 0) {
      sentences.push_back("Someone has scratched a " +
                          std::string(any(kThings)) + " into it, long ago.");
    }
    wrap(out, sentences);
    world_->items++;
  }

  void itemFile(int f) {
    const int64_t first = int64_t{shape_.items} * f / shape_.item_files;
    const int64_t end = int64_t{shape_.items} * (f + 1) / shape_.item_files;
    std::string out;
    out += "// Items " + std::to_string(first) + " to " +
           std::to_string(end - 1) + ", each lying somewhere on the grid.\n";
    for (int64_t n = first; n < end; ++n) itemRecord(out, n);
    world_->files.emplace_back("items-" + twoDigits(f) + ".trj",
                               std::move(out));
  }

  const Shape shape_;
  // The C++ standard fixes this engine's sequence for a given seed.
  std::mt19937_64 random_;
  std::vector<int64_t> starts_;  // ascending location indexes
  World* world_ = nullptr;
};

}  // namespace

World Generate(const Shape& shape) { return Generator(shape).Run(); }

std::pair<std::vector<std::string>, platform::Error> Write(
    const World& world, const std::string& dir) {
  // The first failure ends the writing and returns no paths, though files finished before it stay
  // on disk.
  std::vector<std::string> paths;
  for (const auto& [name, text] : world.files) {
    const std::string path = dir + name;
    auto [file, err] = platform::file::File::Create(path);
    if (err) return {{}, std::move(err)};
    if (platform::Error werr = file->Write(text); werr) {
      return {{}, std::move(werr)};
    }
    // Close is checked too, since a failed write may be reported only then. A path is listed only
    // after its file has closed without error.
    if (platform::Error cerr = file->Close(); cerr) {
      return {{}, std::move(cerr)};
    }
    paths.push_back(path);
  }
  return {std::move(paths), platform::Error()};
}

}  // namespace world_scale
