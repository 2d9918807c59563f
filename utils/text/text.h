// text: colour markup and word wrapping of texts meant for players.
//
// Texts are UTF-8 byte strings. Colorize turns colour tags such as "[RED]"
// into ANSI escape sequences; Fold wraps a text at a number of visible columns
// by turning spaces into line feeds, without counting escape sequences.
// Every message sent to a player passes through Colorize and then
// Fold(..., 80).
//
// Both are pure functions and safe to call from any number of threads at
// once: the colour table is fixed before the program's main function runs.
#ifndef TAVROSK_UTILS_TEXT_TEXT_H_
#define TAVROSK_UTILS_TEXT_TEXT_H_

#include <string>
#include <string_view>

namespace text {

// `in` with every colour tag replaced by its escape sequence. The tags are
// "[BLACK]", "[RED]", "[GREEN]", "[BROWN]", "[YELLOW]" (the same as
// "[BROWN]"), "[BLUE]", "[MAGENTA]", "[CYAN]" and "[WHITE]", matched byte for
// byte in upper case; each sequence is ESC "[3<digit>m". Anything else in
// brackets is left as it is.
std::string Colorize(std::string_view in);
// Colorize on `text` itself, in its own buffer: it never allocates, and a
// text without a tag is left as it is.
void ColorizeInPlace(std::string& text);

// `in` wrapped at `width` visible columns. A line is measured in code points;
// each ESC counts as five invisible ones (itself and the four after it, the
// length of a colour sequence), every other code point, tab and CR included,
// as one column. Only spaces are turned into line feeds; nothing is inserted
// or removed and a word longer than the width keeps a line of its own.
//
// A text of at most `width` bytes comes back unchanged, byte for byte. A
// longer one is decoded first: every byte that does not begin a valid UTF-8
// sequence comes out as U+FFFD.
std::string Fold(std::string_view in, int width);
// Fold on `text` itself: a text of at most `width` bytes is left as it is,
// and a longer one is written back into its own buffer, which grows only
// when invalid bytes widen it.
void FoldInPlace(std::string& text, int width);

}  // namespace text

#endif  // TAVROSK_UTILS_TEXT_TEXT_H_
