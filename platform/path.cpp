// Paths: the working directory and start path, lexical operations, and
// wildcard matching and listing.
#include "platform/path.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <fstream>

#include "platform/unicode.h"

namespace platform::path {

// Computes paths as text and lists files by wildcard. Clean is the common last step of Dir, Abs
// and Join, so their results share one form. Match and Glob first pass the pattern through
// WellFormed, and the matching helpers rely on that check instead of reporting errors. Glob splits
// off the last element, finds the directories by calling itself when that part has wildcards too,
// and lets GlobDir match the entries of each.
std::optional<std::string> WorkingDirectory() {
  std::string buffer(256, '\0');
  while (true) {
    if (::getcwd(buffer.data(), buffer.size()) != nullptr) {
      buffer.resize(std::char_traits<char>::length(buffer.c_str()));
      return buffer;
    }
    // ERANGE means the path did not fit: the buffer doubles from 256 bytes up to 2 MiB, and any
    // other failure gives up at once.
    if (errno != ERANGE || buffer.size() > (1u << 20)) return std::nullopt;
    buffer.resize(buffer.size() * 2);
  }
}

std::string StartPath() {
  std::ifstream cmdline("/proc/self/cmdline", std::ios::binary);
  std::string first;
  std::getline(cmdline, first, '\0');
  return first;
}

std::string Clean(std::string_view path) {
  if (path.empty()) return ".";
  const bool rooted = path.front() == kSeparator;
  std::vector<std::string_view> parts;
  size_t i = 0;
  while (i < path.size()) {
    size_t end = path.find(kSeparator, i);
    if (end == std::string_view::npos) end = path.size();
    const std::string_view part = path.substr(i, end - i);
    i = end + 1;
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      // Only a real name can be cancelled: in "../../x" the second ".." finds ".." before it and
      // is kept. At the root, ".." is dropped, so "/../x" gives "/x".
      if (!parts.empty() && parts.back() != "..") {
        parts.pop_back();
      } else if (!rooted) {
        parts.push_back(part);  // a relative path may climb above its start
      }
      continue;
    }
    parts.push_back(part);
  }
  std::string out = rooted ? "/" : "";
  for (size_t p = 0; p < parts.size(); ++p) {
    if (p > 0) out += kSeparator;
    out += parts[p];
  }
  // Empty only for a relative path that cancels out, such as "a/.."; a rooted one keeps its "/".
  return out.empty() ? "." : out;
}

std::string Dir(std::string_view path) {
  const size_t slash = path.rfind(kSeparator);
  if (slash == std::string_view::npos) return ".";
  // Keeping the slash lets "/x" give "/"; cut before it, the text would be empty and become ".".
  return Clean(path.substr(0, slash + 1));
}

std::string Base(std::string_view path) {
  if (path.empty()) return ".";
  while (path.size() > 1 && path.back() == kSeparator) path.remove_suffix(1);
  if (path == "/") return "/";
  const size_t slash = path.rfind(kSeparator);
  return std::string(slash == std::string_view::npos ? path
                                                     : path.substr(slash + 1));
}

std::pair<std::string, Error> Abs(std::string_view path) {
  if (!path.empty() && path.front() == kSeparator) return {Clean(path), Error()};
  std::optional<std::string> wd = WorkingDirectory();
  if (!wd) return {"", SystemError("getwd", errno)};
  return {Clean(*wd + kSeparator + std::string(path)), Error()};
}

