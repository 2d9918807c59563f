// Test support for the sender role: a stand-in for a session that records
// what it is sent.
//
// Only tests include this header.
#ifndef TAVROSK_UTILS_SENDER_SENDER_TESTING_H_
#define TAVROSK_UTILS_SENDER_SENDER_TESTING_H_

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/fmt.h"
#include "platform/mutex.h"
#include "utils/sender/sender.h"

namespace sender::testing {

// One Send as it arrived.
struct Message {
  std::string format;
  platform::fmt::Args any;
  // What the session would format: the format with its arguments, or the
  // format alone when there are none (no colours, no wrapping).
  std::string text;
  uint64_t sequence;  // the order of arrival across every Recorder
};

// Records every Send with its format and arguments, and the prompt. Safe
// from any thread, as a session is.
class Recorder : public Interface {
 public:
  // Keeps the prompt; returns the one before (">" at first).
  std::string Prompt(std::string newPrompt) override EXCLUDES(mu_) {
    platform::MutexLock guard(mu_);
    std::swap(prompt_, newPrompt);
    return newPrompt;
  }

  // Records the message, numbered in order of arrival.
  void Send(std::string_view format,
            const platform::fmt::Args& any = {}) override EXCLUDES(mu_) {
    Message m{
        std::string(format), any,
        any.empty() ? std::string(format) : platform::fmt::Sprintf(format, any),
        sequence().fetch_add(1)};
    platform::MutexLock guard(mu_);
    messages_.push_back(std::move(m));
  }

  // The messages since the last Clear, in order of arrival.
  std::vector<Message> Messages() const EXCLUDES(mu_) {
    platform::MutexLock guard(mu_);
    return messages_;
  }
  // Their texts, in order.
  std::vector<std::string> Texts() const {
    std::vector<std::string> out;
    for (const Message& m : Messages()) out.push_back(m.text);
    return out;
  }
  // How many there are.
  size_t Count() const EXCLUDES(mu_) {
    platform::MutexLock guard(mu_);
    return messages_.size();
  }
  // The prompt now.
  std::string CurrentPrompt() const EXCLUDES(mu_) {
    platform::MutexLock guard(mu_);
    return prompt_;
  }
  // Forgets the messages so far; the prompt stays.
  void Clear() EXCLUDES(mu_) {
    platform::MutexLock guard(mu_);
    messages_.clear();
  }

 private:
  static std::atomic<uint64_t>& sequence() {
    static std::atomic<uint64_t> next{0};
    return next;
  }

  mutable platform::Mutex mu_;
  std::vector<Message> messages_ GUARDED_BY(mu_);
  std::string prompt_ GUARDED_BY(mu_) = ">";
};

}  // namespace sender::testing

#endif  // TAVROSK_UTILS_SENDER_SENDER_TESTING_H_
