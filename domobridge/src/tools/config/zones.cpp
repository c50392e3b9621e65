#include "tools/config/zones.hpp"

#include <cmath>
#include <string>
#include <vector>

#include "client/commands/registry.hpp"
#include "client/commands/zones.hpp"
#include "client/pool.hpp"
#include "error.hpp"
#include "tools/bodies.hpp"
#include "util/id_lists.hpp"
#include "util/json_members.hpp"
#include "util/numbers.hpp"

namespace domobridge::tools::zones {

using Json = nlohmann::ordered_json;

std::optional<Json> validate_zone_coordinates(std::optional<double> latitude, std::optional<double> longitude,
                                              std::optional<double> radius) {
  // Written as "not within" so that NaN is refused too.
  if (latitude && !(std::fabs(*latitude) <= 90.0))
    return invalid_parameter_error(
        "latitude", "Invalid latitude: " + util::plain_decimal(*latitude) + ". Must be between -90 and 90.");
  if (longitude && !(std::fabs(*longitude) <= 180.0))
    return invalid_parameter_error(
        "longitude", "Invalid longitude: " + util::plain_decimal(*longitude) + ". Must be between -180 and 180.");
  if (radius && !(*radius > 0.0))
    return invalid_parameter_error("radius",
                                   "Invalid radius: " + util::plain_decimal(*radius) + ". Must be greater than 0.");
  return std::nullopt;
}

namespace {

// The fields an update changes, in their fixed order.
Json update_fields(const params::SetZoneParams& p) {
  Json fields = Json::object();
  if (p.name) fields["name"] = *p.name;
  if (p.latitude) fields["latitude"] = *p.latitude;
  if (p.longitude) fields["longitude"] = *p.longitude;
  if (p.radius) fields["radius"] = *p.radius;
  if (p.icon) fields["icon"] = *p.icon;
  if (p.passive) fields["passive"] = *p.passive;
  return fields;
}

vexa::Result<Json> update_zone(WsPool& ws, const params::SetZoneParams& p, const std::string& zone_id) {
  Json fields = update_fields(p);
  if (fields.empty())
    return invalid_parameter_error("fields", "No fields to update. Provide at least one field to change.");
  if (auto refused = validate_zone_coordinates(p.latitude, p.longitude, p.radius)) return *refused;

  std::vector<std::string> names;
  for (const auto& [key, value] : fields.items()) names.push_back(key);
  auto answer = ws.command(ha::commands::zone_update(zone_id, fields));
  if (!answer) return vexa::fail(answer.error());

  const Json* answered_id = util::member(*answer, "id");
  const Json* answered_name = util::member(*answer, "name");
  const std::string subject = p.name                                          ? *p.name
                              : answered_name && answered_name->is_string() ? answered_name->get<std::string>()
                                                                              : zone_id;
  Json data = Json::object();
  data["zone_data"] = *answer;
  data["zone_id"] = answered_id ? *answered_id : Json(zone_id);
  data["updated_fields"] = names;
  data["message"] = "Successfully updated zone: " + subject;
  return success_response(std::move(data));
}

vexa::Result<Json> create_zone(WsPool& ws, const params::SetZoneParams& p) {
  if (!p.name || !p.latitude || !p.longitude)
    return invalid_parameter_error("name/latitude/longitude",
                                   "name, latitude, and longitude are required when creating a zone.");
  if (auto refused = validate_zone_coordinates(p.latitude, p.longitude, p.radius)) return *refused;

  auto answer = ws.command(ha::commands::zone_create(*p.name, *p.latitude, *p.longitude,
                                                     p.radius.value_or(kDefaultRadius), p.passive.value_or(false),
                                                     p.icon));
  if (!answer) return vexa::fail(answer.error());
  const Json* answered_id = util::member(*answer, "id");
  Json data = Json::object();
  data["zone_data"] = *answer;
  data["zone_id"] = answered_id ? *answered_id : Json(nullptr);
  data["message"] = "Successfully created zone: " + *p.name;
  return success_response(std::move(data));
}

// A zone asked for by its entity id ("zone.office"): Home Assistant lists stored zones by their
// storage id, which the entity registry keeps as the zone entity's unique_id. Gives the stored zone,
// or null when the entity is unknown, not a stored zone (zone.home, zones from YAML) or the lookup
// fails.
const Json* find_by_entity_id(WsPool& ws, const Json& zones, const std::string& entity_id) {
  if (!entity_id.starts_with("zone.")) return nullptr;
  auto entry = ws.command(ha::commands::entity_registry_get(entity_id));
  if (!entry) return nullptr;
  const Json* unique_id = util::member(*entry, "unique_id");
  if (!unique_id || !unique_id->is_string()) return nullptr;
  return util::find_by_id(zones, "id", unique_id->get_ref<const std::string&>());
}

}  // namespace
}  // namespace domobridge::tools::zones

namespace domobridge::tools {

using zones::Json;

BodyResult run_ha_get_zone(const ToolHandles& h, params::GetZoneParams&& p) {
  auto answer = h.ws.command(ha::commands::zone_list());
  if (!answer) return vexa::fail(answer.error());
  if (!p.zone_id) {
    const std::size_t count = answer->is_array() ? answer->size() : 0;
    Json data = Json::object();
    data["count"] = count;
    data["zones"] = std::move(*answer);
    data["message"] = "Found " + std::to_string(count) + " zone(s)";
    return success_response(std::move(data));
  }
  const Json* zone = util::find_by_id(*answer, "id", *p.zone_id);
  if (!zone) zone = zones::find_by_entity_id(h.ws, *answer, *p.zone_id);
  if (zone) {
    Json data = Json::object();
    data["zone_id"] = *p.zone_id;
    data["zone"] = *zone;
    return success_response(std::move(data));
  }
  Json details = Json::object();
  details["zone_id"] = *p.zone_id;
  details["available_zone_ids"] = util::first_ids(*answer, "id");
  return error_response(ToolErrorCode::ENTITY_NOT_FOUND, "Zone not found: " + *p.zone_id,
                        {"Use ha_get_zone() without zone_id to see all available zones"}, details);
}

BodyResult run_ha_set_zone(const ToolHandles& h, params::SetZoneParams&& p) {
  if (p.zone_id) return zones::update_zone(h.ws, p, *p.zone_id);
  return zones::create_zone(h.ws, p);
}

BodyResult run_ha_remove_zone(const ToolHandles& h, params::RemoveZoneParams&& p) {
  auto answer = h.ws.command(ha::commands::zone_delete(p.zone_id));
  Json details = Json::object();
  details["zone_id"] = p.zone_id;
  if (!answer)
    return error_response(ToolErrorCode::SERVICE_CALL_FAILED, "Failed to remove zone: " + answer.error().message,
                          {"Check Home Assistant connection", "Verify zone_id exists using ha_get_zone()",
                           "Ensure zone is not the 'home' zone (YAML-defined)"},
                          details);
  details["message"] = "Successfully removed zone: " + p.zone_id;
  return success_response(std::move(details));
}

}  // namespace domobridge::tools
