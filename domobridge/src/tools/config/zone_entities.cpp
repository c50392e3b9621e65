#include "tools/config/zone_entities.hpp"

#include "client/commands/registry.hpp"
#include "client/commands/zones.hpp"
#include "client/pool.hpp"
#include "client/rest.hpp"
#include "error.hpp"
#include "util/helpers.hpp"
#include "util/id_lists.hpp"
#include "util/json_members.hpp"
#include "util/state_list.hpp"

namespace domobridge::tools::zones {

using Json = nlohmann::ordered_json;

namespace {

constexpr std::string_view kEntityPrefix = "zone.";

// The state Home Assistant shows for the entity, or none (also when the request fails).
std::optional<Json> shown_state(const ToolHandles& h, const std::string& entity_id) {
  auto state = h.rest.get_state(entity_id);
  if (!state || util::text_member(*state, "entity_id") != entity_id) return std::nullopt;
  return std::move(*state);
}

// What the registry says of a zone entity: the stored zone its entry's unique_id names (Home
// Assistant registers a stored zone's entity with the storage id as unique_id), nullptr when it names
// none or the entity is not registered (the home zone, YAML zones), none when the lookup fails.
std::optional<const Json*> registered_stored_zone(const ToolHandles& h, const Json& zones, const std::string& entity_id) {
  auto entry = h.ws.command(ha::commands::entity_registry_get(entity_id));
  if (!entry) return util::is_not_found(entry.error()) ? std::optional<const Json*>(nullptr) : std::nullopt;
  const Json* unique_id = util::member(*entry, "unique_id");
  if (!unique_id || !unique_id->is_string()) return nullptr;
  return util::find_by_id(zones, "id", unique_id->get_ref<const std::string&>());
}

// A zone entity that no stored zone holds under the caller's id: the stored zone its registry
// entry's unique_id names, else its state.
ZoneEntity look_up_zone_entity(const ToolHandles& h, const Json& zones, const std::string& entity_id) {
  const auto stored = registered_stored_zone(h, zones, entity_id);
  if (!stored) return {};
  if (*stored) return {*stored, std::nullopt};
  return {nullptr, shown_state(h, entity_id)};
}

Json locked(const std::string& given, const std::string& entity_id, std::string_view verb) {
  Json details = Json::object();
  details["zone_id"] = given;
  details["entity_id"] = entity_id;
  return error_response(ToolErrorCode::RESOURCE_LOCKED, outside_storage_text(entity_id, verb),
                        {"Change the home zone in Home Assistant's general settings (core configuration); change "
                         "another zone in configuration.yaml (or the package that defines it), then reload zones",
                         "Only zones created in the UI or through the API can be " + std::string(verb) +
                             " with this tool"},
                        details);
}

// An entity id, resolved before anything is sent.
ZoneChange change_by_entity_id(const ToolHandles& h, const std::string& entity_id, std::string_view verb,
                               const std::function<ha::Command(const std::string&)>& command) {
  auto zones = h.ws.command(ha::commands::zone_list());
  const ZoneEntity zone = zones ? look_up_zone(h, *zones, entity_id) : ZoneEntity{};
  if (zone.stored) return {std::nullopt, h.ws.command(command(std::string(util::text_member(*zone.stored, "id"))))};
  if (zone.state) return {locked(entity_id, entity_id, verb), Json()};
  return {std::nullopt, h.ws.command(command(entity_id))};
}

// For a bare id Home Assistant refused as not found: the locked answer when "zone.<id>" is a zone
// outside storage, else none.
std::optional<Json> locked_outside_storage(const ToolHandles& h, const std::string& given, std::string_view verb) {
  // Only the stored zones can say that the zone is not one of them.
  auto zones = h.ws.command(ha::commands::zone_list());
  if (!zones || util::find_by_id(*zones, "id", given)) return std::nullopt;
  const std::string entity_id = std::string(kEntityPrefix) + given;
  const ZoneEntity zone = look_up_zone(h, *zones, entity_id);
  if (zone.stored || !zone.state) return std::nullopt;
  return locked(given, entity_id, verb);
}

}  // namespace

ZoneEntity look_up_zone(const ToolHandles& h, const Json& zones, const std::string& given) {
  if (const Json* stored = util::find_by_id(zones, "id", given)) return {stored, std::nullopt};
  if (!given.starts_with(kEntityPrefix)) return {};
  return look_up_zone_entity(h, zones, given);
}

Json zone_from_state(const Json& state) {
  const Json* attributes = util::member(state, "attributes");
  Json zone = Json::object();
  if (!attributes) return zone;
  if (const Json* name = util::member(*attributes, "friendly_name")) zone["name"] = *name;
  for (const char* key : {"latitude", "longitude", "radius", "passive", "icon"})
    if (const Json* value = util::member(*attributes, key)) zone[key] = *value;
  return zone;
}

std::optional<Json> zones_outside_storage(const ToolHandles& h, const Json& zones) {
  auto states = h.rest.get_state_list();
  if (!states) return std::nullopt;
  Json outside = Json::array();
  for (const util::StateRecord& record : *states) {
    if (!record.entity_id.starts_with(kEntityPrefix)) continue;
    const std::string entity_id(record.entity_id);
    // A registry that cannot be read says nothing, and the zone is left out.
    const auto stored = registered_stored_zone(h, zones, entity_id);
    if (!stored || *stored) continue;
    Json zone = Json::object();
    zone["entity_id"] = entity_id;
    zone.update(zone_from_state(util::state_json(record)));
    outside.push_back(std::move(zone));
  }
  return outside;
}

std::string outside_storage_text(const std::string& entity_id, std::string_view verb) {
  return "Zone " + entity_id + " is defined in the core configuration or YAML and cannot be " + std::string(verb) +
         " through the zone API";
}

ZoneChange change_zone(const ToolHandles& h, const std::string& given, std::string_view verb,
                       const std::function<ha::Command(const std::string&)>& command) {
  if (given.starts_with(kEntityPrefix)) return change_by_entity_id(h, given, verb, command);
  auto answer = h.ws.command(command(given));
  if (!answer && util::is_not_found(answer.error())) {
    if (auto refused = locked_outside_storage(h, given, verb)) return {std::move(refused), Json()};
  }
  return {std::nullopt, std::move(answer)};
}

}  // namespace domobridge::tools::zones
