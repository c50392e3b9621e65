/*
 * Both functions walk as_list(entries), so an answer that is not an array holds nothing, and read
 * ids through member, which skips non-objects. find_by_id returns a pointer into `entries`, valid
 * only while that JSON lives.
 */
#include "util/id_lists.hpp"

#include <nlohmann/json.hpp>

#include "util/json_members.hpp"

namespace domobridge::util {

using Json = nlohmann::ordered_json;

const Json* find_by_id(const Json& entries, std::string_view id_member, std::string_view id) {
  for (const Json& entry : as_list(entries)) {
    const Json* value = member(entry, id_member);
    if (value && value->is_string() && value->get_ref<const std::string&>() == id) return &entry;
  }
  return nullptr;
}

Json first_ids(const Json& entries, std::string_view id_member, std::size_t limit) {
  Json ids = Json::array();
  for (const Json& entry : as_list(entries)) {
    // Checked before reading each entry, so a limit of 0 yields an empty array.
    if (ids.size() >= limit) break;
    const Json* value = member(entry, id_member);
    if (value && value->is_string()) ids.push_back(*value);
  }
  return ids;
}

}  // namespace domobridge::util
