/*
 * Answers ha_get_history from one of two recorder sources over the websocket pool: state history
 * by default, or long-term statistics when source is "statistics". get_history reads the clock
 * once and passes that instant down, so relative times and default windows agree. Each path parses
 * times and entity ids, validates them, sends one command, and reshapes the rows for each id into
 * an entity list. Each path then finishes with add_timezone_metadata from the REST client.
 * Validation problems come back as tool error bodies, while command failures are passed on as
 * failures.
 */
#include "tools/control/history.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

#include "client/commands/recorder.hpp"
#include "client/pool.hpp"
#include "client/rest.hpp"
#include "error.hpp"
#include "tools/bodies.hpp"
#include "util/helpers.hpp"
#include "util/json_members.hpp"
#include "util/text.hpp"
#include "util/time_text.hpp"
#include "vexa/json_text.hpp"
#include "vexa/text.hpp"

namespace domobridge::tools::history {
namespace {

constexpr std::array<std::string_view, 5> kPeriods = {"5minute", "hour", "day", "week", "month"};
constexpr std::array<std::string_view, 6> kStatisticTypes = {"mean", "min", "max", "sum", "state", "change"};

constexpr std::int64_t kDaySeconds = 86400;
// Default windows: one day back for state history and thirty days back for statistics.
constexpr std::int64_t kStatisticsWindowSeconds = 30 * kDaySeconds;

const char* const kEntitySuggestion = R"(Pass entity_id='sensor.temperature' or entity_id='["sensor.a","sensor.b"]')";

template <std::size_t N>
bool listed(const std::array<std::string_view, N>& list, std::string_view value) {
  return std::find(list.begin(), list.end(), value) != list.end();
}

template <std::size_t N>
std::string joined(const std::array<std::string_view, N>& list) {
  return util::join(std::vector<std::string>(list.begin(), list.end()), ", ");
}

// Only whole seconds are shifted and the nanoseconds of now are kept; e.g. now 100000.25 s minus
// 86400 gives 13600.25 s.
std::string utc_before(util::Instant now, std::int64_t seconds) {
  return util::utc_text(util::Instant{now.seconds - seconds, now.nanos});
}

// A state row of Home Assistant (compact names s, lu, lc, a, or the long ones) in readable form.
Json expand_row(const Json& row, bool minimal_response) {
  // Compact names win over long ones when a row has both.
  const Json* state = util::member(row, "s");
  if (!state) state = util::member(row, "state");
  const Json* updated = util::member(row, "lu");
  if (!updated) updated = util::member(row, "last_updated");
  const Json* changed = util::member(row, "lc");
  // A row with neither lc nor lu/last_updated gets null for both times, since timestamp_to_iso
  // maps a missing value to null.
  if (!changed) changed = updated;
  Json out = Json::object();
  // A row without any state reads as the string "unknown" rather than null.
  out["state"] = state ? *state : Json("unknown");
  out["last_changed"] = timestamp_to_iso(changed);
  out["last_updated"] = timestamp_to_iso(updated);
  if (!minimal_response) {
    const Json* attributes = util::member(row, "a");
    if (!attributes) attributes = util::member(row, "attributes");
    out["attributes"] = attributes ? *attributes : Json::object();
  }
  return out;
}

// The rows Home Assistant sent for one id: the answer's member of that name when it is a list.
const Json& rows_of(const Json& answer, const std::string& id) {
  // The static empty array lets an id absent from the answer be returned by reference, and that
  // reference stays valid after the call.
  static const Json none = Json::array();
  const Json* rows = util::member(answer, id);
  return rows ? util::as_list(*rows) : none;
}

Json window(const std::string& start, const std::string& end) {
  Json w = Json::object();
  w["start"] = start;
  w["end"] = end;
  return w;
}

using WallTime = std::chrono::system_clock::time_point;

vexa::Result<Json> state_history(WsPool& ws, const RestClient& rest, const params::GetHistoryParams& p,
                                 WallTime now_time) {
  const util::Instant now = util::instant_of(now_time);
  // Absent, blank or unparseable start_time silently falls back to one day before now rather than
  // failing; end_time falls back to now the same way.
  const std::string start = parse_time_param(p.start_time, now_time).value_or(utc_before(now, kDaySeconds));
  const std::string end = parse_time_param(p.end_time, now_time).value_or(util::utc_text(now));
  const std::vector<std::string> ids = parse_entity_ids(p.entity_id);
  if (ids.empty()) {
    return error_with_suggestion(ToolErrorCode::VALIDATION_INVALID_PARAMETER,
                                 "history source requires entity_id (comma-separated list or JSON array)",
                                 kEntitySuggestion);
  }
  auto answer = ws.command(
      ha::commands::history_during_period(start, end, ids, p.minimal_response, p.significant_changes_only));
  if (!answer) return vexa::fail(answer.error());

  Json entities = Json::array();
  for (const std::string& id : ids) {
    const Json& rows = rows_of(*answer, id);
    const std::size_t total = rows.size();
    Json states = Json::array();
    // Only the first limit rows are expanded, in the order received; e.g. limit 100 with 250 rows
    // gives count 100, total_available 250 and truncated true.
    for (std::size_t i = 0; i < std::min(p.limit, total); ++i) states.push_back(expand_row(rows[i], p.minimal_response));
    const std::size_t count = states.size();
    Json entity = Json::object();
    entity["entity_id"] = id;
    entity["period"] = window(start, end);
    entity["states"] = std::move(states);
    entity["count"] = count;
    entity["total_available"] = total;
    entity["truncated"] = total > p.limit;
    entities.push_back(std::move(entity));
  }
  Json result = Json::object();
  result["success"] = true;
  result["source"] = "history";
  result["entities"] = std::move(entities);
  result["period"] = window(start, end);
  Json query = Json::object();
  query["minimal_response"] = p.minimal_response;
  query["significant_changes_only"] = p.significant_changes_only;
  query["limit"] = p.limit;
  result["query_params"] = std::move(query);
  // The result of add_timezone_metadata, success or failure, becomes the tool's result.
  return util::add_timezone_metadata(rest, std::move(result));
}

vexa::Result<Json> statistics(WsPool& ws, const RestClient& rest, const params::GetHistoryParams& p,
                              WallTime now_time) {
  const util::Instant now = util::instant_of(now_time);
  // The period must match an entry of kPeriods exactly; no trimming or case folding is applied, so
  // "Hour" is rejected.
  const std::string period = p.period.value_or("hour");
  if (!listed(kPeriods, period)) {
    return error_with_suggestion(ToolErrorCode::VALIDATION_INVALID_PARAMETER, "Invalid period: " + period,
                                 "Use one of: " + joined(kPeriods));
  }
  std::optional<std::vector<std::string>> types;
  // A present list that is empty or all blank leaves types set but empty: it is still sent, and
  // each row then keeps only its start.
  if (p.statistic_types) {
    types.emplace();
    std::vector<std::string> unknown;
    for (const std::string& t : *p.statistic_types) {
      const std::string_view cleaned = vexa::text::trim_white_space(t);
      // Entries are trimmed and blanks dropped, and all unknown names are gathered so one error
      // lists them; e.g. [" mean ","avg",""] fails naming avg only.
      if (cleaned.empty()) continue;
      types->emplace_back(cleaned);
      if (!listed(kStatisticTypes, cleaned)) unknown.emplace_back(cleaned);
    }
    if (!unknown.empty()) {
      return error_with_suggestion(ToolErrorCode::VALIDATION_INVALID_PARAMETER,
                                   "Invalid statistic types: " + util::render_list(unknown),
                                   "Use one or more of: " + joined(kStatisticTypes));
    }
  }
  const std::string start = parse_time_param(p.start_time, now_time).value_or(utc_before(now, kStatisticsWindowSeconds));
  const std::string end = p.end_time.value_or(util::utc_text(now));
  const std::vector<std::string> ids = parse_entity_ids(p.entity_id);
  if (ids.empty()) {
    return error_with_suggestion(ToolErrorCode::VALIDATION_INVALID_PARAMETER,
                                 "statistics source requires entity_id (comma-separated list or JSON array)",
                                 kEntitySuggestion);
  }
  auto answer = ws.command(ha::commands::statistics_during_period(start, end, period, ids, types));
  if (!answer) return vexa::fail(answer.error());

  // Without statistic_types, all six known types are copied from rows and reported back as the
  // types in effect.
  const std::vector<std::string> in_effect = types ? *types : std::vector<std::string>(kStatisticTypes.begin(), kStatisticTypes.end());
  Json entities = Json::array();
  std::vector<std::string> without_rows;
  for (const std::string& id : ids) {
    const Json& rows = rows_of(*answer, id);
    Json kept = Json::array();
    Json unit = nullptr;
    bool unit_found = false;
    // Each row keeps its start and only those in-effect types it actually contains; every other
    // member of the row is dropped.
    for (const Json& row : rows) {
      Json out = Json::object();
      if (const Json* v = util::member(row, "start")) out["start"] = *v;
      for (const std::string& type : in_effect)
        if (const Json* v = util::member(row, type)) out[type] = *v;
      // The unit comes from the first row that has one; an entity with no such row reports null.
      if (!unit_found) {
        if (const Json* u = util::member(row, "unit_of_measurement")) {
          unit = *u;
          unit_found = true;
        }
      }
      kept.push_back(std::move(out));
    }
    // Ids with no rows still get an entry with count 0 and are also named together in a single
    // warning.
    if (kept.empty()) without_rows.push_back(id);
    const std::size_t count = kept.size();
    Json entity = Json::object();
    entity["entity_id"] = id;
    entity["period"] = period;
    entity["statistics"] = std::move(kept);
    entity["count"] = count;
    entity["unit_of_measurement"] = std::move(unit);
    entities.push_back(std::move(entity));
  }
  Json result = Json::object();
  result["success"] = true;
  result["source"] = "statistics";
  result["entities"] = std::move(entities);
  result["period_type"] = period;
  result["time_range"] = window(start, end);
  result["statistic_types"] = in_effect;
  if (!without_rows.empty()) {
    result["warnings"] = Json::array({"No statistics found for: " + util::join(without_rows, ", ") +
                                      ". These entities may not have state_class attribute or may not have "
                                      "recorded data yet."});
  }
  return util::add_timezone_metadata(rest, std::move(result));
}

}  // namespace

std::optional<std::string> parse_time_param(const std::optional<std::string>& value,
                                            std::chrono::system_clock::time_point now) {
  // Returns nullopt for absent, blank or unrecognised text, so callers use their defaults. A
  // trailing d, h, m or w marks a count back from now, with an optional leading plus; anything
  // else must be RFC 3339 and is returned as the trimmed text.
  if (!value) return std::nullopt;
  const std::string_view text = vexa::text::trim_white_space(*value);
  if (text.empty()) return std::nullopt;
  const char unit = text.back();
  if (unit == 'd' || unit == 'h' || unit == 'm' || unit == 'w') {
    std::string_view count = text.substr(0, text.size() - 1);
    if (count.starts_with('+')) count.remove_prefix(1);
    if (count.empty()) return std::nullopt;
    std::uint64_t n = 0;
    // A minus sign or any other non-digit, as in "-3d" or "1.5h", rejects the whole value.
    for (char c : count) {
      if (c < '0' || c > '9') return std::nullopt;
      n = n * 10 + std::uint64_t(c - '0');
      if (n > kMaxRelativeCount) return std::nullopt;  // also keeps the digits from overflowing
    }
    // m counts 30-day units of 2592000 s and w 7-day units; e.g. "2w" gives 2 × 604800 = 1209600 s
    // before now.
    const std::int64_t unit_seconds = unit == 'd' ? kDaySeconds : unit == 'h' ? 3600 : unit == 'm' ? 2592000 : 604800;
    return utc_before(util::instant_of(now), static_cast<std::int64_t>(n) * unit_seconds);
  }
  if (util::parse_rfc3339(text)) return std::string(text);
  return std::nullopt;
}

std::vector<std::string> parse_entity_ids(const std::optional<std::string>& value) {
  std::vector<std::string> ids;
  if (!value) return ids;
  const std::string_view stripped = vexa::text::trim_white_space(*value);
  // After trimming, text starting with [ is read as a JSON array. Bad JSON, a non-array or any
  // non-string element yields an empty list, and elements are neither trimmed nor checked.
  if (stripped.starts_with('[')) {
    auto parsed = vexa::json::parse_ordered(*value);
    if (!parsed || !parsed->is_array()) return ids;
    for (const Json& element : *parsed) {
      if (!element.is_string()) return {};
      ids.push_back(element.get<std::string>());
    }
    return ids;
  }
  // Otherwise the value is split on commas, trimming each piece and dropping empty ones; e.g. " a,
  // ,b," gives a and b, and duplicates are kept.
  std::string_view rest = *value;
  while (true) {
    const std::size_t comma = rest.find(',');
    const std::string_view piece = vexa::text::trim_white_space(rest.substr(0, comma));
    if (!piece.empty()) ids.emplace_back(piece);
    if (comma == std::string_view::npos) break;
    rest.remove_prefix(comma + 1);
  }
  return ids;
}

// Strings pass through unchanged and numbers are read as seconds since the epoch; anything else,
// including a missing member, becomes null.
Json timestamp_to_iso(const Json* value) {
  if (!value) return nullptr;
  if (value->is_string()) return *value;
  if (!value->is_number()) return nullptr;
  const double x = value->get<double>();
  // Whole seconds must fit the 64-bit count of seconds that instants are made of.
  if (!std::isfinite(x) || x <= -9.2e18 || x >= 9.2e18) return nullptr;
  // The fraction is truncated to nanoseconds and clamped. A negative fraction becomes 0, so -1.5
  // gives -1 s exactly.
  const double whole = std::trunc(x);
  const double fraction_ns = std::trunc((x - whole) * 1e9);
  const auto nanos = fraction_ns < 0 ? 0u : static_cast<std::uint32_t>(std::min(fraction_ns, 999999999.0));
  return util::utc_text(util::Instant{static_cast<std::int64_t>(whole), nanos});
}

vexa::Result<Json> get_history(WsPool& ws, const RestClient& rest, const params::GetHistoryParams& p,
                               const util::Clock& clock) {
  const auto now = clock.wall_now();
  // Any source value other than "statistics" takes the state history path.
  return p.source == "statistics" ? statistics(ws, rest, p, now) : state_history(ws, rest, p, now);
}

}  // namespace domobridge::tools::history

namespace domobridge::tools {

BodyResult run_ha_get_history(const ToolHandles& h, params::GetHistoryParams&& p) {
  return history::get_history(h.ws, h.rest, p, h.clock);
}

}  // namespace domobridge::tools
