// client::TelnetFilter: the telnet commands taken out of a session's input.
//
// A telnet client puts commands among the bytes it sends (Ctrl-C, for one,
// goes out as IAC IP IAC DO TIMING-MARK), framed as RFC 854 frames them,
// and some clients wait for an answer to a request before they show
// anything again. The session supports no option and opens no negotiation
// itself; it takes every command out of each read, whole, before the bytes
// reach its LineBuffer, and refuses what the peer asks for, which is all a
// party without options owes:
//   IAC SE|NOP|DM|BRK|IP|AO|AYT|EC|EL|GA (F0 to F9)   removed
//   IAC IAC, the data byte 0xFF                        removed, as 0xFF
//                                                      never reaches a line
//   IAC WILL|WONT|DO|DONT and its option byte          removed; DO x is
//       refused with IAC WONT x and WILL x with IAC DONT x; WONT and DONT
//       are never answered, so two refusing parties cannot loop
//   IAC SB, up to and with IAC SE                      removed with whatever
//       lies between, LF included; IAC IAC and IAC with any other byte there
//       are part of it. A subnegotiation still open after the
//       kMaxSubnegotiation bytes that follow IAC SB ends there, so that a
//       broken peer cannot swallow its own input for ever: the bytes after
//       them are read as outside it (an IAC among the bytes counted, as the
//       last of them, begins a command there)
//   IAC and any other byte                             the IAC removed, the
//       byte kept
// A command may be split across reads: the filter keeps its place from one
// read to the next, so the same bytes give the same bytes kept and the same
// refusals however they arrive. The bytes taken out never reach the
// LineBuffer and so take no room there.
//
// Not thread-safe: a TelnetFilter belongs to its session's thread.
#ifndef TAVROSK_CLIENT_TELNET_FILTER_H_
#define TAVROSK_CLIENT_TELNET_FILTER_H_

#include <cstddef>
#include <string>

namespace client {

// The bytes after IAC SB that end a subnegotiation still open.
inline constexpr size_t kMaxSubnegotiation = 256;

class TelnetFilter {
 public:
  // Outside any command.
  TelnetFilter() = default;
  TelnetFilter(const TelnetFilter&) = delete;
  TelnetFilter& operator=(const TelnetFilter&) = delete;

  // Takes the telnet commands out of the `size` bytes at `bytes`, which
  // follow the bytes of the calls before, in place: the bytes kept move to
  // the front, in order, and their number is the result. Appends to
  // `refusals` the answer to each request these bytes complete, in order.
  // Bytes without an IAC are only read while no command is open.
  size_t Filter(char* bytes, size_t size, std::string& refusals);

 private:
  enum class State : unsigned char {
    kData,     // outside any command
    kCommand,  // after IAC
    kOption,   // after IAC and verb_
    kSub,      // inside a subnegotiation
    kSubIac,   // inside a subnegotiation, after IAC
  };

  // Takes one byte on from the state it finds; true when it is data kept.
  bool take(unsigned char c, std::string& refusals);
  bool command(unsigned char c);
  void subnegotiation(unsigned char c);

  State state_ = State::kData;
  unsigned char verb_ = 0;  // kOption: WILL, WONT, DO or DONT
  size_t sub_bytes_ = 0;    // kSub, kSubIac: the bytes since IAC SB
};

}  // namespace client

#endif  // TAVROSK_CLIENT_TELNET_FILTER_H_
