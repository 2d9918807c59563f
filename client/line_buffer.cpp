#include "client/line_buffer.h"

#include <cstring>

#include "platform/unicode.h"

namespace client {

bool IsTrailingSpace(char32_t c) {
  switch (c) {
    case 0x09: case 0x0B: case 0x0C: case 0x0D: case 0x20:
    case 0x85: case 0xA0: case 0x1680: case 0x180E:
    case 0x2028: case 0x2029: case 0x202F: case 0x205F: case 0x3000:
      return true;
    default:
      return c >= 0x2000 && c <= 0x200A;
  }
}

std::string_view TrimTrailingSpace(std::string_view line) {
  while (!line.empty()) {
    const platform::unicode::Decoded last =
        platform::unicode::DecodeLastRune(line);
    if (last.size == 1 && last.rune == platform::unicode::kReplacementChar) {
      break;
    }
    if (!IsTrailingSpace(last.rune)) break;
    line.remove_suffix(last.size);
  }
  return line;
}

bool LineBuffer::Received(size_t n, const LineFunc& line) {
  if (n >= Room()) {
    pending_ = 0;  // the buffer is full: everything pending is thrown away
    return false;
  }
  // Only the new bytes can hold an LF; each line found is handed out, and
  // what follows the last one moves to the front.
  size_t start = 0;
  size_t scan = pending_;
  pending_ += n;
  while (const void* found =
             std::memchr(buffer_ + scan, '\n', pending_ - scan)) {
    const auto end = static_cast<size_t>(static_cast<const char*>(found) -
                                         buffer_);
    line(TrimTrailingSpace(std::string_view(buffer_ + start, end - start)));
    start = scan = end + 1;
  }
  pending_ -= start;
  std::memmove(buffer_, buffer_ + start, pending_);
  return true;
}

}  // namespace client
