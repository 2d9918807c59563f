// Package-internal: the process-wide lists that keep every location alive
// and remember the start locations.
#ifndef TAVROSK_ENTITIES_LOCATION_REGISTRY_H_
#define TAVROSK_ENTITIES_LOCATION_REGISTRY_H_

#include <memory>

#include "entities/location/location.h"

namespace location {

// Keeps `l` until the process ends. Null is ignored.
void registerLocation(std::shared_ptr<Basic> l);
// Appends `s` to the start list. Null is ignored.
void registerStart(std::shared_ptr<Start> s);

}  // namespace location

#endif  // TAVROSK_ENTITIES_LOCATION_REGISTRY_H_
