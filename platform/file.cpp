// Files opened, created, read and written, and a reader over a text.
#include "platform/file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <cstring>

namespace platform::file {

// Gives bytes from memory and from POSIX descriptors through the same Read contract, and writes
// and closes files. Open and Create hand out a File that owns its descriptor. A negative fd_ marks
// a closed file, and Read, Write, Close and the destructor each test it before they touch the
// descriptor.
std::pair<size_t, Error> StringReader::Read(char* buffer, size_t size) {
  if (text_.empty()) return {0, Error::EndOfFile()};
  const size_t n = std::min(size, text_.size());
  std::memcpy(buffer, text_.data(), n);
  text_.remove_prefix(n);
  return {n, Error()};
}

namespace {

// Checks that the open `fd` is a regular file and makes it blocking. The
// error names `path` as Open's do.
Error readableFile(int fd, const std::string& path) {
  struct stat info;
  if (::fstat(fd, &info) != 0) return SystemError("open " + path, errno);
  if (S_ISDIR(info.st_mode)) return SystemError("open " + path, EISDIR);
  if (!S_ISREG(info.st_mode)) {
    return Error("open " + path + ": not a regular file");
  }
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
    return SystemError("open " + path, errno);
  }
  return Error();
}

}  // namespace

std::pair<std::unique_ptr<File>, Error> File::Open(const std::string& path) {
  // O_NONBLOCK keeps the open of a FIFO or a device from waiting for a
  // writer or a line; O_NOCTTY keeps a terminal from becoming the process's
  // controlling one. O_NONBLOCK is cleared once the file is known to be a
  // regular one, so that reads wait as a file's reads do.
  const int fd =
      ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return {nullptr, SystemError("open " + path, errno)};
  std::unique_ptr<File> file(new File(fd, path));
  if (Error err = readableFile(fd, path); err) return {nullptr, err};
  return {std::move(file), Error()};
}

std::pair<std::unique_ptr<File>, Error> File::Create(const std::string& path) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC,
                        0644);
  if (fd < 0) return {nullptr, SystemError("open " + path, errno)};
  return {std::unique_ptr<File>(new File(fd, path)), Error()};
}

File::~File() {
  if (fd_ >= 0) ::close(fd_);
}

std::pair<size_t, Error> File::Read(char* buffer, size_t size) {
  if (fd_ < 0) return {0, Error("read " + path_ + ": file already closed")};
  while (true) {
    const ssize_t n = ::read(fd_, buffer, size);
    if (n > 0) return {static_cast<size_t>(n), Error()};
    // A read of zero bytes also returns 0, so only a request with room for data can mean the end.
    if (n == 0) return {0, size == 0 ? Error() : Error::EndOfFile()};
    if (errno != EINTR) return {0, SystemError("read " + path_, errno)};
  }
}

Error File::Write(std::string_view data) {
  if (fd_ < 0) return Error("write " + path_ + ": file already closed");
  while (!data.empty()) {
    const ssize_t n = ::write(fd_, data.data(), data.size());
    if (n < 0) {
      // The interrupted call wrote nothing, so the same data is tried again.
      if (errno == EINTR) continue;
      return SystemError("write " + path_, errno);
    }
    // A write may take only part: if 3 of 5 bytes go out, the loop sends the last 2.
    data.remove_prefix(static_cast<size_t>(n));
  }
  return Error();
}

Error File::Close() {
  if (fd_ < 0) return Error("close " + path_ + ": file already closed");
  const int fd = fd_;
  // Cleared before the close, so that even a failed one is not repeated by the destructor, when
  // the number may already belong to another open file.
  fd_ = -1;
  if (::close(fd) != 0) return SystemError("close " + path_, errno);
  return Error();
}

}  // namespace platform::file
