// A fresh temporary directory, and reading and writing whole files.
#include "tests/support/temp_dir.h"

#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace support {

TempDir::TempDir(std::string_view prefix) {
  std::error_code ec;
  const std::filesystem::path base = std::filesystem::temp_directory_path(ec);
  // On failure path_ stays empty, the state ok() reports and Write refuses.
  if (ec) return;
  std::string pattern = (base / (std::string(prefix) + "-XXXXXX")).string();
  // mkdtemp replaces the six X's inside `pattern` itself, so path_ takes the string only after the
  // call has succeeded.
  if (::mkdtemp(pattern.data()) != nullptr) path_ = pattern;
}

TempDir::~TempDir() {
  if (path_.empty() || keep_) return;
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

TempWorkingDirectory::TempWorkingDirectory(std::string_view prefix)
    : dir_(prefix) {
  char here[4096];
  if (::getcwd(here, sizeof here) != nullptr) previous_ = here;
  // chdir comes last, so ok_ means both that the directory was entered and that there is a
  // previous one to return to.
  ok_ = dir_.ok() && !previous_.empty() && ::chdir(dir_.path().c_str()) == 0;
}

TempWorkingDirectory::~TempWorkingDirectory() {
  // Runs before the member dir_ is destroyed, so the process has left the directory by the time it
  // is removed.
  if (ok_) (void)::chdir(previous_.c_str());
}

std::string TempDir::File(std::string_view relative) const {
  return path_ + "/" + std::string(relative);
}

platform::Error TempDir::Write(std::string_view relative,
                               std::string_view contents) const {
  if (path_.empty()) return platform::Error("no temporary directory");
  const std::filesystem::path path = File(relative);
  std::error_code ec;
  std::filesystem::create_directories(path.parent_path(), ec);
  if (ec) {
    return platform::Error("mkdir " + path.parent_path().string() + ": " +
                           ec.message());
  }
  return WriteFile(path.string(), contents);
}

platform::Error WriteFile(const std::string& path, std::string_view contents) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) return platform::SystemError("open " + path, errno);
  out.write(contents.data(), static_cast<std::streamsize>(contents.size()));
  // Closing flushes what is still buffered, so a late write failure shows in the stream state
  // tested next.
  out.close();
  if (!out) return platform::Error("write " + path + " failed");
  return platform::Error();
}

std::optional<std::string> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream text;
  // An empty file sets failbit on `text`, not on `in`, and still gives an empty string rather than
  // nullopt.
  text << in.rdbuf();
  return text.str();
}

}  // namespace support
