// Test support for the loader: its log counted by kind.
//
// Only tests and benchmarks include this header.
#ifndef TAVROSK_UTILS_LOADER_LOADER_TESTING_H_
#define TAVROSK_UTILS_LOADER_LOADER_TESTING_H_

#include <cstdint>
#include <string>
#include <vector>

namespace loader::testing {

// The lines a load logged, by kind. A sound world logs the first three
// kinds only.
struct LogCount {
  int64_t files = 0;                // "Loading data file: ..."
  int64_t objects = 0;              // "Loaded: ..."
  int64_t placed = 0;               // "Added ... to ..."
  std::vector<std::string> others;  // every other line, in order
};

// Counts `messages`, log lines without their prefix.
inline LogCount CountLog(const std::vector<std::string>& messages) {
  LogCount count;
  for (const std::string& m : messages) {
    if (m.starts_with("Loading data file: ")) {
      ++count.files;
    } else if (m.starts_with("Loaded: ")) {
      ++count.objects;
    } else if (m.starts_with("Added ")) {
      ++count.placed;
    } else {
      count.others.push_back(m);
    }
  }
  return count;
}

}  // namespace loader::testing

#endif  // TAVROSK_UTILS_LOADER_LOADER_TESTING_H_
