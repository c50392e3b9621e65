#pragma once
// Dashboard tools: ha_config_get_dashboard (list the dashboards, read one configuration with its
// content hash, or find cards and badges in it), ha_config_set_dashboard (create a dashboard, change
// its metadata, replace its configuration or edit it with a python_transform program) and
// ha_config_delete_dashboard. Everything goes over Home Assistant's Lovelace WebSocket commands.
//
// The content hash (`config_hash`) guards writes: a caller reads a configuration and its hash, and a
// write that names that hash is refused when the stored configuration no longer has it.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "tools/handles.hpp"
#include "tools/params.hpp"

namespace domobridge::tools::dashboards {

using Json = nlohmann::ordered_json;

// A configuration whose compact JSON text has at least this many bytes gets the large-config hint.
inline constexpr std::size_t kLargeConfigBytes = 10000;

// The text escaped for the canonical form: quote, backslash and the short escapes (\n \r \t \b \f);
// every other character below U+0020 or above U+007F as \u and four lower-case hexadecimal digits,
// characters above U+FFFF as their UTF-16 surrogate pair. Ill-formed bytes read as U+FFFD.
std::string escape_json_string(std::string_view text);

// The canonical JSON text of a value, the input of the hash: no white space; object keys sorted by
// their UTF-8 bytes; integers as parsed (signed or unsigned); floating-point numbers in plain decimal
// with at least one decimal (2.0, -0.0, 0.0000001), not finite ones as null; strings escaped by
// escape_json_string. The integer 2 and the float 2.0 give different texts.
std::string canonical_json(const Json& value);

// The first 16 lower-case hexadecimal digits of the SHA-256 digest of the canonical text; nothing
// for a value that is not a JSON object.
std::optional<std::string> compute_config_hash(const Json& config);

// Whether `text` matches a pattern holding '*': the pieces between the stars are found in order,
// leftmost first, the first one at the very start; the text may go on after the last piece.
bool wildcard_match(std::string_view pattern, std::string_view text);

// Whether a card passes every given filter: its `type` equal to `card_type`; one of its entities
// (`entity`, then `entities` given as texts or objects with `entity`) equal to `entity_id`, or
// matching it as a wildcard pattern when it holds '*'; its `heading` (else `title`) containing
// `heading`, both lower-cased.
bool card_matches(const Json& card, const std::optional<std::string>& entity_id,
                  const std::optional<std::string>& card_type, const std::optional<std::string>& heading);

// The match records of the cards and badges of a configuration that pass the filters, in the order
// of the views: each view's badges (searched only for an entity filter without heading, and a card
// type that is absent or "badge"), its header card, then the cards of its sections ("sections"
// views) or its own cards. Nested cards are not visited. Records carry `card_config` only when
// `with_config` is true.
Json find_cards(const Json& config, const std::optional<std::string>& entity_id,
                const std::optional<std::string>& card_type, const std::optional<std::string>& heading,
                bool with_config = true);

// The bodies of the three tools; each answers a success or an error object.
Json config_get_dashboard(const ToolHandles& h, const params::GetDashboardParams& p);
Json config_set_dashboard(const ToolHandles& h, const params::SetDashboardParams& p);
Json delete_dashboard(const ToolHandles& h, const params::DeleteDashboardParams& p);

}  // namespace domobridge::tools::dashboards
