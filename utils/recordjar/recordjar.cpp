// The record-jar reader: header lines, separators and bodies, record by
// record.
#include "utils/recordjar/recordjar.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/unicode.h"
#include "utils/recordjar/line_reader.h"
#include "utils/recordjar/packed.h"

namespace recordjar {

namespace {

namespace unicode = platform::unicode;

// The five white-space characters of a header line's split: TAB, LF, FF, CR
// and space (VT is not among them).
bool isSplitSpace(unsigned char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r';
}

// A trimmed header line cut into a field name and a value. The name is empty
// for a continuation line, whose value is then the whole line.
struct HeaderSplit {
  std::string_view name;
  std::string_view value;
};

// Splits a trimmed header line as the pattern ^(?:([^\s:]+):)?\s*(.*?)$ does,
// \s standing for the five split spaces: the longest leading run of
// characters that are neither ':' nor a split space is the field name when
// it is not empty and a ':' follows it directly; the value is then the rest
// after that colon without its leading split spaces.
HeaderSplit splitHeader(std::string_view line) {
  size_t run = 0;
  while (run < line.size() && line[run] != ':' &&
         !isSplitSpace(static_cast<unsigned char>(line[run]))) {
    ++run;
  }
  if (run == 0 || run == line.size() || line[run] != ':') return {{}, line};
  size_t value = run + 1;
  while (value < line.size() &&
         isSplitSpace(static_cast<unsigned char>(line[value]))) {
    ++value;
  }
  return {line.substr(0, run), line.substr(value)};
}

// Appends `name` lower-cased by the simple mapping.
void appendLower(std::string& out, std::string_view name) {
  for (const char c : name) {
    if (static_cast<unsigned char>(c) >= 0x80) {
      out += unicode::ToLower(name);
      return;
    }
  }
  const size_t from = out.size();
  out += name;
  for (size_t i = from; i < out.size(); ++i) {
    if (out[i] >= 'A' && out[i] <= 'Z') out[i] = static_cast<char>(out[i] + 32);
  }
}

}  // namespace

// The reader's state machine for one call of Read: header mode and body
// mode, the record being built, the name of the last field line read
// (currentHeader) and the joiner put in front of the next body text line.
//
// The record is built in Record's packed form in pack_, whose capacity is
// kept from record to record; a finished record is copied out at its exact
// size. The field that the next value is added to is always moved to the end
// of pack_ first, so that adding is appending.
class JarBuilder {
 public:
  std::pair<RecordJar, platform::Error> Run(LineReader& lines);

 private:
  void headerLine(std::string_view line);
  void bodyLine(std::string_view line, bool last);
  void fieldLine(std::string_view name, std::string_view value);
  void continuationLine(std::string_view value);
  // pack_ ends in a new entry at `tail` that holds only a name. When an
  // earlier field has that name, the new entry is dropped and `value` is
  // added to that field after one space; otherwise the new entry becomes a
  // field with `value`.
  void addValue(size_t tail, std::string_view value);
  // Appends one space and `value` to the last field of pack_.
  void extendLast(std::string_view value);
  // Copies currentHeader out of pack_ before pack_'s last field changes.
  void keepCurrentHeader();
  // Appends `text` to the body, creating the ":data:" field if absent.
  void appendBody(std::string_view text);
  // Puts the record into the jar when it has a field; a new one begins.
  void endRecord();

