/*
 * Shared helpers for the command handlers: they classify errors as authentication or not-found
 * failures, wrap data with time zone metadata, set and read an entity's registry category over the
 * WebSocket pool, poll an entity's REST state until it disappears or appears, and build pagination
 * metadata. Both waits go through poll_state, which stops early on an authentication failure and
 * returns it as an error. The warn_unless functions turn a wait's outcome into a "warning" field
 * on a caller's result object.
 */
#include "util/helpers.hpp"

#include <limits>

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "client/commands/registry.hpp"
#include "vexa/text.hpp"
#include "client/pool.hpp"
#include "client/rest.hpp"

namespace domobridge::util {
namespace {

using json = nlohmann::ordered_json;


// The text with its first character upper-cased (full Unicode mapping), the rest unchanged.
std::string upper_first(std::string_view text) {
  // U16_LENGTH takes one or two UTF-16 units, so a surrogate pair is never split; root-locale
  // upper-casing may lengthen the head, as "ß" becomes "SS".
  auto u = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), int32_t(text.size())));
  if (u.isEmpty()) return std::string(text);
  const int32_t first_len = U16_LENGTH(u.char32At(0));
  icu::UnicodeString head(u, 0, first_len);
  icu::UnicodeString tail(u, first_len);
  head.toUpper(icu::Locale::getRoot());
  std::string out;
  (head + tail).toUTF8String(out);
  return out;
}

// Clamps at the maximum instead of wrapping, so a huge offset cannot wrap to a small sum and
// report more pages; max−1 plus 5 gives max.
std::size_t saturating_add(std::size_t a, std::size_t b) {
  return a > std::numeric_limits<std::size_t>::max() - b ? std::numeric_limits<std::size_t>::max() : a + b;
}

// Polls the state until `settled` decides, the time is up or the call is cancelled.
template <class Settled>
vexa::Result<bool> poll_state(const RestClient& rest, std::string_view entity_id, std::chrono::milliseconds timeout,
                              const Clock& clock, const CancelFlag& cancelled, Settled settled) {
  // An authentication failure is kept here and also ends the poll through the predicate; any other
  // error is left to `settled`. The result is true only when poll_until reports Done, and false
  // for any other end.
  std::optional<vexa::Error> refused;
  const PollEnd end = poll_until(clock, timeout, kEntityPollInterval, [&] {
    auto state = rest.get_state(entity_id);
    if (!state && is_auth_failure(state.error())) refused = state.error();
    return refused || settled(state);
  }, cancelled);
  if (refused) return vexa::fail(std::move(*refused));
  return end == PollEnd::Done;
}

}  // namespace

// Free-text check for messages without structured fields: it lower-cases the text and looks for
// substrings, so "HTTP 401 Unauthorized" and "Invalid Token" both match.
bool is_auth_error(std::string_view text) {
  const std::string lower = vexa::text::to_lower(text);
  for (std::string_view word : {"401", "auth", "unauthorized", "forbidden", "invalid token"})
    if (lower.find(word) != std::string::npos) return true;
  return false;
}

bool is_auth_failure(const vexa::Error& error) {
  return error.http_status == 401 || error.http_status == 403 || error.remote_code == "unauthorized";
}

bool is_not_found(const vexa::Error& error) { return error.http_status == 404 || error.remote_code == "not_found"; }

// False both when the state exists and when the lookup fails for any reason other than not-found.
bool has_no_state(const RestClient& rest, std::string_view entity_id) {
  auto state = rest.get_state(entity_id);
  return !state && is_not_found(state.error());
}

// The state lookup runs only for an empty JSON array, because && short-circuits; a non-array or
// non-empty answer returns false without a REST call.
bool service_found_no_entity(const RestClient& rest, std::string_view entity_id, const json& changed) {
  return changed.is_array() && changed.empty() && has_no_state(rest, entity_id);
}

// A fetched config without a string "time_zone" falls back to "UTC"; only a failed fetch yields
// "Unknown".
json add_timezone_metadata(const RestClient& rest, json data) {
  auto config = rest.get_config();
  json metadata = json::object();
  if (config) {
    std::string tz = "UTC";
    if (config->is_object())
      if (auto it = config->find("time_zone"); it != config->end() && it->is_string()) tz = it->get<std::string>();
    metadata["home_assistant_timezone"] = tz;
    metadata["timestamp_format"] = "ISO 8601 (UTC)";
    metadata["note"] = "All timestamps are in UTC. Home Assistant timezone is " + tz + ".";
  } else {
    metadata["home_assistant_timezone"] = "Unknown";
    metadata["timestamp_format"] = "ISO 8601 (UTC)";
    metadata["note"] = "All timestamps are in UTC. Could not fetch Home Assistant timezone.";
  }
  json out = json::object();
  out["data"] = std::move(data);
  out["metadata"] = std::move(metadata);
  return out;
}

