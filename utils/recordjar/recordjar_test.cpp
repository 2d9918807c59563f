// The record-jar reader over texts, odd bytes, any buffering and failing
// readers.
#include "utils/recordjar/recordjar.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "platform/file.h"
#include "platform/log.h"
#include "utils/recordjar/line_reader.h"

namespace recordjar {
namespace {

using Fields = std::map<std::string, std::string>;
using Jar = std::vector<Fields>;

// The jar as maps, checking on the way that no record repeats a name and
// none is empty.
Jar asMaps(const RecordJar& jar) {
  Jar out;
  for (const Record& record : jar) {
    Fields fields;
    for (const auto& [name, value] : record.fields()) {
      // emplace leaves the first value in place when a name comes again, so a repeated name makes
      // the map smaller than record.size() and the count check below fails.
      fields.emplace(std::string(name), std::string(value));
    }
    EXPECT_EQ(fields.size(), record.size()) << "a name stands twice";
    EXPECT_FALSE(record.empty());
    out.push_back(std::move(fields));
  }
  return out;
}

Jar readText(std::string_view text) {
  platform::file::StringReader in(text);
  platform::log::Capture capture;  // the reader never logs
  auto [jar, err] = Read(in);
  // EXPECT rather than ASSERT: a fatal gtest check returns without a value, which a function
  // returning a Jar cannot do.
  EXPECT_FALSE(err) << err.Message();
  EXPECT_TRUE(capture.Lines().empty());
  return asMaps(jar);
}

// Hands out a text a few bytes at a time, cycling through `steps`, so that
// lines cross the boundaries of the reader's buffer.
class TrickleReader : public platform::file::Reader {
 public:
  TrickleReader(std::string_view text, std::vector<size_t> steps)
      : text_(text), steps_(std::move(steps)) {}
  std::pair<size_t, platform::Error> Read(char* buffer, size_t size) override {
    if (text_.empty()) return {0, platform::Error::EndOfFile()};
    // Steps are taken in turn, one per call: {3, 1} gives 3, 1, 3, 1 bytes and so on. The list
    // must not be empty, and a step of 0 would be a read with neither bytes nor an error.
    const size_t step = steps_[turn_++ % steps_.size()];
    const size_t n = std::min({size, step, text_.size()});
    std::memcpy(buffer, text_.data(), n);
    text_.remove_prefix(n);
    return {n, platform::Error()};
  }

 private:
  // A view, so the text passed in must outlive the reader.
  std::string_view text_;
  std::vector<size_t> steps_;
  size_t turn_ = 0;
};

// Gives `good` bytes of its text, then fails.
class FailingReader : public platform::file::Reader {
 public:
  // With `good` equal to the text's size the whole text is delivered and the failure comes where
  // the end of file would have been.
  FailingReader(std::string_view text, size_t good)
      : text_(text.substr(0, good)) {}
  std::pair<size_t, platform::Error> Read(char* buffer, size_t size) override {
    if (text_.empty()) return {0, platform::Error("read world.trj: I/O error")};
    const size_t n = std::min(size, text_.size());
    std::memcpy(buffer, text_.data(), n);
    text_.remove_prefix(n);
    return {n, platform::Error()};
  }

