// Fuzzes the record-jar reader: any text is read without a failure, read
// the same whatever sizes the reads come in, and every field answers every
// accessor.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "fuzz/check.h"
#include "platform/duration.h"
#include "platform/file.h"
#include "platform/log.h"
#include "platform/unicode.h"
#include "utils/recordjar/line_reader.h"
#include "utils/recordjar/recordjar.h"

namespace {

namespace unicode = platform::unicode;
using Fields = std::vector<std::pair<std::string, std::string>>;

// Hands out the text in reads whose sizes cycle through `steps`; a step of
// 0 is a read that gives neither bytes nor an error. After `fail_after`
// bytes every read fails.
class StepReader : public platform::file::Reader {
 public:
  StepReader(std::string_view text, std::vector<size_t> steps,
             size_t fail_after = SIZE_MAX)
      : text_(text), steps_(std::move(steps)), fail_after_(fail_after) {}

  std::pair<size_t, platform::Error> Read(char* buffer, size_t size) override {
    if (given_ >= fail_after_) return {0, platform::Error("read: broken")};
    if (text_.empty()) return {0, platform::Error::EndOfFile()};
    const size_t step = steps_[turn_++ % steps_.size()];
    const size_t n =
        std::min({size, step, text_.size(), fail_after_ - given_});
    std::memcpy(buffer, text_.data(), n);
    text_.remove_prefix(n);
    given_ += n;
    return {n, platform::Error()};
  }

 private:
  std::string_view text_;
  std::vector<size_t> steps_;
  size_t fail_after_;
  size_t given_ = 0;
  size_t turn_ = 0;
};

std::vector<Fields> AsFields(const recordjar::RecordJar& jar) {
  std::vector<Fields> out;
  for (const recordjar::Record& record : jar) {
    Fields fields;
    for (const auto& [name, value] : record.fields()) {
      fields.emplace_back(name, value);
    }
    out.push_back(std::move(fields));
  }
  return out;
}

std::vector<Fields> ReadAll(platform::file::Reader& in) {
  auto [jar, err] = recordjar::Read(in);
  Check(!err, "reading a text in memory fails");
  return AsFields(jar);
}

bool HasSpace(std::string_view s) {
  while (!s.empty()) {
    const unicode::Decoded d = unicode::DecodeRune(s);
    if (unicode::IsSpace(d.rune)) return true;
    s.remove_prefix(d.size);
  }
  return false;
}

// A duration's terms written twice sum to twice its value, or one
// nanosecond more when the fractions of a nanosecond that each copy lost
// add up to a whole one (only the sum is cut); when that is out of range,
// the text is invalid.
void CheckDoubled(std::string_view text) {
  auto [once, err] = platform::duration::Parse(text);
  std::string_view terms = text;
  if (!terms.empty() && (terms[0] == '-' || terms[0] == '+')) {
    terms.remove_prefix(1);
  }
  if (err || terms == "0") return;
  const std::string doubled = std::string(text) + std::string(terms);
  auto [twice, twice_err] = platform::duration::Parse(doubled);
  const __int128 low = static_cast<__int128>(once.count()) * 2;
  const __int128 high = low + (once.count() < 0 || text[0] == '-' ? -1 : 1);
  const auto in_range = [](__int128 v) { return v >= INT64_MIN && v <= INT64_MAX; };
  if (!in_range(low)) {
    Check(static_cast<bool>(twice_err), "a sum out of range is accepted");
  } else if (twice_err) {
    Check(!in_range(high), "doubled terms are rejected");
  } else {
    Check(twice.count() == low || twice.count() == high,
          "doubled terms do not double");
  }
}

void CheckRecord(const recordjar::Record& record) {
  Check(!record.empty() && record.size() > 0, "a record without a field");
  const auto fields = record.fields();
  Check(fields.size() == record.size(), "size() and fields() disagree");
  for (size_t i = 0; i < fields.size(); ++i) {
    const auto& [name, value] = fields[i];
    for (size_t j = 0; j < i; ++j) {
      Check(fields[j].first != name, "a name stands twice in a record");
    }
    if (name != recordjar::kDataField) {
      Check(name.find(':') == std::string_view::npos, "a colon in a name");
      Check(value.find('\n') == std::string_view::npos,
            "a line feed in a header value");
    }
    const auto found = record.Find(name);
    Check(found.has_value() && *found == value, "Find misses a field");

    Check(record.String(name) == unicode::TrimSpace(value),
          "String is not the trimmed value");
    for (const std::string& word : record.KeywordList(name)) {
      Check(!word.empty() && !HasSpace(word), "a keyword is empty or spaced");
    }
    record.Int(name);

    const platform::Duration d = record.Duration(name);
    auto [again, d_err] =
        platform::duration::Parse(platform::duration::String(d));
    Check(!d_err && again == d, "a duration does not survive its text form");
    CheckDoubled(value);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  platform::log::Capture capture;  // the accessors log what they reject

  platform::file::StringReader whole(text);
  auto [jar, err] = recordjar::Read(whole);
  Check(!err, "reading a text in memory fails");
  for (const recordjar::Record& record : jar) CheckRecord(record);
  const std::vector<Fields> want = AsFields(jar);

  // The same text one byte at a time, and in reads of sizes taken from the
  // text itself with now and then a read that gives nothing.
  StepReader bytes(text, {1});
  Check(ReadAll(bytes) == want, "byte-wise reads give other records");
  std::vector<size_t> steps;
  for (size_t i = 0; i < std::min<size_t>(size, 8); ++i) steps.push_back(data[i] % 9);
  steps.push_back(5);
  StepReader uneven(text, steps);
  Check(ReadAll(uneven) == want, "uneven reads give other records");

  // A failing read gives no records and the failure.
  StepReader failing(text, {3}, size / 2);
  auto [none, failure] = recordjar::Read(failing);
  Check(failure && none.empty(), "a read failure is not reported alone");

  // The lines, through a small buffer that has to grow: they are the text
  // cut after each LF, and the last one has none.
  StepReader trickle(text, steps);
  recordjar::LineReader lines(trickle, 1 + size % 7);
  std::string joined;
  for (bool last = false; !last;) {
    std::string_view line;
    Check(!lines.Next(&line, &last), "LineReader fails on a text");
    const size_t lf = line.find('\n');
    Check(last ? lf == std::string_view::npos : lf == line.size() - 1,
          "a line is not cut after its LF");
    joined += line;
  }
  Check(joined == text, "the lines are not the text");
  return 0;
}
