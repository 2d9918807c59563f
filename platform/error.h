// platform::Error: a failure returned as a value.
//
// A default-constructed Error means "no error"; an Error converts to true when
// it holds a failure, so call sites read `if (err) { ... }`. The kind lets a
// caller tell the few failures that change what it does (a file that does not
// exist, a passed deadline, the end of a stream) from all the others.
#ifndef TAVROSK_PLATFORM_ERROR_H_
#define TAVROSK_PLATFORM_ERROR_H_

#include <string>
#include <string_view>
#include <utility>

namespace platform {

class Error {
 public:
  enum class Kind { kNone, kOther, kNotExist, kTimeout, kEOF };

  // No error.
  Error() = default;
  // A failure of `kind` with the text `message`, from the system call that
  // set errno to `system_code` (0 for none).
  explicit Error(std::string message, Kind kind = Kind::kOther,
                 int system_code = 0)
      : kind_(kind), system_code_(system_code), message_(std::move(message)) {}

  // The end of a stream; its text is "EOF".
  static Error EndOfFile() { return Error("EOF", Kind::kEOF); }

  // Whether this is a failure; the kind and its tests.
  explicit operator bool() const { return kind_ != Kind::kNone; }
  Kind kind() const { return kind_; }
  bool IsNotExist() const { return kind_ == Kind::kNotExist; }
  bool IsTimeout() const { return kind_ == Kind::kTimeout; }
  bool IsEOF() const { return kind_ == Kind::kEOF; }
  // The errno of the failed system call; 0 when the error did not come from
  // one.
  int system_code() const { return system_code_; }

  // The failure's text, as shown to people; empty when there is no error.
  const std::string& Message() const { return message_; }

 private:
  Kind kind_ = Kind::kNone;
  int system_code_ = 0;
  std::string message_;
};

// An error from a failed system call: "<what>: <reason>", the reason being
// the system's text for errnum. ENOENT and ENOTDIR give kNotExist, ETIMEDOUT
// gives kTimeout; everything else is kOther.
Error SystemError(std::string_view what, int errnum);

}  // namespace platform

#endif  // TAVROSK_PLATFORM_ERROR_H_
