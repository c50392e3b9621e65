#pragma once
// Operations many tool bodies share: recognising authentication failures, the time-zone wrapper,
// the category of an entity for one scope, waiting for an entity to vanish or appear (and the
// warnings of a save or delete that cannot confirm it), and the paging members of list results.
#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "util/clock.hpp"
#include "vexa/error.hpp"

namespace domobridge {
class RestClient;
class WsPool;
}  // namespace domobridge

namespace domobridge::util {

// True when the lower-cased text contains "401", "auth", "unauthorized", "forbidden" or
// "invalid token". For texts only; errors are judged by is_auth_failure.
bool is_auth_error(std::string_view text);

// An error that means the token was refused: HTTP 401 or 403, or Home Assistant's "unauthorized"
// WebSocket code. Decided from the status and code, never from the text, which may hold caller input.
bool is_auth_failure(const vexa::Error& error);

// An error that means the thing asked for does not exist: HTTP 404 or the "not_found" code.
bool is_not_found(const vexa::Error& error);

// Whether Home Assistant has no state for the entity. Only a 404 of its state says so; any other
// failure leaves it open and counts as false.
bool has_no_state(const RestClient& rest, std::string_view entity_id);

// Home Assistant answers a service call on an entity it does not have with success and no changed
// state. Whether `changed`, a service call's answer, is such an answer for this entity: an empty
// list, and no state for the entity (read only then).
bool service_found_no_entity(const RestClient& rest, std::string_view entity_id, const nlohmann::ordered_json& changed);

// {"data": data, "metadata": {"home_assistant_timezone", "timestamp_format", "note"}}, with the
// time zone read from /api/config on every call ("Unknown" when that request fails).
nlohmann::ordered_json add_timezone_metadata(const RestClient& rest, nlohmann::ordered_json data);

// Sets the entity's category for `scope` ("automation" or "script"). On success `result.category`
// is set; on failure `result.category_warning` explains it (when `result` is an object). Never fails.
void update_entity_category(WsPool& pool, std::string_view entity_id, std::string_view category_id,
                            std::string_view scope, nlohmann::ordered_json& result, std::string_view entity_type);

// The entity's category id for `scope`, or none (also when the request fails).
std::optional<std::string> get_entity_category(WsPool& pool, std::string_view entity_id, std::string_view scope);

// How often the entity waits read the state.
inline constexpr std::chrono::milliseconds kEntityPollInterval{300};

// Polls the entity's state until it is gone (true), the time is up or the call is cancelled (false),
// or the token is refused (that error). Any other failure counts as "still there".
vexa::Result<bool> wait_for_entity_removal(const RestClient& rest, std::string_view entity_id,
                                           std::chrono::milliseconds timeout, const Clock& clock,
                                           const CancelFlag& cancelled = {});

// Polls the entity's state until it exists (true), the time is up or the call is cancelled (false),
// or the token is refused (that error). Any other failure, a 404 included, counts as "not yet".
vexa::Result<bool> wait_for_entity_registration(const RestClient& rest, std::string_view entity_id,
                                                std::chrono::milliseconds timeout, const Clock& clock,
                                                const CancelFlag& cancelled = {});

// After a confirmed delete: waits for the entity to vanish and sets `result.warning` when it could not
// be checked ("Deletion confirmed by API but <id> could not be checked: <why>") or is still there
// ("... may still appear briefly."). The delete has happened, so a failed check is never an error.
void warn_unless_removed(const RestClient& rest, std::string_view entity_id, std::chrono::milliseconds timeout,
                         const Clock& clock, const CancelFlag& cancelled, nlohmann::ordered_json& result);

// After a save: waits for the entity to be queryable and sets `result.warning` when it could not be
// checked ("<noun> <saved> but <id> could not be checked: <why>") or is not there yet ("<noun> created
// but <id> not yet queryable. It may take a moment to become available."). The save has happened, so
// a failed check is never an error.
void warn_unless_registered(const RestClient& rest, std::string_view entity_id, std::chrono::milliseconds timeout,
                            const Clock& clock, const CancelFlag& cancelled, std::string_view noun,
                            std::string_view saved, nlohmann::ordered_json& result);

// {"total_count", "offset", "limit" (at least 1), "count", "has_more", "next_offset" (or null)}.
nlohmann::ordered_json pagination_metadata(std::size_t total_count, std::size_t offset, std::size_t limit,
                                           std::size_t count);

}  // namespace domobridge::util
