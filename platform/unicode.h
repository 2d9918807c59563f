// platform::unicode: the Unicode properties and UTF-8 handling the server
// needs, on ICU.
//
// Texts are std::string holding UTF-8. Decoding turns every byte that does not
// begin a valid UTF-8 sequence (overlong forms, surrogates and values above
// U+10FFFF included) into one U+FFFD and goes on with the next byte. The text
// functions below leave such bytes as they are: they are not white space,
// have no case and are copied through unchanged.
#ifndef TAVROSK_PLATFORM_UNICODE_H_
#define TAVROSK_PLATFORM_UNICODE_H_

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace platform::unicode {

// U+FFFD, what an invalid byte decodes as.
constexpr char32_t kReplacementChar = 0xFFFD;

// One decoded character and the number of bytes it took (1 for an invalid
// byte, which decodes as kReplacementChar; 0 only for an empty input).
struct Decoded {
  char32_t rune;
  size_t size;
};

// The character at the front of `s`.
Decoded DecodeRune(std::string_view s);
// The character at the end of `s`.
Decoded DecodeLastRune(std::string_view s);
// Appends the UTF-8 form of `rune` (kReplacementChar for a value that is not
// a Unicode scalar value).
void AppendRune(std::string& out, char32_t rune);

// Character properties.
bool IsSpace(char32_t rune);   // the White_Space property
bool IsLetter(char32_t rune);  // general category L
bool IsDigit(char32_t rune);   // decimal digits, category Nd
bool IsPrint(char32_t rune);   // letters, marks, numbers, punctuation,
                               // symbols and the ASCII space
char32_t ToUpper(char32_t rune);  // simple mapping, one to one
char32_t ToLower(char32_t rune);  // simple mapping, one to one

// Text functions.
// `s` with every character upper- or lower-cased by its simple mapping.
std::string ToUpper(std::string_view s);
std::string ToLower(std::string_view s);
// `s` without leading and trailing white space, or without trailing white
// space alone.
std::string_view TrimSpace(std::string_view s);
std::string_view TrimRightSpace(std::string_view s);
// The words of `s`: the runs between runs of white space, never empty.
std::vector<std::string> Fields(std::string_view s);

}  // namespace platform::unicode

#endif  // TAVROSK_PLATFORM_UNICODE_H_
