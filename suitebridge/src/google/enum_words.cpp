/*
 * Folds a word and looks it up among each entry's value and its other words. It returns the
 * table's own value, or an error that lists every accepted value.
 */
#include "google/enum_words.hpp"

#include <fmt/format.h>

namespace suitebridge::google {

namespace {

// Whether `word` folds as one of the ", "-separated words of `words`.
bool among(std::string_view words, const std::string& folded) {
  // Splits on "," alone. The blank after each comma disappears when the part is folded, so "
  // labelShow" matches as "labelshow".
  while (!words.empty()) {
    const std::size_t comma = words.find(',');
    if (folded_word(words.substr(0, comma)) == folded) return true;
    // After the last part there is no comma to skip past, so the loop stops here.
    if (comma == std::string_view::npos) break;
    words.remove_prefix(comma + 1);
  }
  return false;
}

std::string accepted_values(std::span<const EnumWord> table) {
  std::string out;
  for (const EnumWord& entry : table) {
    if (!out.empty()) out += ", ";
    out += entry.value;
    // An entry reads like "show (or visible, labelShow)".
    if (!entry.words.empty()) out += fmt::format(" (or {})", entry.words);
  }
  return out;
}

}  // namespace

std::string folded_word(std::string_view word) {
  std::string out;
  out.reserve(word.size());
  for (char c : word) {
    if (c == ' ' || c == '\t' || c == '-' || c == '_') continue;
    // Only ASCII A to Z is lowered. Any other byte, non-ASCII included, is compared as it is.
    out += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  }
  return out;
}

vexa::Result<std::string> enum_value(std::string_view field, std::span<const EnumWord> table, std::string_view word) {
  const std::string folded = folded_word(word);
  // A word that folds to nothing (empty, "-", " _ ") never matches and gets the error.
  if (!folded.empty()) {
    for (const EnumWord& entry : table) {
      // Entries are tried in table order, so when two entries fold alike the first one wins.
      if (folded_word(entry.value) == folded || among(entry.words, folded)) return std::string(entry.value);
    }
  }
  return vexa::fail(fmt::format("Invalid {} '{}'. Must be one of: {}", field, word, accepted_values(table)));
}

}  // namespace suitebridge::google
