/*
 * Implements the ha_get_device, ha_update_device and ha_remove_device tools as registry commands
 * sent over the WebSocket pool. device_summary turns a raw device registry entry into the reported
 * shape: radio_ids reads the entry's identifiers and connections, and integration_type picks one
 * integration from them. get_device needs the device registry and uses the entity registry only
 * when it can be fetched. It then either describes one device through single_device or returns a
 * filtered, paged listing through device_listing. update_device and remove_device each issue
 * registry writes and turn the replies into success or error bodies; the run_ functions at the end
 * only forward the pool from the tool handles.
 */
#include "tools/search/registry.hpp"

#include <algorithm>
#include <unordered_map>

#include <fmt/format.h>

#include "client/commands/registry.hpp"
#include "client/commands/system.hpp"
#include "client/pool.hpp"
#include "error.hpp"
#include "tools/bodies.hpp"
#include "util/fuzzy_search.hpp"
#include "util/helpers.hpp"
#include "util/json_members.hpp"
#include "util/text.hpp"
#include "vexa/log.hpp"

namespace domobridge::tools::registry {

namespace {

constexpr const char* kLogTarget = "domobridge::tools::registry";

using util::as_list;
using util::copy_member;
using util::member;
using util::text_member;

// A list member unchanged when present (null included), else an empty list.
Json list_member(const Json& object, const char* name) {
  const Json* v = member(object, name);
  return v ? *v : Json::array();
}

// A member that is a list, or an empty list.
const Json& list_of(const Json& object, const char* name) {
  // Static so that a reference can be returned when the member is missing or not a list; it lives
  // for the whole program.
  static const Json empty = Json::array();
  const Json* v = member(object, name);
  return v && v->is_array() ? *v : empty;
}

// The name a person gave the device, or the integration's name: an unset (null or empty)
// user-given name does not hide the device's own name.
std::string display_name(const Json& entry) {
  // When both names are unset the result is empty; remove_device then reports "unknown".
  const std::string_view by_user = text_member(entry, "name_by_user");
  return std::string(by_user.empty() ? text_member(entry, "name") : by_user);
}

// The entry with this id in a device registry listing, or null.
const Json* find_device(const Json& devices, std::string_view device_id) {
  // Linear scan that skips entries whose id is missing or not text; the returned pointer points
  // into `devices`, so that listing must outlive it.
  for (const auto& candidate : as_list(devices)) {
    const Json* id = member(candidate, "id");
    if (id && id->is_string() && id->get_ref<const std::string&>() == device_id) return &candidate;
  }
  return nullptr;
}

Json device_not_found(const std::string& device_id) {
  return error_response(ToolErrorCode::ENTITY_NOT_FOUND, "Device not found: " + device_id,
                        {"Use ha_get_device() to find valid device IDs"}, Json{{"device_id", device_id}});
}

// Radio-level facts gathered from one device entry: `sources` holds each identifier domain once,
// in first-seen order; `ieee` and `node_id` are kept only when found; `zigbee2mqtt` marks an MQTT
// identifier that names that bridge.
struct RadioIds {
  std::vector<std::string> sources;
  std::optional<std::string> ieee;
  std::optional<std::string> node_id;
  bool zigbee2mqtt = false;
};

// Z-Wave JS identifiers read "<home id>-<node id>" or "<home id>-<node id>-<product>": the node id
// is the second field.
std::optional<std::string> zwave_node_id(std::string_view id) {
  // Example: "3245146787-5" gives "5", and so does "3245146787-5-271:2:1"; "abc" (no dash) and
  // "abc-" (empty field) give nothing.
  const std::size_t first = id.find('-');
  if (first == std::string_view::npos) return std::nullopt;
  const std::string_view rest = id.substr(first + 1);
  const std::string_view node = rest.substr(0, rest.find('-'));
  if (node.empty()) return std::nullopt;
  return std::string(node);
}

RadioIds radio_ids(const Json& entry) {
  RadioIds ids;
  for (const auto& identifier : list_of(entry, "identifiers")) {
    // Each identifier should be a list like [domain, id]; non-text parts are dropped before
    // indexing, so ["zha", 5, "x"] is read as domain "zha", id "x".
    if (!identifier.is_array()) continue;
    std::vector<std::string> texts;
    for (const auto& part : identifier) {
      if (part.is_string()) texts.push_back(part.get<std::string>());
    }
    if (texts.size() < 2) continue;
    const std::string& domain = texts[0];
    const std::string& id = texts[1];
    // Keeps first-seen order, which integration_type falls back on.
    if (std::find(ids.sources.begin(), ids.sources.end(), domain) == ids.sources.end()) ids.sources.push_back(domain);
    if (domain == "zwave_js") {
      // A later Z-Wave identifier with a readable node id replaces an earlier one.
      if (auto node = zwave_node_id(id)) ids.node_id = std::move(node);
    } else if (domain == "mqtt") {
      // Matched case-insensitively. The address is the text after "_0x" with the prefix restored,
      // e.g. "zigbee2mqtt_0x00158d0001" gives "0x00158d0001".
      if (util::to_lower(id).find("zigbee2mqtt") != std::string::npos) {
        ids.zigbee2mqtt = true;
        if (const std::size_t at = id.find("_0x"); at != std::string::npos) ids.ieee = "0x" + id.substr(at + 3);
      }
    } else if (domain == "zha") {
      // For ZHA the identifier itself is the IEEE address; a later ZHA identifier overwrites it.
      ids.ieee = id;
    }
  }
  // Connections are consulted only when no identifier gave an address; the first ["ieee", text]
  // pair wins.
  if (!ids.ieee) {
    for (const auto& connection : list_of(entry, "connections")) {
      if (connection.is_array() && connection.size() > 1 && connection[0] == "ieee" && connection[1].is_string()) {
        ids.ieee = connection[1].get<std::string>();
        break;
      }
    }
  }
  return ids;
}

// Fixed priority, so a device with identifiers ["mqtt", "zha"] is reported as "zha". A plain MQTT
// device not marked zigbee2mqtt is "mqtt", and a device with no identifiers is "unknown".
std::string integration_type(const RadioIds& ids) {
  auto has = [&](const char* s) { return std::find(ids.sources.begin(), ids.sources.end(), s) != ids.sources.end(); };
  if (has("zha")) return "zha";
  if (ids.zigbee2mqtt) return "zigbee2mqtt";
  if (has("zwave_js")) return "zwave_js";
  if (has("mqtt")) return "mqtt";
  if (!ids.sources.empty()) return ids.sources.front();
  return "unknown";
}

}  // namespace

Json device_summary(const Json& entry) {
  // A non-object entry yields no radio ids and type "unknown", but still produces a summary with
  // the same keys.
  const RadioIds ids = entry.is_object() ? radio_ids(entry) : RadioIds{};
  const std::string name = display_name(entry);
  const std::string type = entry.is_object() ? integration_type(ids) : "unknown";
  Json out = Json::object();
  out["device_id"] = copy_member(entry, "id");
  out["name"] = name;
  for (const char* key : {"manufacturer", "model", "sw_version", "area_id"}) out[key] = copy_member(entry, key);
  out["integration_type"] = type;
  out["integration_sources"] = ids.sources;
  out["via_device_id"] = copy_member(entry, "via_device_id");
  // The address key is added only when one was found, so callers test for its presence rather than
  // for null.
  if (ids.ieee) out["ieee_address"] = *ids.ieee;
  // At most one integration-specific extra is added, chosen by the classified type.
  if (type == "zwave_js" && ids.node_id) {
    out["node_id"] = *ids.node_id;
  } else if (type == "zigbee2mqtt") {
    // For zigbee2mqtt devices the display name doubles as the MQTT friendly name, and the topic
    // hint is built from it.
    out["friendly_name"] = name;
    out["mqtt_topic_hint"] = "zigbee2mqtt/" + name + "/...";
  } else if (type == "zha" && ids.ieee) {
    out["zha_trigger_hint"] = "Use ieee '" + *ids.ieee + "' for zha_event triggers";
  }
  return out;
}

// Returns the first summary whose via_device_id is present and null and whose name contains
// "bridge" in any case. A summary that lacks the via_device_id key is never chosen.
const Json* find_bridge_device(const Json& summaries) {
  for (const auto& summary : as_list(summaries)) {
    const Json* via = member(summary, "via_device_id");
    const Json* name = member(summary, "name");
    if (via && via->is_null() && name && name->is_string() &&
        util::to_lower(name->get_ref<const std::string&>()).find("bridge") != std::string::npos) {
      return &summary;
    }
  }
  return nullptr;
}

// ---- ha_get_device -----------------------------------------------------------------------------

namespace {

// `device_of` maps each entity id to its device id for every registry entry that has both.
// `entities_of` is filled only when entity lists were asked for.
struct EntityIndex {
  std::unordered_map<std::string, std::string> device_of;
  std::unordered_map<std::string, Json> entities_of;  // device id -> list of entity entries
};

EntityIndex index_entities(const Json& registry, bool with_entities) {
  EntityIndex index;
  for (const auto& entry : as_list(registry)) {
    if (!entry.is_object()) continue;
    const std::string entity_id(text_member(entry, "entity_id"));
    const std::string device_id(text_member(entry, "device_id"));
    if (entity_id.empty() || device_id.empty()) continue;
    index.device_of[entity_id] = device_id;
    if (!with_entities) continue;
    Json& list = index.entities_of[device_id];
    // operator[] creates a null value for a new device, so it is made a list before the first
    // push.
    if (list.is_null()) list = Json::array();
    // A present "name" is kept even when null; original_name is used only when the member is
    // absent.
    list.push_back({{"entity_id", entity_id},
                    {"name", entry.contains("name") ? entry["name"] : copy_member(entry, "original_name")},
                    {"platform", copy_member(entry, "platform")}});
  }
  return index;
}

Json entities_of(const EntityIndex& index, const std::string& device_id) {
  auto it = index.entities_of.find(device_id);
  // A device without entities gets a fresh empty list; a found list is returned as a copy.
  return it == index.entities_of.end() ? Json::array() : it->second;
}

// The area (exact), manufacturer and model (case-insensitive substring) filters.
bool passes_filters(const Json& entry, const params::GetDeviceParams& p, const std::string& manufacturer) {
  // Area must match exactly. Manufacturer arrives already lowercased, while model is lowercased
  // here on each call. An empty filter text is a substring of every value and so passes all
  // entries.
  if (p.area_id) {
    const Json* area = member(entry, "area_id");
    if (!area || !area->is_string() || area->get_ref<const std::string&>() != *p.area_id) return false;
  }
  if (p.manufacturer && util::to_lower(text_member(entry, "manufacturer")).find(manufacturer) == std::string::npos) {
    return false;
  }
  if (p.model && util::to_lower(text_member(entry, "model")).find(util::to_lower(*p.model)) == std::string::npos) {
    return false;
  }
  return true;
}

bool passes_integration(const Json& summary, const std::string& integration) {
  // These three are compared with the classified type. Any other name is searched in the
  // identifier domains, so "mqtt" also matches zigbee2mqtt devices, and a device classed "zha" can
  // still match "mqtt".
  if (integration == "zha" || integration == "zwave_js" || integration == "zigbee2mqtt") {
    return text_member(summary, "integration_type") == integration;
  }
  for (const auto& source : list_of(summary, "integration_sources")) {
    if (source.is_string() && source.get_ref<const std::string&>() == integration) return true;
  }
  return false;
}

Json device_listing(const Json& devices, const EntityIndex& index, const params::GetDeviceParams& p) {
  const std::string integration = p.integration ? util::to_lower(*p.integration) : std::string();
  const std::string manufacturer = p.manufacturer ? util::to_lower(*p.manufacturer) : std::string();
  const bool full = p.detail_level == "full";
  Json filtered = Json::array();
  for (const auto& entry : as_list(devices)) {
    // Cheap field filters run before the summary is built; the integration filter runs after,
    // because it reads the summary.
    if (!passes_filters(entry, p, manufacturer)) continue;
    Json summary = device_summary(entry);
    if (p.integration && !passes_integration(summary, integration)) continue;
    if (full) summary["entities"] = entities_of(index, std::string(text_member(entry, "id")));
    filtered.push_back(std::move(summary));
  }
  const std::uint64_t total = filtered.size();
  // Example: 25 matches, offset 20, limit 10 gives count 5 (items 20 to 24). A limit of 0, or an
  // offset at or past the total, gives an empty page.
  const std::uint64_t count = (p.limit == 0 || p.offset >= total) ? 0 : std::min<std::uint64_t>(p.limit, total - p.offset);
  Json page = Json::array();
  for (std::uint64_t i = 0; i < count; ++i) page.push_back(filtered[p.offset + i]);

  Json out = Json::object();
  out["success"] = true;
  // Counts the whole registry, while the pagination metadata counts only the filtered devices.
  out["total_devices"] = as_list(devices).size();
  out["devices"] = std::move(page);
  out["detail_level"] = p.detail_level;
  util::merge_object_fields(out, util::pagination_metadata(total, p.offset, p.limit, count));
  Json filters = Json::array();
  if (p.integration) {
    out["integration_filter"] = *p.integration;
    filters.push_back("integration=" + *p.integration);
  }
  if (p.area_id) {
    out["area_filter"] = *p.area_id;
    filters.push_back("area_id=" + *p.area_id);
  }
  if (p.manufacturer) {
    out["manufacturer_filter"] = *p.manufacturer;
    filters.push_back("manufacturer=" + *p.manufacturer);
  }
  if (!filters.empty()) out["filters"] = std::move(filters);
  // The lowercased filter is compared, so "ZHA" selects the ZHA hint, while the echoed filter
  // keeps the caller's spelling. The bridge is searched among all filtered devices, not just the
  // current page.
  if (p.integration && integration == "zigbee2mqtt") {
    if (const Json* bridge = find_bridge_device(filtered)) {
      out["bridge"] = {{"device_id", copy_member(*bridge, "device_id")},
                       {"name", copy_member(*bridge, "name")},
                       {"ieee_address", copy_member(*bridge, "ieee_address")}};
    }
    out["usage_hint"] = "Use 'friendly_name' for MQTT topics: zigbee2mqtt/{friendly_name}/action";
  } else if (p.integration && integration == "zha") {
    out["usage_hint"] = "Use 'ieee_address' for zha_event triggers in automations";
  } else if (p.integration && integration == "zwave_js") {
    out["usage_hint"] =
        "Use node_id for Z-Wave device identification. Single device lookup includes node status (security, routing).";
  }
  return out;
}

Json single_device(WsPool& ws, const Json& devices, const EntityIndex& index, const std::string& device_id,
                   const params::GetDeviceParams& p) {
  const Json* entry = find_device(devices, device_id);
  if (!entry) return device_not_found(device_id);
  // Entities are reported twice: inside the device and at the top level with their count.
  const Json entities = entities_of(index, device_id);
  Json device = device_summary(*entry);
  device["entities"] = entities;
  device["name_by_user"] = copy_member(*entry, "name_by_user");
  device["default_name"] = copy_member(*entry, "name");
  for (const char* key : {"hw_version", "serial_number", "disabled_by"}) device[key] = copy_member(*entry, key);
  for (const char* key : {"labels", "config_entries", "connections", "identifiers"}) device[key] = list_member(*entry, key);

  const std::string_view type = text_member(device, "integration_type");
  const Json* ieee = member(device, "ieee_address");
  const Json* node_id = member(device, "node_id");
  if (type == "zha" && ieee && ieee->is_string()) {
    // Extra radio queries run only when the summary has the needed address or node id. A failed
    // query is logged and the device is still returned, just without radio_metrics or node_status.
    auto radios = ws.command(ha::commands::zha_devices());
    if (!radios) {
      VLOG_WARN(kLogTarget, "Could not fetch ZHA radio metrics for device {}: {}", device_id, radios.error().message);
    } else {
      for (const auto& radio : as_list(*radios)) {
        const Json* radio_ieee = member(radio, "ieee");
        // Compared as JSON values; the first radio with the same address supplies the metrics.
        if (radio_ieee && radio_ieee->is_string() && *radio_ieee == *ieee) {
          device["radio_metrics"] = {{"lqi", copy_member(radio, "lqi")}, {"rssi", copy_member(radio, "rssi")}};
          break;
        }
      }
    }
  } else if (type == "zwave_js" && node_id && node_id->is_string()) {
    // The node status is requested by device id, not by the parsed node id.
    auto status = ws.command(ha::commands::zwave_node_status(device_id));
    if (!status) {
      VLOG_WARN(kLogTarget, "Could not fetch Z-Wave node status for device {}: {}", device_id, status.error().message);
    } else {
      Json node = Json::object();
      for (const char* key : {"node_id", "status", "is_routing", "is_secure", "highest_security_class",
                              "zwave_plus_version", "is_controller_node"}) {
        node[key] = copy_member(*status, key);
      }
      device["node_status"] = std::move(node);
    }
  }

  Json out = Json::object();
  out["device"] = std::move(device);
  out["entities"] = entities;
  out["entity_count"] = entities.size();
  out["queried_by"] = p.entity_id ? "entity_id" : "device_id";
  out["queried_entity_id"] = p.entity_id ? Json(*p.entity_id) : Json(nullptr);
  return success_response(std::move(out));
}

}  // namespace

vexa::Result<Json> get_device(WsPool& ws, const params::GetDeviceParams& p) {
  // A device registry failure ends the call. An entity registry failure silently becomes an empty
  // list, so devices show no entities and entity_id lookups report not found.
  auto devices = ws.command(ha::commands::device_registry_list());
  if (!devices) return std::unexpected(devices.error());
  auto entity_registry = ws.command(ha::commands::entity_registry_list());
  const Json entities = entity_registry ? std::move(*entity_registry) : Json::array();
  // Entity lists are built only when a single device or full detail will emit them; the
  // entity-to-device map is always built.
  const bool with_entities = p.device_id || p.entity_id || p.detail_level == "full";
  const EntityIndex index = index_entities(entities, with_entities);

  // device_id takes precedence when both device_id and entity_id are given.
  if (p.device_id) return single_device(ws, *devices, index, *p.device_id, p);
  if (p.entity_id) {
    auto it = index.device_of.find(*p.entity_id);
    if (it == index.device_of.end()) {
      return error_response(ToolErrorCode::ENTITY_NOT_FOUND,
                            "Entity '" + *p.entity_id + "' not found or has no associated device",
                            {"Use ha_search_entities() to find valid entity IDs"}, Json{{"entity_id", *p.entity_id}});
    }
    return single_device(ws, *devices, index, it->second, p);
  }
  return device_listing(*devices, index, p);
}

// ---- ha_update_device --------------------------------------------------------------------------

vexa::Result<Json> update_device(WsPool& ws, const params::UpdateDeviceParams& p) {
  // Each supplied field adds to both the request and the list of change descriptions; labels
  // replace the device's labels as a whole.
  Json request = Json::object();
  std::vector<std::string> changes;
  util::add_text_change(request, changes, p.name, "name_by_user", "name", "name cleared");
  util::add_text_change(request, changes, p.area_id, "area_id", "area_id", "area cleared");
  util::add_text_change(request, changes, p.disabled_by, "disabled_by", "disabled_by", "enabled");
  if (p.labels) {
    request["labels"] = *p.labels;
    changes.push_back("labels=" + util::render_list(*p.labels));
  }
  // Nothing was supplied, so the error returns before any registry command is sent.
  if (changes.empty()) {
    return error_response(ToolErrorCode::VALIDATION_INVALID_PARAMETER, "No updates specified",
                          {"Provide at least one of: name, area_id, disabled_by, or labels"},
                          Json{{"device_id", p.device_id}});
  }
  auto updated = ws.command(ha::commands::device_registry_update(p.device_id, request));
  if (!updated) return std::unexpected(updated.error());
  // A non-object reply is read as an empty object, so the echoed fields come from copy_member on
  // empty input.
  const Json result = updated->is_object() ? *updated : Json::object();
  const std::string_view by_user = text_member(result, "name_by_user");
  Json entry = Json::object();
  // Same rule as display_name: the user-given name when non-empty, else the integration's name.
  entry["name"] = by_user.empty() ? copy_member(result, "name") : Json(by_user);
  for (const char* key : {"name_by_user", "area_id", "disabled_by"}) entry[key] = copy_member(result, key);
  entry["labels"] = list_member(result, "labels");

  std::string message = "Device updated: ";
  // Change descriptions are joined with ", " after the fixed prefix.
  for (std::size_t i = 0; i < changes.size(); ++i) message += (i ? ", " : "") + changes[i];
  Json out = Json::object();
  out["device_id"] = p.device_id;
  out["updates"] = changes;
  out["device_entry"] = std::move(entry);
  out["message"] = std::move(message);
  out["note"] = "Remember: Device rename does NOT cascade to entities. Use ha_set_entity(new_entity_id=...) to rename entities.";
  return success_response(std::move(out));
}

// ---- ha_remove_device --------------------------------------------------------------------------

vexa::Result<Json> remove_device(WsPool& ws, const params::RemoveDeviceParams& p) {
  const std::string& device_id = p.device_id;
  // With an explicit config entry, only that one is removed. The device is not looked up first,
  // and the reply always reports one removal.
  if (p.config_entry_id) {
    auto removed = ws.command(ha::commands::device_registry_remove_config_entry(device_id, *p.config_entry_id));
    if (!removed) return std::unexpected(removed.error());
    return success_response(Json{{"device_id", device_id},
                                 {"config_entries_removed", 1},
                                 {"message", "Successfully removed device from 1 config entry"}});
  }

  auto devices = ws.command(ha::commands::device_registry_list());
  if (!devices) return std::unexpected(devices.error());
  const Json* entry = find_device(*devices, device_id);
  if (!entry) return device_not_found(device_id);
  std::string device_name = display_name(*entry);
  if (device_name.empty()) device_name = "unknown";
  std::vector<std::string> config_entries;
  // Non-text config entries are ignored.
  for (const auto& item : list_of(*entry, "config_entries")) {
    if (item.is_string()) config_entries.push_back(item.get<std::string>());
  }
  if (config_entries.empty()) {
    return error_response(ToolErrorCode::SERVICE_CALL_FAILED,
                          "Device has no config entries - cannot be removed via this method",
                          {"This device may be managed by an integration directly. Try disabling it instead."},
                          Json{{"device_id", device_id}, {"device_name", device_name}});
  }

  Json results = Json::array();
  std::size_t succeeded = 0;
  // Every entry is tried even after a failure, and each outcome is recorded.
  for (const auto& config_entry : config_entries) {
    auto removed = ws.command(ha::commands::device_registry_remove_config_entry(device_id, config_entry));
    if (removed) ++succeeded;
    results.push_back({{"config_entry_id", config_entry},
                       {"success", removed.has_value()},
                       {"error", removed ? Json(nullptr) : Json(removed.error().message)}});
  }
  // All removed returns plain success, some removed returns success marked partial with per-entry
  // results, and none removed returns an error carrying those results.
  if (succeeded == config_entries.size()) {
    return success_response(
        Json{{"device_id", device_id},
             {"device_name", device_name},
             {"config_entries_removed", config_entries.size()},
             {"message", fmt::format("Successfully removed device from {} config entry/entries", config_entries.size())}});
  }
  if (succeeded > 0) {
    return success_response(Json{{"partial", true},
                                 {"device_id", device_id},
                                 {"device_name", device_name},
                                 {"removal_results", std::move(results)},
                                 {"message", "Device partially removed - some config entries could not be removed"}});
  }
  return error_response(ToolErrorCode::SERVICE_CALL_FAILED, "Failed to remove device from any config entries",
                        {"Device may be actively managed by its integration. Try disabling it instead."},
                        Json{{"device_id", device_id}, {"removal_results", std::move(results)}});
}

}  // namespace domobridge::tools::registry

namespace domobridge::tools {

// The parameters are passed by reference; the handlers only read them.
BodyResult run_ha_get_device(const ToolHandles& h, params::GetDeviceParams&& p) { return registry::get_device(h.ws, p); }

BodyResult run_ha_update_device(const ToolHandles& h, params::UpdateDeviceParams&& p) {
  return registry::update_device(h.ws, p);
}

BodyResult run_ha_remove_device(const ToolHandles& h, params::RemoveDeviceParams&& p) {
  return registry::remove_device(h.ws, p);
}

}  // namespace domobridge::tools
