#include "tools/config/zone_entities.hpp"

#include "client/commands/registry.hpp"
#include "client/commands/zones.hpp"
#include "client/pool.hpp"
#include "client/rest.hpp"
#include "error.hpp"
#include "util/helpers.hpp"
#include "util/id_lists.hpp"
#include "util/json_members.hpp"

namespace domobridge::tools::zones {

using Json = nlohmann::ordered_json;

namespace {

// The state Home Assistant shows for the entity, or none (also when the request fails).
std::optional<Json> shown_state(const ToolHandles& h, const std::string& entity_id) {
  auto state = h.rest.get_state(entity_id);
  if (!state || util::text_member(*state, "entity_id") != entity_id) return std::nullopt;
  return std::move(*state);
}

}  // namespace

ZoneEntity look_up_zone_entity(const ToolHandles& h, const Json& zones, const std::string& entity_id) {
  auto entry = h.ws.command(ha::commands::entity_registry_get(entity_id));
  if (entry) {
    // Home Assistant registers a stored zone's entity with the storage id as unique_id.
    const Json* unique_id = util::member(*entry, "unique_id");
    if (unique_id && unique_id->is_string()) {
      if (const Json* stored = util::find_by_id(zones, "id", unique_id->get_ref<const std::string&>()))
        return {stored, std::nullopt};
    }
  } else if (!util::is_not_found(entry.error())) {
    return {};
  }
  return {nullptr, shown_state(h, entity_id)};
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

std::string outside_storage_text(const std::string& entity_id, std::string_view verb) {
  return "Zone " + entity_id + " is defined in the core configuration or YAML and cannot be " + std::string(verb) +
         " through the zone API";
}

std::optional<Json> locked_outside_storage(const ToolHandles& h, const std::string& given, std::string_view verb) {
  // Only the stored zones can say that the zone is not one of them.
  auto zones = h.ws.command(ha::commands::zone_list());
  if (!zones || util::find_by_id(*zones, "id", given)) return std::nullopt;
  const std::string entity_id = given.starts_with("zone.") ? given : "zone." + given;
  const ZoneEntity entity = look_up_zone_entity(h, *zones, entity_id);
  if (!entity.state) return std::nullopt;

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

}  // namespace domobridge::tools::zones
