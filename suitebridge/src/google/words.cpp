#include "google/words.hpp"

#include <fmt/format.h>

#include "vexa/text.hpp"

namespace suitebridge::google {
namespace {

// The word as it is compared: ASCII letters in lower case, without spaces, hyphens and underscores.
// Other characters stay as they are, so a word with them matches nothing.
std::string word_key(std::string_view word) {
  std::string key;
  key.reserve(word.size());
  for (char c : word) {
    if (c == ' ' || c == '\t' || c == '-' || c == '_') continue;
    key.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
  }
  return key;
}

// "A, B or C"
std::string listed(std::span<const std::string_view> values) {
  std::string text;
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (i > 0) text += i + 1 == values.size() ? " or " : ", ";
    text += values[i];
  }
  return text;
}

std::string refusal(const WordField& field, std::string_view given) {
  std::string text = fmt::format("{} {} is not accepted: use {}", field.argument, vexa::text::debug_quoted(given),
                                 listed(field.values));
  if (!field.synonyms.empty()) {
    text += " (or ";
    for (std::size_t i = 0; i < field.synonyms.size(); ++i) {
      if (i > 0) text += ", ";
      text += field.synonyms[i].word;
    }
    text += ")";
  }
  return text;
}

}  // namespace

vexa::Result<std::string> accepted_word(const WordField& field, std::string_view given) {
  const std::string key = word_key(given);
  if (!key.empty()) {
    for (std::string_view value : field.values) {
      if (word_key(value) == key) return std::string(value);
    }
    for (const Synonym& synonym : field.synonyms) {
      if (word_key(synonym.word) == key) return std::string(synonym.value);
    }
  }
  return vexa::fail(refusal(field, given));
}

}  // namespace suitebridge::google
