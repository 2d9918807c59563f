// location: the places of the world, their exits and the start locations.
//
// A location is a thing that holds other things (the players standing in it
// and the items lying in it), has up to ten one-way exits and a lock under
// which everything that happens in it takes place. A start location is a
// location into which new players are brought.
//
// Lifetime: locations are made by the loader, owned by std::shared_ptr, and
// live until the process ends (every location registers itself in a
// process-wide list when it is unmarshalled). Exits and a mobile's record of
// where it stands therefore refer to locations by raw pointer.
//
// Locking: the location's lock, Mu(), guards its contents. The operations on
// them (Add, Remove, Contains, List, Crowded, Broadcast, Process, look) take
// no lock: their callers hold Mu(), a command through its lock set or a
// player entering or leaving the world, which takes this one lock alone,
// and the compiler checks every call through Interface or Basic. Through
// uid::UIDLocker, the lock set's role, it sees no lock, as the set is taken
// at run time in id order (command::Run): a handler that reaches by pointer
// a location its command holds (where the issuer stands, or a destination
// in the lock set) says so first with Mu().AssertHeld(). The
// loader fills locations through inventory::Interface, without a lock,
// before any player exists. Exits and the start list are written only while
// the world loads, on the main thread, and are read without a lock
// afterwards. Lock order: platform/mutex.h.
#ifndef TAVROSK_ENTITIES_LOCATION_LOCATION_H_
#define TAVROSK_ENTITIES_LOCATION_LOCATION_H_

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "entities/thing/thing.h"
#include "platform/mutex.h"
#include "utils/command/command.h"
#include "utils/inventory/inventory.h"
#include "utils/messaging/messaging.h"
#include "utils/uid/uid.h"

namespace location {

// One of the ten exits, in this order.
using direction = uint8_t;
inline constexpr direction North = 0;
inline constexpr direction Northeast = 1;
inline constexpr direction East = 2;
inline constexpr direction Southeast = 3;
inline constexpr direction South = 4;
inline constexpr direction Southwest = 5;
inline constexpr direction West = 6;
inline constexpr direction Northwest = 7;
inline constexpr direction Up = 8;
inline constexpr direction Down = 9;
inline constexpr int kDirections = 10;

// The names shown to players, and the only forms the "exits" field accepts.
inline constexpr std::array<std::string_view, kDirections>
    directionLongNames = {"North",     "Northeast", "East",      "Southeast",
                          "South",     "Southwest", "West",      "Northwest",
                          "Up",        "Down"};
inline constexpr std::array<std::string_view, kDirections>
    directionShortNames = {"N", "NE", "E", "SE", "S",
                           "SW", "W", "NW", "U", "D"};

// A location holding this many things or more is crowded.
inline constexpr int64_t kCrowdLimit = 10;

class Interface;

// The role of a thing that stands somewhere (mobiles, and so players).
class Locateable {
 public:
  virtual ~Locateable() = default;
  // Where the thing stands; null when it stands nowhere.
  virtual Interface* Locate() const = 0;
  // Records where the thing now stands; only a location's Add and Remove
  // call it.
  virtual void Relocate(Interface* where) = 0;
};

// The role of a place.
//
// Inventory has no lock of its own: a location's contents are guarded by
// the location's lock, so every operation on them here REQUIRES Mu().
class Interface : public virtual thing::Interface,
                  public virtual inventory::Interface,
                  public virtual command::Interface,
                  public virtual messaging::Broadcaster,
                  public virtual uid::UIDLocker {
 public:
  // The lock that guards this location's contents; the same object for the
  // whole life of the location.
  virtual platform::Mutex& Mu() const = 0;
  // The lock set's role (uid::UIDLocker): Lock waits until Mu() is free and
  // takes it; Unlock puts it back. Only command::Run takes a location's lock
  // this way, in the lock set's order.
  void Lock() override ACQUIRE(Mu()) = 0;
  void Unlock() override RELEASE(Mu()) = 0;

  // The contents (inventory::Interface).
  void Add(const thing::Ptr& t) override REQUIRES(Mu()) = 0;
  bool Contains(const thing::Interface& t) const override REQUIRES(Mu()) = 0;
  thing::List List(const thing::Omit& omit = {}) const override
      REQUIRES(Mu()) = 0;
  void Remove(thing::Interface& t) override REQUIRES(Mu()) = 0;
  // Whether the location holds kCrowdLimit things or more.
  virtual bool Crowded() const REQUIRES(Mu()) = 0;

  // Offers `cmd` to the contents, then handles the location's own verbs.
  bool Process(command::Command& cmd) override REQUIRES(Mu()) = 0;
  // Delivers one message at once to everything here except `omit`.
  void Broadcast(const thing::Omit& omit, std::string_view format,
                 const platform::fmt::Args& any = {}) override
      REQUIRES(Mu()) = 0;
  // LOOK: buffers the description of this location as the answer to `cmd`'s
  // issuer. For the location package (a move shows the destination).
  virtual bool look(command::Command& cmd) REQUIRES(Mu()) = 0;

  // Sets the exit for `d`, replacing an earlier one.
  virtual void LinkExit(direction d, Interface* to) = 0;
};

// The ten exits; null where there is none.
class directionalExits {
 public:
  // Where the exit `d` leads; null for none.
  Interface* Get(direction d) const { return exits_[d]; }
  // Makes the exit `d` lead to `to` (null removes it).
  void Set(direction d, Interface* to) { exits_[d] = to; }
  // The exits line: "[CYAN]You can see exits: [YELLOW]North, East, Up", or
  // "[CYAN]You can see no immediate exits from here.".
  std::string String() const;

