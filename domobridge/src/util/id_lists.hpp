#pragma once
// Finding one entry of a list Home Assistant answered by its id, and naming the ids that are there
// when it is missing.
#include <cstddef>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

namespace domobridge::util {

// How many ids a "not found" answer lists at most.
inline constexpr std::size_t kListedIdLimit = 10;

// The first object of `entries` (a JSON array; anything else holds nothing) whose member `id_member`
// is a text equal to `id`, compared byte for byte; null when there is none.
const nlohmann::ordered_json* find_by_id(const nlohmann::ordered_json& entries, std::string_view id_member,
                                         std::string_view id);

// The `id_member` texts of the objects of `entries`, in list order, the first `limit` of them; entries
// that are not objects or lack a text there are skipped.
nlohmann::ordered_json first_ids(const nlohmann::ordered_json& entries, std::string_view id_member,
                                 std::size_t limit = kListedIdLimit);

}  // namespace domobridge::util
