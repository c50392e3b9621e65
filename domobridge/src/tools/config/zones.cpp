/*
 * Implements the zone tools over Home Assistant's zone commands. Reading either lists the stored
 * zones, with the zones shown without storage set beside them, or finds one zone by storage id or
 * entity id. Setting creates a zone when no zone_id is given and updates it otherwise. Updates and
 * removals go through change_zone, which gives a locked answer for a zone outside storage.
 * Coordinates are checked before any command is sent.
 */
#include "tools/config/zones.hpp"

#include <cmath>
#include <string>
#include <vector>

#include "client/commands/zones.hpp"
#include "client/pool.hpp"
#include "error.hpp"
#include "tools/bodies.hpp"
#include "tools/config/zone_entities.hpp"
#include "util/helpers.hpp"
#include "util/id_lists.hpp"
#include "util/json_members.hpp"
#include "util/numbers.hpp"

namespace domobridge::tools::zones {

using Json = nlohmann::ordered_json;

// The checks run in order (latitude, longitude, radius) and only the first failure is returned, so
// latitude 95 with radius 0 reports only the latitude; an absent value is never checked.
std::optional<Json> validate_zone_coordinates(std::optional<double> latitude, std::optional<double> longitude,
                                              std::optional<double> radius) {
  // Written as "not within" so that NaN is refused too.
  if (latitude && !(std::fabs(*latitude) <= 90.0))
    return invalid_parameter_error(
        "latitude", "Invalid latitude: " + util::plain_decimal(*latitude) + ". Must be between -90 and 90.");
  if (longitude && !(std::fabs(*longitude) <= 180.0))
    return invalid_parameter_error(
        "longitude", "Invalid longitude: " + util::plain_decimal(*longitude) + ". Must be between -180 and 180.");
  // A radius of 0.0 fails "> 0.0", as does a negative or NaN radius.
  if (radius && !(*radius > 0.0))
    return invalid_parameter_error("radius",
                                   "Invalid radius: " + util::plain_decimal(*radius) + ". Must be greater than 0.");
  return std::nullopt;
}

namespace {

// The fields an update changes, in their fixed order.
Json update_fields(const params::SetZoneParams& p) {
  // ordered_json keeps insertion order, so these fields are sent and later listed in
  // updated_fields in this order, whatever order the caller gave them in.
  Json fields = Json::object();
  if (p.name) fields["name"] = *p.name;
  if (p.latitude) fields["latitude"] = *p.latitude;
  if (p.longitude) fields["longitude"] = *p.longitude;
  if (p.radius) fields["radius"] = *p.radius;
  if (p.icon) fields["icon"] = *p.icon;
  if (p.passive) fields["passive"] = *p.passive;
  return fields;
}

vexa::Result<Json> update_zone(const ToolHandles& h, const params::SetZoneParams& p, const std::string& zone_id) {
  Json fields = update_fields(p);
  // A call that names only zone_id is refused here, before coordinates are checked or any command
  // or lookup is made.
  if (fields.empty())
    return invalid_parameter_error("fields", "No fields to update. Provide at least one field to change.");
  if (auto refused = validate_zone_coordinates(p.latitude, p.longitude, p.radius)) return *refused;

  // For example, a call giving radius and icon reports ["radius", "icon"].
  std::vector<std::string> names;
  for (const auto& [key, value] : fields.items()) names.push_back(key);
  // change_zone calls the builder with the storage id it resolved, which differs from zone_id when
  // an entity id such as "zone.office" was given; fields is captured by reference and outlives the
  // call.
  ZoneChange change = change_zone(h, zone_id, "changed",
                                  [&](const std::string& id) { return ha::commands::zone_update(id, fields); });
  // A locked answer stands in for Home Assistant's answer and is returned unchanged.
  if (change.locked) return std::move(*change.locked);
  auto& answer = change.answer;
  if (!answer) return vexa::fail(answer.error());

  const Json* answered_id = util::member(*answer, "id");
  const Json* answered_name = util::member(*answer, "name");
  // The message names the new name if one was given, else the name Home Assistant answered with,
  // else the id the caller gave.
  const std::string subject = p.name                                          ? *p.name
                              : answered_name && answered_name->is_string() ? answered_name->get<std::string>()
                                                                              : zone_id;
  Json data = Json::object();
  data["zone_data"] = *answer;
  // The answered id is preferred, so a caller who gave an entity id gets back the storage id when
  // the answer carries one.
  data["zone_id"] = answered_id ? *answered_id : Json(zone_id);
  data["updated_fields"] = names;
  data["message"] = "Successfully updated zone: " + subject;
  return success_response(std::move(data));
}

vexa::Result<Json> create_zone(WsPool& ws, const params::SetZoneParams& p) {
  // Radius falls back to kDefaultRadius and passive to false; icon is passed on as optional.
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
  // zone_id is null when the answer carries no id.
  data["zone_id"] = answered_id ? *answered_id : Json(nullptr);
  data["message"] = "Successfully created zone: " + *p.name;
  return success_response(std::move(data));
}

Json found(const std::string& zone_id, Json zone) {
  Json data = Json::object();
  data["zone_id"] = zone_id;
  data["zone"] = std::move(zone);
  return success_response(std::move(data));
}

// The zone `zone_id` names: a stored zone (by its id, or by its entity id), else a zone Home
// Assistant shows without storing it (zone.home, zones from YAML), answered from its state.
std::optional<Json> find_zone(const ToolHandles& h, const Json& zones, const std::string& zone_id) {
  // A stored zone is returned as stored. A zone known only from its state is rebuilt from that
  // state and marked with its source and the note that it cannot be changed.
  const ZoneEntity zone = look_up_zone(h, zones, zone_id);
  if (zone.stored) return found(zone_id, *zone.stored);
  if (!zone.state) return std::nullopt;
  Json data = found(zone_id, zone_from_state(*zone.state));
  data["source"] = "core_config_or_yaml";
  data["note"] = outside_storage_text(zone_id, "changed");
  return data;
}

}  // namespace
}  // namespace domobridge::tools::zones