 private:
  std::array<Interface*, kDirections> exits_{};
};

// A location read from a record of type "basic".
class Basic : public thing::Thing,
              public inventory::Inventory,
              public virtual Interface {
 public:
  // Relocates a Locateable `t` to this location, then adds it.
  void Add(const thing::Ptr& t) override REQUIRES(Mu());
  // Delivers one message at once to everything here except `omit`: the text
  // "\n" + format, formatted (always) and colorized once, goes to every
  // Responder as a finished text without arguments.
  void Broadcast(const thing::Omit& omit, std::string_view format,
                 const platform::fmt::Args& any = {}) override REQUIRES(Mu());
  // The contents' Contains and List (inventory::Inventory), under Mu().
  bool Contains(const thing::Interface& t) const override REQUIRES(Mu()) {
    return Inventory::Contains(t);
  }
  // Whether Length() is kCrowdLimit or more.
  bool Crowded() const override REQUIRES(Mu());
  // Links the exits named by the record's raw "exits" field.
  void Init(const recordjar::Record& ref, const thing::Refs& refs) override;
  // The number of things here.
  int64_t Length() const REQUIRES(Mu()) { return Inventory::Length(); }
  // Sets the exit for `d`; only while the world loads.
  void LinkExit(direction d, location::Interface* to) override;
  thing::List List(const thing::Omit& omit = {}) const override REQUIRES(Mu()) {
    return Inventory::List(omit);
  }
  // Waits until Mu() is free and takes it; Unlock puts it back. For the lock
  // set alone (Interface::Lock).
  void Lock() override ACQUIRE(Mu()) { Mu().Lock(); }
  // The lock is named Mu() everywhere, also here, so that the analysis
  // knows it as one lock whether it is reached through Basic or Interface.
  platform::Mutex& Mu() const override { return mutex_; }
  // Offers `cmd` to the contents, then handles LOOK, EXITS and moves.
  bool Process(command::Command& cmd) override REQUIRES(Mu());
  // Relocates a Locateable `t` to nowhere, then removes it.
  void Remove(thing::Interface& t) override REQUIRES(Mu());
  // The exits line.
  std::string String() const { return exits_.String(); }
  void Unlock() override RELEASE(Mu()) { Mu().Unlock(); }
  // Fills the thing part and registers the location in the process-wide
  // list; it starts unlocked, without exits.
  void Unmarshal(const recordjar::Record& r) override;

  // LOOK (Interface::look): name, description, what is here and the exits.
  bool look(command::Command& cmd) override REQUIRES(Mu());

 private:
  bool exits(command::Command& cmd) REQUIRES(Mu());
  bool move(command::Command& cmd, direction d) REQUIRES(Mu());

  directionalExits exits_;
  mutable platform::Mutex mutex_;
};

// A location read from a record of type "start": a basic location that also
// joins the start list when it is unmarshalled.
class Start : public Basic {
 public:
  // Basic::Unmarshal, then joins the start list.
  void Unmarshal(const recordjar::Record& r) override;
};

// One start location drawn at random (a generator with a fixed seed, so the
// k-th draw after start is the same on every run); null when the world has
// no start location.
std::shared_ptr<Start> GetStart();

}  // namespace location

#endif  // TAVROSK_ENTITIES_LOCATION_LOCATION_H_
