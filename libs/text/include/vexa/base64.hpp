#pragma once
// Base64 of RFC 4648 in its two alphabets: standard ("+", "/") and URL- and file-name-safe ("-", "_").
//
//   vexa::base64::encode(bytes, Alphabet::Url, Padding::None)        // Gmail's "raw" message text
//   vexa::base64::encode_lines(bytes, 76)                             // a MIME part body, CR LF lines
//   vexa::base64::decode(text, Alphabet::Url)                         // nothing when the text is not base64
//
// Decoding is strict: only the alphabet's symbols, "=" only as the correct padding of the last group
// (or none at all), no group of a single symbol, and the unused bits of the last symbol zero. So every
// text decodes to at most one byte string and encoding it again gives the text back (padding aside).
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace vexa::base64 {

enum class Alphabet { Standard, Url };
enum class Padding { With, None };

// The bytes as base64, with "=" padding of the last group or without.
[[nodiscard]] std::string encode(std::string_view bytes, Alphabet alphabet = Alphabet::Standard,
                                 Padding padding = Padding::With);

// Standard base64 with padding, in lines of `line_length` symbols (the last one may be shorter)
// separated by CR LF, with no line end after the last line; empty for no bytes.
[[nodiscard]] std::string encode_lines(std::string_view bytes, std::size_t line_length);

// The bytes of a base64 text of that alphabet, or nothing when it is not one (see above).
[[nodiscard]] std::optional<std::string> decode(std::string_view text, Alphabet alphabet);

// How many bytes `decode` gives for a text of `length` symbols without padding.
[[nodiscard]] constexpr std::size_t decoded_size(std::size_t length) { return length / 4 * 3 + (length % 4 == 0 ? 0 : length % 4 - 1); }

}  // namespace vexa::base64
