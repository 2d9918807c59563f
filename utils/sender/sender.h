// sender: the player's view of its session.
#ifndef TAVROSK_UTILS_SENDER_SENDER_H_
#define TAVROSK_UTILS_SENDER_SENDER_H_

#include <string>
#include <string_view>

#include "platform/fmt.h"

namespace sender {

// The session as its player sees it.
class Interface {
 public:
  virtual ~Interface() = default;
  // Replaces the prompt sent after every message; returns the old one. Safe
  // from any thread.
  virtual std::string Prompt(std::string newPrompt) = 0;
  // Sends one message: formatted with `any` only when there are arguments,
  // colorized, wrapped and written to the peer. Never reports a failure.
  // Safe from any thread.
  virtual void Send(std::string_view format,
                    const platform::fmt::Args& any = {}) = 0;
};

}  // namespace sender

#endif  // TAVROSK_UTILS_SENDER_SENDER_H_
