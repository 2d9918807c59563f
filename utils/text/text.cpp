// Colour tags turned into escape sequences, and wrapping at a width.
#include "utils/text/text.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "platform/unicode.h"

namespace text {

namespace {

struct Color {
  std::string_view tag;
  std::string_view sequence;
};

// The colour tags and their escape sequences. Constant-initialised, so it is
// complete before any code runs and never changes.
constexpr Color colorTable[] = {
    {"[BLACK]", "\x1b[30m"},   {"[RED]", "\x1b[31m"},
    {"[GREEN]", "\x1b[32m"},   {"[BROWN]", "\x1b[33m"},
    {"[YELLOW]", "\x1b[33m"},  {"[BLUE]", "\x1b[34m"},
    {"[MAGENTA]", "\x1b[35m"}, {"[CYAN]", "\x1b[36m"},
    {"[WHITE]", "\x1b[37m"},
};

constexpr size_t longestTag() {
  size_t longest = 0;
  for (const Color& c : colorTable) {
    if (c.tag.size() > longest) longest = c.tag.size();
  }
  return longest;
}

constexpr size_t kLongestTag = longestTag();

// The colour whose tag starts `rest` (which starts with "["), or nullptr.
// Texts hold many tags, so this looks for the "]" and compares the length
// and first letter before any bytes.
const Color* tagAt(std::string_view rest) {
  const size_t limit = rest.size() < kLongestTag ? rest.size() : kLongestTag;
  size_t close = 1;
  while (close < limit && rest[close] != ']') ++close;
  if (close == limit) return nullptr;
  const std::string_view candidate = rest.substr(0, close + 1);
  for (const Color& c : colorTable) {
    if (c.tag.size() == candidate.size() && c.tag[1] == candidate[1] &&
        c.tag == candidate) {
      return &c;
    }
  }
  return nullptr;
}

constexpr char32_t kLF = U'\n';
constexpr char32_t kESC = U'\x1b';
constexpr char32_t kSpace = U' ';
// An ESC and the four code points after it take no columns.
constexpr int64_t kEscapeLength = 5;

// Plain ASCII is decoded and encoded a block at a time, which the compiler
// turns into a few vector instructions.
constexpr size_t kBlock = 16;

template <class Unit>
bool isAscii(const Unit* block) {
  Unit any = 0;
  for (size_t k = 0; k < kBlock; ++k) any |= block[k];
  return any < 0x80;
}

// Decodes `in` into `runes` (room for one per byte) and returns how many it
// wrote. `encoded` receives the length of their UTF-8 encoding: the input's,
// plus two for every invalid byte that became the three bytes of U+FFFD.
size_t decode(std::string_view in, char32_t* runes, size_t& encoded) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(in.data());
  const size_t size = in.size();
  encoded = size;
  size_t i = 0;
  size_t n = 0;
  while (i < size) {
    if (size - i >= kBlock) {
      // A local copy: stores through `runes` cannot change it.
      unsigned char block[kBlock];
      std::memcpy(block, bytes + i, kBlock);
      if (isAscii(block)) {
        for (size_t k = 0; k < kBlock; ++k) runes[n + k] = block[k];
        i += kBlock;
        n += kBlock;
        continue;
      }
    }
    if (bytes[i] < 0x80) {
      runes[n++] = bytes[i++];
      continue;
    }
    const platform::unicode::Decoded d =
        platform::unicode::DecodeRune(in.substr(i));
    if (d.rune == platform::unicode::kReplacementChar && d.size == 1) {
      encoded += 2;
    }
    runes[n++] = d.rune;
    i += d.size;
  }
  return n;
}

// Greedy wrapping in place: a line is measured when a space, a line feed or
// the end is reached, and then at most one earlier break opportunity (or a
// space standing in the column just past the width) becomes a line feed.
void wrap(char32_t* runes, size_t count, int width) {
  const int64_t full = static_cast<int64_t>(width) + 1;
  const int64_t n = static_cast<int64_t>(count);
  int64_t lastNL = -1;  // where the current line starts (the break before it)
  int64_t zeroNL = 0;   // invisible code points since lastNL
  int64_t lastSP = -1;  // the last break opportunity, -1 while there is none
  int64_t zeroSP = 0;   // invisible code points since lastSP
  for (int64_t i = 0; i < n; ++i) {
    const char32_t r = runes[i];
    if (r > kSpace) continue;  // most of the text: nothing to do
    if (r == kLF) {
      if (i - lastNL - zeroNL > full && lastSP != -1) runes[lastSP] = kLF;
      lastNL = i;
      lastSP = i;
      zeroNL = 0;
      zeroSP = 0;
    } else if (r == kESC) {
      zeroNL += kEscapeLength;
      zeroSP += kEscapeLength;
    } else if (r == kSpace) {
      const int64_t col = i - lastNL - zeroNL;
      if (col == full) {
        runes[i] = kLF;
        lastNL = i;
        zeroNL = 0;
      } else if (col > full && lastSP != -1) {
        runes[lastSP] = kLF;
        lastNL = lastSP;
        zeroNL = zeroSP;
      }
      lastSP = i;
      zeroSP = 0;
    }
  }
  if (n - lastNL - zeroNL > full && lastSP != -1) runes[lastSP] = kLF;
}

// Writes the UTF-8 form of the `n` runes, which is `encoded` bytes long,
// over `out`.
void encode(const char32_t* runes, size_t n, size_t encoded, std::string& out) {
  out.resize(encoded);
  char* dst = out.data();
  size_t i = 0;
  while (i < n) {
    if (n - i >= kBlock && isAscii(runes + i)) {
      char block[kBlock];  // narrowed at once, then stored
      for (size_t k = 0; k < kBlock; ++k) {
        block[k] = static_cast<char>(runes[i + k]);
      }
      std::memcpy(dst, block, kBlock);
      i += kBlock;
      dst += kBlock;
    } else if (runes[i] < 0x80) {
      *dst++ = static_cast<char>(runes[i++]);
    } else {
      std::string bytes;  // at most four: no allocation
      platform::unicode::AppendRune(bytes, runes[i++]);
      std::memcpy(dst, bytes.data(), bytes.size());
      dst += bytes.size();
    }
  }
}

}  // namespace