 private:
  std::string_view text_;
};

// The comment and the first "%%" close a record without fields, as does the second of the two
// adjacent "%%" lines; neither reaches the jar. The text stops without an LF, so "weight: 12" is
// itself the last line.
constexpr std::string_view kWorkedExample =
    "// Sample world file\n"
    "%%\n"
    "Ref: L1\n"
    "Name: The Inn: courtyard\n"
    "Aliases: YARD\n"
    "    COURT\n"
    "Exits: N:L2\n"
    "Name: (east side)\n"
    "\n"
    "A small cobbled courtyard,\n"
    "  open to the sky.\n"
    "\n"
    "A fountain splashes here.\n"
    "\n"
    "%%\n"
    "%%\n"
    "type: item\n"
    "REF: I1\n"
    "weight: 12";

// What the worked example reads as.
Jar workedExampleJar() {
  // In the body, the joining space and the two spaces of indentation make three before "open". The
  // blank line adds one LF and leaves another as joiner, hence two before "A fountain"; the blank
  // line before "%%" adds its one LF, and its joiner is never used.
  return {
      {{"ref", "L1"},
       {"name", "The Inn: courtyard (east side)"},
       {"aliases", "YARD COURT"},
       {"exits", "N:L2"},
       {":data:",
        "A small cobbled courtyard,   open to the sky.\n\nA fountain splashes "
        "here.\n"}},
      {{"type", "item"}, {"ref", "I1"}, {"weight", "12"}},
  };
}

TEST(Read, WorkedExample) {
  EXPECT_EQ(readText(kWorkedExample), workedExampleJar());
}

TEST(Read, LinesCrossingBufferBoundaries) {
  // Only the first list needs its type spelled out, as the element type is deduced from it. {2} is
  // then a list holding the one step 2, not two elements.
  for (const std::vector<size_t>& steps :
       {std::vector<size_t>{1}, {2}, {3, 1}, {7, 13, 1}}) {
    TrickleReader in(kWorkedExample, steps);
    auto [jar, err] = Read(in);
    EXPECT_FALSE(err);
    EXPECT_EQ(asMaps(jar), workedExampleJar()) << "first step " << steps[0];
  }
}

struct Case {
  const char* what;
  // A std::string, so that a case can carry NUL bytes.
  std::string text;
  // Outer braces are the jar, the next ones a record, the inner ones a name with its value.
  Jar want;
};

void checkCases(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    EXPECT_EQ(readText(c.text), c.want) << c.what;
  }
}

TEST(Read, EmptyRecordsAreDropped) {
  // The lone LF is two lines: the blank one switches to body mode, and the empty rest is the last
  // line, which adds nothing. No ":data:" field is created, so the record stays empty.
  checkCases({
      {"empty text", "", {}},
      {"a lone LF", "\n", {}},
      {"comments and separators", "// a\n%%\n  // b\n%%\n%%\n//c", {}},
      {"separators only", "%%\n%%\n%%", {}},
  });
}

TEST(Read, FieldLines) {
  // A line is a field line only if a non-empty name is directly followed by a colon; "Name :x" and
  // ": x" therefore continue x. In the mixed case, name grows from "A" to "A B", then "A B cont";
  // the empty "name:" adds just its joining space and "last" adds another, which explains the two
  // spaces.
  checkCases({
      {"value with colons",
       "Time: 10:30\na:b:c",
       {{{"time", "10:30"}, {"a", "b:c"}}}},
      {"blank before colon", "x: 1\nName :x", {{{"x", "1 Name :x"}}}},
      {"colon first", "x: 1\n: x", {{{"x", "1 : x"}}}},
      {"%% with text", "x: 1\n%%x", {{{"x", "1 %%x"}}}},
      {"repeated field",
       "NAME: A\nother: o\nname: B",
       {{{"name", "A B"}, {"other", "o"}}}},
      {"repeated fields and continuations in any order",
       "NAME: A\nother: o\nname: B\n  cont\nother: p\nname:\nlast",
       {{{"name", "A B cont  last"}, {"other", "o p"}}}},
      {"empty value, then continuation", "Name:\nx", {{{"name", " x"}}}},
      {"repeated field with empty value", "a: 1\na:", {{{"a", "1 "}}}},
      {"value loses leading blanks only", "a: \t x y \t", {{{"a", "x y"}}}},
      {"indented field line", "   Ref:  L1", {{{"ref", "L1"}}}},
      {"Unicode trim of header lines",
       "\u00a0Name: x\u3000\r",
       {{{"name", "x"}}}},
      // Only TAB, LF, FF, CR and space end a name or precede a value.
      {"VT belongs to the name and the value",
       "a\vb: c\nd:\ve",
       {{{"a\vb", "c"}, {"d", "\ve"}}}},
      {"NBSP belongs to the name", "Name\u00a0: x", {{{"name\u00a0", "x"}}}},
      {"Unicode lower-casing", "\u00c9T\u00c9: x", {{{"\u00e9t\u00e9", "x"}}}},
      // A and Z are lowered; '@' and '[', beside them, are not.
      {"ASCII lower-casing at both ends of A to Z",
       "@AZ[: x",
       {{{"@az[", "x"}}}},
  });
}

TEST(Read, ContinuationAtTopOfRecord) {
  // The name of the last field line outlives its record. In the body case it has to be copied
  // before ":data:" becomes the last field, or "cont" would be filed under the wrong name. With no
  // field line yet the name is empty, so "cont" makes a field named "" and "more" extends it.
  checkCases({
      {"after a field of an earlier record",
       "a: 1\n%%\ncont\nb: 2",
       {{{"a", "1"}}, {{"a", "cont"}, {"b", "2"}}}},
      {"survives a record without fields",
       "a: 1\n%%\n%%\n// c\n%%\ncont",
       {{{"a", "1"}}, {{"a", "cont"}}}},
      {"after a repeated field and a body",
       "a: 1\nb: 2\na: 3\n\nbody\n%%\ncont",
       {{{"a", "1 3"}, {"b", "2"}, {":data:", "body"}}, {{"a", "cont"}}}},
      {"before any field line",
       "cont\nmore\nb: 2",
       {{{"", "cont more"}, {"b", "2"}}}},
  });
}

TEST(Read, Separators) {
  // Header lines are trimmed on both sides before the comparison with "%%", body lines only on the
  // right. The indented "%%" thus stays text: one joining space plus its own two give the three
  // spaces expected.
  checkCases({
      {"padded separator in a header",
       "a: 1\n \t%%  \nb: 2",
       {{{"a", "1"}}, {{"b", "2"}}}},
      {"indented %% is body text, trailing blanks are not",
       "a: 1\n\ntext\n  %%\nmore\n%%  \nb: 2",
       {{{"a", "1"}, {":data:", "text   %% more"}}, {{"b", "2"}}}},
      {"no separator at the start or end",
       "a: 1\n%%\nb: 2\n",
       {{{"a", "1"}}, {{"b", "2"}}}},
  });
}

TEST(Read, Bodies) {
  // The first blank line only opens the body. In the k-blank-lines case two more follow, each
  // adding an LF, and the pending joiner adds a third once "text" arrives. At the end two blank
  // lines give two LFs, since "%%" never uses the joiner.
  checkCases({
      {"comment line in a body is text",
       "a: 1\n\n// not a comment\n",
       {{{"a", "1"}, {":data:", "// not a comment"}}}},
      {"one blank line before the separator",
       "a: 1\n\ntext\n\n%%\n",
       {{{"a", "1"}, {":data:", "text\n"}}}},
      {"k blank lines give k+1 LFs inside, k at the end",
       "a: 1\n\n\n\ntext\n\n\nmore\n\n\n%%",
       {{{"a", "1"}, {":data:", "\n\n\ntext\n\n\nmore\n\n"}}}},
      {"indentation kept, trailing white space dropped",
       "a: 1\n\n one \u00a0\n\ttwo\r\n",
       {{{"a", "1"}, {":data:", " one \ttwo"}}}},
      {"last line without LF",
       "a: 1\n\ntext",
       {{{"a", "1"}, {":data:", "text"}}}},
      {"opening blank line then separator",
       "a: 1\n\n%%\nb: 2",
       {{{"a", "1"}}, {{"b", "2"}}}},
      {"opening blank line then end", "a: 1\n\n", {{{"a", "1"}}}},
      {"opening blank line then blank line then end",
       "a: 1\n\n\n",
       {{{"a", "1"}, {":data:", "\n"}}}},
      {"record with only a body", "%%\n\ntext\n", {{{":data:", "text"}}}},
      {"blank lines alone make a body of LFs",
       "\n\n  \n\t\n",
       {{{":data:", "\n\n\n"}}}},
      {"CR LF line ends",
       "a: 1\r\n\r\nline one\r\nline two\r\n",
       {{{"a", "1"}, {":data:", "line one line two"}}}},
      {"field line at the end without LF",
       "x: 0\n%%\na: 1",
       {{{"x", "0"}}, {{"a", "1"}}}},
  });
}

TEST(Read, OddBytes) {
  // The length is given because construction from the bare literal would stop at the first NUL and
  // leave "a: b".
  const std::string nul("a: b\0c\n\0\n", 9);
  // The literals are split after \xff because a hex escape takes in every hex digit that follows,
  // and the A of "AME" is one. In the CR case the inner CR stays in the value, while the two at
  // the end are trimmed as white space.
  checkCases({
      {"invalid UTF-8 is neither space nor cased",
       "N\xff"
       "AME: \xff v\xe2\x80\n\xc0\xaf\n\n\xfe\xfe body \xe2\x80",
       {{{"n\xff"
          "ame",
          "\xff v\xe2\x80 \xc0\xaf"},
         {":data:", "\xfe\xfe body \xe2\x80"}}}},
      {"NUL bytes are ordinary bytes",
       nul,
       {{{"a", std::string("b\0c \0", 5)}}}},
      {"CR without LF does not end a line",
       "a: 1\rb: 2\r\r",
       {{{"a", "1\rb: 2"}}}},
  });
}

TEST(Read, LinesOfSeveralMegabytes) {
  const std::string value(5 << 20, 'v');
  const std::string text = "a: " + value + "\n\n" + value + "\n" + value;
  const Jar jar = readText(text);
  // Fatal, because jar[0] below needs a record to exist.
  ASSERT_EQ(jar.size(), 1u);
  EXPECT_EQ(jar[0].at("a"), value);
  EXPECT_EQ(jar[0].at(":data:"), value + " " + value);
}

TEST(Read, FailureGivesNoRecords) {
  const std::string text = std::string(kWorkedExample) + "\n%%\nb: 2\n";
  // Failing at the start, inside the first record, just after it and inside
  // the last line.
  for (size_t good :
       {size_t{0}, size_t{30}, size_t{180}, text.size() - 2, text.size()}) {
    FailingReader in(text, good);
    auto [jar, err] = Read(in);
    EXPECT_TRUE(jar.empty()) << good;
    EXPECT_EQ(err.Message(), "read world.trj: I/O error") << good;
  }
}

TEST(Read, ReaderWithoutProgressDoesNotHang) {
  class Stuck : public platform::file::Reader {
   public:
    std::pair<size_t, platform::Error> Read(char*, size_t) override {
      // Neither bytes nor an error: Read has to answer with an error of its own instead of asking
      // again for ever.
      return {0, platform::Error()};
    }
  } in;
  auto [jar, err] = Read(in);
  EXPECT_TRUE(jar.empty());
  EXPECT_TRUE(err);
}

// Random texts of the format's building blocks read the same through a
// trickling reader as in one piece, and never yield an empty record.
TEST(Read, RandomTextsThroughAnyBuffering) {
  const std::vector<std::string> pieces = {
      "\n",       "\r\n",   "%%",     "  %%",
      "//",       "a:",     "Name: ", ":",
      " ",        "\t",     "x",      "\xff",
      "\xe2\x80", "\u00a0", "\u3000", std::string(1, '\0'),
      "\v",       "\r",     "REF",    "ÉTÉ"};
  // A fixed seed and plain remainders give the same texts on each run, so a failing round number
  // can be reproduced.
  std::mt19937 random(42);
  for (int round = 0; round < 300; ++round) {
    std::string text;
    // From 0 to 59 pieces; 0 tests the empty text.
    const int n = static_cast<int>(random() % 60);
    for (int i = 0; i < n; ++i) text += pieces[random() % pieces.size()];
    platform::file::StringReader whole(text);
    auto [want, err] = Read(whole);
    ASSERT_FALSE(err);
    // Two steps, the first of 1 to 5 bytes and the second of 1, so multi-byte characters and CR LF
    // pairs get split between reads.
    TrickleReader trickle(text, {1 + random() % 5, 1});
    auto [got, err2] = Read(trickle);
    ASSERT_FALSE(err2);
    EXPECT_EQ(asMaps(got), asMaps(want)) << "round " << round;
  }
}

TEST(LineReader, LinesKeepTheirLFAndEndWithTheRest) {
  // Buffers of 1 and 2 bytes are shorter than "three", so a line has to be put together from
  // several reads.
  for (size_t buffer : {size_t{1}, size_t{2}, LineReader::kBufferSize}) {
    platform::file::StringReader in("one\n\ntwo\nthree");
    LineReader lines(in, buffer);
    std::vector<std::string> got;
    bool last = false;
    while (!last) {
      std::string_view line;
      // Fatal, as after an error `last` might stay false and the loop would not end.
      ASSERT_FALSE(lines.Next(&line, &last));
      // Copied at once, so the check does not depend on the view outliving the next call.
      got.emplace_back(line);
    }
    EXPECT_EQ(got, (std::vector<std::string>{"one\n", "\n", "two\n", "three"}))
        << "buffer " << buffer;
  }
  platform::file::StringReader ends_in_lf("one\n");
  LineReader lines(ends_in_lf);
  std::string_view line;
  bool last = false;
  ASSERT_FALSE(lines.Next(&line, &last));
  EXPECT_EQ(line, "one\n");
  EXPECT_FALSE(last);
  ASSERT_FALSE(lines.Next(&line, &last));
  // A text ending in LF has one more, empty line, and only that one is marked last. JarBuilder
  // counts on this: it closes the final record on `last`, and a body ignores an empty last line.
  EXPECT_EQ(line, "");
  EXPECT_TRUE(last);
}

}  // namespace
}  // namespace recordjar