  RecordJar jar_;
  std::string pack_;
  size_t last_ = 0;              // where pack_'s last field begins
  bool header_is_last_ = false;  // currentHeader is the name of that field
  std::string current_header_;   // currentHeader otherwise; survives records
  size_t body_ = std::string::npos;  // where the ":data:" value begins
  bool in_header_ = true;
  std::string_view joiner_;
};

std::pair<RecordJar, platform::Error> JarBuilder::Run(LineReader& lines) {
  std::string_view line;
  bool last = false;
  for (;;) {
    if (platform::Error err = lines.Next(&line, &last); err) {
      return {RecordJar(), std::move(err)};
    }
    if (in_header_) {
      headerLine(line);
    } else {
      bodyLine(line, last);
    }
    // Whatever the last line was, the record it belongs to ends with it.
    if (last) {
      endRecord();
      return {std::move(jar_), platform::Error()};
    }
  }
}

void JarBuilder::headerLine(std::string_view line) {
  line = unicode::TrimSpace(line);
  if (line.empty()) {
    joiner_ = {};
    in_header_ = false;
    return;
  }
  if (line == "%%") {
    endRecord();
    return;
  }
  if (line.size() >= 2 && line[0] == '/' && line[1] == '/') return;
  const HeaderSplit split = splitHeader(line);
  if (split.name.empty()) {
    continuationLine(split.value);
  } else {
    fieldLine(split.name, split.value);
  }
}

void JarBuilder::bodyLine(std::string_view line, bool last) {
  line = unicode::TrimRightSpace(line);
  if (line == "%%") {
    endRecord();
    in_header_ = true;
    return;
  }
  if (line.empty()) {
    if (last) return;  // the text's final LF adds nothing
    appendBody("\n");
    joiner_ = "\n";
    return;
  }
  appendBody(joiner_);
  pack_ += line;
  joiner_ = " ";
}

void JarBuilder::fieldLine(std::string_view name, std::string_view value) {
  const size_t tail = pack_.size();
  packed::AppendEmptyHeader(pack_);
  appendLower(pack_, name);
  addValue(tail, value);
}

void JarBuilder::continuationLine(std::string_view value) {
  if (header_is_last_) {
    extendLast(value);
    return;
  }
  // The first header line of a record: currentHeader comes from an earlier
  // record, or is empty.
  const size_t tail = pack_.size();
  packed::AppendEmptyHeader(pack_);
  pack_ += current_header_;
  addValue(tail, value);
}

void JarBuilder::addValue(size_t tail, std::string_view value) {
  const std::string_view name(pack_.data() + tail + packed::kHeaderSize,
                              pack_.size() - tail - packed::kHeaderSize);
  size_t at = 0;
  packed::Entry entry{};
  while (at < tail) {
    entry = packed::At(pack_, at);
    if (entry.name == name) break;
    at = entry.end;
  }
  if (at == tail) {
    packed::store(pack_.data() + tail, name.size());
    packed::StoreValueSize(pack_, tail, value.size());
    pack_ += value;
    last_ = tail;
  } else {
    pack_.resize(tail);
    if (at != last_) {
      std::rotate(pack_.begin() + static_cast<std::ptrdiff_t>(at),
                  pack_.begin() + static_cast<std::ptrdiff_t>(entry.end),
                  pack_.end());
      last_ = pack_.size() - (entry.end - at);
    }
    extendLast(value);
  }
  header_is_last_ = true;
}

void JarBuilder::extendLast(std::string_view value) {
  const uint64_t size =
      packed::At(pack_, last_).value.size() + 1 + value.size();
  pack_ += ' ';
  pack_ += value;
  packed::StoreValueSize(pack_, last_, size);
}

void JarBuilder::keepCurrentHeader() {
  if (!header_is_last_) return;
  current_header_.assign(packed::At(pack_, last_).name);
  header_is_last_ = false;
}

void JarBuilder::appendBody(std::string_view text) {
  if (body_ == std::string::npos) {
    keepCurrentHeader();
    last_ = pack_.size();
    packed::Append(pack_, kDataField, "");
    body_ = pack_.size();
  }
  pack_ += text;
}

void JarBuilder::endRecord() {
  keepCurrentHeader();
  if (body_ != std::string::npos) {
    packed::StoreValueSize(pack_, last_, pack_.size() - body_);
    body_ = std::string::npos;
  }
  if (!pack_.empty()) jar_.push_back(Record(std::string(pack_)));
  pack_.clear();
}

std::pair<RecordJar, platform::Error> Read(platform::file::Reader& in) {
  LineReader lines(in);
  JarBuilder builder;
  return builder.Run(lines);
}

}  // namespace recordjar
