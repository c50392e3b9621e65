#pragma once
// The words the Docs tools accept where Docs takes one value of a fixed set (an alignment, a direction, a
// named style...), and the tools' own choice words (list types, header or footer). A word matches when it
// equals one of the field's values or the usual words for them, letter case, spaces, hyphens and
// underscores aside: "left" is START, "heading 1" and "h1" are HEADING_1, "Fixed-Width" is FIXED_WIDTH.
// Any other word is refused before a request is built, with an error naming the accepted words.
//
//   auto alignment = docs::accepted_word(docs::words::kAlignment, "centre");   // "CENTER"
//   // docs::accepted_word(docs::words::kAlignment, "middle") fails with "alignment 'middle' is not
//   // accepted: use START, CENTER, END or JUSTIFIED (or left, right, center, centre, ...)"
#include <span>
#include <string>
#include <string_view>

#include "vexa/error.hpp"

namespace suitebridge::docs {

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

// The field's value that `given` names, or the error "{argument} '{given}' is not accepted: use A, B or C
// (or x, y, z)".
[[nodiscard]] vexa::Result<std::string> accepted_word(const WordField& field, std::string_view given);

namespace words {

// Paragraph styles (docs_update_paragraph_style, the batch operation update_paragraph_style).
extern const WordField kNamedStyleType;
extern const WordField kAlignment;
extern const WordField kDirection;
extern const WordField kSpacingMode;
// Text style (format_text).
extern const WordField kBaselineOffset;
// Lists: create_bullet_list's `list_type` and `bullet_preset`; a list element of docs_insert_elements.
extern const WordField kBatchListType;
extern const WordField kElementListType;
extern const WordField kBulletPreset;
// Tables (update_table_cell_style, update_table_column_properties).
extern const WordField kContentAlignment;
extern const WordField kWidthType;
// Sections, the document style, headers and footers.
extern const WordField kSectionType;
extern const WordField kContentDirection;
extern const WordField kColumnSeparatorStyle;
extern const WordField kDocumentMode;
extern const WordField kHeaderOrFooter;
extern const WordField kHeaderFooterType;

}  // namespace words
}  // namespace suitebridge::docs
