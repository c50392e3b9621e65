/*
 * Builds the tool catalog served over MCP. A fixed table pairs each tool name with a description,
 * its parameter record's spec, and a route instantiated for that record and body.
 * build_tool_catalog turns each row into a ToolEntry whose input schema is generated from the same
 * spec the binder uses, adds it, then serializes the tools/list answer once. On a call, the
 * entry's route binds the arguments, answers -32602 when binding fails, and otherwise runs the
 * body and maps its result to an MCP outcome. Name checks only log warnings and never stop
 * registration.
 */
#include "tools/catalog.hpp"

#include <algorithm>
#include <string_view>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "tools/binding.hpp"
#include "error.hpp"
#include "tools/bodies.hpp"
#include "tools/params_schema.hpp"
#include "vexa/json_text.hpp"
#include "vexa/log.hpp"

namespace domobridge::tools {
namespace {

using params::Json;

// Longer names get a single length warning and skip the other checks. The warning text repeats 128
// literally, so the two must change together.
constexpr std::size_t kMaxToolNameLength = 128;

// The MCP answer of a body: its JSON value as the tool result, or -32603 with its error's message.
vexa::mcp::Outcome answer(BodyResult&& result) { return tool_outcome(std::move(result)); }
// Overload for bodies that already answer an MCP outcome, such as the camera tool. The outcome is
// returned unchanged, so its content and errors bypass tool_outcome.
vexa::mcp::Outcome answer(vexa::mcp::Outcome&& outcome) { return std::move(outcome); }

// Binds the call's arguments to P and, when they bind, runs the tool body with the call's handles and
// the bound record.
template <class P, auto Body>
vexa::mcp::Outcome route(ToolCallContext ctx) {
  // The arguments pointer may be null. Absent or JSON-null arguments bind as an empty object, so a
  // record with no required fields runs on its defaults.
  auto bound = bind_arguments<P>(ctx.arguments.get());
  if (!bound) {
    // -32602 is JSON-RPC's invalid-params code. The binder's text follows a fixed prefix, for
    // example "failed to deserialize parameters: missing field `x`".
    return std::unexpected(
        vexa::mcp::RpcError{-32602, "failed to deserialize parameters: " + bound.error(), {}});
  }
  // Handles are built per call and only after binding succeeds. They carry the request's cancel
  // flag so a body can notice cancellation.
  const ToolHandles handles = ToolHandles::of(*ctx.server, ctx.request.cancelled);
  // Overload resolution on the body's return type picks the matching answer: BodyResult goes
  // through tool_outcome, and Outcome is passed through.
  return answer(Body(handles, std::move(*bound)));
}

// One row of kTools. spec and route are plain function pointers taken from the record type and
// from the route template instantiated for that record and body.
struct ToolDefinition {
  std::string_view name;
  std::string_view description;
  const params::RecordSpec& (*spec)();
  vexa::mcp::Outcome (*route)(ToolCallContext);
};

// The macro stringizes the tool name and pastes run_ before it, so each row needs a body in
// bodies.hpp named run_<tool> that accepts that Params type by rvalue. A missing or mismatched
// body fails to compile.
#define DOMO_TOOL(tool, Params, description) \
  ToolDefinition { #tool, description, &params::Params::spec, &route<params::Params, &run_##tool> }

// clang-format off
// Every tool, in registration order.
const ToolDefinition kTools[] = {
    DOMO_TOOL(ha_search_entities, SearchEntitiesParams,
              R"(PRIMARY tool for finding entities (lights, switches, sensors, valves, pumps, covers, locks, thermostats, media players, cameras, plants, irrigation, etc.) by name, area, or domain. Use FIRST to look up any entity_id. Set exact_match=false for fuzzy matching. Empty query + domain_filter lists all entities of that type.)"),
    DOMO_TOOL(ha_get_overview, GetOverviewParams,
              R"(Get a system overview of Home Assistant: entity counts by domain, HA version, location, timezone, areas, active notifications. Call FIRST before broad searches to learn the home's scale, naming, and rooms. Supports minimal/standard/full detail levels.)"),
    DOMO_TOOL(ha_deep_search, DeepSearchParams,
              R"(Search INSIDE automation/script/helper/dashboard CONFIGURATIONS — NOT for finding entity IDs. Use to find automations by what they DO (call a specific service, reference an entity, contain an action). For entity IDs by name, use ha_search_entities.)"),
    DOMO_TOOL(ha_get_state, GetStateParams,
              R"(Get current state, value, and attributes of one or more entities (lights, switches, sensors, thermostats, covers, locks, valves, pumps, fans, media players, cameras, plants). Use to CHECK if something is on/off/open/closed, read sensor values, temperatures, battery, brightness. Pass a single entity_id or a list (max 100).)"),
    DOMO_TOOL(ha_call_service, CallServiceParams,
              R"(DESTRUCTIVE: PRIMARY tool to CONTROL any Home Assistant entity — turn on/off, toggle, open/close, lock/unlock, start/stop, set, trigger, activate, run, water. Use for lights, switches, valves, pumps, covers, locks, thermostats, fans, media players, vacuums, scenes, scripts, automations, irrigation/sprinklers. Services follow domain.service (light.turn_on, switch.turn_on, valve.open_valve, climate.set_temperature, script.turn_on, automation.trigger).)"),
    DOMO_TOOL(ha_bulk_control, BulkControlParams,
              R"(DESTRUCTIVE: Execute MULTIPLE device control operations in parallel or sequentially — turn on/off many lights, open/close several valves, water a whole zone, lock all doors, set thermostats. Each op specifies entity_id + action (or domain+service) + optional parameters/timeout/validate_first. Blast radius scales with count — review every entity_id first.)"),
    DOMO_TOOL(ha_get_operation_status, GetOperationStatusParams,
              R"(Check real-time status of one or more device operations initiated by ha_bulk_control or ha_call_service, by operation ID. For current entity states, use ha_get_state instead.)"),
    DOMO_TOOL(ha_config_get_automation, GetAutomationParams,
              R"(Get full automation config (triggers, conditions, actions, mode) by entity_id or unique_id. Omit identifier to list all automations.)"),
    DOMO_TOOL(ha_config_set_automation, SetAutomationParams,
              R"(Create or update a Home Assistant automation. Provide full config with alias, triggers, conditions, and actions. Supports regular and blueprint-based automations. Use ha_config_get_category to assign a category.)"),
    DOMO_TOOL(ha_config_remove_automation, RemoveAutomationParams,
              R"(Delete an automation by entity_id or unique_id.)"),
    DOMO_TOOL(ha_config_get_script, GetScriptParams,
              R"(Get script config by entity_id or script_id. Omit identifier to list all scripts.)"),
    DOMO_TOOL(ha_config_set_script, SetScriptParams,
              R"(Create or update a Home Assistant script (named sequence of actions callable via script.turn_on). Provide sequence of actions, alias, mode (single/restart/queued/parallel). Supports blueprint-based scripts via use_blueprint.)"),
    DOMO_TOOL(ha_config_remove_script, RemoveScriptParams,
              R"(Delete a script by entity_id or script_id.)"),
    DOMO_TOOL(ha_config_get_dashboard, GetDashboardParams,
              R"(List dashboards, get dashboard config, or search for cards within a dashboard.)"),
    DOMO_TOOL(ha_config_set_dashboard, SetDashboardParams,
              R"(Create or update a dashboard. Set title, icon, sidebar visibility, or full Lovelace config.)"),
    DOMO_TOOL(ha_config_delete_dashboard, DeleteDashboardParams,
              R"(Delete a storage-mode dashboard by URL path.)"),
    DOMO_TOOL(ha_config_list_dashboard_resources, ListResourcesParams,
              R"(List Lovelace dashboard resources (JS/CSS modules).)"),
    DOMO_TOOL(ha_config_set_dashboard_resource, SetResourceParams,
              R"(Create or update a Lovelace resource (JS module or CSS file).)"),
    DOMO_TOOL(ha_config_delete_dashboard_resource, DeleteResourceParams,
              R"(Delete a Lovelace resource by ID.)"),
    DOMO_TOOL(ha_config_list_helpers, ListHelpersParams,
              R"(List helper entities by type (input_boolean, input_number, counter, timer, schedule, etc).)"),
    DOMO_TOOL(ha_config_set_helper, SetHelperParams,
              R"(Create or update a helper entity: input_boolean, input_number, input_text, input_select, input_datetime, input_button, counter, timer, schedule, zone, person, tag. Used for UI toggles, numeric sliders, countdown timers, weekly schedules. For template sensors, use ha_set_config_entry_helper.)"),
    DOMO_TOOL(ha_config_remove_helper, RemoveHelperParams,
              R"(Delete a helper entity by entity_id.)"),
    DOMO_TOOL(ha_get_helper_schema, GetHelperSchemaParams,
              R"(Get the config flow schema for a helper type, showing available fields and their types.)"),
    DOMO_TOOL(ha_set_config_entry_helper, SetConfigEntryHelperParams,
              R"(Create or update config-entry-based helpers (template sensors, groups, min/max, etc).)"),
    DOMO_TOOL(ha_set_entity, SetEntityParams,
              R"(Update entity registry properties: area/room, display name, icon, enabled/disabled, hidden, aliases, labels, voice-assistant exposure (Alexa/Google/Assist), or RENAME entity_id. Also renames associated device via new_device_name. Supports bulk ops. WARNING: enabled=false removes from state machine (registry disable, not the same as turning off).)"),
    DOMO_TOOL(ha_get_entity, GetEntityParams,
              R"(Get entity registry info for one or more entities (name, area, icon, labels, etc).)"),
    DOMO_TOOL(ha_remove_entity, RemoveEntityParams,
              R"(Remove an entity from the entity registry.)"),
    DOMO_TOOL(ha_get_device, GetDeviceParams,
              R"(Get device info or list devices with filters (area, integration, manufacturer, model). Includes Zigbee (ZHA/Zigbee2MQTT — ieee_address, LQI, RSSI) and Z-Wave JS enrichment (node_id, node_status). Lookup by entity_id, device_id, or browse all.)"),
    DOMO_TOOL(ha_update_device, UpdateDeviceParams,
              R"(Update a device in the device registry: rename display name, assign to area/room, disable/enable, set labels. Renaming a device does NOT rename its entities — use ha_set_entity(new_entity_id=...) for that.)"),
    DOMO_TOOL(ha_remove_device, RemoveDeviceParams,
              R"(Remove an orphaned device from the device registry.)"),
    DOMO_TOOL(ha_config_list_areas, ListAreasParams,
              R"(List all areas with entity counts.)"),
    DOMO_TOOL(ha_config_set_area, SetAreaParams,
              R"(Create or update an area (name, icon, floor, aliases, labels).)"),
    DOMO_TOOL(ha_config_remove_area, RemoveAreaParams,
              R"(Delete an area by ID.)"),
    DOMO_TOOL(ha_config_list_floors, ListFloorsParams,
              R"(List all floors with area assignments.)"),
    DOMO_TOOL(ha_config_set_floor, SetFloorParams,
              R"(Create or update a floor (name, level, icon).)"),
    DOMO_TOOL(ha_config_remove_floor, RemoveFloorParams,
              R"(Delete a floor by ID.)"),
    DOMO_TOOL(ha_config_get_label, GetLabelParams,
              R"(List labels or get a specific label by ID.)"),
    DOMO_TOOL(ha_config_set_label, SetLabelParams,
              R"(Create or update a label (name, color, icon, description).)"),
    DOMO_TOOL(ha_config_remove_label, RemoveLabelParams,
              R"(Delete a label by ID.)"),
    DOMO_TOOL(ha_config_get_category, GetCategoryParams,
              R"(List categories for a scope (automation, script, helper, etc).)"),
    DOMO_TOOL(ha_config_set_category, SetCategoryParams,
              R"(Create or update a category in a scope.)"),
    DOMO_TOOL(ha_config_remove_category, RemoveCategoryParams,
              R"(Delete a category from a scope.)"),
    DOMO_TOOL(ha_config_list_groups, ListGroupsParams,
              R"(List all entity groups.)"),
    DOMO_TOOL(ha_config_set_group, SetGroupParams,
              R"(Create or update an entity group.)"),
    DOMO_TOOL(ha_config_remove_group, RemoveGroupParams,
              R"(Delete an entity group.)"),
    DOMO_TOOL(ha_get_zone, GetZoneParams,
              R"(List zones or get a specific zone by ID.)"),
    DOMO_TOOL(ha_set_zone, SetZoneParams,
              R"(Create or update a zone (name, latitude, longitude, radius).)"),
    DOMO_TOOL(ha_remove_zone, RemoveZoneParams,
              R"(Delete a zone by ID.)"),
    DOMO_TOOL(ha_config_get_calendar_events, GetCalendarEventsParams,
              R"(Get calendar events for a calendar entity within a date range.)"),
    DOMO_TOOL(ha_config_set_calendar_event, SetCalendarEventParams,
              R"(Create or update a calendar event.)"),
    DOMO_TOOL(ha_config_remove_calendar_event, RemoveCalendarEventParams,
              R"(Delete a calendar event by UID.)"),
    DOMO_TOOL(ha_get_todo, GetTodoParams,
              R"(Get todo items from a list entity, optionally filtered by status.)"),
    DOMO_TOOL(ha_set_todo_item, SetTodoItemParams,
              R"(Add or update a todo item (summary, status, due date, description).)"),
    DOMO_TOOL(ha_remove_todo_item, RemoveTodoItemParams,
              R"(Remove a todo item by UID.)"),
    DOMO_TOOL(ha_get_history, GetHistoryParams,
              R"(Get entity state HISTORY from the HA recorder. Use for troubleshooting ('why was the bedroom cold last night'), past events ('did the garage door open while I was away'), or trends over hours/days/weeks. source='history' for raw state changes (~10 days); source='statistics' for long-term aggregates. Supports relative time like '24h', '7d', '30d'.)"),
    DOMO_TOOL(ha_get_logs, GetLogsParams,
              R"(Read Home Assistant LOGS from logbook (entity state-change history), system log (errors/warnings), raw error_log, or supervisor add-on container logs. Use to investigate errors, troubleshoot why an automation failed, or check add-on output. Supports keyword search, level filter (ERROR/WARNING/INFO), entity filter, time range.)"),
    DOMO_TOOL(ha_get_automation_traces, GetAutomationTracesParams,
              R"(Debug automation/script execution by retrieving detailed TRACES — shows what triggered it, which conditions passed/failed, which actions ran, errors, and variable values. Use when an automation didn't fire or produced wrong results. Omit run_id to list recent runs; provide run_id for details.)"),
    DOMO_TOOL(ha_get_integration, GetIntegrationParams,
              R"(List or inspect integrations/config entries. Filter by domain or entry_id.)"),
    DOMO_TOOL(ha_set_integration_enabled, SetIntegrationEnabledParams,
              R"(Enable or disable an integration config entry.)"),
    DOMO_TOOL(ha_delete_config_entry, DeleteIntegrationParams,
              R"(Delete an integration config entry.)"),
    DOMO_TOOL(ha_list_services, ListServicesParams,
              R"(List or search available Home Assistant services (actions) that can be called via ha_call_service. Filter by domain (light, switch, climate, valve, media_player, etc.) or query. Use detail_level='full' to see parameter schemas. Useful for discovering what actions exist for a domain.)"),
    DOMO_TOOL(ha_get_blueprint, GetBlueprintParams,
              R"(List blueprints or get a specific blueprint config. Supports automation and script domains.)"),
    DOMO_TOOL(ha_import_blueprint, ImportBlueprintParams,
              R"(Import a blueprint from a URL (GitHub, community forums, etc).)"),
    DOMO_TOOL(ha_get_camera_image, GetCameraImageParams,
              R"(Get a live camera snapshot as a base64-encoded image — use when the user asks to SEE, SHOW, VIEW, or CHECK a camera, front door, doorbell, pet, delivery, garage, baby monitor, backyard, or security feed. Returns MCP ImageContent. Supports width/height resize to reduce tokens.)"),
    DOMO_TOOL(ha_list_files, ListFilesParams,
              R"(List files in allowed directories (requires domobridge_tools component).)"),
    DOMO_TOOL(ha_read_file, ReadFileParams,
              R"(Read a file from allowed paths (requires domobridge_tools component).)"),
    DOMO_TOOL(ha_write_file, WriteFileParams,
              R"(Write a file to allowed directories (requires domobridge_tools component).)"),
    DOMO_TOOL(ha_delete_file, DeleteFileParams,
              R"(DESTRUCTIVE: Permanently delete a file from allowed config directories. Requires confirm=true. Requires domobridge_tools component.)"),
    DOMO_TOOL(ha_hacs_search, HacsSearchParams,
              R"(Search HACS repositories by name, description, or category.)"),
    DOMO_TOOL(ha_hacs_repository_info, HacsInfoParams,
              R"(Get detailed information about a HACS repository.)"),
    DOMO_TOOL(ha_hacs_add_repository, HacsAddParams,
              R"(Add a custom repository to HACS.)"),
    DOMO_TOOL(ha_hacs_download, HacsDownloadParams,
              R"(Download and install a HACS repository.)"),
    DOMO_TOOL(ha_get_addon, GetAddonParams,
              R"(List addons or get details for a specific addon by slug.)"),
    DOMO_TOOL(ha_call_addon_api, CallAddonApiParams,
              R"(POTENTIALLY DESTRUCTIVE: Call an add-on's HTTP or WebSocket API endpoint (e.g. Node-RED flows, ESPHome compile/validate, Frigate, Mosquitto, AdGuard). POST/PUT/DELETE can modify addon config or trigger flows. Use websocket=true for streaming endpoints. Requires ha_get_addon to discover slugs/ports.)"),
    DOMO_TOOL(ha_check_config, CheckConfigParams,
              R"(Validate Home Assistant configuration files for errors WITHOUT applying changes. Always run this BEFORE ha_restart to avoid bringing up HA with a broken config.)"),
    DOMO_TOOL(ha_restart, RestartParams,
              R"(DESTRUCTIVE: Restart the entire Home Assistant instance. Requires confirm=true. Checks config validity first and aborts if invalid. All automations are unavailable during restart (typically 1-5 min). Connection to this MCP server will drop temporarily.)"),
    DOMO_TOOL(ha_reload_core, ReloadCoreParams,
              R"(Reload specific HA components (automations, scripts, scenes, groups, input_*, timers, counters, templates, persons, zones, core, themes, or 'all') WITHOUT a full restart. Much faster than ha_restart. Use after editing YAML configs to pick up changes.)"),
    DOMO_TOOL(ha_get_system_health, GetSystemHealthParams,
              R"(Get detailed Home Assistant system health: component status, repair items, network info, Zigbee (ZHA) radio diagnostics with per-device LQI/RSSI, and Z-Wave JS network status. Use include='repairs,zha_network,zwave_network' for optional sections.)"),
    DOMO_TOOL(ha_get_updates, GetUpdatesParams,
              R"(Check for available updates (core, OS, addons, HACS).)"),
    DOMO_TOOL(ha_eval_template, EvalTemplateParams,
              R"(Evaluate a Jinja2 template in Home Assistant context to TEST template expressions or compute a value from live state. Access states(), state_attr(), is_state(), now(), areas, devices. Useful for debugging template sensors, automations, and condition expressions before saving.)"),
    DOMO_TOOL(ha_report_issue, ReportIssueParams,
              R"(Generate diagnostic information for bug reports including HA version, entity counts, and system info.)"),
    DOMO_TOOL(ha_install_mcp_tools, InstallMcpToolsParams,
              R"(Install the domobridge_tools custom component via HACS for filesystem and YAML config editing.)"),
    DOMO_TOOL(ha_get_entity_exposure, GetEntityExposureParams,
              R"(Get or list voice-assistant EXPOSURE settings — which entities are exposed to Assist (Conversation), Alexa, or Google Assistant. Use when configuring voice control. Omit entity_id to list all exposed entities.)"),
    DOMO_TOOL(ha_config_set_yaml, ConfigSetYamlParams,
              R"(DESTRUCTIVE: Add, replace, or remove top-level YAML keys in configuration.yaml or package files (for YAML-only features like command_line sensors, rest sensors, MQTT platform). action='remove' deletes sections. Requires reload or restart afterward. Prefer ha_config_set_automation/script/helper when possible. Requires domobridge_tools component.)"),
    DOMO_TOOL(ha_backup_create, BackupCreateParams,
              R"(Create a Home Assistant backup.)"),
    DOMO_TOOL(ha_backup_restore, BackupRestoreParams,
              R"(DESTRUCTIVE: Restore Home Assistant from a backup — OVERWRITES the current instance configuration, automations, scripts, and (when restore_database=true) state history. A safety backup is created first when possible. HA will restart after restore. Requires confirm=true.)"),
};
// clang-format on

#undef DOMO_TOOL

// Byte-by-byte ASCII test, independent of locale. Only letters, digits, underscore, dash and dot
// pass.
bool is_allowed_name_char(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-' ||
         c == '.';
}

// The characters of a name that are not allowed, each once, in order of first appearance. A byte above
// 0x7F starts a UTF-8 sequence that is kept whole.
std::vector<std::string> disallowed_characters(std::string_view name) {
  std::vector<std::string> found;
  for (std::size_t i = 0; i < name.size();) {
    // A character is one byte unless the byte is at or above 0x80, in which case it grows below.
    std::size_t len = 1;
    // Bytes of the form 10xxxxxx that follow join the character. For example, the two bytes of "é"
    // form one entry instead of two.
    if (static_cast<unsigned char>(name[i]) >= 0x80) {
      while (i + len < name.size() && (static_cast<unsigned char>(name[i + len]) & 0xC0) == 0x80) ++len;
    }
    std::string ch(name.substr(i, len));
    i += len;
    // Only single allowed bytes are skipped. A multi-byte sequence never passes this test, so it
    // is always reported.
    if (ch.size() == 1 && is_allowed_name_char(ch[0])) continue;
    // Linear de-duplication that keeps first-appearance order: "a b c!" yields [" ", "!"], with
    // the second space dropped.
    if (std::find(found.begin(), found.end(), ch) == found.end()) found.push_back(std::move(ch));
  }
  return found;
}

// Every line goes out at warn level under one target: a header naming the tool, one indented line
// per warning, then three fixed advice lines.
void log_name_warnings(std::string_view name, const std::vector<std::string>& warnings) {
  constexpr std::string_view target = "domobridge::tools::catalog";
  VLOG_WARN(target, "Tool name validation warning for \"{}\":", name);
  for (const auto& w : warnings) VLOG_WARN(target, "  - {}", w);
  VLOG_WARN(target, "Tool registration will proceed, but this may cause compatibility issues.");
  VLOG_WARN(target, "Consider updating the tool name to conform to the MCP tool naming standard.");
  VLOG_WARN(target, "See SEP: Specify Format for Tool Names, the MCP proposal on the format of tool names.");
}

}  // namespace

// Empty and over-length names return at once with a single warning; otherwise every check runs and
// the warnings add up. Example: "-my tool" gives the spaces warning, the dash warning, the
// invalid-characters warning listing " ", and the allowed-set line.
std::vector<std::string> tool_name_warnings(std::string_view name) {
  std::vector<std::string> warnings;
  if (name.empty()) {
    warnings.emplace_back("Tool name cannot be empty");
    return warnings;
  }
  // Length is counted in bytes, so each byte of a multi-byte character counts toward the 128.
  if (name.size() > kMaxToolNameLength) {
    warnings.push_back(fmt::format("Tool name exceeds maximum length of 128 characters (current: {})", name.size()));
    return warnings;
  }
  // Spaces and commas are also disallowed characters, so a name containing them gets this warning
  // and is listed again in the invalid-characters warning.
  if (name.find(' ') != std::string_view::npos) {
    warnings.emplace_back("Tool name contains spaces, which may cause parsing issues");
  }
  if (name.find(',') != std::string_view::npos) {
    warnings.emplace_back("Tool name contains commas, which may cause parsing issues");
  }
  // front and back are safe here because the empty case already returned.
  if (name.front() == '-' || name.back() == '-') {
    warnings.emplace_back("Tool name starts or ends with a dash, which may cause parsing issues in some contexts");
  }
  if (name.front() == '.' || name.back() == '.') {
    warnings.emplace_back("Tool name starts or ends with a dot, which may cause parsing issues in some contexts");
  }
  // Dash and dot are allowed characters, so names that only start or end with them get the
  // position warnings and no invalid-characters warning.
  const auto invalid = disallowed_characters(name);
  if (!invalid.empty()) {
    std::string list;
    for (const auto& ch : invalid) {
      // Each character is quoted and the entries are joined with ", ", for example "\" \", \"!\"".
      if (!list.empty()) list += ", ";
      list += '"' + ch + '"';
    }
    warnings.push_back("Tool name contains invalid characters: " + list);
    // Added only alongside the invalid-characters warning, never on its own.
    warnings.emplace_back("Allowed characters are: A-Z, a-z, 0-9, underscore (_), dash (-), and dot (.)");
  }
  return warnings;
}

// Linear scan by exact, case-sensitive name; returns nullptr when no entry matches. add keeps
// names unique, so the first match is the only one.
const ToolEntry* ToolCatalog::find(std::string_view name) const {
  for (const auto& e : entries_) {
    if (e.name == name) return &e;
  }
  return nullptr;
}

// Warnings are logged but the entry is always stored. The check runs even when the name replaces
// an existing entry.
void ToolCatalog::add(ToolEntry entry) {
  if (auto warnings = tool_name_warnings(entry.name); !warnings.empty()) log_name_warnings(entry.name, warnings);
  for (auto& existing : entries_) {
    if (existing.name == entry.name) {
      // A repeated name replaces the earlier entry in place, so the entry keeps the earlier
      // position in tools/list.
      existing = std::move(entry);
      return;
    }
  }
  // New names are appended, so the list follows the order in which entries are added.
  entries_.push_back(std::move(entry));
}

// Builds {"tools":[{name, description, inputSchema}, ...]} in entry order and keeps the serialized
// text. add never refreshes it, so this must run after the last add.
void ToolCatalog::write_list_result() {
  Json tools = Json::array();
  for (const auto& e : entries_) {
    Json descriptor = Json::object();
    descriptor["name"] = e.name;
    descriptor["description"] = e.description;
    // input_schema is dereferenced without a check, so every entry must carry a schema before this
    // runs; build_tool_catalog sets one for each row.
    descriptor["inputSchema"] = *e.input_schema;
    tools.push_back(std::move(descriptor));
  }
  // Serialized once here, not per request, so answering tools/list costs no JSON work.
  list_result_json_ = vexa::json::dump(Json{{"tools", std::move(tools)}});
}

// Registers the rows of kTools in table order and then writes the list answer once.
ToolCatalog build_tool_catalog() {
  ToolCatalog catalog;
  for (const auto& tool : kTools) {
    ToolEntry entry;
    entry.name = std::string(tool.name);
    entry.description = std::string(tool.description);
    // The schema comes from the same spec that bind_arguments uses, so the advertised fields and
    // the accepted fields come from one source.
    entry.input_schema = std::make_shared<const Json>(params::input_schema(tool.spec()));
    // The table's function pointer is wrapped in a shared RouteAdapter, so copies of the entry
    // share one route.
    entry.route = std::make_shared<const RouteAdapter>(tool.route);
    // The entry keeps the address of the object tool.spec() returns, so that object must live as
    // long as the catalog.
    entry.record = &tool.spec();
    catalog.add(std::move(entry));
  }
  // Runs after the last add, so the serialized list includes every row, with any duplicate names
  // already collapsed.
  catalog.write_list_result();
  return catalog;
}

}  // namespace domobridge::tools
