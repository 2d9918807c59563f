// Items: filled from their records, placed in their locations, and the item
// commands GET, DROP, EXAMINE, WEIGH and JUNK.
#include "entities/thing/item/item.h"

#include <memory>
#include <string>

#include "entities/location/location.h"
#include "platform/log.h"
#include "utils/inventory/inventory.h"
#include "utils/recordjar/recordjar.h"

namespace item {

void Item::Unmarshal(const recordjar::Record& r) {
  weight_ = units::Weight(r.Int("weight"));
  Thing::Unmarshal(r);
}

void Item::Init(const recordjar::Record& ref, const thing::Refs& refs) {
  const std::vector<std::string> words = ref.KeywordList("location");
  for (size_t i = 0; i < words.size(); ++i) {
    const std::string& word = words[i];
    const auto found = refs.find(word);
    if (found == refs.end()) {
      LOGF("Cannot add %q to %q: Ref not found", Name(), word);
      continue;
    }
    auto* where = dynamic_cast<inventory::Interface*>(found->second.get());
    if (where == nullptr) {
      LOGF("Cannot add %q to %q: Not an inventory", Name(), word);
      continue;
    }
    if (i == 0) {
      where->Add(Self());
    } else {
      // A copy is a separate item with its own id; it is not linked itself.
      auto copy = std::make_shared<Item>();
      copy->Unmarshal(ref);
      where->Add(copy);
    }
    LOGF("Added %s to %s", Name(), word);
  }
}

bool Item::Process(command::Command& cmd) {
  if (!IsAlias(cmd.Target)) return false;
  if (cmd.Verb == "DROP") return drop(cmd);
  if (cmd.Verb == "EXAM" || cmd.Verb == "EXAMINE") return examine(cmd);
  if (cmd.Verb == "GET") return get(cmd);
  if (cmd.Verb == "JUNK") return junk(cmd);
  if (cmd.Verb == "WEIGH") return weigh(cmd);
  return false;
}

bool Item::get(command::Command& cmd) {
  auto* locateable = dynamic_cast<location::Locateable*>(&cmd.Issuer);
  auto* carrier = dynamic_cast<inventory::Interface*>(&cmd.Issuer);
  if (locateable == nullptr || carrier == nullptr) return false;
  location::Interface* here = locateable->Locate();
  if (here == nullptr) return false;
  here->Mu().AssertHeld();  // where the issuer stands: held for the command
  if (!here->Contains(*this)) return false;
  const thing::Ptr self = Self();  // the location's reference goes first
  here->Remove(*this);
  cmd.Broadcast({&cmd.Issuer}, "You see %s pick up %s.",
                {cmd.Issuer.Name(), Name()});
  carrier->Add(self);
  cmd.Respond("You pickup %s.", {Name()});
  return true;
}

bool Item::drop(command::Command& cmd) {
  auto* locateable = dynamic_cast<location::Locateable*>(&cmd.Issuer);
  if (locateable == nullptr) {
    cmd.Respond("You don't see anywhere to drop %s.", {Name()});
    cmd.Broadcast({&cmd.Issuer}, "You see %s try and drop %s.",
                  {cmd.Issuer.Name(), Name()});
    return true;
  }
  auto* carrier = dynamic_cast<inventory::Interface*>(&cmd.Issuer);
  if (carrier == nullptr || !carrier->Contains(*this)) return false;
  // An issuer standing nowhere keeps the item rather than losing it.
  location::Interface* here = locateable->Locate();
  if (here == nullptr) return false;
  here->Mu().AssertHeld();  // where the issuer stands: held for the command
  const thing::Ptr self = Self();  // the carrier's reference goes first
  carrier->Remove(*this);
  cmd.Respond("You drop %s.", {Name()});
  cmd.Broadcast({&cmd.Issuer}, "You see %s drop %s.",
                {cmd.Issuer.Name(), Name()});
  here->Add(self);
  return true;
}

bool Item::examine(command::Command& cmd) {
  cmd.Respond("You examine %s. %s", {Name(), Description()});
  cmd.Broadcast({&cmd.Issuer}, "You see %s study %s.",
                {cmd.Issuer.Name(), Name()});
  return true;
}

bool Item::weigh(command::Command& cmd) {
  cmd.Respond("You estimate %s to weigh about %s.", {Name(), weight_});
  cmd.Broadcast({&cmd.Issuer}, "You see %s estimate the weight of %s.",
                {cmd.Issuer.Name(), Name()});
  return true;
}

bool Item::junk(command::Command& cmd) {
  cmd.Respond("Junk not implemented yet.");
  return true;
}

}  // namespace item
