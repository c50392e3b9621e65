/*
 * Implements the dashboard resource tools: listing, creating or updating, and deleting. Inline
 * content is stored as a URL: the configured origin, then '/', the padded URL-alphabet base64 of
 * the content, and "?type=" with the resource type. inline_content reverses this, so a listing can
 * show such entries as "[inline]" with their size and their content or a preview. Both kinds of
 * write go through save_dashboard_resource, which uses says_duplicate to turn a refusal about an
 * existing resource into its own error. An empty inline-resource origin disables inline writes,
 * and listed URLs are then left untouched.
 */
#include "tools/automation/resources.hpp"

#include <initializer_list>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "client/commands/lovelace.hpp"
#include "client/pool.hpp"
#include "config.hpp"
#include "error.hpp"
#include "tools/bodies.hpp"
#include "util/helpers.hpp"
#include "util/json_members.hpp"
#include "util/text.hpp"
#include "vexa/base64.hpp"
#include "vexa/json_text.hpp"
#include "vexa/utf8.hpp"

namespace domobridge::tools::resources {

namespace {

namespace commands = ha::commands;

// The suggestions shared by the two errors that enforce exactly one of url and content.
const std::vector<std::string> kContentOrUrl = {"Use content= for inline JavaScript/CSS code",
                                                "Use url= for /local/, /hacsfiles/, or https:// resources"};

// The JSON-escaped form of a value without its surrounding quotes: a"b gives a\"b. A message that
// echoes a value inside JSON text carries this form.
std::string json_escaped(std::string_view value) {
  std::string quoted;
  vexa::json::append_quoted(quoted, value);
  return quoted.substr(1, quoted.size() - 2);
}

// Whether Home Assistant's refusal says the resource exists already. Its messages echo values the
// command carried (an id it cannot find, a value its schema refuses), so those values are blanked out
// of the text before the phrases are looked for, and an unknown resource id (code not_found) never
// counts as a duplicate.
bool says_duplicate(const vexa::Error& error, std::initializer_list<std::string_view> sent) {
  if (util::is_not_found(error)) return false;
  std::string text = util::to_lower(error.message);
  for (std::string_view value : sent) {
    // Empty values are skipped, since an empty form would match at every position of the text.
    if (value.empty()) continue;
    for (const std::string& form : {util::to_lower(value), util::to_lower(json_escaped(value))}) {
      for (auto at = text.find(form); at != std::string::npos; at = text.find(form, at + 1))
        text.replace(at, form.size(), 1, '\0');
    }
  }
  return text.find("already exists") != std::string::npos || text.find("duplicate") != std::string::npos;
}

// `_preview`: the text, or its longest start of at most kPreviewBytes bytes that ends on a character
// boundary followed by "...".
std::string preview(const std::string& text) {
  // Short texts are returned unchanged with no "..." appended.
  if (text.size() <= kPreviewBytes) return text;
  return std::string(vexa::utf8_prefix(text, kPreviewBytes)) + "...";
}

// A listed entry with its inline content unpacked, when its URL holds some.
Json unpacked(Json entry, std::string_view origin, bool include_content) {
  // Entries that are not objects, and URLs that do not decode as inline content, are returned as
  // listed.
  if (!entry.is_object()) return entry;
  auto content = inline_content(origin, util::text_member(entry, "url"));
  if (!content) return entry;
  entry["_inline"] = true;
  entry["_size"] = content->size();
  if (include_content) {
    entry["_content"] = std::move(*content);
  } else {
    entry["_preview"] = preview(*content);
  }
  // The encoded URL is hidden; the content itself is in _content or _preview.
  entry["url"] = "[inline]";
  return entry;
}

Json inline_not_configured() {
  return error_response(ToolErrorCode::RESOURCE_PERMISSION_DENIED,
                        fmt::format("Inline resources are not configured: the server has no inline-resource origin. "
                                    "Set {} to the https:// origin that serves inline dashboard resources and "
                                    "restart the server.",
                                    kInlineResourceVariable),
                        {fmt::format("Ask the user to set {} in the server's environment", kInlineResourceVariable),
                         "Use url= with a /local/ path for the file instead"});
}

}  // namespace

// Content "ab" gives <origin>/YWI=?type=css for resource_type "css". The padding is kept because
// inline_content accepts only lengths that are a multiple of four.
std::string inline_url(std::string_view origin, std::string_view content, std::string_view resource_type) {
  std::string url(origin);
  url += '/';
  url += vexa::base64::encode(content, vexa::base64::Alphabet::Url, vexa::base64::Padding::With);
  url += "?type=";
  url += resource_type;
  return url;
}

std::optional<std::string> inline_content(std::string_view origin, std::string_view url) {
  // Only URLs under a non-empty origin, followed directly by '/', are read as inline. Any other
  // URL gives nothing and stays as it is.
  if (origin.empty() || !url.starts_with(origin) || url.substr(origin.size(), 1) != "/") return std::nullopt;
  std::string_view encoded = url.substr(origin.size() + 1);
  // The query part, such as ?type=module, is not part of the encoded content.
  encoded = encoded.substr(0, encoded.find('?'));
  // Padded base64 only: its length is a whole number of four-symbol groups.
  if (encoded.size() % 4 != 0) return std::nullopt;
  auto decoded = vexa::base64::decode(encoded, vexa::base64::Alphabet::Url);
  // Content that decodes but is not valid UTF-8 is treated as not inline.
  if (!decoded || !vexa::is_valid_utf8(*decoded)) return std::nullopt;
  return decoded;
}

Json save_dashboard_resource(WsPool& ws, const std::string& url, const std::string& resource_type,
                             const std::optional<std::string>& resource_id, std::optional<std::size_t> size) {
  // A given resource_id means update; without one a new resource is created.
  const bool update = resource_id.has_value();
  const std::string verb = update ? "updated" : "created";
  auto saved = update ? ws.command(commands::resource_update(*resource_id, url, resource_type))
                      : ws.command(commands::resource_create(url, resource_type));
  if (!saved) {
    Json details = Json::object();
    details["action"] = verb;
    details["url"] = url;
    // The texts sent with the command are blanked from the error message. An absent resource_id
    // becomes "", which says_duplicate skips.
    if (says_duplicate(saved.error(), {url, resource_type, resource_id.value_or("")})) {
      return error_response(ToolErrorCode::SERVICE_CALL_FAILED, "Resource with this URL already exists",
                            {"Use ha_config_list_dashboard_resources() to find existing resource",
                             "Provide resource_id to update the existing resource"},
                            details);
    }
    return error_response(ToolErrorCode::SERVICE_CALL_FAILED,
                          "Failed to " + verb.substr(0, verb.size() - 1) + " resource: " + saved.error().message,
                          {"Ensure Home Assistant is running and accessible", "Check that you have admin permissions",
                           "Verify the URL is correctly formatted"},
                          details);
  }
  // Prefers the id in Home Assistant's reply, then the id given, else null.
  Json id = nullptr;
  if (const Json* given = util::member(*saved, "id")) {
    id = *given;
  } else if (resource_id) {
    id = *resource_id;
  }
  Json data = Json::object();
  data["action"] = verb;
  data["resource_id"] = std::move(id);
  data["resource_type"] = resource_type;
  data["note"] = "Clear browser cache or hard refresh to load changes";
  // Inline writes report the content size instead of the long encoded URL.
  if (size) {
    data["size"] = *size;
  } else {
    data["url"] = url;
  }
  return success_response(std::move(data));
}

Json list_resources(const ToolHandles& h, const params::ListResourcesParams& p) {
  auto listed = h.ws.command(commands::resources_list());
  if (!listed) {
    return error_response(ToolErrorCode::SERVICE_CALL_FAILED,
                          "Failed to list dashboard resources: " + listed.error().message,
                          {"Ensure Home Assistant is running and accessible", "Check that you have admin permissions"});
  }
  const std::string& origin = h.config.inline_resource_base_url;
  Json resources = Json::array();
  std::size_t inline_count = 0;
  std::size_t modules = 0, scripts = 0, sheets = 0;
  // A reply that is not an array gives an empty list with all counts at 0.
  if (listed->is_array()) {
    for (Json& element : *listed) {
      Json entry = unpacked(std::move(element), origin, p.include_content);
      // Counted only where unpacked set _inline to true.
      if (const Json* flag = util::member(entry, "_inline"); flag && flag->is_boolean() && flag->get<bool>()) ++inline_count;
      if (const Json* type = util::member(entry, "type"); type && type->is_string()) {
        const std::string& t = type->get_ref<const std::string&>();
        // Each comparison adds 1 or 0. Types other than module, js and css are in the list but in
        // none of the by_type counts.
        modules += t == "module";
        scripts += t == "js";
        sheets += t == "css";
      }
      resources.push_back(std::move(entry));
    }
  }
  Json by_type = Json::object();
  by_type["module"] = modules;
  by_type["js"] = scripts;
  by_type["css"] = sheets;
  Json data = Json::object();
  data["action"] = "list";
  const std::size_t count = resources.size();
  data["resources"] = std::move(resources);
  data["count"] = count;
  data["inline_count"] = inline_count;
  data["by_type"] = std::move(by_type);
  return success_response(std::move(data));
}

Json set_resource(const ToolHandles& h, const params::SetResourceParams& p) {
  if (!p.url && !p.content) {
    return error_response(ToolErrorCode::VALIDATION_INVALID_PARAMETER,
                          "Either 'content' (inline code) or 'url' (external) is required", kContentOrUrl);
  }
  if (p.url && p.content) {
    return error_response(ToolErrorCode::VALIDATION_INVALID_PARAMETER,
                          "Provide either 'content' (inline code) or 'url' (external), not both", kContentOrUrl);
  }
  // A url is passed on as given, with no size and none of the content checks below.
  if (p.url) return save_dashboard_resource(h.ws, *p.url, p.resource_type, p.resource_id, std::nullopt);

  const std::string& content = *p.content;
  // Content that is empty or blank is refused before its type or size is checked.
  if (util::is_blank(content)) return error_response(ToolErrorCode::VALIDATION_INVALID_PARAMETER, "Content cannot be empty");
  // Inline content accepts only the types other than "js"; legacy js files must use url=.
  if (p.resource_type == "js") {
    return error_response(ToolErrorCode::VALIDATION_INVALID_PARAMETER,
                          "Inline content does not support resource_type='js'",
                          {"Use resource_type='module' for ES6 JavaScript (recommended)",
                           "Use url= mode with resource_type='js' for legacy files"});
  }
  // Refused before anything is encoded.
  if (content.size() > kMaxInlineBytes) {
    Json details = Json::object();
    details["size"] = content.size();
    return error_response(ToolErrorCode::VALIDATION_INVALID_PARAMETER,
                          "Content too large: " + std::to_string(content.size()) + " bytes (max " +
                              std::to_string(kMaxInlineBytes) + ")",
                          {"Minify the code to reduce size", "Split into multiple smaller modules",
                           "Use url= with a /local/ path for larger files"},
                          details);
  }
  const std::string& origin = h.config.inline_resource_base_url;
  // Checked after validation, so bad content is reported even on a server without an inline
  // origin.
  if (origin.empty()) return inline_not_configured();
  return save_dashboard_resource(h.ws, inline_url(origin, content, p.resource_type), p.resource_type, p.resource_id,
                                 content.size());
}

Json delete_resource(const ToolHandles& h, const params::DeleteResourceParams& p) {
  auto deleted = h.ws.command(commands::resource_delete(p.resource_id));
  // Unlike delete_dashboard, a not-found reply here is an error (RESOURCE_NOT_FOUND) and not a
  // success.
  if (!deleted) {
    Json details = Json::object();
    details["action"] = "delete";
    details["resource_id"] = p.resource_id;
    // Decided by Home Assistant's error code: its message echoes the id the call named.
    if (util::is_not_found(deleted.error())) {
      return error_response(ToolErrorCode::RESOURCE_NOT_FOUND,
                            "Resource '" + p.resource_id +
                                "' not found. Use ha_config_list_dashboard_resources() to see available resources.",
                            {"Verify resource ID using ha_config_list_dashboard_resources()"}, details);
    }
    return error_response(ToolErrorCode::SERVICE_CALL_FAILED,
                          "Failed to delete dashboard resource: " + deleted.error().message,
                          {"Verify resource ID using ha_config_list_dashboard_resources()",
                           "Check that you have admin permissions"},
                          details);
  }
  Json data = Json::object();
  data["action"] = "delete";
  data["resource_id"] = p.resource_id;
  data["message"] = "Resource deleted successfully";
  return success_response(std::move(data));
}

}  // namespace domobridge::tools::resources

namespace domobridge::tools {

// The registered entry points pass their moved-in parameters on by const reference to the bodies
// above.
BodyResult run_ha_config_list_dashboard_resources(const ToolHandles& h, params::ListResourcesParams&& p) {
  return resources::list_resources(h, p);
}

BodyResult run_ha_config_set_dashboard_resource(const ToolHandles& h, params::SetResourceParams&& p) {
  return resources::set_resource(h, p);
}

BodyResult run_ha_config_delete_dashboard_resource(const ToolHandles& h, params::DeleteResourceParams&& p) {
  return resources::delete_resource(h, p);
}

}  // namespace domobridge::tools
