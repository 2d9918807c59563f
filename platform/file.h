// platform::file: byte streams and files.
#ifndef TAVROSK_PLATFORM_FILE_H_
#define TAVROSK_PLATFORM_FILE_H_

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "platform/error.h"

namespace platform::file {

// A source of bytes. Read fills up to `size` bytes and returns how many it
// filled; at the end of the stream it returns 0 and Error::EndOfFile().
class Reader {
 public:
  virtual ~Reader() = default;
  // Fills up to `size` bytes of `buffer`; returns how many, and the failure
  // (EndOfFile at the end) when there is one.
  virtual std::pair<size_t, Error> Read(char* buffer, size_t size) = 0;
};

// A Reader over a text held in memory.
class StringReader : public Reader {
 public:
  // Reads `text`, which must outlive the reader.
  explicit StringReader(std::string_view text) : text_(text) {}
  // The next bytes of the text; EndOfFile once they are all read.
  std::pair<size_t, Error> Read(char* buffer, size_t size) override;

 private:
  std::string_view text_;  // what is not read yet
};

// An open file. Closed when destroyed, if Close was not called.
class File : public Reader {
 public:
  // Opens `path` for reading. Only a regular file, once symbolic links are
  // followed, is opened: a directory gives EISDIR's error, anything else (a
  // FIFO, a device, a socket) "open <path>: not a regular file", so that a
  // caller never waits for a peer nor reads a stream without end. Opening
  // never waits. A path that does not exist gives an error whose
  // IsNotExist() is true. Error texts name the path: "open <path>: <reason>".
  static std::pair<std::unique_ptr<File>, Error> Open(const std::string& path);
  // Creates `path` for writing, emptying an existing file.
  static std::pair<std::unique_ptr<File>, Error> Create(const std::string& path);

  // Closes the file unless Close did.
  ~File() override;
  File(const File&) = delete;
  File& operator=(const File&) = delete;

  // The next bytes of the file; EndOfFile at its end. Errors name the path
  // ("read <path>: <reason>").
  std::pair<size_t, Error> Read(char* buffer, size_t size) override;
  // Writes all of `data`.
  Error Write(std::string_view data);
  // Closes the file. Reads, writes and closes after it fail ("close <path>:
  // file already closed").
  Error Close();
  // The path the file was opened or created by.
  const std::string& path() const { return path_; }

 private:
  File(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}

  int fd_;
  std::string path_;
};

}  // namespace platform::file

#endif  // TAVROSK_PLATFORM_FILE_H_
