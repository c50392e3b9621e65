#pragma once
// The settings object of a helper create or update: which members of the caller's `config` each
// helper type takes, in which order and form, which combinations are refused before anything is sent,
// and how an update keeps the stored settings that the call does not change. Pure computation.
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace domobridge::tools::helpers {

using Json = nlohmann::ordered_json;

// The settings for `<type>/create` or `<type>/update`: `name`, `icon` (not for tags and persons),
// then the type's members taken from `config` (an empty object when absent; a value that is not an
// object gives no members). `entity_id` tells an update (given) from a create. Refusals (input_number
// min > max, input_select without usable options, input_datetime without date and time) are the
// error object to answer; nothing must be sent then.
std::expected<Json, Json> build_helper_payload(std::string_view helper_type, std::string_view name,
                                               const std::optional<std::string>& icon,
                                               const std::optional<std::string>& entity_id, const Json& config);

// The update rules on top of build_helper_payload, for every type but tag and person: integers
// where Home Assistant stores integers (counter, input_text bounds), input_boolean `initial`
// recomputed, input_datetime flags as given, input_select and input_number completed from the
// stored item (or null), a zone's name only when `config` names one.
void apply_update_fields(std::string_view helper_type, Json& payload, const Json& config, const Json* stored);

// What an update sends. Home Assistant replaces a stored helper with what an update sends (zones and
// persons excepted), so the settings start from the stored item (all members but `id`, in order) and
// take from `payload` only the members the call sets: `name`, `icon`, the members `config` names
// (with counter `minimum`/`maximum` also from `min_value`/`max_value`). An input_select whose options
// the call changes drops a stored `initial` that is no longer one of them.
Json update_settings(std::string_view helper_type, const Json& stored, const Json& payload, const Json& config);

// The day members of a schedule, monday to sunday, for each day of `config` that is a list: each
// object element keeps `from` and `to` (times normalised) and `data`; any other element becomes {}.
Json normalize_schedule_days(const Json& config);

// "07:30" becomes "07:30:00"; every other value (a text without exactly one ':', a number, ...) is
// returned unchanged.
Json normalize_schedule_time(const Json& value);

}  // namespace domobridge::tools::helpers
