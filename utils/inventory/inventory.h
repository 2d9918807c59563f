// inventory: ordered containers of things.
//
// An Inventory keeps its things in the order they arrived and never holds
// one thing twice (things are matched by id). Locations and mobiles inherit
// one; it has no lock of its own, so its owner sees to it that one thread at
// a time uses it (a location's lock, which location.h tells the compiler, or
// a player's own session thread for what the player carries).
#ifndef TAVROSK_UTILS_INVENTORY_INVENTORY_H_
#define TAVROSK_UTILS_INVENTORY_INVENTORY_H_

#include <cstdint>

#include "entities/thing/thing.h"
#include "utils/command/command.h"

namespace inventory {

// The role of a container of things.
class Interface {
 public:
  virtual ~Interface() = default;
  // Appends `t` unless a thing with its id is held already.
  virtual void Add(const thing::Ptr& t) = 0;
  // Whether a thing with the id of `t` is held.
  virtual bool Contains(const thing::Interface& t) const = 0;
  // A new list of the things held, in order, without those `omit` hides:
  // each omit entry hides at most one held thing.
  virtual thing::List List(const thing::Omit& omit = {}) const = 0;
  // Takes the thing with the id of `t` out; the others keep their order.
  virtual void Remove(thing::Interface& t) = 0;
};

// The one container of the world, as inventory::Interface says; it also
// offers commands to what it holds.
class Inventory : public virtual Interface, public virtual command::Interface {
 public:
  void Add(const thing::Ptr& t) override;
  bool Contains(const thing::Interface& t) const override;
  // How many things are held.
  int64_t Length() const { return static_cast<int64_t>(contents_.size()); }
  thing::List List(const thing::Omit& omit = {}) const override;
  // Offers `cmd` to each thing held when the walk begins, in order, passing
  // over the issuer and things that do not handle commands; the first that
  // reports it handled ends the walk.
  bool Process(command::Command& cmd) override;
  void Remove(thing::Interface& t) override;

 private:
  // The position of the thing with the id of `t`, or -1.
  int64_t find(const uid::Interface& t) const;

  thing::List contents_;
};

}  // namespace inventory

#endif  // TAVROSK_UTILS_INVENTORY_INVENTORY_H_
