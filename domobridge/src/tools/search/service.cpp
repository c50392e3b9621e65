#include "tools/search/service.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "client/rest.hpp"
#include "error.hpp"
#include "tools/bodies.hpp"
#include "util/helpers.hpp"
#include "util/json_members.hpp"

namespace domobridge::tools::service {

namespace {

constexpr std::string_view kStateChangingServices[] = {
    "turn_on",    "turn_off",     "toggle",       "open",         "close",         "lock",           "unlock",
    "set_speed",  "set_value",    "play_media",   "media_play",   "media_pause",   "media_stop",     "set_fan_mode",
    "set_datetime", "set_position", "set_hvac_mode", "select_option", "set_temperature", "set_cover_position",
    "set_cover_tilt_position"};

constexpr std::string_view kUnverifiedDomains[] = {"tts",        "script",        "notify",        "logbook",
                                                   "automation", "system_log",    "homeassistant", "persistent_notification"};

template <std::size_t N>
bool listed(const std::string_view (&list)[N], std::string_view value) {
  return std::find(std::begin(list), std::end(list), value) != std::end(list);
}

// The `state` text of a state object, if it has one.
std::optional<std::string> state_text(const Json& state) {
  if (!state.is_object()) return std::nullopt;
  auto it = state.find("state");
  if (it == state.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

// The error code of a failed call, decided from the HTTP status kept on the error.
ToolErrorCode call_error_code(const vexa::Error& error) {
  switch (error.http_status) {
    case 400:
    case 422:
      return ToolErrorCode::SERVICE_INVALID_DATA;
    case 404:
      return ToolErrorCode::RESOURCE_NOT_FOUND;
    case 401:
    case 403:
      return ToolErrorCode::RESOURCE_PERMISSION_DENIED;
    default:
      return ToolErrorCode::SERVICE_CALL_FAILED;
  }
}

Json call_failed(const params::CallServiceParams& p, const vexa::Error& error) {
  std::vector<std::string> suggestions;
  if (p.entity_id) {
    const std::string& id = *p.entity_id;
    suggestions.push_back("Verify '" + id + "' is a real entity_id — call ha_search_entities(query=\"" + id +
                          "\") to find the correct ID.");
    suggestions.push_back("Check the entity's current state and attributes: ha_get_state(entity_id=\"" + id + "\").");
  } else {
    suggestions.emplace_back(
        "No entity_id was supplied. Most services need one — call ha_search_entities first to find the target.");
  }
  suggestions.push_back("Discover valid services for this domain: ha_list_services(domain=\"" + p.domain + "\").");
  suggestions.emplace_back(
      "Universal fallback: ha_call_service(domain=\"homeassistant\", service=\"turn_on\"/\"turn_off\"/\"toggle\", "
      "entity_id=...) works for most on/off entities.");
  suggestions.push_back("For automations/scripts use service=\"trigger\" / \"turn_on\" on the automation.* or script.* "
                        "entity, not '" + p.domain + "." + p.service + "'.");
  Json details = Json::object();
  details["domain"] = p.domain;
  details["service"] = p.service;
  details["entity_id"] = p.entity_id ? Json(*p.entity_id) : Json(nullptr);
  details["parameters"] = p.data ? *p.data : Json(nullptr);
  return error_response(call_error_code(error),
                        "Service call '" + p.domain + "." + p.service + "' failed: " + error.message, suggestions,
                        details);
}

// A value a service sets and the attribute the entity shows it in. Each service here leaves the entity
// active (a light on, a cover at the position, a thermostat at its target), so the value shows;
// devices round it, by at most `tolerance`, or by the entity's own step where it shows one.
struct SetAttribute {
  std::string_view service;
  std::string_view member;     // in the service data
  std::string_view attribute;  // in the entity's attributes
  double tolerance;
  std::string_view step;  // the attribute that holds the entity's own step, if any
  double percent_of = 0;  // when the data gives a percentage: the attribute's full value
};

constexpr SetAttribute kSetAttributes[] = {
    {"turn_on", "brightness", "brightness", 3, {}},
    {"turn_on", "brightness_pct", "brightness", 3, {}, 255},
    {"set_cover_position", "position", "current_position", 1, {}},
    {"set_cover_tilt_position", "tilt_position", "current_tilt_position", 1, {}},
    {"set_temperature", "temperature", "temperature", 0.5, "target_temp_step"},
};

// The value the data asks `set` for, as the entity shows it: a percentage becomes its share of the
// full value, a whole number rounded as Home Assistant rounds it (halves to even: 30 % of 255 is 76).
// None when the service is another or the data holds no number under the member.
std::optional<Json> asked_value(const SetAttribute& set, std::string_view service, const Json& data) {
  const Json* value = set.service == service ? util::member(data, set.member) : nullptr;
  if (!value || !value->is_number()) return std::nullopt;
  if (set.percent_of <= 0) return *value;
  return static_cast<std::int64_t>(std::nearbyint(set.percent_of * value->get<double>() / 100));
}

// Home Assistant turns a light off when turn_on asks for a brightness of 0 (also a brightness_pct
// that rounds to 0): then no brightness shows, and the state text decides.
bool turns_off(std::string_view service, const Json& data) {
  for (const SetAttribute& set : kSetAttributes) {
    if (set.attribute != "brightness") continue;
    if (auto asked = asked_value(set, service, data); asked && *asked == 0) return true;
  }
  return false;
}

// One entity id ("light.kitchen"), not a list of them ("light.a, light.b") nor "all".
bool names_one_entity(std::string_view id) {
  const auto dot = id.find('.');
  return dot != std::string_view::npos && dot > 0 && dot + 1 < id.size() && id.find('.', dot + 1) == std::string_view::npos &&
         id.find_first_of(", \t\n") == std::string_view::npos;
}

// Room for the binary fractions of decimal numbers (21.3 + 0.1 is not 21.4 in a double).
constexpr double kFraction = 1e-9;

// Whether `shown` is `asked` as a device rounds it: brightness within 3 (of 255), positions within 1,
// a temperature within the entity's `target_temp_step` (from `attributes`), else within 0.5.
bool within_rounding(std::string_view attribute, double asked, double shown, const Json& attributes) {
  for (const SetAttribute& set : kSetAttributes) {
    if (set.attribute != attribute) continue;
    double tolerance = set.tolerance;
    const Json* step = set.step.empty() ? nullptr : util::member(attributes, set.step);
    if (step && step->is_number() && step->get<double>() > 0) tolerance = step->get<double>();
    return std::abs(shown - asked) <= tolerance + kFraction;
  }
  return shown == asked;
}

// Whether the state's attributes hold each expected value as a device rounds it (numbers compared as
// numbers: Home Assistant may show 21 as 21.0).
bool holds_attributes(const Json& state, const Json& expected) {
  if (expected.empty()) return true;
  const Json* attributes = util::member(state, "attributes");
  if (!attributes) return false;
  for (const auto& [name, value] : expected.items()) {
    const Json* shown = util::member(*attributes, name);
    if (!shown || !shown->is_number() || !within_rounding(name, value.get<double>(), shown->get<double>(), *attributes)) {
      return false;
    }
  }
  return true;
}

}  // namespace

std::optional<std::string> expected_state(std::string_view service, const std::optional<std::string>& initial,
                                          const Json& data) {
  if (turns_off(service, data)) return "off";
  static constexpr std::pair<std::string_view, std::string_view> kFixed[] = {
      {"turn_on", "on"}, {"turn_off", "off"}, {"open", "open"}, {"close", "closed"}, {"lock", "locked"}, {"unlock", "unlocked"}};
  for (const auto& [name, state] : kFixed) {
    if (service == name) return std::string(state);
  }
  if (service == "toggle" && initial) {
    static constexpr std::pair<std::string_view, std::string_view> kOpposite[] = {
        {"on", "off"}, {"off", "on"}, {"open", "closed"}, {"closed", "open"}, {"locked", "unlocked"}, {"unlocked", "locked"}};
    for (const auto& [from, to] : kOpposite) {
      if (*initial == from) return std::string(to);
    }
  }
  return std::nullopt;
}

Json expected_attributes(std::string_view service, const Json& data) {
  Json expected = Json::object();
  if (turns_off(service, data)) return expected;
  for (const SetAttribute& set : kSetAttributes) {
    if (auto value = asked_value(set, service, data)) expected[std::string(set.attribute)] = *value;
  }
  return expected;
}

vexa::Result<StateChange> wait_for_state_change(const RestClient& rest, std::string_view entity_id,
                                                const std::optional<std::string>& expected,
                                                const std::optional<std::string>& initial, const util::Clock& clock,
                                                const util::CancelFlag& cancelled, const Json& expected_attributes) {
  // The change asked for is an attribute's (a cover's position): the state text may never change.
  const bool by_attributes = !expected_attributes.empty();
  std::optional<std::string> baseline;
  if (!expected && !by_attributes) {
    if (initial) {
      baseline = initial;
    } else {
      auto first = rest.get_state(entity_id);
      if (!first && util::is_auth_failure(first.error())) return std::unexpected(first.error());
      if (first) baseline = state_text(*first);
    }
  }
  std::optional<vexa::Error> refused;
  StateChange change;
  util::poll_until(clock, kStateWaitLimit, kStateWaitInterval, [&] {
    auto state = rest.get_state(entity_id);
    if (!state) {
      if (util::is_auth_failure(state.error())) refused = state.error();
      return refused.has_value();
    }
    const std::string current = state_text(*state).value_or("");
    const bool state_reached = expected ? current == *expected : by_attributes || (baseline && current != *baseline);
    if (state_reached && holds_attributes(*state, expected_attributes)) {
      change = StateChange{true, std::move(*state)};
      return true;
    }
    if (!expected && !by_attributes && !baseline) baseline = current;
    return false;
  }, cancelled);
  if (refused) return std::unexpected(std::move(*refused));
  return change;
}

Json call_service(const RestClient& rest, const params::CallServiceParams& p, const util::Clock& clock,
                  const util::CancelFlag& cancelled) {
  Json data = p.data ? *p.data : Json::object();
  if (p.entity_id && data.is_object()) data["entity_id"] = *p.entity_id;

  // Whether the call's effect is awaited and checked in the entity's state afterwards.
  const bool check = p.wait && p.entity_id && listed(kStateChangingServices, p.service) &&
                     !listed(kUnverifiedDomains, p.domain);

  std::optional<std::string> initial;
  if (p.entity_id) {
    auto state = rest.get_state(*p.entity_id);
    if (state) initial = state_text(*state);
    // Home Assistant runs a service for an entity it does not have without a word and changes
    // nothing: where the effect would be awaited, an answer of success would claim what did not
    // happen. Other services may be meant for entities without a state (recorder.purge_entities
    // purges what is recorded of entities that are gone): those calls are sent as given.
    else if (check && names_one_entity(*p.entity_id) && util::is_not_found(state.error()))
      return error_with_suggestion(ToolErrorCode::ENTITY_NOT_FOUND, "Entity '" + *p.entity_id + "' not found",
                                   "Use ha_search_entities to find the correct entity ID");
  }

  auto answer = p.return_response ? rest.call_service_with_response(p.domain, p.service, data)
                                  : rest.call_service(p.domain, p.service, data);
  if (!answer) return call_failed(p, answer.error());

  Json out = Json::object();
  out["service_called"] = true;
  out["domain"] = p.domain;
  out["service"] = p.service;
  out["entity_id"] = p.entity_id ? Json(*p.entity_id) : Json(nullptr);
  out["parameters"] = p.data ? *p.data : Json(nullptr);
  out["message"] = "Successfully executed " + p.domain + "." + p.service;
  out["result"] = *answer;
  if (p.return_response && answer->is_object() && answer->contains("service_response")) {
    out["service_response"] = (*answer)["service_response"];
  }

  if (check) {
    auto change = wait_for_state_change(rest, *p.entity_id, expected_state(p.service, initial, data), initial, clock,
                                        cancelled, expected_attributes(p.service, data));
    if (!change) {
      // The service has run; a failed check must not read as a failed call.
      out["warning"] = "Service executed but the state change could not be verified: " + change.error().message;
      out["state_change_verified"] = false;
    } else if (change->verified) {
      const Json* state = change->last_state.is_object() && change->last_state.contains("state")
                              ? &change->last_state["state"]
                              : nullptr;
      out["verified_state"] = state ? *state : Json(nullptr);
      out["state_change_verified"] = true;
    } else {
      out["warning"] = "Service executed but state change could not be verified within timeout.";
      out["state_change_verified"] = false;
    }
  }
  return success_response(std::move(out));
}

}  // namespace domobridge::tools::service

namespace domobridge::tools {

BodyResult run_ha_call_service(const ToolHandles& h, params::CallServiceParams&& p) {
  return service::call_service(h.rest, p, h.clock, h.cancelled);
}

}  // namespace domobridge::tools
