// The exits line, the process-wide list of locations and the start list.
#include "entities/location/location.h"

#include <string>
#include <vector>

#include "entities/location/registry.h"
#include "platform/mutex.h"
#include "platform/random.h"

namespace location {

std::string directionalExits::String() const {
  std::string names;
  for (direction d = 0; d < kDirections; ++d) {
    if (exits_[d] == nullptr) continue;
    if (!names.empty()) names += ", ";
    names += directionLongNames[d];
  }
  if (names.empty()) return "[CYAN]You can see no immediate exits from here.";
  return "[CYAN]You can see exits: [YELLOW]" + names;
}

namespace {

// Every location made, so that each lives until the process ends, and the
// start locations in the order they were filled. Both only grow. The world
// is loaded on one thread before any player exists; the lock keeps the lists
// sound should locations ever be made while players are drawn a start.
// Lock order: platform/mutex.h.
struct Registry {
  platform::Mutex mu;
  std::vector<std::shared_ptr<Basic>> all GUARDED_BY(mu);
  std::vector<std::shared_ptr<Start>> starts GUARDED_BY(mu);
};

Registry& registry() {
  static auto* r = new Registry;  // never destroyed: locations outlive main
  return *r;
}

}  // namespace

void registerLocation(std::shared_ptr<Basic> l) {
  if (l == nullptr) return;
  Registry& r = registry();
  platform::MutexLock guard(r.mu);
  r.all.push_back(std::move(l));
}

void registerStart(std::shared_ptr<Start> s) {
  if (s == nullptr) return;
  Registry& r = registry();
  platform::MutexLock guard(r.mu);
  r.starts.push_back(std::move(s));
}

std::shared_ptr<Start> GetStart() {
  Registry& r = registry();
  platform::MutexLock guard(r.mu);
  if (r.starts.empty()) return nullptr;
  return r.starts[platform::random::Below(r.starts.size())];
}

}  // namespace location
