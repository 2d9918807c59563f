// recordjar: the records of the server's data files and their reader.
//
// A record-jar text holds records separated by "%%" lines. Each record is a
// header of "name: value" field lines (with continuation and "//" comment
// lines), optionally followed by a blank line and a free-text body:
//
//   Ref: L1
//   Name: The Inn: courtyard
//
//   A small cobbled courtyard.
//   %%
//
// Read turns one text into a RecordJar in a single pass; it never logs, and
// nothing in a text is a syntax error. The accessors of Record turn field
// values into text, keyword lists, integers and durations; a missing or
// unparsable field is logged once and answered with a default, so a data
// problem never stops the server.
#ifndef TAVROSK_UTILS_RECORDJAR_RECORDJAR_H_
#define TAVROSK_UTILS_RECORDJAR_RECORDJAR_H_

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/duration.h"
#include "platform/error.h"
#include "platform/file.h"

namespace recordjar {

// The field under which a record's free-text body is stored. A field line can
// never produce it, as field names hold no colon.
inline constexpr std::string_view kDataField = ":data:";

class JarBuilder;

// Record: named text fields, at most one value per name. Names are matched
// exactly (no case folding, no trimming); the reader stores them in lower
// case. Values are UTF-8 text and may be empty.
//
// A record is one string holding all its fields (utils/recordjar/packed.h),
// searched linearly: records have a handful of fields, and worlds of many
// thousands of records are held at once.
//
// The accessors only read the record and may run on several threads at once;
// changing a record needs the caller's own exclusion.
class Record {
 public:
  // A record without fields.
  Record() = default;
  // A record with the given fields; a name given twice keeps its last value.
  Record(std::initializer_list<std::pair<std::string_view, std::string_view>>
             fields);

  // The value with leading and trailing white space removed. Missing: logs
  // "Property %q not found. Defaulting to empty string" and gives "".
  std::string String(std::string_view name) const;
  // The upper-cased value split at runs of white space; never an empty word.
  // Missing: logs "Property %q not found. Defaulting to empty list" and
  // gives an empty list.
  std::vector<std::string> KeywordList(std::string_view name) const;
  // The value, untrimmed, as a decimal integer. Missing: logs "Property %q
  // not found. Defaulting to zero"; unparsable: logs "Error retrieving %q as
  // type int: %s. Defaulting to zero." with the value and the reason. Both
  // give 0.
  int64_t Int(std::string_view name) const;
  // The value, untrimmed, in the duration text form ("5m", "1h30m").
  // Missing: logs "Property %q not found. Defaulting to zero"; unparsable:
  // logs "Error parsing %q as type time.Duration: %s. Defaulting to zero."
  // with the value and the reason. Both give zero.
  platform::Duration Duration(std::string_view name) const;

  // The raw value of `name`, or nothing when the record lacks it; nothing is
  // logged. The view is valid until the record is next changed.
  std::optional<std::string_view> Find(std::string_view name) const;

  // Sets `name` to `value`, replacing any earlier value.
  void Set(std::string_view name, std::string_view value);

  // Whether the record has no field.
  bool empty() const { return packed_.empty(); }
  // The number of fields.
  size_t size() const;
  // All fields, in no particular order; valid until the record is changed.
  std::vector<std::pair<std::string_view, std::string_view>> fields() const;

 private:
  friend class JarBuilder;  // builds the packed form directly

  explicit Record(std::string packed) : packed_(std::move(packed)) {}

  std::string packed_;
};

// The records of one text, in text order; every record has a field.
using RecordJar = std::vector<Record>;

// Reads `in` to its end. At the end of the input the result is the records
// and no error; a read failure gives no records at all and the failure.
std::pair<RecordJar, platform::Error> Read(platform::file::Reader& in);

}  // namespace recordjar

#endif  // TAVROSK_UTILS_RECORDJAR_RECORDJAR_H_
