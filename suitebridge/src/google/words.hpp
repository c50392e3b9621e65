#pragma once
// The words a caller may write where a Google API takes one value of a fixed set (a Docs alignment, a
// Gmail label visibility, an Apps Script file type...). Google takes only its own values; an assistant
// writes "centre" or "server js". A word matches when it equals one of the field's values or the usual
// words for them, letter case, spaces, hyphens and underscores aside: "left" is START, "heading 1" and
// "h1" are HEADING_1, "Fixed-Width" is FIXED_WIDTH. Any other word is refused before a request is sent,
// with an error naming the accepted words. Each service keeps its fields' tables in its own module.
//
//   auto alignment = google::accepted_word(docs::words::kAlignment, "centre");   // "CENTER"
//   // google::accepted_word(docs::words::kAlignment, "middle") fails with: alignment "middle" is not
//   // accepted: use START, CENTER, END or JUSTIFIED (or left, right, center, centre, ...)
#include <span>
#include <string>
#include <string_view>

#include "vexa/error.hpp"

namespace suitebridge::google {

// Another word for one of a field's values.
struct Synonym {
  std::string_view word;
  std::string_view value;
};

// A field read from a caller's word: its argument name (for the error), the values sent on, and the
// other words taken for them.
struct WordField {
  std::string_view argument;
  std::span<const std::string_view> values;
  std::span<const Synonym> synonyms;
};

// The field's value that `given` names, or the error: {argument} "{given}" is not accepted: use A, B or C
// (or x, y, z). The given word is quoted as vexa::text::debug_quoted writes it.
[[nodiscard]] vexa::Result<std::string> accepted_word(const WordField& field, std::string_view given);

}  // namespace suitebridge::google
