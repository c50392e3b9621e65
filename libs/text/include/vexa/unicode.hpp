#pragma once
// Unicode case mapping and UTF-16 lengths (ICU), for texts that reach outside services in their own
// units: Google Docs counts positions in UTF-16 code units, and several APIs take upper-case words.
//
//   vexa::unicode::upper_case("straße")   // "STRASSE": full mapping, one character may become several
//   vexa::unicode::utf16_length("a😀")    // 3
#include <cstddef>
#include <string>
#include <string_view>

namespace vexa::unicode {

// Full Unicode upper-casing and lower-casing with the language-neutral (root locale) rules; ASCII
// text takes a quick path with the same result. Ill-formed bytes come out as U+FFFD.
[[nodiscard]] std::string upper_case(std::string_view text);
[[nodiscard]] std::string lower_case(std::string_view text);

// The number of UTF-16 code units of the text: one per character below U+10000, two above; each
// ill-formed sequence counts as the one U+FFFD it reads as.
[[nodiscard]] std::size_t utf16_length(std::string_view text);

}  // namespace vexa::unicode
