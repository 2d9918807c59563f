// Inventories: an ordered list of things without duplicates, and offering a
// command to each thing held.
#include "utils/inventory/inventory.h"

#include <cstdint>
#include <vector>

namespace inventory {

void Inventory::Add(const thing::Ptr& t) {
  if (find(*t) == -1) contents_.push_back(t);
}

bool Inventory::Contains(const thing::Interface& t) const {
  return find(t) != -1;
}

void Inventory::Remove(thing::Interface& t) {
  const int64_t k = find(t);
  if (k == -1) return;
  contents_.erase(contents_.begin() + k);
  // Back to the state of a new inventory, storage released.
  if (contents_.empty()) thing::List().swap(contents_);
}

thing::List Inventory::List(const thing::Omit& omit) const {
  if (omit.empty()) return contents_;
  return thing::Without(contents_, omit);
}

bool Inventory::Process(command::Command& cmd) {
  // A snapshot: a handler may change this inventory while the walk goes on,
  // and the things offered must stay alive until they have answered.
  const thing::List snapshot = contents_;
  for (const thing::Ptr& c : snapshot) {
    if (c->IsAlso(cmd.Issuer)) continue;  // never offered to its own issuer
    auto* handler = dynamic_cast<command::Interface*>(c.get());
    if (handler != nullptr && handler->Process(cmd)) return true;
  }
  return false;
}

int64_t Inventory::find(const uid::Interface& t) const {
  for (size_t i = 0; i < contents_.size(); ++i) {
    if (contents_[i]->IsAlso(t)) return static_cast<int64_t>(i);
  }
  return -1;
}

}  // namespace inventory
