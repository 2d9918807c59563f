// Test support for the sender role: a stand-in for a session that records
// what it is sent.
//
// Only tests include this header.
#ifndef TAVROSK_UTILS_SENDER_SENDER_TESTING_H_
#define TAVROSK_UTILS_SENDER_SENDER_TESTING_H_

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/fmt.h"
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
  std::string Prompt(std::string newPrompt) override {
    std::lock_guard<std::mutex> guard(mu_);
    std::swap(prompt_, newPrompt);
    return newPrompt;
  }

  void Send(std::string_view format,
            const platform::fmt::Args& any = {}) override {
    Message m{
        std::string(format), any,
        any.empty() ? std::string(format) : platform::fmt::Sprintf(format, any),
        sequence().fetch_add(1)};
    std::lock_guard<std::mutex> guard(mu_);
    messages_.push_back(std::move(m));
  }

  // The messages since the last Clear, in order of arrival.
  std::vector<Message> Messages() const {
    std::lock_guard<std::mutex> guard(mu_);
    return messages_;
  }
  // Their texts, in order.
  std::vector<std::string> Texts() const {
    std::vector<std::string> out;
    for (const Message& m : Messages()) out.push_back(m.text);
    return out;
  }
  // How many there are.
  size_t Count() const {
    std::lock_guard<std::mutex> guard(mu_);
    return messages_.size();
  }
  std::string CurrentPrompt() const {
    std::lock_guard<std::mutex> guard(mu_);
    return prompt_;
  }
  void Clear() {
    std::lock_guard<std::mutex> guard(mu_);
    messages_.clear();
  }

 private:
  static std::atomic<uint64_t>& sequence() {
    static std::atomic<uint64_t> next{0};
    return next;
  }

  mutable std::mutex mu_;
  std::vector<Message> messages_;  // guarded by mu_
  std::string prompt_ = ">";       // guarded by mu_
};

}  // namespace sender::testing

#endif  // TAVROSK_UTILS_SENDER_SENDER_TESTING_H_
