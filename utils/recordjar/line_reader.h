// recordjar::LineReader: the reader's input buffer, cutting a byte stream
// into lines.
//
// A line is everything up to and including its LF. Whatever follows the last
// LF, possibly nothing, is the last line: a text that ends in LF therefore
// ends with an empty last line, and an empty text is one empty last line.
// Lines have no length limit; the buffer grows to hold the longest one.
//
// Not thread-safe: one LineReader belongs to one reading call.
#ifndef TAVROSK_UTILS_RECORDJAR_LINE_READER_H_
#define TAVROSK_UTILS_RECORDJAR_LINE_READER_H_

#include <cstddef>
#include <cstring>
#include <memory>
#include <string_view>

#include "platform/error.h"
#include "platform/file.h"

namespace recordjar {

class LineReader {
 public:
  // The buffer's first size.
  static constexpr size_t kBufferSize = 64 * 1024;

  // Reads `in`, which must outlive the LineReader, through a buffer that
  // starts at `buffer_size` bytes.
  explicit LineReader(platform::file::Reader& in,
                      size_t buffer_size = kBufferSize);
  LineReader(const LineReader&) = delete;
  LineReader& operator=(const LineReader&) = delete;

  // Puts the next line into *line (valid until the next call) and sets *last
  // when it is the last line; no line follows it. A read failure other than
  // the end of the input is returned, and *line is then empty.
  platform::Error Next(std::string_view* line, bool* last) {
    for (;;) {
      const char* base = buffer_.get();
      const void* lf = std::memchr(base + scanned_, '\n', end_ - scanned_);
      if (lf != nullptr) {
        const size_t stop =
            static_cast<size_t>(static_cast<const char*>(lf) - base) + 1;
        *line = std::string_view(base + start_, stop - start_);
        *last = false;
        start_ = scanned_ = stop;
        return platform::Error();
      }
      scanned_ = end_;
      if (at_eof_) {
        *line = std::string_view(base + start_, end_ - start_);
        *last = true;
        start_ = scanned_ = end_;
        return platform::Error();
      }
      if (platform::Error err = fill(); err) {
        *line = std::string_view();
        return err;
      }
    }
  }

 private:
  // Reads more input behind what is buffered, moving the unfinished line to
  // the front and growing the buffer when the line fills it.
  platform::Error fill();

  platform::file::Reader& in_;
  std::unique_ptr<char[]> buffer_;
  size_t capacity_;
  size_t start_ = 0;    // where the next line begins
  size_t scanned_ = 0;  // [start_, scanned_) holds no LF
  size_t end_ = 0;      // end of the buffered input
  bool at_eof_ = false;
  int empty_reads_ = 0;  // reads in a row that gave neither bytes nor error
};

}  // namespace recordjar

#endif  // TAVROSK_UTILS_RECORDJAR_LINE_READER_H_
