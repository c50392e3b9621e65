/*
 * Implements the three dashboard tools over Home Assistant's Lovelace WebSocket commands.
 * config_get_dashboard either lists the dashboards, reads one configuration with its hash and
 * size, or searches it through find_cards. config_set_dashboard checks the id and the parameter
 * combination, then goes to transform or to configure. transform edits an existing configuration
 * with a python_transform program, and only when config_hash matches. configure creates the
 * dashboard if needed, updates its metadata through the storage id taken from the list, and saves
 * a whole configuration after an optional hash check. delete_dashboard resolves a storage id from
 * the list by id or url_path before deleting. The default dashboard is addressed without a
 * url_path through command_url_path.
 */
#include "tools/automation/dashboards.hpp"

#include <utility>
#include <vector>

#include "client/commands/lovelace.hpp"
#include "client/pool.hpp"
#include "error.hpp"
#include "tools/bodies.hpp"
#include "util/helpers.hpp"
#include "util/json_members.hpp"
#include "util/python_sandbox/python_sandbox.hpp"
#include "util/text.hpp"
#include "vexa/json_text.hpp"
#include "vexa/utf8.hpp"

namespace domobridge::tools::dashboards {

namespace {

namespace commands = ha::commands;
using Suggestions = std::vector<std::string>;

// The url_path name of the default dashboard. Commands for it carry no url_path, and the tools
// accept "default" as another name for it.
constexpr std::string_view kDefaultDashboard = "lovelace";
// Home Assistant's error code for a dashboard that has no stored configuration (never saved, or not
// a dashboard at all).
constexpr std::string_view kConfigNotFound = "config_not_found";

// Added by get_config when the compact configuration reaches kLargeConfigBytes.
const char* const kLargeConfigHint =
    "Large config detected. To make targeted edits: (1) fetch current config, (2) modify it, (3) send the full "
    "modified config back via 'config' parameter.";
// Set by configure when metadata is given for a dashboard that counts as existing but has no
// string id in the list, such as the default dashboard counted as existing without a list entry.
const char* const kNoStorageIdHint =
    "Metadata fields were provided but could not be applied: dashboard has no storage ID (likely the built-in "
    "default dashboard). Config changes were still saved.";

// The `details` member of every error built by failure, so each error names its action and
// dashboard.
Json details(std::string_view action, const Json& url_path) {
  Json out = Json::object();
  out["action"] = action;
  out["url_path"] = url_path;
  return out;
}

// Validation errors pass their own code; everything else defaults to SERVICE_CALL_FAILED.
Json failure(std::string_view message, Suggestions suggestions, std::string_view action, const Json& url_path,
             ToolErrorCode code = ToolErrorCode::SERVICE_CALL_FAILED) {
  return error_response(code, message, suggestions, details(action, url_path));
}

// The `url_path` of a dashboard's commands: none for the default dashboard, which Home Assistant
// addresses without one.
std::optional<std::string> command_url_path(std::string_view id) {
  if (id == kDefaultDashboard) return std::nullopt;
  return std::string(id);
}

// Gives 0 for anything that is not an object, so a null or array configuration never gets the
// large-config hint.
std::size_t compact_size(const Json& config) { return config.is_object() ? vexa::json::dump(config).size() : 0; }

// JSON null where compute_config_hash gives nothing, which is the case for any value that is not
// an object.
Json hash_or_null(const Json& config) {
  auto hash = compute_config_hash(config);
  return hash ? Json(*hash) : Json(nullptr);
}

// ---- ha_config_get_dashboard ----

Json list_dashboards(WsPool& ws) {
  auto listed = ws.command(commands::dashboards_list());
  if (!listed) {
    return error_response(ToolErrorCode::SERVICE_CALL_FAILED, "Failed to list dashboards: " + listed.error().message,
                          {"Check Home Assistant connection", "Verify WebSocket connection is active"});
  }
  Json data = Json::object();
  data["action"] = "list";
  // Read before the array is moved into `data`. A response that is not an array counts as 0.
  const std::size_t count = listed->is_array() ? listed->size() : 0;
  data["dashboards"] = std::move(*listed);
  data["count"] = count;
  return success_response(std::move(data));
}

// Needs p.dashboard_id to be set. config_get_dashboard only reaches this function without a
// search, and in that case the id is present. The size and hash are computed before `config` is
// moved into the answer.
Json get_config(const params::GetDashboardParams& p, Json config) {
  Json data = Json::object();
  data["action"] = "get";
  data["url_path"] = *p.dashboard_id;
  const std::size_t size = compact_size(config);
  Json hash = hash_or_null(config);
  data["config"] = std::move(config);
  data["config_hash"] = std::move(hash);
  data["config_size_bytes"] = size;
  if (size >= kLargeConfigBytes) data["hint"] = kLargeConfigHint;
  return success_response(std::move(data));
}

Json find_card(const params::GetDashboardParams& p, const Json& config, const Json& url_path) {
  // A null or non-object configuration has nothing to search and is reported as a failure, not as
  // zero matches.
  if (!config.is_object()) {
    return failure("Dashboard config is empty or invalid", {"Initialize dashboard with ha_config_set_dashboard"},
                   "find_card", url_path);
  }
  // Refused as a validation error because a strategy configuration holds no explicit card list to
  // search.
  if (config.contains("strategy")) {
    return failure("Strategy dashboards have no explicit cards to search",
                   {"Use 'Take Control' in HA UI to convert to editable", "Or create a non-strategy dashboard"},
                   "find_card", url_path, ToolErrorCode::VALIDATION_FAILED);
  }
  Json matches = find_cards(config, p.entity_id, p.card_type, p.heading, p.include_config);
  // Filters the caller left out are reported as null in search_criteria.
  auto optional_text = [](const std::optional<std::string>& v) { return v ? Json(*v) : Json(nullptr); };
  Json criteria = Json::object();
  criteria["entity_id"] = optional_text(p.entity_id);
  criteria["card_type"] = optional_text(p.card_type);
  criteria["heading"] = optional_text(p.heading);
  Json data = Json::object();
  data["action"] = "find_card";
  data["url_path"] = url_path;
  data["config_hash"] = hash_or_null(config);
  data["search_criteria"] = std::move(criteria);
  const std::size_t count = matches.size();
  data["matches"] = std::move(matches);
  data["match_count"] = count;
  // The hint depends only on whether any match was found.
  data["hint"] = count == 0 ? "No matches found. Try broader search criteria."
                            : "Fetch full config with ha_config_get_dashboard(), modify the matched card, then send "
                              "the full config back via ha_config_set_dashboard(config=...)";
  return success_response(std::move(data));
}

// ---- ha_config_set_dashboard ----

// 'my-new-dash' -> 'My New Dash': hyphens become spaces and each piece between spaces starts with its
// first character upper-cased (fully: 'ß' becomes 'SS').
std::string title_from_id(std::string_view id) {
  std::string title;
  bool piece_start = true;
  for (std::size_t i = 0; i < id.size();) {
    // Steps one whole UTF-8 character at a time, so a multi-byte first letter is upper-cased as a
    // unit. Only '-' and ' ' split pieces: 'living_room-tv' gives 'Living_room Tv', and 'a--b'
    // gives 'A  B'.
    const std::size_t length = vexa::next_utf8_char(id, i).length;
    const std::string_view character = id.substr(i, length);
    i += length;
    if (character == "-" || character == " ") {
      title += ' ';
      piece_start = true;
    } else if (piece_start) {
      title += util::to_upper(character);
      piece_start = false;
    } else {
      title += character;
    }
  }
  return title;
}

// The first list entry (an object) whose `url_path` is the id.
const Json* entry_with_url_path(const Json& listed, std::string_view id) {
  for (const Json& entry : util::as_list(listed)) {
    const Json* url_path = util::member(entry, "url_path");
    // Entries without a string url_path are skipped rather than compared.
    if (url_path && url_path->is_string() && url_path->get_ref<const std::string&>() == id) return &entry;
  }
  return nullptr;
}

// The list entry's `id`, which is the storage id that dashboard_update needs. There is none for a
// null entry or for an id that is not a string.
std::optional<std::string> storage_id_of(const Json* entry) {
  const Json* id = entry ? util::member(*entry, "id") : nullptr;
  if (id && id->is_string()) return id->get<std::string>();
  return std::nullopt;
}

// Only used to suggest a valid id in the hyphen error: 'my_dash' becomes 'my-dash'.
std::string underscores_to_hyphens(std::string id) {
  for (char& c : id)
    if (c == '_') c = '-';
  return id;
}

// The common hash-mismatch error; only the second suggestion differs between transform and
// configure.
Json conflict(std::string_view action, const Json& url_path, std::string second_suggestion) {
  return failure("Dashboard modified since last read (conflict)",
                 {"Call ha_config_get_dashboard() again", std::move(second_suggestion)}, action, url_path);
}

// Reads the stored configuration with the same reload flag that config_get_dashboard sets for
// searches. It refuses an unreadable or non-object configuration, compares hashes, runs the
// program on `config` in place, and saves the result. config_set_dashboard has already ensured
// that p.config_hash is set.
Json transform(const ToolHandles& h, const params::SetDashboardParams& p, const std::string& id) {
  const Json url_path = id;
  auto current = h.ws.command(commands::dashboard_config(command_url_path(id), true));
  if (!current) {
    return failure("Dashboard not found or inaccessible: " + current.error().message,
                   {"python_transform requires an existing dashboard", "Use 'config' parameter to create a new dashboard",
                    "Verify dashboard exists with ha_config_get_dashboard()"},
                   "python_transform", url_path);
  }
  Json config = std::move(*current);
  if (!config.is_object()) {
    return failure("Current dashboard config is invalid", {"Initialize dashboard with 'config' parameter first"},
                   "python_transform", url_path);
  }
  // A stale hash stops the call before the program runs, so nothing is edited or saved.
  if (compute_config_hash(config) != *p.config_hash)
    return conflict("python_transform", url_path, "Use the fresh config_hash from that response");

  util::python_sandbox::SandboxLimits limits;
  // The sandbox reads time only through h.clock; the lambda holds a reference to it and is used
  // only during this call.
  limits.clock = [&clock = h.clock] { return clock.now(); };
  // The program edits `config` in place. A returned text means it was refused, and `config` is
  // then not saved.
  std::optional<std::string> refused = util::python_sandbox::run_python_transform(*p.python_transform, config, limits);
  // Only a JSON object is a dashboard configuration: anything else is refused before it is saved.
  if (!refused && !config.is_object()) refused = "the result is not a JSON object";
  if (refused) {
    return failure("python_transform evaluation failed: " + *refused,
                   {"Verify the expression uses the supported Python subset",
                    "See ha_config_set_dashboard() docstring for allowed operations",
                    "Fallback: fetch config, modify locally, send full config via 'config' parameter"},
                   "python_transform", url_path, ToolErrorCode::VALIDATION_INVALID_PARAMETER);
  }
  // Hashed before `config` is moved into the save command. The returned config_hash therefore
  // describes exactly what was saved and can guard the next write.
  Json hash = hash_or_null(config);
  auto saved = h.ws.command(commands::dashboard_config_save(command_url_path(id), std::move(config)));
  if (!saved) {
    return failure("Failed to save transformed config: " + saved.error().message,
                   {"Verify the expression produces a valid Lovelace config", "Check that you have admin permissions"},
                   "python_transform", url_path);
  }
  Json data = Json::object();
  data["action"] = "python_transform";
  data["url_path"] = id;
  data["python_expression"] = *p.python_transform;
  data["config_hash"] = std::move(hash);
  data["message"] = "Dashboard " + id + " updated via Python transform";
  return success_response(std::move(data));
}

// The state of one call in configuration mode.
struct Progress {
  // True when the list holds an entry with this url_path, or for the default dashboard even
  // without one.
  bool exists = false;
  // Used for dashboard_update and reported as dashboard_id. It is looked up again after a create.
  std::optional<std::string> storage_id;
  // Only one hint is kept. check_hash runs after the metadata step, so its large-config hint
  // replaces kNoStorageIdHint.
  std::optional<std::string> hint;
  bool metadata_updated = false;
  bool config_updated = false;
};

// The hash check before a whole configuration replaces an existing one. Nothing when the write may go
// on (the hash matches, or Home Assistant holds no configuration yet), else the error object. Any
// other failed read refuses the write: saving without the check could overwrite changes the caller
// has not seen.
std::optional<Json> check_hash(const ToolHandles& h, const std::string& id, const std::string& expected,
                               Progress& progress) {
  const Json url_path = id;
  auto current = h.ws.command(commands::dashboard_config(command_url_path(id), true));
  if (!current) {
    // The remote error code config_not_found lets the write go on, so a dashboard that was never
    // saved can receive its first configuration.
    if (current.error().remote_code == kConfigNotFound) return std::nullopt;
    return failure("Could not read the current dashboard config to check config_hash, so nothing was saved: " +
                       current.error().message,
                   {"Retry the call", "Call ha_config_get_dashboard() again and use the fresh config_hash",
                    "Omit config_hash to force replace"},
                   "set", url_path);
  }
  // A stored value that is not an object has no hash to compare against, so the write goes on
  // unchecked.
  if (!current->is_object()) return std::nullopt;
  if (compute_config_hash(*current) != expected)
    return conflict("set", url_path, "Use the fresh config_hash, or omit config_hash to force replace");
  if (const std::size_t size = compact_size(*current); size >= kLargeConfigBytes) {
    progress.hint = "Replaced large config (" + std::to_string(size) +
                    " bytes). For targeted edits, fetch current config, modify it, and send the full modified config "
                    "back.";
  }
  return std::nullopt;
}

Json configure(const ToolHandles& h, const params::SetDashboardParams& p, const std::string& id) {
  const Json url_path = id;
  Progress progress;
  // A failed list reads as an empty array. Every id except the default then counts as new, and a
  // create is attempted.
  const Json listed = util::value_or(h.ws.command(commands::dashboards_list()), Json::array());
  const Json* entry = entry_with_url_path(listed, id);
  progress.exists = entry != nullptr || id == kDefaultDashboard;
  progress.storage_id = storage_id_of(entry);

  const bool metadata_given = p.title || p.icon || p.show_in_sidebar || p.require_admin;
  // Metadata for a new dashboard goes into the create command below instead of a separate update.
  if (progress.exists && metadata_given) {
    if (progress.storage_id) {
      auto updated = h.ws.command(
          commands::dashboard_update(*progress.storage_id, p.title, p.icon, p.show_in_sidebar, p.require_admin));
      if (!updated) {
        return failure("Failed to update dashboard metadata: " + updated.error().message,
                       {"Check that you have admin permissions", "Verify dashboard is in storage mode (not YAML mode)"},
                       "update", url_path);
      }
      progress.metadata_updated = true;
    } else {
      progress.hint = kNoStorageIdHint;
    }
  }

  if (!progress.exists) {
    // Without a title, 'my-new-dash' is created as 'My New Dash'. require_admin defaults to false
    // and show_in_sidebar to true.
    const std::string title = p.title ? *p.title : title_from_id(id);
    auto created = h.ws.command(commands::dashboard_create(id, title, p.require_admin.value_or(false),
                                                           p.show_in_sidebar.value_or(true), p.icon));
    if (!created) {
      return failure("Failed to create dashboard: " + created.error().message,
                     {"Check that you have admin permissions", "Ensure url_path is unique"}, "create", url_path);
    }
    // Lists again to learn the storage id the create assigned. If that list fails, dashboard_id is
    // left out of the answer.
    const Json relisted = util::value_or(h.ws.command(commands::dashboards_list()), Json::array());
    progress.storage_id = storage_id_of(entry_with_url_path(relisted, id));
  }

  if (p.config) {
    // A dashboard created just now has nothing to conflict with, so only existing ones are
    // checked. Without config_hash the save is a forced replace.
    if (p.config_hash && progress.exists) {
      if (auto refused = check_hash(h, id, *p.config_hash, progress)) return std::move(*refused);
    }
    auto saved = h.ws.command(commands::dashboard_config_save(command_url_path(id), *p.config));
    if (!saved) {
      return failure("Failed to save dashboard config: " + saved.error().message,
                     {"Verify config format is valid Lovelace JSON", "Check that you have admin permissions",
                      "Ensure all entity IDs in config exist"},
                     "set", url_path);
    }
    progress.config_updated = true;
  }

  Json data = Json::object();
  // `exists` holds the state before this call, so a created dashboard reports action "create" and
  // dashboard_created true.
  data["action"] = progress.exists ? "update" : "create";
  data["url_path"] = id;
  data["dashboard_created"] = !progress.exists;
  data["config_updated"] = progress.config_updated;
  data["metadata_updated"] = progress.metadata_updated;
  data["message"] = "Dashboard " + id + " " + (progress.exists ? "updated" : "created") + " successfully";
  if (progress.storage_id) data["dashboard_id"] = *progress.storage_id;
  if (progress.hint) data["hint"] = *progress.hint;
  return success_response(std::move(data));
}

}  // namespace

Json config_get_dashboard(const ToolHandles& h, const params::GetDashboardParams& p) {
  const bool search = p.entity_id || p.card_type || p.heading;
  // Lists when asked to, or when neither a dashboard nor any search filter is given.
  if (p.list_only || (!p.dashboard_id && !search)) return list_dashboards(h.ws);

  std::optional<std::string> command_path;
  // Both "lovelace" and "default", and an absent id when searching, leave the path empty, so the
  // default dashboard is read.
  if (p.dashboard_id && *p.dashboard_id != kDefaultDashboard && *p.dashboard_id != "default") command_path = p.dashboard_id;
  // A search always forces a fresh read; a plain get does so only with force_reload.
  auto config = h.ws.command(commands::dashboard_config(command_path, search || p.force_reload));
  const Json url_path = p.dashboard_id ? Json(*p.dashboard_id) : Json(nullptr);
  if (!config) {
    return failure("Failed to get dashboard: " + config.error().message,
                   {"Verify dashboard exists with ha_config_get_dashboard()", "Check HA connection"},
                   search ? "find_card" : "get", url_path);
  }
  if (search) return find_card(p, *config, url_path);
  return get_config(p, std::move(*config));
}

Json config_set_dashboard(const ToolHandles& h, const params::SetDashboardParams& p) {
  // "default" becomes "lovelace", so every later step and every answer use the single default
  // name.
  const std::string id = p.dashboard_id == "default" ? std::string(kDefaultDashboard) : p.dashboard_id;
  const Json url_path = id;
  // Ids without a hyphen are refused, the default excepted: 'mydash' is rejected, and 'my_dash'
  // gets the suggestion 'my-dash'.
  if (id.find('-') == std::string::npos && id != kDefaultDashboard) {
    return failure("url_path must contain a hyphen (-)",
                   {"Try '" + underscores_to_hyphens(id) + "' instead", "Use format like 'my-dashboard' or 'mobile-view'",
                    "Use 'lovelace' or 'default' to edit the default dashboard"},
                   "set", url_path, ToolErrorCode::VALIDATION_INVALID_PARAMETER);
  }
  if (p.config && p.python_transform) {
    return failure("Cannot use both config and python_transform simultaneously",
                   {"Use only ONE of: config or python_transform", "config: Full replacement",
                    "python_transform: Targeted edits (recommended)"},
                   "set", url_path, ToolErrorCode::VALIDATION_INVALID_PARAMETER);
  }
  if (p.python_transform && !p.config_hash) {
    return failure("config_hash is required for python_transform",
                   {"Call ha_config_get_dashboard() first", "Use the config_hash from that response"},
                   "python_transform", url_path, ToolErrorCode::VALIDATION_INVALID_PARAMETER);
  }
  // With neither config nor python_transform given, configure still runs, creating the dashboard
  // or changing only its metadata.
  if (p.python_transform) return transform(h, p, id);
  return configure(h, p, id);
}

Json delete_dashboard(const ToolHandles& h, const params::DeleteDashboardParams& p) {
  const std::string& wanted = p.dashboard_id;
  // A failed list reads as empty, and the call then ends with RESOURCE_NOT_FOUND.
  const Json listed = util::value_or(h.ws.command(commands::dashboards_list()), Json::array());
  std::optional<std::string> resolved;
  for (const Json& entry : util::as_list(listed)) {
    const Json* id = util::member(entry, "id");
    // Entries without a string storage id are skipped, since dashboard_delete needs one.
    if (!id || !id->is_string()) continue;
    const Json* url_path = util::member(entry, "url_path");
    const bool by_url_path = url_path && url_path->is_string() && url_path->get_ref<const std::string&>() == wanted;
    // The first entry whose id or url_path equals the given text wins, so a url_path such as
    // 'my-dash' resolves to its storage id.
    if (id->get_ref<const std::string&>() == wanted || by_url_path) {
      resolved = id->get<std::string>();
      break;
    }
  }
  Json details = Json::object();
  details["action"] = "delete";
  details["dashboard_id"] = wanted;
  if (!resolved) {
    return error_response(ToolErrorCode::RESOURCE_NOT_FOUND,
                          "No dashboard found with ID or URL path '" + wanted +
                              "'. Use ha_config_get_dashboard() to see available dashboards.",
                          {"Use ha_config_get_dashboard() to see available dashboards"}, details);
  }
  auto deleted = h.ws.command(commands::dashboard_delete(*resolved));
  Json data = Json::object();
  data["action"] = "delete";
  data["dashboard_id"] = wanted;
  if (!deleted) {
    // Decided by Home Assistant's error code: its message echoes the id the call named.
    if (!util::is_not_found(deleted.error())) {
      return error_response(ToolErrorCode::SERVICE_CALL_FAILED, "Failed to delete dashboard: " + deleted.error().message,
                            {"Verify dashboard exists and is storage-mode", "Check that you have admin permissions",
                             "Use ha_config_get_dashboard() to see available dashboards",
                             "Cannot delete YAML-mode or default dashboard"},
                            details);
    }
    // A not-found reply from the delete itself is answered as success, so repeating a delete does
    // not fail.
    data["message"] = "Dashboard already deleted or does not exist";
    return success_response(std::move(data));
  }
  data["message"] = "Dashboard deleted successfully";
  // Reported only when the caller named the dashboard by its url_path rather than its storage id.
  if (*resolved != wanted) data["resolved_id"] = *resolved;
  return success_response(std::move(data));
}

}  // namespace domobridge::tools::dashboards

namespace domobridge::tools {

// The registered entry points pass their moved-in parameters on by const reference to the bodies
// above.
BodyResult run_ha_config_get_dashboard(const ToolHandles& h, params::GetDashboardParams&& p) {
  return dashboards::config_get_dashboard(h, p);
}

BodyResult run_ha_config_set_dashboard(const ToolHandles& h, params::SetDashboardParams&& p) {
  return dashboards::config_set_dashboard(h, p);
}

BodyResult run_ha_config_delete_dashboard(const ToolHandles& h, params::DeleteDashboardParams&& p) {
  return dashboards::delete_dashboard(h, p);
}

}  // namespace domobridge::tools
