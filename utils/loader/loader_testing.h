// Test support for the loader: a temporary data directory that tests fill
// with files of their own, and a sender that records what a player is told.
#ifndef TAVROSK_UTILS_LOADER_LOADER_TESTING_H_
#define TAVROSK_UTILS_LOADER_LOADER_TESTING_H_

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/fmt.h"
#include "utils/sender/sender.h"

namespace loader::testing {

// A fresh directory under /tmp, removed with everything in it at the end.
class DataDir {
 public:
  DataDir() {
    char name[] = "/tmp/loader_test_XXXXXX";
    if (::mkdtemp(name) != nullptr) dir_ = name;
  }
  ~DataDir() {
    std::error_code ignored;
    if (!dir_.empty()) std::filesystem::remove_all(dir_, ignored);
  }
  DataDir(const DataDir&) = delete;
  DataDir& operator=(const DataDir&) = delete;

  // The directory as the loader takes it, ending in "/".
  std::string path() const { return dir_ + "/"; }
  std::string file(std::string_view name) const {
    return path() + std::string(name);
  }
  void Write(std::string_view name, std::string_view content) const {
    std::ofstream out(file(name), std::ios::binary | std::ios::trunc);
    out << content;
  }

 private:
  std::string dir_;
};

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
