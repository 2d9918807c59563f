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
