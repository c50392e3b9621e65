#pragma once
// ha_bulk_control and ha_get_operation_status: many service calls in one tool call, each recorded
// as a tracked operation in the operation store, and the report of what became of them.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "tools/params.hpp"
#include "vexa/error.hpp"

namespace domobridge {
class RestClient;
class OperationStore;
}  // namespace domobridge

namespace domobridge::tools::device_control {

using Json = nlohmann::ordered_json;

// How many service calls of one bulk call run at the same time in parallel mode.
inline constexpr std::size_t kMaxCallsInFlight = 10;

// The time limit of an operation without `timeout_seconds`.
inline constexpr std::uint64_t kDefaultTimeoutMs = 10000;

// What an action does in the entity's domain: the service to call, the data to send and, when one
// is known, the state the entity should show afterwards.
struct ServiceCall {
  std::string service;
  Json data;
  std::optional<Json> expected_state;
};

// The service call for a user-facing action ("on", "off", "toggle", "set", "open", "close", "heat",
// "play", ...) on `entity_id` in `domain`. Only members that the chosen service accepts are sent:
// for lights, climate, media players and covers a fixed set per service; for other domains every
// parameter but `entity_id`. Members whose value is null are never sent.
ServiceCall build_service_call(std::string_view domain, std::string_view entity_id, std::string_view action,
                               const std::optional<Json>& parameters);

// `timeout_seconds` × 1000, saturating; the default limit when absent.
std::uint64_t operation_timeout_ms(std::optional<std::uint64_t> timeout_seconds);

// The body of ha_bulk_control. Fails only when an existence check fails for another reason than a
// missing entity; nothing has been recorded or sent then.
vexa::Result<Json> bulk_control(const RestClient& rest, OperationStore& store, const params::BulkControlParams& p);

// The body of ha_get_operation_status: one entry per id asked for, from the store alone.
Json get_operation_status(OperationStore& store, const params::GetOperationStatusParams& p);

}  // namespace domobridge::tools::device_control
