// Fuzzes the parse of a typed line into a command: any bytes give words,
// a verb, nouns and a target that agree with each other and with the line's
// own words, on construction and again on a re-parse.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/check.h"
#include "entities/thing/thing.h"
#include "platform/unicode.h"
#include "utils/command/command.h"

namespace {

namespace unicode = platform::unicode;

void CheckParse(const command::Command& cmd, std::string_view line) {
  const std::vector<std::string> words = unicode::Fields(line);
  Check(cmd.Input == words, "Input is not the words of the line");
  if (words.empty()) {
    Check(cmd.Verb.empty() && cmd.Nouns.empty() && cmd.Target.empty(),
          "a blank line gives a verb, nouns or a target");
    return;
  }
  Check(cmd.Verb == unicode::ToUpper(words[0]),
        "Verb is not the first word in upper case");
  Check(cmd.Nouns.size() == words.size() - 1,
        "Nouns do not follow the verb word for word");
  for (size_t i = 0; i < cmd.Nouns.size(); ++i) {
    Check(cmd.Nouns[i] == unicode::ToUpper(words[i + 1]),
          "a noun is not its word in upper case");
  }
  Check(cmd.Target == (cmd.Nouns.empty() ? "" : cmd.Nouns[0]),
        "Target is not the first noun");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view line(reinterpret_cast<const char*>(data), size);
  thing::Thing issuer;
  command::Command cmd(issuer, line);
  CheckParse(cmd, line);

  // A re-parse replaces every word field, here with the line's second half.
  const std::string_view half = line.substr(size / 2);
  cmd.New(half);
  CheckParse(cmd, half);
  return 0;
}
