#pragma once
// Commands of Home Assistant's dashboards (Lovelace): the dashboard registry, each dashboard's stored
// configuration and the registry of resources (JavaScript modules and style sheets) dashboards load.
//
// The default dashboard is addressed by leaving `url_path` out, so the builders take the URL path as
// an optional text: none means the default dashboard.
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "client/command.hpp"

namespace domobridge::ha::commands {

using Json = nlohmann::ordered_json;

inline Command dashboards_list() { return bare("lovelace/dashboards/list"); }

// The configuration of one dashboard: `force` true first when asked (read past Home Assistant's
// cache), then `url_path` unless it is the default dashboard.
inline Command dashboard_config(const std::optional<std::string>& url_path, bool force = false) {
  Command c = bare("lovelace/config");
  if (force) c.params["force"] = true;
  if (url_path) c.params["url_path"] = *url_path;
  return c;
}

// Stores a whole configuration: `config`, then `url_path` unless it is the default dashboard.
inline Command dashboard_config_save(const std::optional<std::string>& url_path, Json config) {
  Command c{"lovelace/config/save", Json::object()};
  c.params["config"] = std::move(config);
  if (url_path) c.params["url_path"] = *url_path;
  return c;
}

// A new storage-mode dashboard, members in the order url_path, title, mode, require_admin,
// show_in_sidebar and icon (only when given).
inline Command dashboard_create(std::string_view url_path, std::string_view title, bool require_admin,
                                bool show_in_sidebar, const std::optional<std::string>& icon) {
  Command c{"lovelace/dashboards/create", Json::object()};
  c.params["url_path"] = url_path;
  c.params["title"] = title;
  c.params["mode"] = "storage";
  c.params["require_admin"] = require_admin;
  c.params["show_in_sidebar"] = show_in_sidebar;
  if (icon) c.params["icon"] = *icon;
  return c;
}

// The metadata of a stored dashboard, by its storage id: only the fields given, in the order title,
// icon, show_in_sidebar, require_admin.
inline Command dashboard_update(std::string_view dashboard_id, const std::optional<std::string>& title,
                                const std::optional<std::string>& icon, std::optional<bool> show_in_sidebar,
                                std::optional<bool> require_admin) {
  Command c{"lovelace/dashboards/update", Json{{"dashboard_id", dashboard_id}}};
  if (title) c.params["title"] = *title;
  if (icon) c.params["icon"] = *icon;
  if (show_in_sidebar) c.params["show_in_sidebar"] = *show_in_sidebar;
  if (require_admin) c.params["require_admin"] = *require_admin;
  return c;
}

inline Command dashboard_delete(std::string_view dashboard_id) {
  return {"lovelace/dashboards/delete", Json{{"dashboard_id", dashboard_id}}};
}

inline Command resources_list() { return bare("lovelace/resources"); }

// Home Assistant's resource commands name the type `res_type` (the stored entry calls it `type`).
inline Command resource_create(std::string_view url, std::string_view res_type) {
  Command c{"lovelace/resources/create", Json::object()};
  c.params["url"] = url;
  c.params["res_type"] = res_type;
  return c;
}

inline Command resource_update(std::string_view resource_id, std::string_view url, std::string_view res_type) {
  Command c{"lovelace/resources/update", Json{{"resource_id", resource_id}}};
  c.params["url"] = url;
  c.params["res_type"] = res_type;
  return c;
}

inline Command resource_delete(std::string_view resource_id) {
  return {"lovelace/resources/delete", Json{{"resource_id", resource_id}}};
}

}  // namespace domobridge::ha::commands
