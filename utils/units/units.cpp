// Weights told in words.
#include "utils/units/units.h"

namespace units {

namespace {

// A number of ounces that knows how to say itself in words.
struct ounces {
  int64_t value;

  // 0, 8 and 16 have words of their own. Otherwise the pounds and the
  // remaining ounces (both with the sign of the value) are shown; from two
  // pounds on only whole pounds are shown, 9 to 15 ounces rounding up.
  std::string String() const {
    switch (value) {
      case 0:
        return "nothing";
      case 8:
        return "half a pound";
      case 16:
        return "a pound";
    }
    // Truncating division: oz lies in -15..15 and lb * 16 + oz == value, so
    // lb stays well inside the range and adding one cannot overflow.
    const int64_t oz = value % 16;
    int64_t lb = value / 16;
    if (lb >= 2 && oz > 8) ++lb;

    const bool show_ounces = oz != 0 && lb < 2;
    std::string out;
    if (lb != 0) {
      out += std::to_string(lb);
      out += "lb";
      if (show_ounces) out += " and ";
    }
    if (show_ounces) {
      out += std::to_string(oz);
      out += "oz";
    }
    return out;
  }
};

}  // namespace

std::string Weight::String() const { return ounces{ounces_}.String(); }

}  // namespace units
