// Test support for the thing package: a thing whose id the test chooses.
//
// Only tests include this header.
#ifndef TAVROSK_ENTITIES_THING_THING_TESTING_H_
#define TAVROSK_ENTITIES_THING_THING_TESTING_H_

#include "entities/thing/thing.h"
#include "utils/uid/uid.h"

namespace thing::testing {

// A thing with a chosen id, so that two objects can be the same thing. Its
// id is the chosen one whatever Unmarshal draws.
class Fixed : public Thing {
 public:
  explicit Fixed(uid::UID id) : id_(id) {}
  uid::UID UniqueId() const override { return id_; }
  bool IsAlso(const uid::Interface& other) const override {
    return other.UniqueId() == id_;
  }

 private:
  uid::UID id_;
};

}  // namespace thing::testing

#endif  // TAVROSK_ENTITIES_THING_THING_TESTING_H_
