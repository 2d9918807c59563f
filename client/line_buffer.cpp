// The session's input buffer: cutting reads into lines, removing control
// bytes and trimming trailing white space.
#include "client/line_buffer.h"

#include <cstring>

#include "platform/unicode.h"

namespace client {

namespace {

// Printable ASCII or TAB: a byte that stays without a second look.
bool isPlain(unsigned char c) { return (c >= 0x20 && c < 0x7F) || c == '\t'; }

bool isC1(char32_t c) { return c >= 0x80 && c <= 0x9F; }

}  // namespace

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

std::string_view RemoveControls(char* line, size_t size) {
  size_t read = 0;
  while (read < size && isPlain(static_cast<unsigned char>(line[read]))) {
    ++read;
  }
  // From the first byte that needs a look on, kept bytes move to the front.
  size_t kept = read;
  while (read < size) {
    const auto c = static_cast<unsigned char>(line[read]);
    if (c < 0x80) {
      if (isPlain(c)) {
        line[kept++] = line[read];
      } else if (platform::unicode::IsSpace(c)) {
        line[kept++] = ' ';
      }
      ++read;
      continue;
    }
    const platform::unicode::Decoded d = platform::unicode::DecodeRune(
        std::string_view(line + read, size - read));
    const bool invalid =
        d.size == 1 && d.rune == platform::unicode::kReplacementChar;
    const bool control = invalid ? isC1(c) || c == 0xFF : isC1(d.rune);
    if (!control) {
      std::memmove(line + kept, line + read, d.size);
      kept += d.size;
    } else if (!invalid && platform::unicode::IsSpace(d.rune)) {
      line[kept++] = ' ';
    }
    read += d.size;
  }
  return std::string_view(line, kept);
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
    line(TrimTrailingSpace(RemoveControls(buffer_ + start, end - start)));
    start = scan = end + 1;
  }
  pending_ -= start;
  std::memmove(buffer_, buffer_ + start, pending_);
  return true;
}

}  // namespace client
