#pragma once
// ha_call_service: runs any Home Assistant service and, for the services that change an entity's
// state, waits until the entity shows the change.
#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "tools/params.hpp"
#include "util/clock.hpp"
#include "vexa/error.hpp"

namespace domobridge {
class RestClient;
}

namespace domobridge::tools::service {

using Json = nlohmann::ordered_json;

// How long the state-change wait lasts and how often it reads the state.
inline constexpr std::chrono::milliseconds kStateWaitLimit{10000};
inline constexpr std::chrono::milliseconds kStateWaitInterval{300};

// How a state-change wait ended: verified with the last state read, or timed out.
struct StateChange {
  bool verified = false;
  Json last_state;
};

// Polls the entity's state until it equals `expected` and its attributes hold `expected_attributes`
// (an object of attribute values, each compared within what devices round it to; empty when none is
// expected). Without an expected state, the expected attributes alone decide; without either, the
// wait ends when the state differs from the initial one (or the first one read). An authentication
// failure ends the wait with that error; other failed reads are ignored until the time is up. At
// least one read is made.
vexa::Result<StateChange> wait_for_state_change(const RestClient& rest, std::string_view entity_id,
                                                const std::optional<std::string>& expected,
                                                const std::optional<std::string>& initial,
                                                const util::Clock& clock, const util::CancelFlag& cancelled = {},
                                                const Json& expected_attributes = Json::object());

// The state a service should leave the entity in, when one is known. A turn_on whose `data` asks
// for a brightness of 0 (or a brightness_pct that rounds to 0) turns a light off.
std::optional<std::string> expected_state(std::string_view service, const std::optional<std::string>& initial,
                                          const Json& data = Json::object());

// The attributes `service` sets from its data and leaves showing on an active entity: a light's
// brightness on turn_on (given as brightness, or as brightness_pct, a percentage of 255), a cover's
// position or tilt, a thermostat's target temperature. An object of attribute names and the numbers
// asked for; empty for any other service (toggle and turn_off are decided by the state text), for a
// turn_on that turns the light off (brightness 0), or when the data asks for none of them.
Json expected_attributes(std::string_view service, const Json& data);

// Never fails: a failed call is an error object, and a failed check after the service ran is
// reported in the success object, so that the assistant does not run the service again.
Json call_service(const RestClient& rest, const params::CallServiceParams& params, const util::Clock& clock,
                  const util::CancelFlag& cancelled = {});

}  // namespace domobridge::tools::service
