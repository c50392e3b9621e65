/*
 * Joins, quotes and splits texts for messages and tool arguments, and tests whether a text is
 * blank; trimming and debug quoting come from vexa::text.
 */
#include "util/text.hpp"

#include <unordered_set>

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include "vexa/text.hpp"

namespace domobridge::util {

std::string join(const std::vector<std::string>& items, std::string_view separator) {
  std::string out;
  for (std::size_t i = 0; i < items.size(); ++i) {
    // The separator goes only between items, so an empty list gives "" and a single item is
    // returned unchanged.
    if (i) out += separator;
    out += items[i];
  }
  return out;
}

std::string render_list(const std::vector<std::string>& items) {
  std::string out = "[";
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i) out += ", ";
    out += vexa::text::debug_quoted(items[i]);
  }
  return out + "]";
}

std::vector<std::string> split_ids(std::string_view text) {
  std::vector<std::string> ids;
  std::unordered_set<std::string> seen;
  std::size_t start = 0;
  // The <= also visits the piece after a final comma and the lone piece of an empty text. For
  // example, "a, b,,a" gives the pieces "a", "b", "" and "a", and yields ["a", "b"].
  while (start <= text.size()) {
    std::size_t comma = text.find(',', start);
    if (comma == std::string_view::npos) comma = text.size();
    const std::string_view piece = vexa::text::trim_white_space(text.substr(start, comma - start));
    // seen keeps each id at its first position and drops later repeats.
    if (!piece.empty() && seen.emplace(piece).second) ids.emplace_back(piece);
    start = comma + 1;
  }
  return ids;
}

bool is_blank(std::string_view text) { return vexa::text::trim_white_space(text).empty(); }

}  // namespace domobridge::util
