// Things: filling the common record from a data record, and alias matching.
#include "entities/thing/thing.h"

#include <string>
#include <string_view>
#include <vector>

#include "platform/unicode.h"
#include "utils/recordjar/recordjar.h"
#include "utils/uid/uid.h"

namespace thing {

void Thing::Unmarshal(const recordjar::Record& r) {
  // The accessors log what is missing, so the fields are read in a fixed
  // order; the id comes last, once the thing is otherwise filled.
  name_ = r.String("name");
  description_ = r.String(recordjar::kDataField);
  aliases_ = r.KeywordList("aliases");
  uid_ = uid::Next();
}

void Thing::Init(const recordjar::Record&, const Refs&) {}

std::vector<std::string> Thing::Aliases() const { return aliases_; }

bool Thing::IsAlias(std::string_view alias) const {
  if (aliases_.empty()) return false;
  const std::string upper = platform::unicode::ToUpper(alias);
  for (const std::string& a : aliases_) {
    if (a == upper) return true;
  }
  return false;
}

bool Thing::IsAlso(const uid::Interface& other) const {
  return other.UniqueId() == uid_;
}

}  // namespace thing
