// item: the portable objects of the world.
//
// An item is a thing with a weight. It lies in a location or is carried by a
// player, and handles GET, DROP, EXAMINE (EXAM), WEIGH and JUNK when the word
// after the verb is one of its aliases. Nothing of an item changes after
// Unmarshal; only the containers that hold it change, under their owners'
// rules.
#ifndef TAVROSK_ENTITIES_THING_ITEM_ITEM_H_
#define TAVROSK_ENTITIES_THING_ITEM_ITEM_H_

#include "entities/thing/thing.h"
#include "utils/command/command.h"
#include "utils/units/units.h"

namespace item {

// A thing with a weight that answers the item commands aimed at its aliases.
class Item : public thing::Thing, public virtual command::Interface {
 public:
  // Places the item in the locations its "location" field names: itself in
  // the first, a new copy in each further one.
  void Init(const recordjar::Record& ref, const thing::Refs& refs) override;
  // GET, DROP, EXAMINE (EXAM), WEIGH and JUNK when the target is one of the
  // item's aliases; nothing else.
  bool Process(command::Command& cmd) override;
  // Reads the weight, then the thing's fields.
  void Unmarshal(const recordjar::Record& r) override;

 private:
  bool drop(command::Command& cmd);
  bool examine(command::Command& cmd);
  bool get(command::Command& cmd);
  bool junk(command::Command& cmd);
  bool weigh(command::Command& cmd);

  units::Weight weight_{0};
};

}  // namespace item

#endif  // TAVROSK_ENTITIES_THING_ITEM_ITEM_H_
