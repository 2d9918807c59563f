// Records: their fields and the accessors that read them as text, keyword
// lists, integers and durations.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/duration.h"
#include "platform/log.h"
#include "platform/strconv.h"
#include "platform/unicode.h"
#include "utils/recordjar/packed.h"
#include "utils/recordjar/recordjar.h"

namespace recordjar {

// Hands the pairs to Set in list order, so for a repeated name the last value wins and its field
// sits where that last pair put it.
Record::Record(
    std::initializer_list<std::pair<std::string_view, std::string_view>>
        fields) {
  for (const auto& [name, value] : fields) Set(name, value);
}

// Hops from entry to entry by the stored lengths: a first field "name" with value "Inn" takes 16 +
// 4 + 3 bytes, so the next entry begins at 23. A field with an empty value still gives an engaged
// optional; only a missing name gives nullopt.
std::optional<std::string_view> Record::Find(std::string_view name) const {
  for (size_t at = 0; at < packed_.size();) {
    const packed::Entry entry = packed::At(packed_, at);
    if (entry.name == name) return entry.value;
    at = entry.end;
  }
  return std::nullopt;
}

// Copies every entry with another name into a fresh string and appends the new one, so a replaced
// field moves to the end. packed_ stays untouched until the final move, which lets `name` and
// `value` be views into this very record.
void Record::Set(std::string_view name, std::string_view value) {
  std::string rebuilt;
  // An upper bound, reached when the name is new, so the appends below don't reallocate.
  rebuilt.reserve(packed_.size() + packed::kHeaderSize + name.size() +
                  value.size());
  for (size_t at = 0; at < packed_.size();) {
    const packed::Entry entry = packed::At(packed_, at);
    if (entry.name != name) packed::Append(rebuilt, entry.name, entry.value);
    at = entry.end;
  }
  packed::Append(rebuilt, name, value);
  packed_ = std::move(rebuilt);
}

size_t Record::size() const {
  size_t count = 0;
  for (size_t at = 0; at < packed_.size(); at = packed::At(packed_, at).end) {
    ++count;
  }
  return count;
}

// Only the vector is new; its views point into packed_.
std::vector<std::pair<std::string_view, std::string_view>> Record::fields()
    const {
  std::vector<std::pair<std::string_view, std::string_view>> all;
  for (size_t at = 0; at < packed_.size();) {
    const packed::Entry entry = packed::At(packed_, at);
    all.emplace_back(entry.name, entry.value);
    at = entry.end;
  }
  return all;
}

std::string Record::String(std::string_view name) const {
  const std::optional<std::string_view> value = Find(name);
  if (!value) {
    LOGF("Property %q not found. Defaulting to empty string", name);
    return "";
  }
  return std::string(platform::unicode::TrimSpace(*value));
}

// A value that is present but blank gives an empty list without a log line.
std::vector<std::string> Record::KeywordList(std::string_view name) const {
  const std::optional<std::string_view> value = Find(name);
  if (!value) {
    LOGF("Property %q not found. Defaulting to empty list", name);
    return {};
  }
  return platform::unicode::Fields(platform::unicode::ToUpper(*value));
}

// An empty value counts as unparsable, not as missing, so it takes the second log line.
int64_t Record::Int(std::string_view name) const {
  const std::optional<std::string_view> value = Find(name);
  if (!value) {
    LOGF("Property %q not found. Defaulting to zero", name);
    return 0;
  }
  auto [number, err] = platform::strconv::ParseInt(*value);
  if (err) {
    LOGF("Error retrieving %q as type int: %s. Defaulting to zero.", *value,
         err);
    return 0;
  }
  return number;
}

// A number needs its unit: "5m" gives five minutes, while "5" is logged and gives zero.
platform::Duration Record::Duration(std::string_view name) const {
  const std::optional<std::string_view> value = Find(name);
  if (!value) {
    LOGF("Property %q not found. Defaulting to zero", name);
    return platform::Duration::zero();
  }
  auto [duration, err] = platform::duration::Parse(*value);
  if (err) {
    LOGF("Error parsing %q as type time.Duration: %s. Defaulting to zero.",
         *value, err);
    return platform::Duration::zero();
  }
  return duration;
}

}  // namespace recordjar
