// LineBuffer, RemoveControls and TrimTrailingSpace.
#include "client/line_buffer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace client {
namespace {

using Lines = std::vector<std::string>;

// Feeds `reads` to `buffer` one by one, as a connection would deliver them
// (each must fit in Room()); returns the lines handed out.
Lines Feed(LineBuffer& buffer, const std::vector<std::string>& reads) {
  Lines lines;
  const LineBuffer::LineFunc collect = [&lines](std::string_view line) {
    lines.emplace_back(line);
  };
  for (const std::string& bytes : reads) {
    EXPECT_LE(bytes.size(), buffer.Room());
    std::copy(bytes.begin(), bytes.end(), buffer.Space());
    buffer.Received(bytes.size(), collect);
  }
  return lines;
}

TEST(LineBufferTest, CutsLinesAcrossReadsAndTrimsTrailingSpace) {
  LineBuffer buffer;
  const Lines lines = Feed(buffer, {
      "look\r\nget lamp \t\r\nfro",
      "b\n\n \t\r\n",
      "say hi\xc2\xa0\xe3\x80\x80\n",   // NBSP and ideographic space
      "  lead\xe2\x80\x83x\n",          // inner space stays
      "bad\x20\xc2\n",                  // an invalid byte stops the trim
      "tail",
  });
  EXPECT_EQ(lines, (Lines{"look", "get lamp", "frob", "", "", "say hi",
                          "  lead\xe2\x80\x83x", "bad\x20\xc2"}));
  EXPECT_EQ(buffer.pending(), 4u);
  EXPECT_EQ(buffer.Room(), kInputBufferSize - 4);
}

// RemoveControls over a copy of `line`.
std::string Removed(std::string line) {
  return std::string(RemoveControls(line.data(), line.size()));
}

TEST(RemoveControlsTest, RemovesWhatDrivesTerminalsAndKeepsTheRest) {
  std::string c0;
  for (char c = 0; c < 0x20; ++c) {
    if (c != '\t') c0 += c;
  }
  const struct {
    std::string typed;
    std::string kept;
  } cases[] = {
      {"say hi\x1b[2J", "say hi[2J"},            // ESC
      {"\x1b]0;title\x07x", "]0;titlex"},        // a title, ended by BEL
      {"\x1b]52;c;aGk=\x1b\\", "]52;c;aGk=\\"},  // a clipboard write
      {"\xff\xfb\x01", "\xfb"},                  // IAC WILL ECHO
      // Every C0 but TAB, and DEL; LF, VT, FF and CR separate words, and
      // each becomes a space.
      {c0 + "\x7f", "    "},
      {"a\tb", "a\tb"},
      {"lo\rok\x08", "lo ok"},
      {"look\x0blamp\x0c\x0c!", "look lamp  !"},
      // C1, UTF-8 encoded and as single bytes; U+0085 is white space, a
      // lone 0x85 byte is not.
      {"\xc2\x80\xc2\x85\xc2\x9b\xc2\x9f", " "},
      {"look\xc2\x85lamp", "look lamp"},
      {"look\x85lamp", "looklamp"},
      {"\x9b" "2J\x80\x9f", "2J"},
      // From U+00A0 on, characters stay, whatever their bytes.
      {"\xc2\xa0\xc3\xa9\xc2\xbf", "\xc2\xa0\xc3\xa9\xc2\xbf"},
      {"\xe2\x80\x85\xf0\x9f\x98\x80", "\xe2\x80\x85\xf0\x9f\x98\x80"},
      // Bytes that are not UTF-8 stay, unless they are 0x80 to 0x9F alone:
      // the end of a cut sequence, of an overlong form, of a surrogate.
      {"\xc0\xaf\xfe\xc2 \xe2\x28\xa1", "\xc0\xaf\xfe\xc2 \xe2\x28\xa1"},
      {"\xe2\x80", "\xe2"},
      {"\xc1\x9b\xed\xa0\x80", "\xc1\xed\xa0"},
      {"say [RED]hi", "say [RED]hi"},
      {"", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Removed(c.typed), c.kept) << ::testing::PrintToString(c.typed);
  }
}

TEST(LineBufferTest, ControlsGoBeforeTheTrimAndStillCountInTheBuffer) {
  LineBuffer buffer;
  EXPECT_EQ(Feed(buffer, {"look \x01\r\n", "\x1b\x07\xff\r\n",
                          "\x01 say\x1b[2J hi\xc2\x85\n"}),
            (Lines{"look", "", " say[2J hi"}));
  // 250 control bytes pending are 250 bytes of the buffer.
  EXPECT_TRUE(Feed(buffer, {std::string(250, '\x01'), "a\nbc\nd"}).empty());
  EXPECT_EQ(buffer.pending(), 0u);
}

TEST(LineBufferTest, AReadThatFillsTheBufferLosesEverythingPending) {
  LineBuffer buffer;
  // 250 bytes pending; a read of the last 6 bytes of room holds a complete
  // line's end and another line, and both are lost with the rest.
  EXPECT_TRUE(Feed(buffer, {std::string(250, 'x'), "a\nbc\nd"}).empty());
  EXPECT_EQ(buffer.pending(), 0u);
  EXPECT_EQ(Feed(buffer, {"look\n"}), Lines{"look"});

  // One byte less and the same bytes make lines.
  LineBuffer other;
  EXPECT_EQ(Feed(other, {std::string(249, 'x'), "a\nbc\nd"}),
            (Lines{std::string(249, 'x') + "a", "bc"}));

  // The longest line that gets through: 254 bytes and its LF in one read.
  LineBuffer longest;
  EXPECT_EQ(Feed(longest, {std::string(254, 'q') + "\n"}),
            Lines{std::string(254, 'q')});
  EXPECT_TRUE(Feed(longest, {std::string(255, 'q') + "\n"}).empty());
  EXPECT_EQ(longest.Room(), kInputBufferSize);
}

}  // namespace
}  // namespace client
