// Fuzzes the session's input path: bytes arrive in reads of any size, the
// telnet commands are taken out of each read as the session takes them
// out, and the lines handed to the player are what the buffer rules say
// they are, without a control byte. What the filter keeps and the refusals
// it gives do not depend on how the bytes are split into reads, and no IAC
// survives it.
//
// Input: one byte k (taken modulo 33), then k bytes giving the sizes of the
// reads in turn (1 + the byte, cycling), then the bytes that arrive.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "client/line_buffer.h"
#include "client/telnet_filter.h"
#include "fuzz/check.h"
#include "platform/unicode.h"

namespace {

namespace unicode = platform::unicode;
using Lines = std::vector<std::string>;

// Whether the character at the front of `s`, decoded as `d`, is one that
// never reaches a player: a C0 control but TAB, DEL, a C1 control (encoded,
// or a single byte 0x80 to 0x9F that begins no valid sequence) or 0xFF.
bool IsControl(std::string_view s, unicode::Decoded d) {
  if (d.size == 1 && d.rune == unicode::kReplacementChar) {
    const auto byte = static_cast<unsigned char>(s.front());
    return (byte >= 0x80 && byte <= 0x9F) || byte == 0xFF;
  }
  return (d.rune < 0x20 && d.rune != '\t') ||
         (d.rune >= 0x7F && d.rune <= 0x9F);
}

// What a line handed out always is: no LF, room for its LF in the buffer
// with a byte to spare, no control anywhere (read as the player's line is
// read, front to back), no white space at its end.
void CheckLine(std::string_view line) {
  Check(line.find('\n') == std::string_view::npos, "a line holds an LF");
  Check(line.size() <= client::kInputBufferSize - 2, "a line is too long");
  for (std::string_view rest = line; !rest.empty();) {
    const unicode::Decoded d = unicode::DecodeRune(rest);
    Check(!IsControl(rest, d), "a line holds a control");
    rest.remove_prefix(d.size);
  }
  if (line.empty()) return;
  const unicode::Decoded last = unicode::DecodeLastRune(line);
  const bool invalid = last.size == 1 && last.rune == unicode::kReplacementChar;
  Check(invalid || !unicode::IsSpace(last.rune),
        "a line ends in white space");
}

// Trailing white space cut off a line decoded front to back.
std::string TrimModel(std::string_view line) {
  std::vector<size_t> starts;  // where each character begins
  std::vector<bool> space;     // whether it is trimmed white space
  for (size_t at = 0; at < line.size();) {
    const unicode::Decoded d = unicode::DecodeRune(line.substr(at));
    starts.push_back(at);
    space.push_back(!(d.size == 1 && d.rune == unicode::kReplacementChar) &&
                    client::IsTrailingSpace(d.rune));
    at += d.size;
  }
  size_t end = line.size();
  while (!starts.empty() && space.back()) {
    end = starts.back();
    starts.pop_back();
    space.pop_back();
  }
  return std::string(line.substr(0, end));
}

// A typed line as the player gets it: every control taken out (the line
// decoded front to back), one that is white space left as a space, then
// trailing white space cut off what is left, in which taking bytes out may
// have joined new characters.
std::string CleanModel(std::string_view line) {
  std::string kept;
  for (size_t at = 0; at < line.size();) {
    const std::string_view rest = line.substr(at);
    const unicode::Decoded d = unicode::DecodeRune(rest);
    if (!IsControl(rest, d)) {
      kept += rest.substr(0, d.size);
    } else if (unicode::IsSpace(d.rune)) {
      kept += ' ';
    }
    at += d.size;
  }
  return TrimModel(kept);
}

// What the telnet filter keeps of a whole stream, and the refusals it
// gives, found by looking ahead from each IAC over the stream in one piece.
struct Telnet {
  std::string kept;
  std::string refusals;
  friend bool operator==(const Telnet&, const Telnet&) = default;
};

Telnet TelnetModel(std::string_view s) {
  constexpr unsigned char kIac = 0xFF, kSb = 0xFA, kSe = 0xF0;
  const auto at = [s](size_t i) { return static_cast<unsigned char>(s[i]); };
  Telnet out;
  size_t i = 0;
  while (i < s.size()) {
    if (at(i) != kIac) {
      out.kept += s[i++];
      continue;
    }
    if (i + 1 == s.size()) break;  // a command not yet complete
    const unsigned char c = at(i + 1);
    i += 2;
    if (c < kSe) {
      out.kept += static_cast<char>(c);
    } else if (c >= 0xFB && c <= 0xFE) {  // WILL WONT DO DONT
      if (i == s.size()) break;
      if (c == 0xFB || c == 0xFD) {
        out.refusals += static_cast<char>(kIac);
        out.refusals += static_cast<char>(c == 0xFB ? 0xFE : 0xFC);
        out.refusals += s[i];
      }
      ++i;
    } else if (c == kSb) {
      // Up to IAC SE; an IAC takes the byte after it along, unless it is
      // the last byte a subnegotiation may hold.
      size_t held = 0;
      while (i < s.size() && held < client::kMaxSubnegotiation) {
        if (at(i) != kIac) {
          ++i;
          ++held;
        } else if (held + 1 == client::kMaxSubnegotiation ||
                   i + 1 == s.size()) {
          break;  // this IAC begins a command outside, or is the last byte
        } else if (at(i + 1) == kSe) {
          i += 2;
          break;
        } else {
          i += 2;
          held += 2;
        }
      }
    }
  }
  return out;
}

// The buffer rules over a growing string: a read that brings the pending
// bytes to the buffer's size drops them all; otherwise complete lines leave.
Lines Model(const std::vector<std::string>& reads) {
  Lines lines;
  std::string pending;
  for (const std::string& bytes : reads) {
    if (pending.size() + bytes.size() >= client::kInputBufferSize) {
      pending.clear();
      continue;
    }
    pending += bytes;
    for (size_t lf; (lf = pending.find('\n')) != std::string::npos;) {
      lines.push_back(CleanModel(std::string_view(pending).substr(0, lf)));
      pending.erase(0, lf + 1);
    }
  }
  return lines;
}

struct Run {
  std::vector<std::string> reads;  // as the buffer took them
  Telnet telnet;         // all the filter kept, and its refusals
  Lines lines;
  bool dropped = false;  // some read filled the buffer
};

// Feeds `stream` through a TelnetFilter and a LineBuffer in reads of sizes
// cycling through `sizes`, each cut to the room the buffer offers, as a
// socket read is.
Run Feed(std::string_view stream, const std::vector<size_t>& sizes) {
  Run run;
  client::TelnetFilter filter;
  client::LineBuffer buffer;
  const client::LineBuffer::LineFunc collect = [&run](std::string_view line) {
    CheckLine(line);
    run.lines.emplace_back(line);
  };
  for (size_t turn = 0; !stream.empty(); ++turn) {
    const size_t room = buffer.Room();
    Check(room >= 1 && room <= client::kInputBufferSize, "no room to read");
    const size_t n = std::min({sizes[turn % sizes.size()], room, stream.size()});
    std::copy_n(stream.data(), n, buffer.Space());
    const size_t left = filter.Filter(buffer.Space(), n, run.telnet.refusals);
    Check(left <= n, "the filter made bytes");
    const std::string_view read(buffer.Space(), left);
    Check(read.find('\xff') == std::string_view::npos, "an IAC survived");
    run.telnet.kept += read;
    run.reads.emplace_back(read);
    const bool kept = buffer.Received(left, collect);
    Check(kept == (left < room), "Received misreports a full buffer");
    run.dropped = run.dropped || !kept;
    stream.remove_prefix(n);
    Check(buffer.pending() < client::kInputBufferSize, "the buffer is full");
  }
  return run;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const size_t k = std::min<size_t>(data[0] % 33, size - 1);
  std::vector<size_t> sizes;
  for (size_t i = 1; i <= k; ++i) sizes.push_back(size_t{data[i]} + 1);
  if (sizes.empty()) sizes.push_back(client::kInputBufferSize);
  const std::string_view stream(reinterpret_cast<const char*>(data + 1 + k),
                                size - 1 - k);

  const Run planned = Feed(stream, sizes);
  const Run bytes = Feed(stream, {1});
  const Run greedy = Feed(stream, {client::kInputBufferSize});
  const Telnet telnet = TelnetModel(stream);
  for (const Run* run : {&planned, &bytes, &greedy}) {
    Check(run->telnet == telnet, "telnet commands taken out otherwise");
    Check(run->lines == Model(run->reads), "lines differ from the rules");
  }
  // Where no read filled the buffer, the lines depend on the bytes alone.
  if (!planned.dropped && !bytes.dropped) {
    Check(planned.lines == bytes.lines, "the same bytes give other lines");
  }
  if (!planned.dropped && !greedy.dropped) {
    Check(planned.lines == greedy.lines, "the same bytes give other lines");
  }
  return 0;
}
