// Test support for the loader: a sender that records what a player is told.
#ifndef TAVROSK_UTILS_LOADER_LOADER_TESTING_H_
#define TAVROSK_UTILS_LOADER_LOADER_TESTING_H_

#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/fmt.h"
#include "utils/sender/sender.h"

namespace loader::testing {

// Records the texts a player is sent, formatted when there are arguments.
class Recorder : public sender::Interface {
 public:
  std::string Prompt(std::string newPrompt) override {
    std::lock_guard<std::mutex> guard(mu_);
    std::swap(prompt_, newPrompt);
    return newPrompt;
  }
  void Send(std::string_view format,
            const platform::fmt::Args& any = {}) override {
    std::string text =
        any.empty() ? std::string(format) : platform::fmt::Sprintf(format, any);
    std::lock_guard<std::mutex> guard(mu_);
    texts_.push_back(std::move(text));
  }
  std::vector<std::string> Texts() const {
    std::lock_guard<std::mutex> guard(mu_);
    return texts_;
  }

 private:
  mutable std::mutex mu_;
  std::string prompt_;
  std::vector<std::string> texts_;  // guarded by mu_
};

}  // namespace loader::testing

#endif  // TAVROSK_UTILS_LOADER_LOADER_TESTING_H_
