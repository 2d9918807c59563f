// support::wire: the server's bytes as tests and tools expect them on the
// wire.
//
// This is the tests' own statement of what the server sends, written apart
// from the server's constants so that a test compares the server against an
// independent copy: the colour codes, the banner, the prompt, the answer to
// an empty line and to a line nobody handles, the names of the directions,
// and the framing of every message (white first, the prompt last, folded at
// 80 columns, every LF sent as CR LF) with a model of the folding built from
// its rules.
//
// Constants and pure functions; safe from any thread.
#ifndef TAVROSK_TESTS_SUPPORT_WIRE_H_
#define TAVROSK_TESTS_SUPPORT_WIRE_H_

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace support::wire {

// The escape sequences of the colour tags ("[BROWN]" is yellow too).
inline constexpr std::string_view kBlack = "\x1b[30m";
inline constexpr std::string_view kRed = "\x1b[31m";
inline constexpr std::string_view kGreen = "\x1b[32m";
inline constexpr std::string_view kYellow = "\x1b[33m";
inline constexpr std::string_view kBlue = "\x1b[34m";
inline constexpr std::string_view kMagenta = "\x1b[35m";
inline constexpr std::string_view kCyan = "\x1b[36m";
inline constexpr std::string_view kWhite = "\x1b[37m";

// Each colour tag players' texts may carry, and its escape sequence.
struct ColorTag {
  std::string_view tag;
  std::string_view sequence;
};
inline constexpr std::array<ColorTag, 9> kColorTags = {{
    {"[BLACK]", kBlack},
    {"[RED]", kRed},
    {"[GREEN]", kGreen},
    {"[BROWN]", kYellow},
    {"[YELLOW]", kYellow},
    {"[BLUE]", kBlue},
    {"[MAGENTA]", kMagenta},
    {"[CYAN]", kCyan},
    {"[WHITE]", kWhite},
}};

// The greeting a connection gets before anything else.
inline constexpr std::string_view kBanner =
    "\x1b[37m\r\n\r\n\x1b[32mTavrosk\x1b[37m\r\n\r\n\r\n";
// The normal prompt, which ends every message: magenta, CR LF, ">".
inline constexpr std::string_view kPrompt = "\x1b[35m\r\n>";
// The same before LF becomes CR LF, as Frame takes a prompt.
inline constexpr std::string_view kPromptText = "\x1b[35m\n>";
// How every message caused by another player begins: white, then the line
// break the server puts in front of each of them.
inline constexpr std::string_view kBroadcastStart = "\x1b[37m\r\n";
// The whole answer to an empty line: white and the prompt alone.
inline constexpr std::string_view kEmpty = "\x1b[37m\x1b[35m\r\n>";
// The whole answer to a line nobody handles: 21 bytes.
inline constexpr std::string_view kEh = "\x1b[37m\x1b[31mEh?\x1b[35m\r\n>";
// The whole message a player hears when somebody sneezes in another
// location, with the normal prompt: 38 bytes.
inline constexpr std::string_view kDistantSneeze =
    "\x1b[37m\r\nYou hear a loud sneeze.\x1b[35m\r\n>";

// The ten directions in their order: as the exits line names them, and in
// the short form players type and data files write.
inline constexpr std::array<std::string_view, 10> kDirectionNames = {
    "North",     "Northeast", "East",      "Southeast", "South",
    "Southwest", "West",      "Northwest", "Up",        "Down",
};
inline constexpr std::array<std::string_view, 10> kDirectionShort = {
    "N", "NE", "E", "SE", "S", "SW", "W", "NW", "U", "D",
};

// `text` with its colour tags turned into escape sequences the plain way:
// each tag of kColorTags in turn, every occurrence left to right.
std::string Colorize(std::string_view text);

// The code points of `text`, decoded as the server decodes it: a byte that
// begins no valid UTF-8 sequence is one U+FFFD.
std::vector<char32_t> Runes(std::string_view text);

// Wraps `text` at `width` columns the way the server does, step by step over
// its code points: a space where a line grows past the width becomes a line
// feed, and an escape sequence (ESC and four more bytes) takes no room. A
// text of at most `width` bytes comes back unchanged; in a longer one a byte
// that begins no valid UTF-8 sequence comes back as U+FFFD.
std::string Fold(std::string_view text, int width);

// The bytes a player receives for a message `body` sent with `prompt`
// (kPromptText; empty once the player has quit): white, the body and the
// prompt, folded at 80 columns, every LF as CR LF.
std::string Frame(std::string_view body, std::string_view prompt = kPromptText);

}  // namespace support::wire

#endif  // TAVROSK_TESTS_SUPPORT_WIRE_H_