// The update is sent even when `result` is not an object; `result` is then left untouched. An
// entity_type of "automation" gives the warning label "Automation".
void update_entity_category(WsPool& pool, std::string_view entity_id, std::string_view category_id,
                            std::string_view scope, json& result, std::string_view entity_type) {
  json categories = json::object();
  categories[std::string(scope)] = std::string(category_id);
  auto answer = pool.command(ha::commands::entity_registry_update(entity_id, json{{"categories", std::move(categories)}}));
  if (!result.is_object()) return;
  if (answer) {
    result["category"] = std::string(category_id);
    return;
  }
  const std::string label = entity_type.empty() ? std::string("Entity") : upper_first(entity_type);
  result["category_warning"] = label + " saved but failed to set category: " + answer.error().message;
}

// Every failure (command error, non-object answer, missing or non-string value) collapses to
// nullopt.
std::optional<std::string> get_entity_category(WsPool& pool, std::string_view entity_id, std::string_view scope) {
  auto answer = pool.command(ha::commands::entity_registry_get(entity_id));
  if (!answer || !answer->is_object()) return std::nullopt;
  auto categories = answer->find("categories");
  if (categories == answer->end() || !categories->is_object()) return std::nullopt;
  auto value = categories->find(std::string(scope));
  if (value == categories->end() || !value->is_string()) return std::nullopt;
  return value->get<std::string>();
}

vexa::Result<bool> wait_for_entity_removal(const RestClient& rest, std::string_view entity_id,
                                           std::chrono::milliseconds timeout, const Clock& clock,
                                           const CancelFlag& cancelled) {
  // Only a not-found error settles removal; a successful read or any other error keeps polling.
  return poll_state(rest, entity_id, timeout, clock, cancelled,
                    [](const vexa::Result<json>& state) { return !state && is_not_found(state.error()); });
}

vexa::Result<bool> wait_for_entity_registration(const RestClient& rest, std::string_view entity_id,
                                                std::chrono::milliseconds timeout, const Clock& clock,
                                                const CancelFlag& cancelled) {
  // Any successful state read settles registration.
  return poll_state(rest, entity_id, timeout, clock, cancelled,
                    [](const vexa::Result<json>& state) { return state.has_value(); });
}

void warn_unless_removed(const RestClient& rest, std::string_view entity_id, std::chrono::milliseconds timeout,
                         const Clock& clock, const CancelFlag& cancelled, json& result) {
  // A polling error gives the "could not be checked" warning, false gives the "may still appear"
  // one, and true leaves `result` unchanged.
  auto gone = wait_for_entity_removal(rest, entity_id, timeout, clock, cancelled);
  const std::string id(entity_id);
  if (!gone)
    result["warning"] = "Deletion confirmed by API but " + id + " could not be checked: " + gone.error().message;
  else if (!*gone)
    result["warning"] = "Deletion confirmed by API but " + id + " may still appear briefly.";
}

void warn_unless_registered(const RestClient& rest, std::string_view entity_id, std::chrono::milliseconds timeout,
                            const Clock& clock, const CancelFlag& cancelled, std::string_view noun,
                            std::string_view saved, json& result) {
  // `saved` is used only in the error message; the not-yet-queryable message always says
  // "created".
  auto seen = wait_for_entity_registration(rest, entity_id, timeout, clock, cancelled);
  const std::string id(entity_id);
  if (!seen) {
    result["warning"] =
        fmt::format("{} {} but {} could not be checked: {}", noun, saved, id, seen.error().message);
  } else if (!*seen) {
    result["warning"] =
        fmt::format("{} created but {} not yet queryable. It may take a moment to become available.", noun, id);
  }
}

json pagination_metadata(std::size_t total_count, std::size_t offset, std::size_t limit, std::size_t count) {
  // A zero limit is reported as 1 and used for next_offset. With total 25, offset 10, limit 10 and
  // count 10, has_more is true since 20 < 25 and next_offset is 20; at offset 20 with count 5 it
  // is false and next_offset is null.
  const std::size_t shown_limit = limit == 0 ? 1 : limit;
  const bool has_more = saturating_add(offset, count) < total_count;
  json out = json::object();
  out["total_count"] = total_count;
  out["offset"] = offset;
  out["limit"] = shown_limit;
  out["count"] = count;
  out["has_more"] = has_more;
  out["next_offset"] = has_more ? json(saturating_add(offset, shown_limit)) : json(nullptr);
  return out;
}

}  // namespace domobridge::util
