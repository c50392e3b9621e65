/*
 * Serves four tools: system health, config check, restart and core reload. get_system_health takes
 * the health information first, from the websocket, then REST, then a fixed "unknown" object. It
 * adds only the sections named in a comma-separated `include`, and each section reports its own
 * fetch error instead of failing the tool. restart first needs confirm, then a valid config check,
 * before it calls the service. reload_core maps a name to a row of the reload table, or runs every
 * row for "all".
 */
#include "tools/control/system.hpp"

#include <algorithm>
#include <array>
#include <utility>
#include <vector>

#include "client/commands/health.hpp"
#include "client/commands/system.hpp"
#include "client/pool.hpp"
#include "client/rest.hpp"
#include "error.hpp"
#include "tools/bodies.hpp"
#include "util/fuzzy_search.hpp"
#include "util/helpers.hpp"
#include "util/json_members.hpp"
#include "util/restart.hpp"
#include "util/text.hpp"
#include "vexa/json_text.hpp"
#include "vexa/log.hpp"
#include "vexa/text.hpp"

namespace domobridge::tools::system {
namespace {

// Every warning logged here goes under this target.
constexpr std::string_view kLogTarget = "domobridge::tools::system";

// These are the include names recognised; any others are reported back in `warning`.
constexpr std::array<std::string_view, 4> kSections = {"repairs", "zha_network", "zha_network_full", "zwave_network"};

bool requested(const std::vector<std::string>& sections, std::string_view name) {
  return std::find(sections.begin(), sections.end(), name) != sections.end();
}

// For example, " Repairs, ,ZHA_network" gives ["repairs", "zha_network"]. Pieces are trimmed and
// lower-cased, empty pieces are dropped, and duplicates are kept. An absent include gives no
// sections.
std::vector<std::string> section_list(const std::optional<std::string>& include) {
  std::vector<std::string> sections;
  if (!include) return sections;
  std::string_view rest = *include;
  while (true) {
    const std::size_t comma = rest.find(',');
    std::string part = util::to_lower(vexa::text::trim_white_space(rest.substr(0, comma)));
    if (!part.empty()) sections.push_back(std::move(part));
    if (comma == std::string_view::npos) break;
    rest.remove_prefix(comma + 1);
  }
  return sections;
}

// The members of `object` named in `names`, in that order; null for a missing one.
Json pick(const Json& object, std::initializer_list<const char*> names) {
  Json out = Json::object();
  for (const char* name : names) out[name] = util::copy_member(object, name);
  return out;
}

// The health information: the data of the first event ({"type":"initial","data":{...}}), else the
// REST answer, else a fixed "unknown" object.
Json health_info(WsPool& ws, const RestClient& rest) {
  // A websocket answer of any shape ends the search. The REST route is tried only when the
  // websocket command itself fails.
  if (auto answer = ws.command_with_event(ha::commands::system_health_info())) {
    const Json& event = answer->second;
    if (util::text_member(event, "type") == "initial")
      if (const Json* data = util::member(event, "data")) return *data;
    // An event whose type is not "initial", or that has no `data`, is returned whole.
    return event;
  }
  if (auto answer = rest.get("/api/system_health/info")) return std::move(*answer);
  Json unknown = Json::object();
  unknown["status"] = "unknown";
  unknown["message"] = "System health not available";
  return unknown;
}

Json repairs_section(WsPool& ws) {
  Json section = Json::object();
  auto answer = ws.command(ha::commands::repair_issues());
  // A failed fetch still yields a section with an empty list and count 0, plus the error text, so
  // the health answer stays successful.
  if (!answer) {
    VLOG_WARN(kLogTarget, "Failed to fetch repairs: {}", answer.error().message);
    section["issues"] = Json::array();
    section["count"] = 0;
    section["error"] = "Repairs data not available: " + answer.error().message;
    return section;
  }
  const Json* issues = util::member(*answer, "issues");
  section["issues"] = issues ? *issues : Json::array();
  // `count` is 0 when `issues` is not a list.
  section["count"] = section["issues"].is_array() ? section["issues"].size() : 0;
  return section;
}

// Puts a list cut at `limit` into a health section: the list under `name`, how many it holds and how
// many there were; when some were left out, `truncated` and a hint that names the full listing of
// the integration's `things`.
void put_capped_list(Json& section, const char* name, Json listed, std::size_t total, std::size_t limit,
                     std::string_view things, std::string_view integration) {
  // `count` is the size of the cut list, and `total_count` is the size before the cut. With a
  // limit of 50 and 120 devices, truncated is true and the hint reads "Showing 50 of 120 devices.
  // ...".
  const std::size_t count = listed.size();
  section[name] = std::move(listed);
  section["count"] = count;
  section["total_count"] = total;
  if (total > limit) {
    section["truncated"] = true;
    section["hint"] = "Showing " + std::to_string(limit) + " of " + std::to_string(total) + " " + std::string(things) +
                      ". Use ha_get_device(integration='" + std::string(integration) + "') for full device list.";
  }
}

Json zha_section(WsPool& ws, bool full) {
  // The full mode keeps whole device objects, up to its own cap. The summary keeps a few members
  // per device.
  const std::size_t limit = full ? kZhaFullLimit : kZhaSummaryLimit;
  Json section = Json::object();
  auto answer = ws.command(ha::commands::zha_devices());
  if (!answer) {
    VLOG_WARN(kLogTarget, "Failed to fetch ZHA network data: {}", answer.error().message);
    put_capped_list(section, "devices", Json::array(), 0, limit, "devices", "zha");
    section["error"] = "ZHA integration not available or error: " + answer.error().message;
    return section;
  }
  const Json& devices = util::as_list(*answer);
  Json listed = Json::array();
  // The first `limit` devices are taken in the answer's order.
  for (std::size_t i = 0; i < std::min(limit, devices.size()); ++i) {
    const Json& device = devices[i];
    if (full) {
      listed.push_back(device);
      continue;
    }
    Json summary = Json::object();
    summary["ieee"] = util::copy_member(device, "ieee");
    const Json* given = util::member(device, "user_given_name");
    const Json* name = util::member(device, "name");
    // The name comes from user_given_name if that is a string, else from name if that is a string,
    // else it is null.
    summary["name"] = given && given->is_string() ? *given : name && name->is_string() ? *name : Json(nullptr);
    for (const char* member : {"manufacturer", "model", "lqi", "rssi", "available"})
      summary[member] = util::copy_member(device, member);
    listed.push_back(std::move(summary));
  }
  put_capped_list(section, "devices", std::move(listed), devices.size(), limit, "devices", "zha");
  return section;
}

// This gives the same members as a successful Z-Wave section, so readers see one shape either way.
Json empty_zwave(std::string error) {
  Json section = Json::object();
  section["controller"] = Json::object();
  put_capped_list(section, "nodes", Json::array(), 0, kZwaveNodeLimit, "nodes", "zwave_js");
  section["error"] = std::move(error);
  return section;
}

Json zwave_section(WsPool& ws) {
  std::optional<std::string> entry_id;
  // Only the first zwave_js config entry is looked at. If its entry_id is not a string, or the
  // entry list cannot be read, the result is "not found".
  if (auto entries = ws.command(ha::commands::config_entries_get())) {
    for (const Json& entry : util::as_list(*entries)) {
      if (util::text_member(entry, "domain") != "zwave_js") continue;
      if (const Json* id = util::member(entry, "entry_id"); id && id->is_string()) entry_id = id->get<std::string>();
      break;
    }
  }
  if (!entry_id) return empty_zwave("Z-Wave JS integration not found");

  auto status = ws.command(ha::commands::zwave_network_status(*entry_id));
  if (!status) {
    VLOG_WARN(kLogTarget, "Failed to fetch Z-Wave network data: {}", status.error().message);
    return empty_zwave("Z-Wave JS integration not available or error: " + status.error().message);
  }
  // The nodes sit inside the controller; they are listed apart (capped), not inside the copy of it.
  Json controller = util::member(*status, "controller") ? (*status)["controller"] : Json::object();
  Json nodes = Json::array();
  // Nodes come from inside the controller, and are then erased from the copy so they are not
  // listed twice. Otherwise they come from the status answer's top level.
  if (const Json* inner = util::member(controller, "nodes"); inner && inner->is_array()) {
    nodes = *inner;
    vexa::json::erase_member(controller, "nodes");
  } else if (const Json* outer = util::member(*status, "nodes"); outer && outer->is_array()) {
    nodes = *outer;
  }
  Json listed = Json::array();
  // Each kept node is reduced to the picked members, with null for any that are missing.
  for (std::size_t i = 0; i < std::min(kZwaveNodeLimit, nodes.size()); ++i) {
    listed.push_back(pick(nodes[i], {"node_id", "status", "is_routing", "is_secure", "zwave_plus_version",
                                     "is_controller_node"}));
  }
  Json section = Json::object();
  section["controller"] = std::move(controller);
  put_capped_list(section, "nodes", std::move(listed), nodes.size(), kZwaveNodeLimit, "nodes", "zwave_js");
  return section;
}

// The reload targets, in the order "all" reloads them.
struct ReloadTarget {
  std::string_view name;
  std::string_view domain;
  std::string_view service;
};
// Each row holds a public name, the service domain and the service. "core" and "themes" are the
// only rows that use a service other than "reload".
constexpr std::array<ReloadTarget, 17> kReloadTargets = {{
    {"automations", "automation", "reload"},       {"scripts", "script", "reload"},
    {"scenes", "scene", "reload"},                 {"groups", "group", "reload"},
    {"input_booleans", "input_boolean", "reload"}, {"input_numbers", "input_number", "reload"},
    {"input_texts", "input_text", "reload"},       {"input_selects", "input_select", "reload"},
    {"input_datetimes", "input_datetime", "reload"}, {"input_buttons", "input_button", "reload"},
    {"timers", "timer", "reload"},                 {"counters", "counter", "reload"},
    {"templates", "template", "reload"},           {"persons", "person", "reload"},
    {"zones", "zone", "reload"},                   {"core", "homeassistant", "reload_core_config"},
    {"themes", "frontend", "reload_themes"},
}};

// Home Assistant answers a service that is not registered (an integration that is not set up) with
// 400; such a row of "all" is left out silently.
bool is_unregistered_service(const vexa::Error& error) {
  // Both 400 and not-found count as a service that is not registered.
  return error.http_status == 400 || util::is_not_found(error);
}

// This never fails. The message counts only the successful reloads. Rows refused as unregistered
// appear neither in `reloaded` nor in `warnings`, and any other failure becomes a warning.
Json reload_all(const RestClient& rest) {
  std::vector<std::string> reloaded;
  std::vector<std::string> failures;
  for (const ReloadTarget& target : kReloadTargets) {
    auto answer = rest.call_service(target.domain, target.service, Json::object());
    if (answer) {
      reloaded.emplace_back(target.name);
      continue;
    }
    VLOG_WARN(kLogTarget, "Failed to reload {}: {}", target.name, answer.error().message);
    if (!is_unregistered_service(answer.error()))
      failures.push_back(std::string(target.name) + ": " + answer.error().message);
  }
  Json data = Json::object();
  data["message"] = "Reloaded " + std::to_string(reloaded.size()) + " components";
  data["reloaded"] = reloaded;
  if (!failures.empty()) data["warnings"] = failures;
  return success_response(std::move(data));
}

// Only a `result` of exactly "valid" counts as valid.
bool is_valid_check(const Json& answer) { return util::text_member(answer, "result") == "valid"; }

}  // namespace

Json get_system_health(WsPool& ws, const RestClient& rest, const std::optional<std::string>& include) {
  const std::vector<std::string> sections = section_list(include);
  Json result = Json::object();
  const Json info = health_info(ws, rest);
  const std::size_t components = info.is_object() ? info.size() : 0;
  result["health_info"] = info;
  result["component_count"] = components;
  result["message"] = "Retrieved health info for " + std::to_string(components) + " components";

  std::vector<std::string> unknown;
  for (const std::string& section : sections)
    if (std::find(kSections.begin(), kSections.end(), section) == kSections.end()) unknown.push_back(section);
  if (!unknown.empty()) result["warning"] = "Unknown include sections ignored: " + util::join(unknown, ", ");

  if (requested(sections, "repairs")) result["repairs"] = repairs_section(ws);
  if (requested(sections, "zha_network") || requested(sections, "zha_network_full"))
    result["zha_network"] = zha_section(ws, requested(sections, "zha_network_full"));
  if (requested(sections, "zwave_network")) result["zwave_network"] = zwave_section(ws);
  return success_response(std::move(result));
}

vexa::Result<Json> check_config(const RestClient& rest) {
  auto answer = rest.check_config();
  if (!answer) return vexa::fail(answer.error());
  const bool valid = is_valid_check(*answer);
  const Json* given = util::member(*answer, "errors");
  // When `errors` is missing or null, an empty list is used.
  Json errors = given && !given->is_null() ? *given : Json::array();
  std::string message;
  // The message follows the errors' form. A list gives its count and a text is quoted. Any other
  // form, such as an object, reads "0 error(s)".
  if (valid) {
    message = "Configuration is valid";
  } else if (errors.is_array()) {
    message = "Configuration has " + std::to_string(errors.size()) + " error(s)";
  } else if (errors.is_string()) {
    message = "Configuration has errors: " + errors.get<std::string>();
  } else {
    message = "Configuration has 0 error(s)";
  }
  Json data = Json::object();
  data["result"] = valid ? "valid" : "invalid";
  data["is_valid"] = valid;
  data["errors"] = std::move(errors);
  data["message"] = std::move(message);
  return success_response(std::move(data));
}

vexa::Result<Json> restart(const RestClient& rest, bool confirm) {
  // Without confirm, nothing is sent to Home Assistant.
  if (!confirm) {
    Json details = Json::object();
    details["details"] =
        "You must set confirm=True to restart Home Assistant. This is a safety measure to prevent accidental restarts.";
    return error_response(ToolErrorCode::VALIDATION_INVALID_PARAMETER, "Restart not confirmed",
                          {"Run ha_check_config() first to validate configuration",
                           "Call ha_restart(confirm=True) to proceed with restart",
                           "Consider using ha_reload_core() for config-only changes"},
                          details);
  }
  // The config is checked before every restart. A failed check call is a failure, while an invalid
  // config is an error object that carries the config errors.
  auto check = rest.check_config();
  if (!check) return vexa::fail(check.error());
  if (!is_valid_check(*check)) {
    Json details = Json::object();
    details["details"] = "Home Assistant configuration has errors. Fix the errors before restarting.";
    const Json* errors = util::member(*check, "errors");
    details["config_errors"] = errors ? *errors : Json::array();
    return error_response(ToolErrorCode::CONFIG_INVALID, "Configuration is invalid - restart aborted",
                          {"Fix the configuration errors before restarting", "Run ha_check_config() to see the errors"},
                          details);
  }
  auto answer = rest.call_service("homeassistant", "restart", Json::object());
  Json data = Json::object();
  if (answer) {
    data["message"] = "Home Assistant restart initiated. The system will be unavailable for 1-5 minutes.";
    data["warning"] = "Connection will be lost during restart. Wait for Home Assistant to become available again.";
  } else if (util::restart_probably_started(answer.error())) {
    data["message"] = "Home Assistant restart initiated. Connection was closed as expected during restart.";
    data["warning"] = "Wait 1-5 minutes for Home Assistant to restart.";
  } else {
    return vexa::fail(answer.error());
  }
  return success_response(std::move(data));
}

vexa::Result<Json> reload_core(const RestClient& rest, std::string_view component) {
  // The name is lower-cased, then trimmed, so " Scripts " selects "scripts".
  const std::string lowered = util::to_lower(component);
  const std::string target(vexa::text::trim_white_space(lowered));
  if (target == "all") return reload_all(rest);
  // Only the row's public name is matched, not its domain. For example, "automation" is not
  // accepted here.
  for (const ReloadTarget& row : kReloadTargets) {
    if (row.name != target) continue;
    auto answer = rest.call_service(row.domain, row.service, Json::object());
    if (!answer) return vexa::fail(answer.error());
    Json data = Json::object();
    data["message"] = "Successfully reloaded " + target;
    data["target"] = target;
    data["service"] = std::string(row.domain) + "." + std::string(row.service);
    return success_response(std::move(data));
  }
  // The valid list starts with "all", then follows the table's order.
  std::vector<std::string> valid = {"all"};
  for (const ReloadTarget& row : kReloadTargets) valid.emplace_back(row.name);
  Json details = Json::object();
  details["target"] = target;
  details["valid_targets"] = valid;
  return error_response(ToolErrorCode::VALIDATION_INVALID_PARAMETER, "Invalid reload target: " + target,
                        {"Use one of: " + util::join(valid, ", ")}, details);
}

}  // namespace domobridge::tools::system

namespace domobridge::tools {

// Each wrapper below passes only the handles and parameters its body uses.
BodyResult run_ha_get_system_health(const ToolHandles& h, params::GetSystemHealthParams&& p) {
  return system::get_system_health(h.ws, h.rest, p.include);
}

BodyResult run_ha_check_config(const ToolHandles& h, params::CheckConfigParams&&) { return system::check_config(h.rest); }

BodyResult run_ha_restart(const ToolHandles& h, params::RestartParams&& p) { return system::restart(h.rest, p.confirm); }

BodyResult run_ha_reload_core(const ToolHandles& h, params::ReloadCoreParams&& p) {
  return system::reload_core(h.rest, p.component);
}

}  // namespace domobridge::tools
