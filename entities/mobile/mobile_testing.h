// Test support for the world packages: an issuer that records what it is
// told, a way to run its commands as a player does, makers of locations and
// items from records, and access to a location's contents under its lock.
//
// Only tests include this header.
#ifndef TAVROSK_ENTITIES_MOBILE_MOBILE_TESTING_H_
#define TAVROSK_ENTITIES_MOBILE_MOBILE_TESTING_H_

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "entities/location/location.h"
#include "entities/mobile/mobile.h"
#include "entities/thing/item/item.h"
#include "platform/fmt.h"
#include "platform/mutex.h"
#include "utils/command/command.h"
#include "utils/messaging/messaging.h"
#include "utils/recordjar/recordjar.h"

namespace mobile::testing {

// A mobile that answers as a player would: what it is told is formatted (only
// when there are arguments, as a session does) and recorded; what it
// broadcasts goes to the location it stands in now.
//
// Heard is written by whoever delivers to the issuer, always while holding
// the lock of the location where the issuer stands; tests read it after
// every thread has finished.
class Issuer : public Mobile,
               public virtual messaging::Responder,
               public virtual messaging::Broadcaster {
 public:
  // Records the message in Heard (and Journal).
  void Respond(std::string_view format,
               const platform::fmt::Args& any = {}) override {
    Heard.push_back(any.empty() ? std::string(format)
                                : platform::fmt::Sprintf(format, any));
    Arguments.push_back(any.size());
    if (Journal != nullptr) Journal->push_back(Name() + ": " + Heard.back());
  }
  // Hands the message to the location where the issuer stands, if any.
  void Broadcast(const thing::Omit& omit, std::string_view format,
                 const platform::fmt::Args& any = {}) override {
    if (location::Interface* l = Locate()) {
      l->Mu().AssertHeld();  // a flush while its command holds it
      l->Broadcast(omit, format, any);
    }
  }

  std::vector<std::string> Heard;  // one entry per message, in order
  std::vector<size_t> Arguments;   // the number of arguments of each
  // When set, every message is also appended here as "name: text", so that
  // a test can see the order of deliveries to several issuers.
  std::vector<std::string>* Journal = nullptr;
};

// The record of a thing with these name, aliases and description.
inline recordjar::Record ThingRecord(std::string_view name,
                                     std::string_view aliases = "",
                                     std::string_view description = "") {
  return recordjar::Record{{"name", std::string(name)},
                           {":data:", std::string(description)},
                           {"aliases", std::string(aliases)}};
}

// An issuer named `name` (and aliased so), standing nowhere yet.
inline std::shared_ptr<Issuer> NewIssuer(std::string_view name) {
  auto p = std::make_shared<Issuer>();
  p->Unmarshal(ThingRecord(name, name));
  return p;
}

// A location (of type L) without exits, registered as every location is.
template <class L = location::Basic>
std::shared_ptr<L> NewLocation(std::string_view name,
                               std::string_view description = "") {
  auto l = std::make_shared<L>();
  l->Unmarshal(ThingRecord(name, "", description));
  return l;
}

// An item with a weight, placed nowhere.
inline std::shared_ptr<item::Item> NewItem(std::string_view name,
                                           std::string_view aliases,
                                           int64_t weight = 0,
                                           std::string_view description = "") {
  auto i = std::make_shared<item::Item>();
  recordjar::Record r = ThingRecord(name, aliases, description);
  r.Set("weight", std::to_string(weight));
  i->Unmarshal(r);
  return i;
}

// A location's contents, changed and read under its lock, as a player
// entering or leaving the world does: for setting up a world and looking at
// it from a test's own thread.
inline void Place(location::Interface& l, const thing::Ptr& t) {
  platform::MutexLock hold(l.Mu());
  l.Add(t);
}
inline void Unplace(location::Interface& l, thing::Interface& t) {
  platform::MutexLock hold(l.Mu());
  l.Remove(t);
}
inline thing::List Contents(location::Interface& l,
                            const thing::Omit& omit = {}) {
  platform::MutexLock hold(l.Mu());
  return l.List(omit);
}
inline bool Holds(location::Interface& l, const thing::Interface& t) {
  platform::MutexLock hold(l.Mu());
  return l.Contains(t);
}

// Runs `line` as `who`'s command through command::Run, the driver the
// player uses, with `who`'s Process as the handler chain. Returns the
// number of attempts.
inline int RunCommand(Issuer& who, std::string_view line) {
  command::Command cmd(who, line);
  return command::Run(cmd, who, [&who] { return who.Locate(); });
}

}  // namespace mobile::testing

#endif  // TAVROSK_ENTITIES_MOBILE_MOBILE_TESTING_H_
