// units: weights of things in the world.
//
// A Weight is a whole number of ounces (16 to the pound). Every value is
// accepted, zero and negative ones included. Its text form is the weight in
// words as a player reads it: "nothing", "half a pound", "a pound", ounces
// below two pounds, whole pounds from two pounds on.
//
// Weights are plain values; they need no lock.
#ifndef TAVROSK_UTILS_UNITS_UNITS_H_
#define TAVROSK_UTILS_UNITS_UNITS_H_

#include <cstdint>
#include <string>

namespace units {

class Weight {
 public:
  constexpr Weight() = default;
  constexpr explicit Weight(int64_t ounces) : ounces_(ounces) {}

  // The number of ounces, unchanged.
  int64_t Int() const { return ounces_; }

  // The weight in words, e.g. "1lb and 4oz" or "3lb". This is what "%s"
  // prints for a weight.
  std::string String() const;

 private:
  int64_t ounces_ = 0;
};

}  // namespace units

#endif  // TAVROSK_UTILS_UNITS_UNITS_H_