std::string Colorize(std::string_view in) {
  std::string out(in);
  ColorizeInPlace(out);
  return out;
}

// One left-to-right scan: no tag contains another and no sequence can become
// part of a tag, so this gives what replacing each tag in turn would give. A
// sequence is never longer than its tag, so the text is rewritten over
// itself and what is written never overtakes what is still to be read.
void ColorizeInPlace(std::string& text) {
  if (text.find(']') == std::string::npos) return;  // without a ']' no tag
  char* const bytes = text.data();
  size_t written = 0;  // text[0, written) is finished
  size_t read = 0;     // text[read, end) is still as it came
  // Moves text[read, end) down to where the finished text ends.
  const auto keep = [&](size_t end) {
    if (written != read) {
      std::memmove(bytes + written, bytes + read, end - read);
    }
    written += end - read;
  };
  for (size_t pos = text.find('['); pos != std::string::npos;
       pos = text.find('[', pos)) {
    const Color* color = tagAt(std::string_view(text).substr(pos));
    if (color == nullptr) {
      ++pos;
      continue;
    }
    keep(pos);
    std::memcpy(bytes + written, color->sequence.data(),
                color->sequence.size());
    written += color->sequence.size();
    pos += color->tag.size();
    read = pos;
  }
  keep(text.size());
  text.resize(written);
}

std::string Fold(std::string_view in, int width) {
  std::string out(in);
  FoldInPlace(out, width);
  return out;
}

// One decoding pass into a buffer sized for the worst case (a code point per
// byte), one wrapping pass over it in place, one encoding pass back over
// the text.
void FoldInPlace(std::string& text, int width) {
  if (static_cast<int64_t>(text.size()) <= width) return;
  const auto runes = std::make_unique_for_overwrite<char32_t[]>(text.size());
  size_t encoded = 0;
  const size_t n = decode(text, runes.get(), encoded);
  wrap(runes.get(), n, width);
  encode(runes.get(), n, encoded, text);
}

}  // namespace text
