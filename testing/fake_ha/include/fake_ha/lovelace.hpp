#pragma once
// FakeLovelace: Home Assistant's dashboards and dashboard resources on a FakeHa, kept the way Home
// Assistant keeps them.
//
// Installs on the fake:
//   lovelace/dashboards/list|create|update|delete   the storage dashboards
//   lovelace/config, lovelace/config/save           each dashboard's configuration
//   lovelace/resources, lovelace/resources/create|update|delete
//
// As in Home Assistant:
// - Every command refuses a member its schema does not declare, and a required member that is
//   missing, with `invalid_format` ("extra keys not allowed @ data['type']").
// - A dashboard is created with url_path, title and optional icon, require_admin (false),
//   show_in_sidebar (true) and mode (only "storage"); its url_path must contain a hyphen and be
//   unused ("lovelace" is taken), else `invalid_format`. Its storage id is the url_path with '-' as
//   '_' ("kitchen-tablet" -> "kitchen_tablet"). Entries list as id, url_path, title, icon (when
//   set), show_in_sidebar, require_admin, mode. update (by dashboard_id) merges the given fields;
//   update and delete of an unknown id answer `not_found` ("Unable to find dashboard_id <id>").
// - lovelace/config without url_path (or with null) reads the default dashboard; a url_path that
//   names no dashboard answers `config_not_found` ("Unknown config specified: <url_path>"), a
//   dashboard whose configuration was never saved `config_not_found` ("No config found.").
//   lovelace/config/save takes `config` (an object or a text, else `invalid_format`) and answers null.
//   Deleting a dashboard deletes its configuration.
// - Resources are created with `res_type` (module, js or css; another type is refused with a message
//   that quotes it) and `url` and stored as
//   {"id", "type", "url"} (ids "r1", "r2", ...); update (by resource_id) merges `res_type` and `url`;
//   update and delete of an unknown id answer `not_found` ("Unable to find resource_id <id>").
//
// Any command can be made to fail once: `fail_next(type, reply)` answers the next command of that type
// with `reply` (an error, WsReply::none() for a time-out, WsReply::drop()) and leaves the store as it
// was.
//
//   FakeHa ha;
//   FakeLovelace lovelace(ha);
//   lovelace.add_dashboard("kitchen-tablet", "Kitchen");           // id kitchen_tablet
//   lovelace.set_config("kitchen-tablet", config);
//   lovelace.fail_next("lovelace/config", FakeHa::WsReply::error("unknown_error", "boom"));
//   ... the tool call ...
//   EXPECT_EQ(lovelace.config("kitchen-tablet"), expected);
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "fake_ha/fake_ha.hpp"

namespace vexa::testing {

class FakeLovelace {
 public:
  using Json = nlohmann::ordered_json;

  // Installs the commands on `ha`, which must outlive every call the fake answers.
  explicit FakeLovelace(FakeHa& ha);

  // Stores a dashboard as lovelace/dashboards/create would and gives its list entry.
  Json add_dashboard(std::string_view url_path, std::string_view title);
  // The list entries, in order of creation.
  Json dashboards() const;

  // The stored configuration of a dashboard (none: the default dashboard), or null when never saved.
  Json config(const std::optional<std::string>& url_path) const;
  void set_config(const std::optional<std::string>& url_path, Json config);

  // Stores a resource as lovelace/resources/create would and gives its entry.
  Json add_resource(std::string_view url, std::string_view type);
  // Appends an entry exactly as given (odd entries that Home Assistant might list).
  void add_resource_entry(Json entry);
  Json resources() const;

  // The next command of this type is answered with `reply` and changes nothing.
  void fail_next(std::string type, FakeHa::WsReply reply);

 private:
  struct State;
  std::shared_ptr<State> state_;
};

}  // namespace vexa::testing
