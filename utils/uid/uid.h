// uid: unique ids, the only notion of identity in the world.
//
// Every thing (location, item, copy of an item, player) is given an id once,
// as the last step of being filled from its record. Ids come from one source
// for the whole process: the id generator thread, started during program
// initialisation (before main), which hands out 1, 2, 3 ... one at a time
// to whoever asks; 0 is never handed out and marks a thing that has no id
// yet. Every test of whether two references denote the same thing compares
// ids, and ids give the one order in which location locks are taken.
#ifndef TAVROSK_UTILS_UID_UID_H_
#define TAVROSK_UTILS_UID_UID_H_

#include <cstdint>

namespace uid {

using UID = uint64_t;

// Anything with an id.
class Interface {
 public:
  virtual ~Interface() = default;
  // True exactly when `other` has the same id.
  virtual bool IsAlso(const Interface& other) const = 0;
  // The id; it never changes once given (0 until then).
  virtual UID UniqueId() const = 0;
};

// Anything with an id and a lock: what a command's lock set holds. The lock
// is not re-entrant; every Unlock follows a Lock of the same holder.
class UIDLocker : public virtual Interface {
 public:
  // Waits until the lock is free, then takes it.
  virtual void Lock() = 0;
  // Puts back the lock the calling thread took.
  virtual void Unlock() = 0;
};

// Takes the next id from the generator thread: waits until the generator
// hands it over (the generator makes no id before somebody asks). Safe from
// any thread, also from a static initialiser; concurrent takers get
// different ids, and the ids taken form the sequence 1, 2, 3 ... without
// gaps, in the order the takes complete.
UID Next();

}  // namespace uid

#endif  // TAVROSK_UTILS_UID_UID_H_
