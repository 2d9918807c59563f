// client::LineBuffer: a session's pending input, cut into typed lines.
//
// Bytes arrive by reads into a fixed buffer of kInputBufferSize bytes. Each
// complete line (up to its LF) is handed to a callback without its LF,
// first cleared of control bytes (RemoveControls), then cut of trailing
// white space; what follows the last LF stays pending for the next read.
// The buffer counts the bytes it is given, control bytes included; the
// session takes the telnet commands out of a read, in place, before it
// gives the buffer what is left (TelnetFilter), so commands take no room and
// a read fills the buffer only when the bytes left do. Such a read throws
// everything pending away, the lines it completed included: a line must fit
// in the buffer with its LF and one byte to spare, so a line handed out is
// at most kInputBufferSize - 2 bytes long.
// Because the rule looks at each read, the same bytes split into reads
// differently may lose different lines.
//
// Not thread-safe: a LineBuffer belongs to its session's thread.
#ifndef TAVROSK_CLIENT_LINE_BUFFER_H_
#define TAVROSK_CLIENT_LINE_BUFFER_H_

#include <cstddef>
#include <functional>
#include <string_view>

namespace client {

// Pending input; a line that does not fit is thrown away.
inline constexpr size_t kInputBufferSize = 256;

// Whether `c` is white space that is cut off the end of a typed line.
bool IsTrailingSpace(char32_t c);

// Removes, in place, the bytes of a typed line that would drive the
// terminals and clients of the players who see it: C0 controls other than
// TAB (0x00 to 0x1F), DEL (0x7F), C1 controls (U+0080 to U+009F, whether
// UTF-8 encoded as C2 80 to C2 9F or single bytes 0x80 to 0x9F outside a
// valid sequence) and 0xFF (telnet's IAC, never part of UTF-8). A removed
// control that the split of a command into words counts as white space
// (platform::unicode::IsSpace: VT, FF, CR, U+0085 encoded as C2 85, and LF,
// which a typed line never holds) becomes one space, so that the words
// around it stay apart; a single byte 0x85 outside a valid sequence is not
// U+0085 and simply goes. Every other byte stays, in order, invalid UTF-8
// included. Returns the bytes kept, at the front of `line`; a line with
// nothing to remove is only read.
std::string_view RemoveControls(char* line, size_t size);

// `line` without trailing white space. A byte that is not part of a valid
// UTF-8 sequence is not white space and stops the trimming.
std::string_view TrimTrailingSpace(std::string_view line);

// A session's pending input: the bytes read and not yet cut into lines.
class LineBuffer {
 public:
  // Called with each complete line; the view is valid during the call only,
  // and the callback must not use the LineBuffer.
  using LineFunc = std::function<void(std::string_view line)>;

  // Empty.
  LineBuffer() = default;
  LineBuffer(const LineBuffer&) = delete;
  LineBuffer& operator=(const LineBuffer&) = delete;

  // Where the next read puts its bytes, and how many it may put there;
  // never fewer than one.
  char* Space() { return buffer_ + pending_; }
  size_t Room() const { return kInputBufferSize - pending_; }

  // Takes the `n` bytes (at most Room()) that a read has just put at
  // Space(). When they fill the buffer, everything pending is thrown away
  // and the result is false; otherwise every line they complete goes to
  // `line`, in order, and the result is true.
  bool Received(size_t n, const LineFunc& line);

  // The number of bytes waiting for their LF.
  size_t pending() const { return pending_; }

 private:
  char buffer_[kInputBufferSize];
  size_t pending_ = 0;  // bytes at the front of buffer_; none is an LF
};

}  // namespace client

#endif  // TAVROSK_CLIENT_LINE_BUFFER_H_
