// mobile: a thing that stands in a location and carries things.
//
// The only mobiles are players. In the handler chain a mobile answers
// INVENTORY and passes its own commands on, first to the things it carries
// and then to the location where it stands. A mobile's location and what it
// carries change only on its own player's session thread, while that thread
// holds the lock of every location concerned; other threads only read its
// name and id.
#ifndef TAVROSK_ENTITIES_MOBILE_MOBILE_H_
#define TAVROSK_ENTITIES_MOBILE_MOBILE_H_

#include "entities/location/location.h"
#include "entities/thing/thing.h"
#include "utils/command/command.h"
#include "utils/inventory/inventory.h"

namespace mobile {

// A thing with an inventory of what it carries and a place where it stands.
class Mobile : public thing::Thing,
               public inventory::Inventory,
               public virtual location::Locateable {
 public:
  // location::Locateable: where the mobile stands, as its location's Add
  // and Remove record it.
  location::Interface* Locate() const override { return location_; }
  void Relocate(location::Interface* where) override { location_ = where; }
  // INVENTORY; then, for its own commands only, the carried things and the
  // location.
  bool Process(command::Command& cmd) override;

 protected:
  // INVENTORY: the carried things, in carrying order, or "You are not
  // carrying anything.".
  bool inv(command::Command& cmd);

 private:
  location::Interface* location_ = nullptr;  // null while standing nowhere
};

}  // namespace mobile

#endif  // TAVROSK_ENTITIES_MOBILE_MOBILE_H_
