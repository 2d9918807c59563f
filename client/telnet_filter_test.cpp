// TelnetFilter: the commands taken out, the refusals, and the same result
// however the bytes are split into reads.
#include "client/telnet_filter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace client {
namespace {

using namespace std::string_literals;

struct Filtered {
  std::string kept;
  std::string refusals;
  friend bool operator==(const Filtered&, const Filtered&) = default;
  friend void PrintTo(const Filtered& f, std::ostream* os) {
    *os << "kept " << ::testing::PrintToString(f.kept) << ", refusals "
        << ::testing::PrintToString(f.refusals);
  }
};

// `reads` through one filter, in turn.
Filtered Filter(const std::vector<std::string>& reads) {
  TelnetFilter filter;
  Filtered out;
  for (std::string bytes : reads) {
    const size_t n = filter.Filter(bytes.data(), bytes.size(), out.refusals);
    out.kept.append(bytes, 0, n);
  }
  return out;
}

std::string IacThen(unsigned char c) {
  return std::string("\xff") + static_cast<char>(c);
}

TEST(TelnetFilterTest, TakesCommandsOutWholeAndRefusesRequests) {
  const std::string many_x(254, 'x');
  const std::string sb = "\xff\xfa";
  const struct {
    std::string typed;
    std::string kept;
    std::string refusals;
  } cases[] = {
      {"look", "look", ""},
      {"", "", ""},
      // Ctrl-C: IAC IP IAC DO TIMING-MARK.
      {"\xff\xf4\xff\xfd\x06", "", "\xff\xfc\x06"},
      // WILL NAWS, and a WILL and a DO of another option around a line.
      {"\xff\xfb\x1f", "", "\xff\xfe\x1f"},
      {"\xff\xfb\x01say a\xff\xfd\x03\n", "say a\n",
       "\xff\xfe\x01\xff\xfc\x03"},
      // WONT and DONT are never answered.
      {"\xff\xfc\x01\xff\xfe\x01ok", "ok", ""},
      // Every option byte is one, even 0xFF.
      {"\xff\xfd\xffok", "ok", "\xff\xfc\xff"},
      // IAC IAC is the data byte 0xFF, which goes too.
      {"a\xff\xff" "b", "ab", ""},
      {"say a\xff\xf3" "b", "say ab", ""},  // BRK
      // A subnegotiation goes with all it holds: a LF, IAC IAC (here before
      // an F0 that is data), IAC and another byte, even a request, which is
      // not answered.
      {"a\xff\xfa\x1f\x00\x50\x00\x18\xff\xf0" "b"s, "ab", ""},
      {"a\xff\xfa\x18x\ny\xff\xff\xf0\xff\x41\xff\xfd\x01z\xff\xf0" "b", "ab",
       ""},
      // SE outside a subnegotiation is a command of its own.
      {"a\xff\xf0" "b", "ab", ""},
      // IAC and a byte that is no command: the byte stays.
      {"a\xff" "b\xff\n\xff\x80", "ab\n\x80", ""},
      // Not yet complete: nothing of it is kept.
      {"look\xff", "look", ""},
      {"look\xff\xfd", "look", ""},
      {"look\xff\xfa\x1f", "look", ""},
      // A subnegotiation ends after 256 bytes: here the 256th is the "l",
      // and then the IAC, which begins a command outside, and an IAC IAC
      // inside, which does not.
      {sb + many_x + "xlook", "ook", ""},
      {sb + many_x + "x\xff\xf0ok", "ok", ""},
      {sb + many_x + "x\xff\xfd\x01ok", "ok", "\xff\xfc\x01"},
      {sb + many_x + "\xff\xffok", "ok", ""},
  };
  for (const auto& c : cases) {
    const Filtered want{c.kept, c.refusals};
    EXPECT_EQ(Filter({c.typed}), want) << ::testing::PrintToString(c.typed);
    // However the bytes arrive: cut at any point, or one by one.
    for (size_t cut = 0; cut <= c.typed.size(); ++cut) {
      EXPECT_EQ(Filter({c.typed.substr(0, cut), c.typed.substr(cut)}), want)
          << ::testing::PrintToString(c.typed) << " cut at " << cut;
    }
    std::vector<std::string> bytes;
    for (char b : c.typed) bytes.emplace_back(1, b);
    EXPECT_EQ(Filter(bytes), want) << ::testing::PrintToString(c.typed);
  }
}

TEST(TelnetFilterTest, EveryCommandByteGoesWithItsIac) {
  for (int c = 0xF0; c <= 0xF9; ++c) {
    EXPECT_EQ(Filter({"a" + IacThen(static_cast<unsigned char>(c)) + "b"}),
              (Filtered{"ab", ""}))
        << c;
  }
}

}  // namespace
}  // namespace client
