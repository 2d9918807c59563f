// support::TempDir: a fresh directory for a test or a benchmark, removed with
// everything in it when the object goes; TempWorkingDirectory makes one the
// working directory for a while.
//
// It is made under the system's temporary directory ($TMPDIR, else /tmp),
// named after `prefix` with six random characters after it. When it cannot
// be made, path() is empty, ok() is false and every Write fails.
//
// Not thread-safe: one thread makes it and removes it.
#ifndef TAVROSK_TESTS_SUPPORT_TEMP_DIR_H_
#define TAVROSK_TESTS_SUPPORT_TEMP_DIR_H_

#include <optional>
#include <string>
#include <string_view>

#include "platform/error.h"

namespace support {

class TempDir {
 public:
  explicit TempDir(std::string_view prefix = "tavrosk-test");
  // Removes the directory and everything in it, unless Keep was called.
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  bool ok() const { return !path_.empty(); }
  // The directory, without a trailing "/".
  const std::string& path() const { return path_; }
  // path() + "/" + relative.
  std::string File(std::string_view relative) const;
  // Writes `contents` to File(relative), replacing it, and makes the
  // directories on the way ("config.trj", "data/zone.trj").
  platform::Error Write(std::string_view relative,
                        std::string_view contents) const;
  // Leaves the directory in place when the object goes.
  void Keep() { keep_ = true; }

 private:
  std::string path_;
  bool keep_ = false;
};

// A fresh TempDir that is the working directory for the life of the object;
// the previous working directory is restored when it goes. ok() is false
// when the directory could not be made or entered.
class TempWorkingDirectory {
 public:
  explicit TempWorkingDirectory(std::string_view prefix = "tavrosk-test");
  ~TempWorkingDirectory();
  TempWorkingDirectory(const TempWorkingDirectory&) = delete;
  TempWorkingDirectory& operator=(const TempWorkingDirectory&) = delete;

  bool ok() const { return ok_; }
  const TempDir& dir() const { return dir_; }

 private:
  std::string previous_;
  TempDir dir_;
  bool ok_ = false;
};

// Writes `contents` to the file at `path`, replacing it.
platform::Error WriteFile(const std::string& path, std::string_view contents);
// The bytes of the file at `path`; nothing when it cannot be read.
std::optional<std::string> ReadFile(const std::string& path);

}  // namespace support

#endif  // TAVROSK_TESTS_SUPPORT_TEMP_DIR_H_
