// thing: the common record of every world object.
//
// Every location, item and player is a thing: a display name, a description,
// the upper-case words a command may name it by (its aliases) and a unique
// id. A thing is built in two phases: Unmarshal fills it from its record and
// draws its id (the id last); Init later lets it link itself to the objects
// its record names. After Unmarshal a thing's own fields never change, so
// they may be read from any thread without a lock.
//
// Things are held by std::shared_ptr (thing::Ptr). Containers hold them; the
// lists a broadcast leaves out (thing::Omit) name them only for the moment of
// the call, by raw pointer, and are matched by id.
#ifndef TAVROSK_ENTITIES_THING_THING_H_
#define TAVROSK_ENTITIES_THING_THING_H_

#include <algorithm>
#include <memory>
#include <memory_resource>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "utils/uid/uid.h"

namespace recordjar {
class Record;
}

namespace thing {

class Interface;

using Ptr = std::shared_ptr<Interface>;
// An ordered list of things, as inventories give them out.
using List = std::vector<Ptr>;
// Things to leave out of a listing or a broadcast, matched by id.
using Omit = std::vector<const Interface*>;
// The loader's reference map: "ref" field to the object made for it. Its
// entries come from the memory resource it is made with (the default one
// unless the maker names another).
using Refs = std::pmr::unordered_map<std::string, Ptr>;

// The role of anything in the world.
class Interface : public virtual uid::Interface {
 public:
  // A new list of the aliases in order; the caller may change it freely.
  virtual std::vector<std::string> Aliases() const = 0;
  // The text LOOK and EXAMINE show; may span lines.
  virtual const std::string& Description() const = 0;
  // Second phase: links this object to those of `refs` that `ref` names.
  virtual void Init(const recordjar::Record& ref, const Refs& refs) = 0;
  // Whether `alias`, upper-cased, equals one of the aliases.
  virtual bool IsAlias(std::string_view alias) const = 0;
  // The display name ("a brass lamp", "Player 1").
  virtual const std::string& Name() const = 0;
  // First phase: fills the thing from `r` and draws its id.
  virtual void Unmarshal(const recordjar::Record& r) = 0;
};

// The record every world object inherits: name, description, aliases, id.
// A Thing must be owned by a std::shared_ptr before it is put into any
// container, so that it can hand out shared references to itself (Self).
// It cannot be copied or moved, nor can anything built on it: a copy would
// be a second object with the same id.
class Thing : public virtual Interface,
              public std::enable_shared_from_this<Thing> {
 public:
  // Empty, without an id, until Unmarshal.
  Thing() = default;
  Thing(const Thing&) = delete;
  Thing& operator=(const Thing&) = delete;

  // The accessors of thing::Interface and uid::Interface, over the fields.
  std::vector<std::string> Aliases() const override;
  const std::string& Description() const override { return description_; }
  // Links nothing: a plain thing names no other object.
  void Init(const recordjar::Record& ref, const Refs& refs) override;
  bool IsAlias(std::string_view alias) const override;
  bool IsAlso(const uid::Interface& other) const override;
  const std::string& Name() const override { return name_; }
  uid::UID UniqueId() const override { return uid_; }
  // Reads "name" and the body (":data:") as trimmed text and "aliases" as a
  // keyword list, each through the record accessors (which log what is
  // missing), then draws the id.
  void Unmarshal(const recordjar::Record& r) override;

 protected:
  // This thing as a shared reference, for adding itself to a container.
  Ptr Self() { return shared_from_this(); }

 private:
  std::string name_;
  std::string description_;
  std::vector<std::string> aliases_;  // upper case, non-empty words
  uid::UID uid_ = 0;
};

// The things of `things`, in order, without those that `omit` hides: each
// entry of `omit` hides at most one thing, the first one left with its id.
// The one rule by which listings and broadcasts leave things out.
template <class P>
std::vector<P> Without(const std::vector<P>& things, const Omit& omit) {
  std::vector<uid::UID> pending;  // the ids of the entries not yet matched
  pending.reserve(omit.size());
  for (const Interface* o : omit) pending.push_back(o->UniqueId());
  std::vector<P> result;
  result.reserve(things.size());
  for (const P& t : things) {
    const auto hit = std::find(pending.begin(), pending.end(), t->UniqueId());
    if (hit != pending.end()) {
      pending.erase(hit);
    } else {
      result.push_back(t);
    }
  }
  return result;
}

}  // namespace thing

#endif  // TAVROSK_ENTITIES_THING_THING_H_
