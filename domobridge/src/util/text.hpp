#pragma once
// Small text helpers that tool bodies share: entity id pieces, lists in messages, paging counts.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "vexa/text.hpp"

namespace domobridge::util {

// The domain of an entity id: the text before its first '.', or the whole text without one.
inline std::string_view domain_of(std::string_view entity_id) { return entity_id.substr(0, entity_id.find('.')); }

// The items joined by `separator`.
std::string join(const std::vector<std::string>& items, std::string_view separator);

// ["a", "b"]: each text in debug form (quoted, quotes, backslashes and controls escaped).
std::string render_list(const std::vector<std::string>& items);

// The ids of a comma-separated text, trimmed of white space, without empty pieces and repeats.
std::vector<std::string> split_ids(std::string_view text);

// True when the text is empty or white space only.
bool is_blank(std::string_view text);

// Full Unicode case mapping, free of any locale's rules (one character may become several).
using vexa::text::to_lower;
using vexa::text::to_upper;

// How many of `total` items a page starting at `offset` shows with `limit` items at most.
inline std::uint64_t page_count(std::uint64_t total, std::uint64_t offset, std::uint64_t limit) {
  if (limit == 0 || offset >= total) return 0;
  return total - offset < limit ? total - offset : limit;
}

}  // namespace domobridge::util
