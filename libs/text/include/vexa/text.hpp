#pragma once
// Unicode text helpers shared by the servers: White_Space, decoding to scalar values, and the quoted
// form in which error and debug messages show a text. Byte-level UTF-8 is in vexa/utf8.hpp.
#include <cstddef>
#include <string>
#include <string_view>

namespace vexa::text {

// True for a character with the Unicode White_Space property.
bool is_white_space(char32_t c);

// The text without Unicode white space at both ends.
std::string_view trim_white_space(std::string_view text);

// The text's pieces between runs of Unicode white space, joined by single blanks: no white space at
// either end and no run of two.
std::string collapse_white_space(std::string_view text);

// The text with the full Unicode lower-case mapping of the root locale (so "İ" becomes two
// characters); ill-formed bytes come out as U+FFFD.
std::string to_lower(std::string_view text);

// The text with the full Unicode upper-case mapping of the root locale ("ß" becomes "SS").
std::string to_upper(std::string_view text);

// The number of UTF-16 code units of the text (Google Docs counts positions in them): one per
// character below U+10000, two above; each ill-formed sequence counts as the one U+FFFD it reads as.
std::size_t utf16_length(std::string_view text);

// The Unicode scalar values of a UTF-8 text; each ill-formed sequence reads as one U+FFFD.
std::u32string decode_utf8(std::string_view text);

// The text in double quotes as messages show a value: quote and backslash escaped; newline, return,
// tab and NUL by letter (\n \r \t \0); control, format, surrogate, private-use and unassigned
// characters, separators other than the plain space, and grapheme-extending marks (which would
// otherwise attach to the quote or the character before them) as \u{hex}; ill-formed bytes as
// \u{fffd}; every other character as it is.
std::string debug_quoted(std::string_view text);

}  // namespace vexa::text
