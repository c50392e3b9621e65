#pragma once
// What the automation and script tools share over Home Assistant's stores of UI-editable
// configurations (/api/config/<kind>/config/<id>): the category carried in a configuration, the
// summary rows of the state list, and the answer of a delete that Home Assistant refused.
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "vexa/error.hpp"

namespace domobridge::tools::stored_config {

using Json = nlohmann::ordered_json;

// The category to assign: `given`, else the configuration's text member "category". The member is
// removed from `config` either way: Home Assistant keeps categories in the entity registry, not in
// the stored configuration.
std::optional<std::string> take_category(Json& config, const std::optional<std::string>& given);

// One row per entity of a state list whose id starts with `prefix` ("automation."): entity_id,
// state, friendly_name, last_triggered and, `with_unique_id`, unique_id (the attribute "id"); null
// where the state lacks the value.
Json summarize_states(const Json& states, std::string_view prefix, bool with_unique_id);

// "Cannot delete <kind> '<id>': The HTTP DELETE method is blocked. ..." with the ways round it, the
// last one "As a fallback, <fallback>".
std::string delete_blocked_text(std::string_view kind, std::string_view id, std::string_view fallback);

// The answer to a delete that failed: `not_found` for a 404; for a 405 (the add-on's ingress proxy
// lets only GET and POST through) the SERVICE_CALL_FAILED error with `blocked_text` and a workaround;
// else the error itself. Decided from the status: the texts may hold the caller's identifier.
vexa::Result<Json> refused_delete(const vexa::Error& error, Json not_found, std::string_view blocked_text);

}  // namespace domobridge::tools::stored_config
