/*
 * Turns device-control requests into Home Assistant service calls, runs them as a batch and
 * reports on them later through a shared operation store. bulk_control validates every operation
 * first, optionally checking that its entity exists, and builds each call with build_service_call,
 * which picks the service, filters and renames parameters and derives an expected state. It then
 * records every prepared operation under one hold of the store's lock. Each call runs on its own
 * thread within a time limit, and handle_outcome writes the result back into its record.
 * get_operation_status reads those records and marks any pending record that has run past its
 * limit as timed out.
 */
#include "tools/control/device_control.hpp"

#include <algorithm>
#include <cmath>
#include <exception>
#include <limits>
#include <utility>
#include <vector>

#include "client/rest.hpp"
#include "error.hpp"
#include "tools/bodies.hpp"
#include "tools/operation_store.hpp"
#include "util/concurrency.hpp"
#include "util/helpers.hpp"
#include "util/json_members.hpp"
#include "util/text.hpp"
#include "vexa/json_text.hpp"
#include "vexa/text.hpp"

namespace domobridge::tools::device_control {
namespace {

// The longest real wait for one call; beyond it a limit is as good as none and the wait's own
// arithmetic would overflow.
constexpr std::uint64_t kLongestWaitMs = 1'000'000'000'000;

// These three are the climate actions that carry their own HVAC mode.
bool is_hvac_action(std::string_view action) { return action == "heat" || action == "cool" || action == "auto"; }

// A member that is present but null counts as absent, matching build_service_call, which drops
// null members before sending.
bool has_value(const Json& object, std::string_view name) {
  const Json* v = util::member(object, name);
  return v && !v->is_null();
}

// A temperature among the parameters: heat, cool and auto then set the mode together with it.
bool names_a_temperature(const Json& params) {
  return has_value(params, "temperature") || has_value(params, "target_temp_high") ||
         has_value(params, "target_temp_low");
}

// The order matters: toggle, off and on map the same in every domain, and a cover's open and close
// are matched before the generic open and close. For example, ("climate", "heat", {"temperature":
// 21}) gives set_temperature, while ("climate", "heat", {}) gives set_hvac_mode. An unmatched
// action is sent as its own service name, so "set_cover_position" passes through unchanged.
std::string service_for(std::string_view domain, std::string_view action, const Json& params) {
  if (action == "toggle") return "toggle";
  if (action == "off") return "turn_off";
  if (action == "on") return "turn_on";
  if (domain == "cover" && action == "close") return "close_cover";
  if (domain == "cover" && action == "open") return "open_cover";
  if (action == "close") return "turn_off";
  if (action == "open") return "turn_on";
  if (domain == "light" && action == "set") return "turn_on";
  if (domain == "climate" && action == "set") return "set_temperature";
  // set_hvac_mode takes nothing but the mode: with a temperature the mode goes to set_temperature.
  if (domain == "climate" && is_hvac_action(action))
    return names_a_temperature(params) ? "set_temperature" : "set_hvac_mode";
  if (domain == "media_player" && action == "set") return "volume_set";
  if (domain == "media_player" && action == "pause") return "media_pause";
  if (domain == "media_player" && action == "play") return "media_play";
  if (domain == "media_player" && action == "stop") return "media_stop";
  return std::string(action);
}

// The parameters a service of the four known domains accepts, in the order they are sent. Home
// Assistant refuses a call that carries any other member, so the other services get none of them.
std::vector<std::string_view> accepted_members(std::string_view domain, std::string_view service) {
  // For example, a climate call that resolves to turn_on gets no parameters at all, because it
  // falls to the empty list.
  if (domain == "climate") {
    if (service == "set_temperature") return {"temperature", "target_temp_high", "target_temp_low", "hvac_mode"};
    if (service == "set_hvac_mode") return {"hvac_mode"};
    return {};
  }
  if (domain == "media_player") {
    if (service == "volume_set") return {"volume_level"};
    if (service == "play_media") return {"media_content_id", "media_content_type"};
    return {};
  }
  if (domain == "light") {
    if (service == "turn_on" || service == "toggle") return {"brightness", "color_temp_kelvin", "rgb_color", "effect"};
    return {};
  }
  if (domain == "cover") {
    if (service == "set_cover_position") return {"position"};
    if (service == "set_cover_tilt_position") return {"tilt_position"};
    return {};
  }
  return {};
}

// Only these domains have their parameters filtered through accepted_members; for any other
// domain, build_service_call copies every member except entity_id.
bool is_known_domain(std::string_view domain) {
  return domain == "climate" || domain == "media_player" || domain == "light" || domain == "cover";
}

// Lights take their colour temperature in kelvin: `kelvin` is renamed, and mireds (`color_temp`)
// are converted, 1,000,000 / mireds rounded half away from zero.
void apply_colour_temperature(Json& params) {
  // An explicit color_temp_kelvin wins. Any kelvin or color_temp member left beside it is then
  // dropped, because neither is among the members a light accepts.
  if (params.contains("color_temp_kelvin")) return;
  if (auto it = params.find("kelvin"); it != params.end()) {
    Json kelvin = std::move(*it);
    vexa::json::erase_member(params, "kelvin");
    params["color_temp_kelvin"] = std::move(kelvin);
    return;
  }
  auto it = params.find("color_temp");
  if (it == params.end()) return;
  const Json mireds = std::move(*it);
  vexa::json::erase_member(params, "color_temp");
  // The mired value has already been removed here, so a non-number or non-positive value yields no
  // colour temperature at all. For example, 370 mireds gives 1,000,000 / 370 = 2702.7, rounded to
  // 2703 K.
  if (!mireds.is_number()) return;
  const double m = mireds.get<double>();
  if (!std::isfinite(m) || m <= 0) return;
  const double kelvin = std::round(1000000.0 / m);
  // The bound is 2^64 and keeps the cast to uint64 in range; a tiny positive mired value such as
  // 1e-20 would otherwise give 1e26.
  if (!std::isfinite(kelvin) || kelvin >= 18446744073709551616.0) return;
  params["color_temp_kelvin"] = static_cast<std::uint64_t>(kelvin);
}

// Gives the state the device should reach, which is stored on the operation record. It reads the
// caller's parameters as given, before colour conversion, so color_temp_kelvin is expected only
// when the caller passed that member.
std::optional<Json> expected_state_for(std::string_view domain, std::string_view action,
                                       const std::optional<Json>& parameters) {
  // The outcome of a toggle depends on the current state, so there is nothing to expect.
  if (action == "toggle") return std::nullopt;
  Json expected = Json::object();
  if (action == "on") expected["state"] = "on";
  if (action == "off") expected["state"] = "off";
  if (action == "open") expected["state"] = "open";
  // The action is "close", but the state a closed cover reports is "closed".
  if (action == "close") expected["state"] = "closed";
  if (parameters && parameters->is_object()) {
    const Json& p = *parameters;
    if (domain == "light" && (action == "set" || action == "on")) {
      for (const char* name : {"brightness", "color_temp_kelvin"})
        if (const Json* v = util::member(p, name)) expected[name] = *v;
    }
    if (domain == "climate" && (action == "set" || is_hvac_action(action))) {
      if (const Json* v = util::member(p, "temperature")) expected["temperature"] = *v;
      // heat, cool and auto send their own mode whatever the parameters say, so that is what to expect.
      if (is_hvac_action(action)) {
        expected["hvac_mode"] = action;
      } else if (const Json* v = util::member(p, "hvac_mode")) {
        expected["hvac_mode"] = *v;
      }
    }
  } else if (domain == "climate" && is_hvac_action(action)) {
    expected["hvac_mode"] = action;
  }
  // None when there is nothing to check, for example a light "set" given no brightness.
  if (expected.empty()) return std::nullopt;
  return expected;
}

}  // namespace

ServiceCall build_service_call(std::string_view domain, std::string_view entity_id, std::string_view action,
                               const std::optional<Json>& parameters) {
  // Parameters that are not an object, such as an array, reach neither the mode nor the data; the
  // call then carries only entity_id.
  Json params = parameters ? *parameters : Json::object();
  // This overrides any hvac_mode the caller gave, so that accepted_members passes the action's own
  // mode to set_hvac_mode or set_temperature.
  if (domain == "climate" && is_hvac_action(action) && params.is_object()) params["hvac_mode"] = action;

  ServiceCall call;
  call.service = service_for(domain, action, params);
  call.data = Json::object();
  // entity_id is written first. For unknown domains the copy below skips the caller's entity_id,
  // so it cannot replace this one.
  call.data["entity_id"] = entity_id;
  if (params.is_object()) {
    if (is_known_domain(domain)) {
      if (domain == "light") apply_colour_temperature(params);
      for (std::string_view name : accepted_members(domain, call.service))
        if (auto it = params.find(name); it != params.end()) call.data[std::string(name)] = *it;
    } else {
      for (const auto& [key, value] : params.items())
        if (key != "entity_id") call.data[key] = value;
    }
  }
  // Null members are removed, so {"brightness": null} sends no brightness. The string entity_id
  // always remains.
  for (auto it = call.data.begin(); it != call.data.end();) {
    it = it->is_null() ? call.data.erase(it) : std::next(it);
  }
  call.expected_state = expected_state_for(domain, action, parameters);
  return call;
}

// Converts seconds to milliseconds and saturates instead of wrapping: 30 gives 30000, and anything
// above max / 1000 gives the uint64 maximum.
std::uint64_t operation_timeout_ms(std::optional<std::uint64_t> timeout_seconds) {
  if (!timeout_seconds) return kDefaultTimeoutMs;
  constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
  return *timeout_seconds > kMax / 1000 ? kMax : *timeout_seconds * 1000;
}

namespace {

// Everything but operation_id is filled during validation; the id is assigned only when the
// operation is recorded.
struct PreparedOperation {
  std::string entity_id;
  std::string domain;
  std::string service;
  Json data;
  std::optional<Json> expected_state;
  std::uint64_t timeout_ms = kDefaultTimeoutMs;
  std::string operation_id;
};

struct CallOutcome {
  // Failed means the client returned an error, Crashed means the call threw, and TimedOut means
  // call_within gave back no outcome.
  enum Kind { Completed, Failed, TimedOut, Crashed } kind = Completed;
  std::string error;
};

// The entry for an operation that was never recorded or sent; operation is the entity id it named,
// which may be empty.
Json skipped_entry(std::size_t index, const std::string& operation, std::string_view code, std::string message,
                   Json context) {
  Json error = Json::object();
  error["code"] = code;
  error["message"] = std::move(message);
  error["context"] = std::move(context);
  Json entry = Json::object();
  entry["index"] = index;
  entry["operation"] = operation;
  entry["error"] = std::move(error);
  return entry;
}

// One service call within the operation's limit. The call runs on a thread of its own with its own
// copy of the client: a call that is late is abandoned, never sent again, and ends on its own.
CallOutcome run_operation_with_timeout(const RestClient& rest, const PreparedOperation& op) {
  // A saturated timeout such as the uint64 maximum is capped here, so that converting it to a
  // duration cannot overflow.
  const auto limit = std::chrono::milliseconds(std::min(op.timeout_ms, kLongestWaitMs));
  // Every capture is a copy, so an abandoned thread never refers to op or rest after this function
  // returns.
  auto outcome = util::call_within(limit, [rest = rest, domain = op.domain, service = op.service, data = op.data] {
    try {
      auto answer = rest.call_service(domain, service, data);
      return answer ? CallOutcome{CallOutcome::Completed, {}} : CallOutcome{CallOutcome::Failed, answer.error().message};
    } catch (const std::exception& e) {
      return CallOutcome{CallOutcome::Crashed, e.what()};
    }
  });
  return outcome ? std::move(*outcome) : CallOutcome{CallOutcome::TimedOut, {}};
}

// Records the outcome in the store and gives the operation's result entry, under one hold of the lock.
Json handle_outcome(OperationStore& store, const PreparedOperation& op, CallOutcome outcome) {
  // The record update and the entry are made under the same hold of the lock.
  auto held = store.lock();
  Json entry = Json::object();
  // A crashed entry has no operation_id, so bulk_control neither counts it as sent nor lists its
  // id, although its record stays in the store.
  if (outcome.kind == CallOutcome::Crashed) {
    // No outcome to record: the record stays pending.
    entry["status"] = "failed";
    entry["error"] = "Exception during execution: " + outcome.error;
    return entry;
  }
  entry["operation_id"] = op.operation_id;
  entry["entity_id"] = op.entity_id;
  switch (outcome.kind) {
    case CallOutcome::Completed:
      store.update_operation_record(held, op.operation_id, OperationStatus::Completed);
      entry["status"] = "completed";
      entry["command_sent"] = true;
      break;
    case CallOutcome::Failed:
      store.update_operation_record(held, op.operation_id, OperationStatus::Failed, outcome.error);
      entry["status"] = "failed";
      entry["error"] = outcome.error;
      break;
    // This case covers only TimedOut, because Crashed has already returned above.
    default:
      store.update_operation_record(held, op.operation_id, OperationStatus::Timeout, "Operation timed out");
      entry["status"] = "timeout";
      entry["error"] = "Operation timed out";
      break;
  }
  return entry;
}

}  // namespace

vexa::Result<Json> bulk_control(const RestClient& rest, OperationStore& store, const params::BulkControlParams& p) {
  // An empty batch is an error answer returned as a value, not a failed Result.
  if (p.operations.empty()) {
    return error_response(ToolErrorCode::VALIDATION_MISSING_PARAMETER, "No operations provided",
                          {"Provide a list of device control operations"});
  }

  // Validation and existence checks, one after the other, before anything is recorded or sent.
  std::vector<Json> skipped;
  std::vector<PreparedOperation> prepared;
  for (std::size_t i = 0; i < p.operations.size(); ++i) {
    const params::BulkOperation& op = p.operations[i];
    // When both forms are given, the action wins (see the branch below).
    const bool has_action = op.action && !op.action->empty();
    const bool has_service = !op.domain.empty() && !op.service.empty();
    std::vector<std::string> missing;
    if (op.entity_id.empty()) missing.emplace_back("entity_id");
    // A missing action is reported as "action" even when only one of domain and service was given.
    if (!has_action && !has_service) missing.emplace_back("action");
    if (!missing.empty()) {
      skipped.push_back(skipped_entry(i, op.entity_id, "VALIDATION_MISSING_PARAMETER",
                                      "Operation at index " + std::to_string(i) +
                                          " missing required fields: " + util::join(missing, ", "),
                                      Json{{"index", i}}));
      continue;
    }
    // Validation is on unless validate_first is false. A not-found answer skips only this
    // operation, but any other read failure aborts the whole batch before anything is recorded or
    // sent.
    if (op.validate_first.value_or(true)) {
      // An id that cannot name a state ("." or "..") names no entity either.
      const bool addressable = rest_path("/api/states", {op.entity_id}).has_value();
      // When the id is not addressable, this placeholder success is never read.
      auto state = addressable ? rest.get_state(op.entity_id) : vexa::Result<Json>(Json());
      if (!addressable || (!state && util::is_not_found(state.error()))) {
        skipped.push_back(skipped_entry(i, op.entity_id, "ENTITY_NOT_FOUND", "Entity '" + op.entity_id + "' not found",
                                        Json{{"index", i}, {"entity_id", op.entity_id}}));
        continue;
      }
      if (!state) return vexa::fail(state.error());
    }
    PreparedOperation ready;
    ready.entity_id = op.entity_id;
    ready.timeout_ms = operation_timeout_ms(op.timeout_seconds);
    if (has_action) {
      // The domain is the entity id's prefix, for example "light" for "light.kitchen".
      ready.domain = std::string(util::domain_of(op.entity_id));
      ServiceCall call = build_service_call(ready.domain, op.entity_id, *op.action, op.parameters);
      ready.service = std::move(call.service);
      ready.data = std::move(call.data);
      ready.expected_state = std::move(call.expected_state);
    } else {
      ready.domain = op.domain;
      ready.service = op.service;
      ready.data = op.parameters ? *op.parameters : Json::object();
      if (ready.data.is_object()) ready.data["entity_id"] = op.entity_id;
    }
    prepared.push_back(std::move(ready));
  }

  // Recording: every operation of the call under one hold of the lock.
  if (!prepared.empty()) {
    // With one hold of the lock, a status query sees all or none of this batch's records, and all
    // of them share one started_at.
    auto held = store.lock();
    const double now = store.now_ms();
    for (auto& op : prepared) {
      op.operation_id = OperationStore::new_operation_id();
      OperationRecord record;
      record.operation_id = op.operation_id;
      record.entity_id = op.entity_id;
      record.action = op.domain + "." + op.service;
      record.domain = op.domain;
      record.service = op.service;
      record.data = op.data;
      record.expected_state = op.expected_state;
      record.started_at = now;
      record.timeout_ms = op.timeout_ms;
      store.insert(held, std::move(record));
    }
  }

  // Execution: the outcomes are handled in operation order, whatever order the calls end in.
  std::vector<Json> results;
  results.reserve(prepared.size());
  // Since outcomes arrive in operation order, results[k] belongs to prepared[k].
  auto consume = [&](std::size_t i, CallOutcome outcome) {
    results.push_back(handle_outcome(store, prepared[i], std::move(outcome)));
  };
  if (p.parallel) {
    // Each call still keeps its own time limit inside run_operation_with_timeout.
    util::run_concurrently_in_order(prepared.size(), kMaxCallsInFlight,
                                    [&](std::size_t i) { return run_operation_with_timeout(rest, prepared[i]); },
                                    consume);
  } else {
    for (std::size_t i = 0; i < prepared.size(); ++i) consume(i, run_operation_with_timeout(rest, prepared[i]));
  }

  // Only completed entries count as sent. For example, five operations with one skipped, three
  // completed and one timed out give 3 successful, 2 failed and 1 skipped.
  std::size_t sent = 0;
  Json operation_ids = Json::array();
  for (const Json& entry : results) {
    if (const Json* flag = util::member(entry, "command_sent"); flag && *flag == true) ++sent;
    if (const Json* id = util::member(entry, "operation_id")) operation_ids.push_back(*id);
  }
  Json data = Json::object();
  data["total_operations"] = p.operations.size();
  data["successful_commands"] = sent;
  data["failed_commands"] = results.size() - sent + skipped.size();
  data["skipped_operations"] = skipped.size();
  data["execution_mode"] = p.parallel ? "parallel" : "sequential";
  data["operation_ids"] = operation_ids;
  data["results"] = results;
  // follow_up is null when no entry carries an operation id, for example when every operation was
  // skipped or crashed.
  if (operation_ids.empty()) {
    data["follow_up"] = nullptr;
  } else {
    Json follow_up = Json::object();
    follow_up["message"] =
        "Use ha_get_operation_status() to check all " + std::to_string(operation_ids.size()) + " operations";
    follow_up["operation_ids"] = operation_ids;
    data["follow_up"] = std::move(follow_up);
  }
  if (!skipped.empty()) {
    data["skipped_details"] = skipped;
    data["suggestions"] = Json::array({"Review skipped_details for per-op validation errors",
                                       "Ensure each operation has entity_id and either action or domain+service"});
  }
  return success_response(std::move(data));
}

namespace {

// An absent value becomes JSON null, so the member is still present in the entry.
Json optional_json(const std::optional<Json>& value) { return value ? *value : Json(nullptr); }

// A difference of times in milliseconds, null when it is not finite.
Json milliseconds(double value) { return std::isfinite(value) ? Json(value) : Json(nullptr); }

Json status_entry(const OperationRecord& r, double now) {
  Json entry = Json::object();
  entry["operation_id"] = r.operation_id;
  entry["entity_id"] = r.entity_id;
  entry["action"] = r.action;
  switch (r.status) {
    case OperationStatus::Pending:
      entry["status"] = "pending";
      entry["elapsed_ms"] = milliseconds(now - r.started_at);
      entry["timeout_ms"] = r.timeout_ms;
      // The record's start plus its limit minus now; this is non-negative in practice, because
      // get_operation_status turns overdue pending records into timeouts before building the
      // entry.
      entry["time_remaining_ms"] = milliseconds(r.started_at + static_cast<double>(r.timeout_ms) - now);
      entry["expected_state"] = optional_json(r.expected_state);
      entry["monitoring"] = "websocket_state_changes";
      entry["message"] = "Waiting for " + r.entity_id + " to respond to " + r.action + "...";
      entry["tips"] = Json::array({"Operation will auto-complete when device state changes",
                                   "Physical devices may take 1-3 seconds to respond",
                                   "Call this function again to check for updates"});
      break;
    case OperationStatus::Completed: {
      entry["status"] = "completed";
      entry["success"] = true;
      // A completed record without completed_at gets no duration_ms member.
      if (r.completed_at) entry["duration_ms"] = milliseconds(*r.completed_at - r.started_at);
      entry["verification_method"] = "websocket_state_change";
      entry["final_state"] = optional_json(r.actual_state);
      entry["message"] = "Device " + r.entity_id + " successfully " + r.action;
      Json service_call = Json::object();
      service_call["domain"] = r.domain;
      service_call["service"] = r.service;
      service_call["data"] = r.data;
      Json details = Json::object();
      details["service_call"] = std::move(service_call);
      details["expected_state"] = optional_json(r.expected_state);
      details["actual_state"] = optional_json(r.actual_state);
      entry["details"] = std::move(details);
      break;
    }
    case OperationStatus::Failed:
      entry["status"] = "failed";
      entry["success"] = false;
      if (r.completed_at) entry["duration_ms"] = milliseconds(*r.completed_at - r.started_at);
      entry["error"] = r.error ? Json(*r.error) : Json(nullptr);
      entry["suggestions"] = Json::array({"Check if device is available and responding",
                                          "Verify device supports the requested action",
                                          "Check Home Assistant logs for error details"});
      break;
    case OperationStatus::Timeout:
      entry["status"] = "timeout";
      entry["success"] = false;
      entry["elapsed_ms"] = milliseconds(now - r.started_at);
      entry["timeout_ms"] = r.timeout_ms;
      // The limit is written in milliseconds, for example "Operation timed out after 30000ms".
      entry["error"] = "Operation timed out after " + std::to_string(r.timeout_ms) + "ms";
      entry["suggestions"] = Json::array({"Device may be slow to respond or offline", "Check device connectivity",
                                          "Try increasing timeout for slow devices"});
      break;
  }
  return entry;
}

}  // namespace

Json get_operation_status(OperationStore& store, const params::GetOperationStatusParams& p) {
  std::vector<std::string> ids;
  // The id text is split on commas and each part trimmed: "a, b" gives "a" and "b". An empty text
  // or a trailing comma yields an empty id, which is then reported as not found.
  std::string_view rest = p.operation_id;
  while (true) {
    const std::size_t comma = rest.find(',');
    ids.emplace_back(vexa::text::trim_white_space(rest.substr(0, comma)));
    if (comma == std::string_view::npos) break;
    rest.remove_prefix(comma + 1);
  }

  Json entries = Json::array();
  {
    auto held = store.lock();
    for (const std::string& id : ids) {
      auto it = held->records.find(id);
      if (it == held->records.end()) {
        Json entry = Json::object();
        entry["operation_id"] = id;
        entry["error"] = "Operation not found";
        entry["suggestions"] =
            Json::array({"Operation may have been cleaned up after completion", "Check operation ID spelling"});
        entries.push_back(std::move(entry));
        continue;
      }
      OperationRecord& record = it->second;
      // The clock is read once per record, so each record's check and its entry use the same now.
      const double now = store.now_ms();
      // Timeouts are detected only when a record is queried: a record started at 1000 ms with a
      // 30000 ms limit becomes Timeout at any now above 31000. The store itself is changed under
      // the held lock.
      if (record.status == OperationStatus::Pending && now - record.started_at > static_cast<double>(record.timeout_ms)) {
        record.status = OperationStatus::Timeout;
        record.completed_at = now;
        record.error = "Operation timed out";
      }
      entries.push_back(status_entry(record, now));
    }
  }
  Json data = Json::object();
  data["operations"] = std::move(entries);
  return success_response(std::move(data));
}

}  // namespace domobridge::tools::device_control

namespace domobridge::tools {

// Passes the client and the shared operation store from the handles straight to bulk_control.
BodyResult run_ha_bulk_control(const ToolHandles& h, params::BulkControlParams&& p) {
  return device_control::bulk_control(h.rest, h.operations, p);
}

// Reads only the operation store; this tool sends nothing to Home Assistant.
BodyResult run_ha_get_operation_status(const ToolHandles& h, params::GetOperationStatusParams&& p) {
  return device_control::get_operation_status(h.operations, p);
}

}  // namespace domobridge::tools
