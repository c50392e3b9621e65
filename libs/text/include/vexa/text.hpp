#pragma once
// Unicode text helpers shared by the servers: White_Space, decoding to scalar values, and the quoted
// form in which error and debug messages show a text. Byte-level UTF-8 is in vexa/utf8.hpp.
#include <string>
#include <string_view>

namespace vexa::text {

// True for a character with the Unicode White_Space property.
bool is_white_space(char32_t c);

// The text without Unicode white space at both ends.
std::string_view trim_white_space(std::string_view text);

// The Unicode scalar values of a UTF-8 text; each ill-formed sequence reads as one U+FFFD.
std::u32string decode_utf8(std::string_view text);

// The text in double quotes as messages show a value: quote and backslash escaped; newline, return,
// tab and NUL by letter (\n \r \t \0); control, format, surrogate, private-use and unassigned
// characters, separators other than the plain space, and grapheme-extending marks (which would
// otherwise attach to the quote or the character before them) as \u{hex}; ill-formed bytes as
// \u{fffd}; every other character as it is.
std::string debug_quoted(std::string_view text);

// The text under the full Unicode lower-case or upper-case mapping, language-neutral (no Turkish or
// Lithuanian rules): "TIME" gives "time", "straße" gives "STRASSE".
std::string lower_case(std::string_view text);
std::string upper_case(std::string_view text);

}  // namespace vexa::text
