// messaging: the two roles through which messages reach players.
//
// A message is a printf-style format with its arguments (platform::fmt).
// How and where it is formatted is the receiver's business: a command only
// buffers it, a player hands it to its session, a location formats it once
// and hands the finished text to everybody in it.
#ifndef TAVROSK_UTILS_MESSAGING_MESSAGING_H_
#define TAVROSK_UTILS_MESSAGING_MESSAGING_H_

#include <string_view>

#include "entities/thing/thing.h"
#include "platform/fmt.h"

namespace messaging {

// Where a command's answer to its issuer goes.
class Responder {
 public:
  virtual ~Responder() = default;
  // Delivers one message made from `format` and `any`.
  virtual void Respond(std::string_view format,
                       const platform::fmt::Args& any = {}) = 0;
};

// Where a message to the others goes.
class Broadcaster {
 public:
  virtual ~Broadcaster() = default;
  // Delivers one message made from `format` and `any` to everybody this
  // broadcaster reaches except the things in `omit` (matched by id).
  virtual void Broadcast(const thing::Omit& omit, std::string_view format,
                         const platform::fmt::Args& any = {}) = 0;
};

}  // namespace messaging

#endif  // TAVROSK_UTILS_MESSAGING_MESSAGING_H_