namespace domobridge::tools {

using zones::Json;

BodyResult run_ha_get_zone(const ToolHandles& h, params::GetZoneParams&& p) {
  auto answer = h.ws.command(ha::commands::zone_list());
  if (!answer) return vexa::fail(answer.error());
  if (!p.zone_id) {
    // A non-array answer counts as zero zones and is still returned under "zones".
    const std::size_t count = answer->is_array() ? answer->size() : 0;
    Json data = Json::object();
    data["count"] = count;
    data["zones"] = std::move(*answer);
    data["message"] = "Found " + std::to_string(count) + " zone(s)";
    // The zone list holds only stored zones; the home zone and YAML zones are listed apart (only
    // beside a list, which alone can say which zones are stored).
    std::optional<Json> outside;
    // Zones outside storage are looked for only when the list is an array. When the states cannot
    // be read, neither the note nor zones_outside_storage is added.
    if (data["zones"].is_array()) outside = zones::zones_outside_storage(h, data["zones"]);
    if (outside && !outside->empty()) {
      data["note"] = std::to_string(outside->size()) +
                     " zone(s) defined in the core configuration or YAML are listed under zones_outside_storage: "
                     "they are read from their state and cannot be changed or removed through the zone API";
      data["zones_outside_storage"] = std::move(*outside);
    }
    return success_response(std::move(data));
  }
  // The single-zone lookup reuses the same list. On a miss, the error lists ids taken from it by
  // util::first_ids.
  if (auto zone = zones::find_zone(h, *answer, *p.zone_id)) return std::move(*zone);
  Json details = Json::object();
  details["zone_id"] = *p.zone_id;
  details["available_zone_ids"] = util::first_ids(*answer, "id");
  return error_response(ToolErrorCode::ENTITY_NOT_FOUND, "Zone not found: " + *p.zone_id,
                        {"Use ha_get_zone() without zone_id to see all available zones"}, details);
}

BodyResult run_ha_set_zone(const ToolHandles& h, params::SetZoneParams&& p) {
  // The presence of zone_id alone chooses between update and create.
  if (p.zone_id) return zones::update_zone(h, p, *p.zone_id);
  return zones::create_zone(h.ws, p);
}

BodyResult run_ha_remove_zone(const ToolHandles& h, params::RemoveZoneParams&& p) {
  zones::ZoneChange change =
      zones::change_zone(h, p.zone_id, "removed", [](const std::string& id) { return ha::commands::zone_delete(id); });
  // A zone outside storage gets its locked answer rather than the removal failure below.
  if (change.locked) return std::move(*change.locked);
  const auto& answer = change.answer;
  Json details = Json::object();
  details["zone_id"] = p.zone_id;
  // Any failure of the delete command becomes SERVICE_CALL_FAILED with Home Assistant's message.
  // On success, the same details object becomes the success body.
  if (!answer)
    return error_response(ToolErrorCode::SERVICE_CALL_FAILED, "Failed to remove zone: " + answer.error().message,
                          {"Check Home Assistant connection", "Verify zone_id exists using ha_get_zone()",
                           "Ensure zone is not the 'home' zone (YAML-defined)"},
                          details);
  details["message"] = "Successfully removed zone: " + p.zone_id;
  return success_response(std::move(details));
}

}  // namespace domobridge::tools