namespace {

const Error& BadPattern() {
  static const Error* bad = new Error("syntax error in pattern");
  return *bad;
}

// One character of a bracket expression, with its "\" escape; false when
// the expression is malformed there.
bool ReadClassChar(std::string_view& p, char32_t& c) {
  // A bare "-" or "]" cannot be an endpoint, which rejects "[-a]", "[a-]" and "[]"; both need an
  // escape.
  if (p.empty() || p.front() == '-' || p.front() == ']') return false;
  if (p.front() == '\\') {
    p.remove_prefix(1);
    if (p.empty()) return false;
  }
  const unicode::Decoded d = unicode::DecodeRune(p);
  if (d.size == 1 && d.rune == unicode::kReplacementChar) return false;
  c = d.rune;
  p.remove_prefix(d.size);
  return !p.empty();  // a bracket expression must still be closed
}

// Parses the bracket expression at the front of `p` (after its "[") and
// tests `c` against it; false when malformed.
bool MatchClass(std::string_view& p, char32_t c, bool& matched) {
  bool negated = false;
  if (!p.empty() && p.front() == '^') {
    negated = true;
    p.remove_prefix(1);
  }
  bool hit = false;
  for (int ranges = 0;; ++ranges) {
    // On the first round "]" falls through to ReadClassChar and fails there, so an empty class is
    // malformed.
    if (!p.empty() && p.front() == ']' && ranges > 0) {
      p.remove_prefix(1);
      break;
    }
    char32_t lo;
    if (!ReadClassChar(p, lo)) return false;
    char32_t hi = lo;
    // front() needs no emptiness test here, as ReadClassChar succeeds only with text left.
    if (p.front() == '-') {
      p.remove_prefix(1);
      if (!ReadClassChar(p, hi)) return false;
    }
    // A hit does not end the loop, since `p` must still pass the closing "]". A reversed range
    // such as "c-a" matches nothing.
    if (lo <= c && c <= hi) hit = true;
  }
  matched = hit != negated;
  return true;
}

// Checks the syntax of a whole pattern.
bool WellFormed(std::string_view p) {
  while (!p.empty()) {
    const char c = p.front();
    p.remove_prefix(1);
    if (c == '\\') {
      if (p.empty()) return false;
      p.remove_prefix(1);
    } else if (c == '[') {
      bool ignored;
      if (!MatchClass(p, 0, ignored)) return false;
    }
  }
  return true;
}

// Matches one pattern element (not "*") against the front of `name`; on a
// match, consumes both.
bool MatchOne(std::string_view& p, std::string_view& name) {
  // Needs a non-empty, well-formed `p`. A mismatch may leave `p` partly consumed, so the caller
  // must restore it before trying again. Literals go byte by byte, so a multi-byte one takes
  // several calls.
  if (name.empty()) return false;
  const unicode::Decoded d = unicode::DecodeRune(name);
  switch (p.front()) {
    case '?':
      if (name.front() == kSeparator) return false;
      p.remove_prefix(1);
      name.remove_prefix(d.size);
      return true;
    case '[': {
      p.remove_prefix(1);
      bool matched = false;
      MatchClass(p, d.rune, matched);  // syntax already checked
      if (matched) name.remove_prefix(d.size);
      return matched;
    }
    case '\\':
      p.remove_prefix(1);
      [[fallthrough]];
    default:
      if (p.front() != name.front()) return false;
      p.remove_prefix(1);
      name.remove_prefix(1);
      return true;
  }
}

// Matching with "*" standing for any run of characters without a
// separator; on a mismatch the latest "*" takes one more character.
bool MatchWellFormed(std::string_view p, std::string_view name) {
  // The pattern after the latest "*", and the name from where it is being tried. For "*a*b" on
  // "xaybz" the second star starts at "ybz"; "b" later matches but leaves "z", and the retries run
  // `star_name` empty: no match. Earlier stars need no retry, as the latest can take up the same
  // characters.
  std::string_view star_p, star_name;
  bool have_star = false;
  while (true) {
    if (!p.empty() && p.front() == '*') {
      while (!p.empty() && p.front() == '*') p.remove_prefix(1);
      star_p = p;
      star_name = name;
      have_star = true;
      continue;
    }
    if (p.empty() && name.empty()) return true;
    if (!p.empty() && MatchOne(p, name)) continue;
    // `star_name` begins with the character the star would take next, so a separator ends the
    // search: "*.trj" fails on "a/b.trj".
    if (!have_star || star_name.empty() || star_name.front() == kSeparator) {
      return false;
    }
    star_name.remove_prefix(unicode::DecodeRune(star_name).size);
    p = star_p;
    name = star_name;
  }
}

bool HasMeta(std::string_view s) {
  // The backslash counts as well: "a\*" names the file "a*", which matching finds but a direct
  // lookup would not.
  return s.find_first_of("*?[\\") != std::string_view::npos;
}

std::string Join(std::string_view dir, std::string_view name) {
  return Clean(std::string(dir) + kSeparator + std::string(name));
}

// The names in `dir` matching `pattern`, joined to `dir`, in byte order.
void GlobDir(const std::string& dir, std::string_view pattern,
             std::vector<std::string>& out) {
  struct stat info;
  // stat follows links, so a link to a directory is listed. Plain files matched by a wildcard
  // directory element end here.
  if (::stat(dir.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return;
  DIR* listing = ::opendir(dir.c_str());
  if (listing == nullptr) return;
  std::vector<std::string> names;
  while (const dirent* entry = ::readdir(listing)) {
    const std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    if (MatchWellFormed(pattern, name)) names.emplace_back(name);
  }
  ::closedir(listing);
  std::sort(names.begin(), names.end());
  for (const std::string& name : names) out.push_back(Join(dir, name));
}

}  // namespace

std::pair<bool, Error> Match(std::string_view pattern, std::string_view name) {
  if (!WellFormed(pattern)) return {false, BadPattern()};
  return {MatchWellFormed(pattern, name), Error()};
}

std::pair<std::vector<std::string>, Error> Glob(std::string_view pattern) {
  // Checked before touching the disk, so a malformed pattern is an error even where the directory
  // is missing.
  if (!WellFormed(pattern)) return {{}, BadPattern()};
  std::vector<std::string> matches;
  if (!HasMeta(pattern)) {
    struct stat info;
    if (::lstat(std::string(pattern).c_str(), &info) == 0) {
      matches.emplace_back(pattern);
    }
    return {matches, Error()};
  }
  const size_t slash = pattern.rfind(kSeparator);
  std::string dir = slash == std::string_view::npos
                        ? "."
                        : std::string(pattern.substr(0, slash + 1));
  const std::string_view file = slash == std::string_view::npos
                                    ? pattern
                                    : pattern.substr(slash + 1);
  // Without its trailing slash, "w?/" becomes "w?", whose last element the recursive call can
  // match; "/" stays whole.
  if (dir.size() > 1 && dir.back() == kSeparator) dir.pop_back();
  if (!HasMeta(dir)) {
    GlobDir(dir, file, matches);
    return {matches, Error()};
  }
  // The recursion ends because each call gets a shorter pattern, and "." and "/" hold no
  // wildcards.
  auto [dirs, err] = Glob(dir);
  if (err) return {{}, err};
  for (const std::string& d : dirs) GlobDir(d, file, matches);
  return {matches, Error()};
}

}  // namespace platform::path
