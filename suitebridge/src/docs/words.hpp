#pragma once
// The Docs fields read from a caller's word (google/words.hpp): where Docs takes one value of a fixed set
// (an alignment, a direction, a named style...), and the tools' own choice words (list types, header or
// footer). Each table lists the field's values and the usual words for them.
//
//   auto alignment = google::accepted_word(docs::words::kAlignment, "centre");   // "CENTER"
#include "google/words.hpp"

namespace suitebridge::docs::words {

// Paragraph styles (docs_update_paragraph_style, the batch operation update_paragraph_style).
extern const google::WordField kNamedStyleType;
extern const google::WordField kAlignment;
extern const google::WordField kDirection;
extern const google::WordField kSpacingMode;
// Text style (format_text).
extern const google::WordField kBaselineOffset;
// Lists: create_bullet_list's `list_type` and `bullet_preset`; a list element of docs_insert_elements.
extern const google::WordField kBatchListType;
extern const google::WordField kElementListType;
extern const google::WordField kBulletPreset;
// Tables (update_table_cell_style, update_table_column_properties).
extern const google::WordField kContentAlignment;
extern const google::WordField kWidthType;
// Sections, the document style, headers and footers.
extern const google::WordField kSectionType;
extern const google::WordField kContentDirection;
extern const google::WordField kColumnSeparatorStyle;
extern const google::WordField kDocumentMode;
extern const google::WordField kHeaderOrFooter;
extern const google::WordField kHeaderFooterType;

}  // namespace suitebridge::docs::words
