#pragma once
// The words a caller may write for the value of an enum field of a Google API. Google takes only its
// own values ("labelShow", "SERVER_JS"); an assistant writes "show" or "server js". Each field's table
// lists Google's values with the other words that mean them; a word is compared with letter case,
// blanks, hyphens and underscores aside, and any other word is refused before a request is sent.
//
//   constexpr google::EnumWord kVisibility[] = {{"show", "visible, labelShow"}, {"hide", "hidden, labelHide"}};
//   auto value = google::enum_value("message_list_visibility", kVisibility, "Label Show");   // "show"
#include <span>
#include <string>
#include <string_view>

#include "vexa/error.hpp"

namespace suitebridge::google {

// One of Google's values and the other words for it, separated by ", " (may be empty).
struct EnumWord {
  std::string_view value;
  std::string_view words;
};

// The word without letter case, blanks, hyphens and underscores: "Server_JS" and "server js" both
// give "serverjs".
[[nodiscard]] std::string folded_word(std::string_view word);

// Google's value for `word`: the value whose own text or one of whose words folds as the word does.
// Any other word fails with "Invalid <field> '<word>'. Must be one of: <value> (or <words>), ...".
[[nodiscard]] vexa::Result<std::string> enum_value(std::string_view field, std::span<const EnumWord> table,
                                                   std::string_view word);

}  // namespace suitebridge::google
