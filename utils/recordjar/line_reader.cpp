// LineReader: a reader's bytes cut into lines through one buffer.
#include "utils/recordjar/line_reader.h"

#include <algorithm>
#include <cstring>

namespace recordjar {

namespace {

// A reader that keeps answering with neither bytes nor an error would make
// the line loop spin forever; after this many such answers in a row the
// stream counts as broken.
constexpr int kMaxEmptyReads = 100;

}  // namespace

LineReader::LineReader(platform::file::Reader& in, size_t buffer_size)
    : in_(in),
      buffer_(new char[std::max<size_t>(buffer_size, 1)]),
      capacity_(std::max<size_t>(buffer_size, 1)) {}

platform::Error LineReader::fill() {
  if (start_ > 0) {
    std::memmove(buffer_.get(), buffer_.get() + start_, end_ - start_);
    end_ -= start_;
    scanned_ -= start_;
    start_ = 0;
  }
  if (end_ == capacity_) {
    const size_t grown = capacity_ * 2;
    std::unique_ptr<char[]> bigger(new char[grown]);
    std::memcpy(bigger.get(), buffer_.get(), end_);
    buffer_ = std::move(bigger);
    capacity_ = grown;
  }
  const size_t room = capacity_ - end_;
  auto [n, err] = in_.Read(buffer_.get() + end_, room);
  end_ += std::min(n, room);
  if (err) {
    if (!err.IsEOF()) return err;
    at_eof_ = true;
  } else if (n == 0) {
    if (++empty_reads_ >= kMaxEmptyReads) {
      return platform::Error("multiple Read calls return no data or error");
    }
  } else {
    empty_reads_ = 0;
  }
  return platform::Error();
}

}  // namespace recordjar
