// Error values, and errors made from a system error number.
#include "platform/error.h"

#include <cerrno>
#include <cstring>
#include <string>

namespace platform {

Error SystemError(std::string_view what, int errnum) {
  Error::Kind kind = Error::Kind::kOther;
  if (errnum == ENOENT || errnum == ENOTDIR) kind = Error::Kind::kNotExist;
  if (errnum == ETIMEDOUT) kind = Error::Kind::kTimeout;
  char buffer[256];
  // The GNU strerror_r returns the text, which may or may not be in buffer.
  const char* reason = strerror_r(errnum, buffer, sizeof buffer);
  std::string message(what);
  message += ": ";
  message += reason;
  return Error(std::move(message), kind, errnum);
}

}  // namespace platform
