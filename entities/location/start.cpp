// Start locations: a basic location that also registers itself as a place
// where players enter the world.
#include <memory>

#include "entities/location/location.h"
#include "entities/location/registry.h"

namespace location {

void Start::Unmarshal(const recordjar::Record& r) {
  Basic::Unmarshal(r);
  // As in Basic::Unmarshal, a start location not owned by a shared_ptr is
  // the caller's to keep, and is not drawn by GetStart.
  registerStart(std::dynamic_pointer_cast<Start>(weak_from_this().lock()));
}

}  // namespace location
