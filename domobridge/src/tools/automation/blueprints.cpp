/*
 * Implements the two blueprint tools over a WebSocket pool. get_blueprint checks the domain, asks
 * for that domain's blueprint listing, and then either summarizes every entry or shows the one
 * entry named by path. import_blueprint checks the URL scheme and sends an import command for the
 * URL. It then saves the returned YAML under the suggested filename with a second command.
 * Validation and lookup failures come back as error objects from the helpers in the anonymous
 * namespace, which attach details and suggestions; the run_ha_* functions at the end pass the
 * handles' pool and the parameters to these bodies.
 */
#include "tools/automation/blueprints.hpp"

#include "client/commands/automation.hpp"
#include "client/pool.hpp"
#include "error.hpp"
#include "tools/bodies.hpp"
#include "util/fuzzy_search.hpp"
#include "util/json_members.hpp"
#include "util/text.hpp"

namespace domobridge::tools::blueprints {

namespace {

// Used only for the error message and details. The check in get_blueprint compares the two
// literals itself, so both places must list the same domains.
const std::vector<std::string> kValidDomains = {"automation", "script"};

// Case-insensitive substring test on the error text. It only decides whether an extra first
// suggestion is offered; it never changes the error code.
bool says_already_exists(const vexa::Error& error) {
  return util::to_lower(error.message).find("already exists") != std::string::npos;
}

Json invalid_domain(const std::string& domain) {
  Json details = Json::object();
  details["domain"] = domain;
  details["valid_domains"] = kValidDomains;
  return error_response(ToolErrorCode::VALIDATION_INVALID_PARAMETER,
                        "Invalid domain '" + domain + "'. Must be one of: " + util::join(kValidDomains, ", "),
                        {"Use domain='automation' or domain='script'"}, details);
}

// The listing's keys are the blueprint paths. A listing that is not an object yields an empty
// available_blueprints array.
Json blueprint_not_found(const std::string& path, const std::string& domain, const Json& listing) {
  Json available = Json::array();
  if (listing.is_object()) {
    for (const auto& [key, entry] : listing.items()) {
      // The size check comes before the push, so a listing with 25 entries gives exactly
      // kAvailableListed (10) paths, in listing order, and an empty listing gives none.
      if (available.size() == kAvailableListed) break;
      available.push_back(key);
    }
  }
  Json details = Json::object();
  details["path"] = path;
  details["domain"] = domain;
  details["available_blueprints"] = std::move(available);
  return error_response(ToolErrorCode::RESOURCE_NOT_FOUND, "Blueprint not found: " + path,
                        {"Use ha_get_blueprint() without path to see all available blueprints",
                         "Check the path format (e.g., 'homeassistant/motion_light.yaml')"},
                        details);
}

// The error objects of the import, each with the URL (and the path where one is known) as details.
Json import_failure(std::string_view message, std::vector<std::string> suggestions, const std::string& url,
                    const std::string* path = nullptr) {
  // A null path leaves "path" out of the details. Only the save failure passes one, because only
  // then is the path known.
  Json details = Json::object();
  details["url"] = url;
  if (path) details["path"] = *path;
  return error_response(ToolErrorCode::SERVICE_CALL_FAILED, message, suggestions, details);
}

// Shared suggestion for the two cases where the import succeeded but its answer lacked a needed
// member.
const char* const kRetryImport = "Retry the import, or report the issue with the blueprint URL";

// The list-mode summary of one entry.
Json summary(const std::string& path, const std::string& domain, const Json& entry) {
  // Only metadata keys that are present are copied, so a row may lack description, source_url or
  // author. This differs from get_blueprint's single view, which assigns all six keys.
  Json out = Json::object();
  out["path"] = path;
  out["domain"] = domain;
  out["name"] = blueprint_name(path, entry);
  const Json* metadata = util::member(entry, "metadata");
  if (metadata && metadata->is_object()) {
    for (std::string_view key : {"description", "source_url", "author"})
      if (const Json* v = util::member(*metadata, key)) out[std::string(key)] = *v;
  }
  return out;
}

// A text member that is present and not empty.
const std::string* non_empty_text(const Json& object, std::string_view key) {
  // The returned pointer refers into `object` and stays valid only while it lives. A missing
  // member, a non-text one and an empty text all give null.
  const Json* v = util::member(object, key);
  if (!v || !v->is_string() || v->get_ref<const std::string&>().empty()) return nullptr;
  return &v->get_ref<const std::string&>();
}

}  // namespace

// Example: an entry without a text name at "homeassistant/motion_light.yaml" gives "motion_light".
// A path with no slash is used whole. A non-text name also falls back to the path. A name
// "Lamp.yaml" gives "Lamp".
std::string blueprint_name(std::string_view path, const Json& entry) {
  std::string name;
  if (const Json* own = util::member(entry, "name"); own && own->is_string()) {
    name = own->get<std::string>();
  } else {
    const auto slash = path.rfind('/');
    name = std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
  }
  if (name.ends_with(".yaml")) name.resize(name.size() - 5);
  return name;
}

vexa::Result<Json> get_blueprint(WsPool& ws, const params::GetBlueprintParams& p) {
  const std::string& domain = p.domain;
  // The domain is checked before any command is sent, so an invalid domain costs no round trip.
  if (domain != "automation" && domain != "script") return invalid_domain(domain);
  auto listing = ws.command(ha::commands::blueprint_list(domain));
  if (!listing) return vexa::fail(listing.error());

  // Without a path the tool lists. A listing that is not an object gives zero rows and count 0.
  if (!p.path) {
    Json rows = Json::array();
    if (listing->is_object())
      for (const auto& [path, entry] : listing->items()) rows.push_back(summary(path, domain, entry));
    Json data = Json::object();
    data["domain"] = domain;
    data["count"] = rows.size();
    data["blueprints"] = std::move(rows);
    return success_response(std::move(data));
  }

  const std::string& path = *p.path;
  // The path must equal a listing key exactly; there is no fuzzy matching here.
  const Json* entry = util::member(*listing, path);
  if (!entry) return blueprint_not_found(path, domain, *listing);
  Json data = Json::object();
  data["path"] = path;
  data["domain"] = domain;
  data["name"] = blueprint_name(path, *entry);
  // metadata, inputs and blueprint are added to the response object beside whatever
  // success_response placed there, not inside data.
  Json out = success_response(std::move(data));
  const Json* metadata = util::member(*entry, "metadata");
  if (metadata && metadata->is_object()) {
    Json shown = Json::object();
    // Every one of these six keys is assigned through copy_member, whether or not the metadata
    // holds it.
    for (std::string_view key : {"name", "description", "source_url", "author", "domain", "homeassistant"})
      shown[std::string(key)] = util::copy_member(*metadata, key);
    out["metadata"] = std::move(shown);
    // inputs appears only when metadata is an object with an "input" member.
    if (const Json* inputs = util::member(*metadata, "input")) out["inputs"] = *inputs;
  }
  if (const Json* blueprint = util::member(*entry, "blueprint")) out["blueprint"] = *blueprint;
  return out;
}

Json import_blueprint(WsPool& ws, const params::ImportBlueprintParams& p) {
  const std::string& url = p.url;
  if (!url.starts_with("http://") && !url.starts_with("https://")) {
    Json details = Json::object();
    details["url"] = url;
    return error_response(ToolErrorCode::VALIDATION_INVALID_PARAMETER,
                          "Invalid URL format. URL must start with http:// or https://",
                          {"Provide a valid URL to a blueprint YAML file"}, details);
  }

  auto imported = ws.command(ha::commands::blueprint_import(url));
  if (!imported) {
    std::vector<std::string> suggestions;
    // The already-exists hint is placed first, ahead of the two generic hints.
    if (says_already_exists(imported.error()))
      suggestions.emplace_back("Blueprint already exists - use ha_get_blueprint() to see installed blueprints");
    suggestions.emplace_back("Verify the URL is accessible");
    suggestions.emplace_back("Ensure the URL points to a valid blueprint YAML file");
    return import_failure("Failed to import blueprint: " + imported.error().message, std::move(suggestions), url);
  }
  // An empty filename or YAML text counts as missing, so nothing is saved.
  const std::string* filename = non_empty_text(*imported, "suggested_filename");
  if (!filename) return import_failure("Blueprint validated but no filename was returned", {kRetryImport}, url);
  const std::string* yaml = non_empty_text(*imported, "raw_data");
  if (!yaml) return import_failure("Blueprint validated but no YAML data was returned", {kRetryImport}, url);

  Json metadata = Json::object();
  // When the import answer has no blueprint.metadata, metadata stays an empty object and the
  // domain falls back to "automation".
  if (const Json* blueprint = util::member(*imported, "blueprint"))
    if (const Json* m = util::member(*blueprint, "metadata")) metadata = *m;
  const std::string domain = util::text_member_or(metadata, "domain", "automation");
  // Example: "motion.yml" is kept as it is, while "motion" becomes "motion.yaml".
  const std::string path =
      filename->ends_with(".yaml") || filename->ends_with(".yml") ? *filename : *filename + ".yaml";

  // The YAML is saved as returned by the import, with the URL sent along as its source.
  auto saved = ws.command(ha::commands::blueprint_save(domain, path, *yaml, url));
  if (!saved) {
    std::vector<std::string> suggestions;
    if (says_already_exists(saved.error())) suggestions.emplace_back("A blueprint with this path already exists");
    suggestions.emplace_back("The blueprint was validated but could not be saved to disk");
    suggestions.emplace_back("Use ha_get_blueprint() to check if it already exists");
    return import_failure(saved.error().message, std::move(suggestions), url, &path);
  }
  const Json* overrides = util::member(*saved, "overrides_existing");

  Json shown = Json::object();
  shown["path"] = path;
  shown["domain"] = domain;
  shown["name"] = util::copy_member(metadata, "name");
  shown["description"] = util::copy_member(metadata, "description");
  Json data = Json::object();
  data["imported"] = true;
  data["url"] = url;
  data["imported_blueprint"] = std::move(shown);
  // True only for a boolean true. A missing or non-boolean overrides_existing reports false.
  data["overrides_existing"] = overrides && overrides->is_boolean() && overrides->get<bool>();
  data["message"] = "Blueprint imported successfully. Use ha_get_blueprint() to see all installed blueprints.";
  return success_response(std::move(data));
}

}  // namespace domobridge::tools::blueprints

namespace domobridge::tools {

BodyResult run_ha_get_blueprint(const ToolHandles& h, params::GetBlueprintParams&& p) {
  // The moved-in parameters are passed on by const reference; this wrapper only picks the pool out
  // of the handles.
  return blueprints::get_blueprint(h.ws, p);
}

BodyResult run_ha_import_blueprint(const ToolHandles& h, params::ImportBlueprintParams&& p) {
  return blueprints::import_blueprint(h.ws, p);
}

}  // namespace domobridge::tools
