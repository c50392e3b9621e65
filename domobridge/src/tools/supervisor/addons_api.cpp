// ha_call_addon_api: a request to an add-on's own HTTP API, straight to the add-on's address, and for
// reading requests through the Supervisor's proxy when the add-on cannot be reached directly; and the
// shaping of what comes back (size cap, paging, authentication advice).
#include <algorithm>
#include <array>
#include <limits>
#include <variant>

#include "client/commands/supervisor.hpp"
#include "client/pool.hpp"
#include "config.hpp"
#include "error.hpp"
#include "tools/supervisor/addons.hpp"
#include "util/addon_slug.hpp"
#include "util/helpers.hpp"
#include "util/json_members.hpp"
#include "vexa/http.hpp"
#include "vexa/json_text.hpp"
#include "vexa/log.hpp"
#include "vexa/utf8.hpp"

namespace domobridge::tools::addons {

namespace {

// The accepted methods, compared after ascii_upper, so "get" or "Get" passes as "GET"; anything
// else is refused before the Supervisor is asked.
constexpr std::array<std::string_view, 5> kMethods = {"GET", "POST", "PUT", "DELETE", "PATCH"};

// Only the ASCII letters a-z change; other bytes, non-ASCII included, stay as they are, so a
// method with such bytes never matches kMethods.
std::string ascii_upper(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

// Lower-cases the method for supervisor_api and for the "_debug" member, which both take "get",
// "post" and so on.
std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// Returns -1 for any byte that is not a hex digit, which is_escape_at uses to reject sequences
// like "%G1".
int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Needs both digits inside the text: a trailing "%" or "%2" is not an escape and is kept as a
// literal byte.
bool is_escape_at(std::string_view text, std::size_t i) {
  return text[i] == '%' && i + 2 < text.size() && hex_value(text[i + 1]) >= 0 && hex_value(text[i + 2]) >= 0;
}

// Whether a "%xx" sequence is left: a path encoded twice would be decoded again further on, so a
// traversal or a separator could pass the checks made here.
bool holds_escape(std::string_view text) {
  // Stops two bytes before the end, the same bound is_escape_at needs, so the last possible "%xx"
  // is still tested.
  for (std::size_t i = 0; i + 2 < text.size(); ++i)
    if (is_escape_at(text, i)) return true;
  return false;
}

// The decoded path placed into the add-on's URL: bytes that a URL cannot carry as they are (spaces,
// controls, '#', '%', non-ASCII ...) are encoded again, so the URL names exactly the path that was
// checked. '/', '?', '&' and '=' keep their meaning.
std::string url_path(std::string_view path) { return vexa::http::percent_encode(path, "-._~!$&'()*+,;=:@/?"); }

// Splits on '/' and matches whole segments only: "a/../b" is caught, while "a..b", "..." and "."
// pass. An empty path gives one empty segment and false.
bool has_traversal(std::string_view trimmed) {
  std::size_t start = 0;
  while (true) {
    const std::size_t slash = trimmed.find('/', start);
    // When no slash is left, the length npos takes the rest of the text as the last segment.
    const std::string_view segment = trimmed.substr(start, slash == std::string_view::npos ? slash : slash - start);
    if (segment == "..") return true;
    if (slash == std::string_view::npos) return false;
    start = slash + 1;
  }
}

// The type name shown in the too-large summary of an object. Any type not listed above, every kind
// of number included, reads as "number".
const char* kind_name(const Json& value) {
  switch (value.type()) {
    case Json::value_t::null: return "null";
    case Json::value_t::boolean: return "bool";
    case Json::value_t::string: return "string";
    case Json::value_t::array: return "array";
    case Json::value_t::object: return "object";
    default: return "number";
  }
}

// Clamps instead of wrapping: a = max - 1 and b = 5 give max. Paging uses it so a huge offset plus
// limit cannot wrap below the total.
std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) {
  return a > std::numeric_limits<std::uint64_t>::max() - b ? std::numeric_limits<std::uint64_t>::max() : a + b;
}

// An answer body: its JSON when it is JSON, else the text as a JSON string.
Json answer_of(const std::string& body) {
  // parse_ordered keeps the key order the add-on sent; a body that is not JSON becomes a string
  // through vexa::utf8_lossy.
  if (auto parsed = vexa::json::parse_ordered(body)) return std::move(*parsed);
  return Json(vexa::utf8_lossy(body));
}

// The header is reported only when every byte is printable ASCII or a tab; otherwise the result's
// "content_type" is null.
std::optional<std::string> content_type_of(const vexa::http::Response& response) {
  const std::string* value = response.header("Content-Type");
  if (!value) return std::nullopt;
  for (char c : *value) {
    if (c != '\t' && (c < 0x20 || c > 0x7E)) return std::nullopt;
  }
  return *value;
}

// Builds the summary that replaces an answer too large to return: a string is cut to
// kResultSizeLimit bytes by vexa::utf8_prefix, an array is reported by its item count with a
// paging hint, an object by its top-level keys with each value's type and dumped size.
Json too_large(const Json& value, std::size_t size) {
  // `size` is the length of the dumped JSON, quotes and escapes included, so for a string the
  // "original" figure exceeds the raw text length.
  const std::string bytes = std::to_string(size);
  Json out = Json::object();
  out["error"] = "RESPONSE_TOO_LARGE";
  if (value.is_string()) {
    out["message"] = "Response truncated to " + std::to_string(kResultSizeLimit) + " bytes (original: " + bytes + " bytes)";
    out["result"] = std::string(vexa::utf8_prefix(value.get_ref<const std::string&>(), kResultSizeLimit));
    out["truncated"] = true;
  } else if (value.is_array()) {
    out["message"] = "Response too large: " + bytes + " bytes, " + std::to_string(value.size()) + " items";
    out["item_count"] = value.size();
    out["hint"] = "Use offset/limit parameters to paginate";
  } else if (value.is_object()) {
    out["message"] = "Response too large: " + bytes + " bytes";
    Json keys = Json::array();
    for (const auto& [key, item] : value.items())
      keys.push_back(Json{{"key", key}, {"type", kind_name(item)}, {"size_bytes", vexa::json::dump(item).size()}});
    out["top_level_keys"] = std::move(keys);
    out["hint"] = "Use a more specific endpoint to fetch a subset of the response";
  } else {
    out["message"] = "Response too large: " + bytes + " bytes";
  }
  return out;
}

// The add-on answered the direct request with a status outside 200-299.
struct DirectHttpError {
  // Zero only until set; direct_road fills it from the response status, which lies outside 200-299
  // here.
  std::uint16_t status_code = 0;
  std::string body;
  // Kept so that a non-GET request can return the add-on's refusal with its own content type.
  std::optional<std::string> content_type;

  std::string display() const { return "Direct addon HTTP returned " + std::to_string(status_code); }
};

using DirectFailure = std::variant<DirectHttpError, vexa::Error>;

// The failure as text for logs and error messages: the status line for an HTTP refusal, else the
// error's message.
std::string display(const DirectFailure& failure) {
  if (const auto* http = std::get_if<DirectHttpError>(&failure)) return http->display();
  return std::get<vexa::Error>(failure).message;
}

// What a call has learnt once its checks have passed.
struct Call {
  // h and p are references to call_addon_api's arguments: a Call must not outlive that call.
  const ToolHandles& h;
  const params::CallAddonApiParams& p;
  std::string method;  // upper case
  // The decoded path with its leading slashes removed, as checked by call_addon_api.
  std::string trimmed;
  // The add-on's info reply from the Supervisor, the source of ip_address, ingress_port,
  // ingress_entry and the auth advice.
  Json info;
  // The add-on's name from info, or its slug when info has no string name.
  std::string name;
};

// Sends the request straight to the add-on: host from info's ip_address, port from the 'port'
// parameter or else from info's ingress_port. A non-2xx answer is a DirectHttpError; a transport
// failure or an oversized body is a vexa::Error.
std::expected<ApiOutcome, DirectFailure> direct_road(const Call& call) {
  const auto& p = call.p;
  const std::string host(util::text_member(call.info, "ip_address"));
  if (host.empty()) return std::unexpected(vexa::Error("addon ip_address is missing from info response"));
  std::uint64_t port = 0;
  if (p.port) {
    port = *p.port;
  } else {
    // A negative ingress_port is clamped to 0, and a missing or non-integer one leaves port at 0;
    // both are then refused by the range check.
    const Json* ingress_port = util::member(call.info, "ingress_port");
    if (ingress_port && ingress_port->is_number_integer())
      port = ingress_port->is_number_unsigned() ? ingress_port->get<std::uint64_t>()
                                                : std::uint64_t(std::max<std::int64_t>(0, ingress_port->get<std::int64_t>()));
    if (port == 0 || port > 65535)
      return std::unexpected(vexa::Error("addon is missing ingress_port \u2014 cannot call without 'port' parameter"));
  }
  const std::string url = "http://" + host + ":" + std::to_string(port) + "/" + url_path(call.trimmed);

  const OutsideServices& outside = call.h.config.outside;
  // Caps the seconds before they become milliseconds: 1e9 s is 1e12 ms, well inside the range of
  // std::chrono::milliseconds.
  constexpr std::uint64_t kMaxSeconds = 1'000'000'000;
  vexa::http::Request request;
  request.method = call.method;
  request.url = url;
  request.timeout = p.timeout ? std::chrono::milliseconds(std::chrono::seconds(std::min(*p.timeout, kMaxSeconds)))
                              : outside.addon_request_limit;
  request.body_limit = outside.addon_body_limit;
  // An answer beyond addon_body_limit is cut and flagged instead of failing, so the status can
  // still be read first.
  request.cut_body_at_limit = true;
  request.cancelled = call.h.cancelled;
  // The ingress headers go only to the ingress port; a request to an explicit port carries none.
  if (!p.port) {
    request.headers.emplace_back("X-Ingress-Path", std::string(util::text_member(call.info, "ingress_entry")));
    request.headers.emplace_back("X-Hass-Source", "core.ingress");
  }
  // `body` wins over `body_str` when both are set; `body_str` is sent as given, without a JSON
  // check.
  if (p.body) {
    request.headers.emplace_back("Content-Type", "application/json");
    request.body = vexa::json::dump(*p.body);
  } else if (p.body_str) {
    request.headers.emplace_back("Content-Type", "application/json");
    request.body = *p.body_str;
  }
  VLOG_DEBUG(kLogTarget, "Direct addon HTTP: {} {}", call.method, url);

  vexa::http::ClientOptions options;
  options.default_timeout = *request.timeout;
  options.default_body_limit = outside.addon_body_limit;
  const vexa::http::Client client(options);
  auto response = client.send(request);
  // Transport failures such as a refused connection, a timeout or a cancel come back as
  // vexa::Error, which call_addon_api may then retry through the proxy for a GET.
  if (!response) return std::unexpected(response.error());
  // Tested before body_cut, so a refusal keeps its status even when its body was cut at the limit.
  if (response->status < 200 || response->status > 299)
    return std::unexpected(DirectHttpError{static_cast<std::uint16_t>(response->status), std::move(response->body),
                                           content_type_of(*response)});
  // The TooLarge kind tells call_addon_api not to retry through the proxy.
  if (response->body_cut)
    return std::unexpected(vexa::Error("addon answer is larger than " + std::to_string(outside.addon_body_limit) +
                                           " bytes",
                                       vexa::ErrorKind::TooLarge));
  VLOG_DEBUG(kLogTarget, "Direct addon HTTP succeeded for {}/{}", p.slug, call.trimmed);
  return ApiOutcome{answer_of(response->body), static_cast<std::uint16_t>(response->status),
                    content_type_of(*response), "direct_http"};
}

// The first embedded HTTP status of a proxied reply, looked for in the reply, then in its "result",
// then in its "data".
std::optional<std::uint64_t> embedded_status(const Json& reply) {
  // Searches the reply, then "result", then "data", and within each "status" before "status_code";
  // the first non-negative integer wins. Example: {"status":"ok","result":{"status_code":404}}
  // skips the string and gives 404.
  for (const Json* container : {&reply, util::member(reply, "result"), util::member(reply, "data")}) {
    if (!container || !container->is_object()) continue;
    for (const char* name : {"status", "status_code"}) {
      const Json* v = util::member(*container, name);
      if (v && v->is_number_unsigned()) return v->get<std::uint64_t>();
      // Negative integers and floats are skipped, so only values that can be HTTP statuses remain.
      if (v && v->is_number_integer() && v->get<std::int64_t>() >= 0) return std::uint64_t(v->get<std::int64_t>());
    }
  }
  return std::nullopt;
}

// Stops at the first of "body", "message", "error" that is present: a string is returned as it is,
// any other value ends the search and the whole reply is dumped.
std::string response_text(const Json& reply) {
  for (const char* name : {"body", "message", "error"}) {
    const Json* v = util::member(reply, name);
    if (!v) continue;
    if (v->is_string()) return v->get<std::string>();
    break;
  }
  return vexa::json::dump(reply);
}

// Copies the call's fields into ShapeContext in its field order; offset and limit are carried as
// optional integers.
ShapeContext shape_context(const Call& call) {
  return ShapeContext{call.p.slug, call.p.path, call.name, call.trimmed, call.p.method, call.p.debug,
                      call.p.offset ? std::optional<std::uint64_t>(*call.p.offset) : std::nullopt,
                      call.p.limit ? std::optional<std::uint64_t>(*call.p.limit) : std::nullopt};
}

// The body the proxy carries as "data": the object given, or `body_str` when it holds a JSON object.
// Nothing when the call has no body; an error when its body is not an object, which Home Assistant
// would refuse.
std::expected<std::optional<Json>, std::string> proxy_data(const params::CallAddonApiParams& p) {
  // An object body is sent as it is; an array or a scalar is refused before any request is made.
  if (p.body) {
    if (p.body->is_object()) return *p.body;
    return std::unexpected("the Supervisor proxy takes only a JSON object as body");
  }
  if (p.body_str) {
    // `body_str` must parse to a JSON object; invalid JSON and non-object JSON get the same
    // refusal.
    auto parsed = vexa::json::parse_ordered(*p.body_str);
    if (parsed && parsed->is_object()) return std::move(*parsed);
    return std::unexpected("the Supervisor proxy takes only a JSON object as body");
  }
  return std::optional<Json>();
}

// Sends the request through the Supervisor's WebSocket API and shapes its reply, turning a 401 or
// 403, whether in the call's error or embedded in the reply, into auth advice.
vexa::Result<Json> proxy_road(const Call& call, const std::optional<Json>& data) {
  const auto& p = call.p;
  // Example: slug "foo" and trimmed "api/state" give "/addons/foo/api/state".
  const std::string endpoint = "/addons/" + p.slug + "/" + call.trimmed;
  const std::string method = ascii_lower(call.method);
  auto reply = supervisor_api(call.h.ws, endpoint, method, data ? &*data : nullptr);
  if (!reply) {
    // Only Home Assistant's own refusal counts: the text may hold the caller's path.
    if (!util::is_auth_failure(reply.error())) return vexa::fail(reply.error());
    // Any auth failure other than a 403 is reported as 401.
    const std::uint16_t status = reply.error().http_status == 403 ? 403 : 401;
    return auth_failure_response(p.slug, p.path, call.name, status, reply.error().message, call.info, "ws_proxy");
  }
  const auto status = embedded_status(*reply);
  // Only an embedded 400-599 changes the outcome; any other embedded status, or none, is reported
  // as 200 below.
  if (status && *status >= 400 && *status <= 599) {
    if (*status == 401 || *status == 403) {
      // The advice reads the add-on's info again for its current configuration, falling back to
      // the info read at the start when that request fails.
      auto fresh = supervisor_api(call.h.ws, "/addons/" + p.slug + "/info", "get");
      return auth_failure_response(p.slug, p.path, call.name, static_cast<std::uint16_t>(*status),
                                   response_text(*reply), fresh ? *fresh : call.info, "ws_proxy");
    }
    // The add-on's refusal keeps its status: a 404 must not read as a 200.
    return shape_api_result(ApiOutcome{std::move(*reply), static_cast<std::uint16_t>(*status), "application/json",
                                       "ws_proxy"},
                            shape_context(call));
  }
  return shape_api_result(ApiOutcome{std::move(*reply), 200, "application/json", "ws_proxy"}, shape_context(call));
}

Json invalid_parameter(std::string message, std::vector<std::string> suggestions, Json details) {
  return error_response(ToolErrorCode::VALIDATION_INVALID_PARAMETER, message, suggestions, details);
}

}  // namespace

// Decodes each valid "%xx" once, left to right, without decoding the output again: "%252F" becomes
// "%2F", which holds_escape then refuses. Invalid UTF-8 is made lossy.
std::string trim_addon_path(std::string_view path) {
  std::string decoded;
  decoded.reserve(path.size());
  for (std::size_t i = 0; i < path.size(); ++i) {
    if (is_escape_at(path, i)) {
      decoded += static_cast<char>(hex_value(path[i + 1]) * 16 + hex_value(path[i + 2]));
      i += 2;
    } else {
      decoded += path[i];
    }
  }
  std::string text = vexa::utf8_lossy(decoded);
  // Removes every leading slash, so "//api" and "%2F%2Fapi" both give "api", and a path of slashes
  // only becomes empty.
  text.erase(0, text.find_first_not_of('/') == std::string::npos ? text.size() : text.find_first_not_of('/'));
  return text;
}

// Applies offset/limit paging to an array answer, swaps an answer over kResultSizeLimit for a
// summary, and otherwise wraps the answer with slug, path, add-on name, status and content type.
Json shape_api_result(ApiOutcome outcome, const ShapeContext& c) {
  Json tested = std::move(outcome.answer);
  std::optional<Json> pagination;
  // Pages only arrays, and only when the offset is non-zero or a limit is given: offset 0 without
  // a limit leaves the array whole and adds no "pagination" member.
  if (tested.is_array() && ((c.offset && *c.offset != 0) || c.limit)) {
    const std::uint64_t total = tested.size();
    const std::uint64_t offset = c.offset.value_or(0);
    Json page = Json::array();
    if (offset < total) {
      // Example: total 10, offset 8, limit 5: 13 > 10, so end is 10, 2 items return and has_more
      // is false. Offset 2 with limit 3 ends at 5 and has_more is true. An offset at or past the
      // total gives an empty page.
      const std::uint64_t end = c.limit && saturating_add(offset, *c.limit) <= total ? offset + *c.limit : total;
      // Moves the items out of `tested`, which is replaced by the page just below.
      for (std::uint64_t i = offset; i < end; ++i) page.push_back(std::move(tested[i]));
    }
    const std::uint64_t returned = page.size();
    pagination = Json{{"offset", offset},
                      {"limit", c.limit ? Json(*c.limit) : Json(nullptr)},
                      {"total", total},
                      {"returned", returned},
                      {"has_more", saturating_add(offset, returned) < total}};
    tested = std::move(page);
  }

  // Measured after paging, so a page of an array too large as a whole can still pass.
  const std::size_t size = vexa::json::dump(tested).size();
  if (size > kResultSizeLimit) {
    Json out = too_large(tested, size);
    out["slug"] = c.slug;
    out["path"] = c.path;
    out["addon_name"] = c.name;
    // The summary is still a success response, but without status_code, content_type, "_debug" or
    // "pagination".
    return success_response(std::move(out));
  }

  Json out = Json::object();
  out["result"] = std::move(tested);
  out["slug"] = c.slug;
  out["path"] = c.path;
  out["addon_name"] = c.name;
  out["status_code"] = outcome.status;
  out["content_type"] = outcome.content_type ? Json(*outcome.content_type) : Json(nullptr);
  Json result = success_response(std::move(out));
  if (c.debug) result["_debug"] = Json{{"path", c.trimmed_path}, {"method", ascii_lower(c.method)}, {"via", outcome.via}};
  if (pagination) result["pagination"] = std::move(*pagination);
  return result;
}

// Builds the error answer for a 401 or 403: the add-on's configuration from info, the status, the
// road taken and the start of the refusal's text, with advice on how to get access.
Json auth_failure_response(std::string_view slug, std::string_view path, std::string_view name, std::uint16_t status,
                           std::string_view response_text, const Json& info, std::string_view via) {
  Json config = Json::object();
  config["options"] = util::copy_member(info, "options");
  config["schema"] = util::copy_member(info, "schema");
  // The "ports" advice is taken from info's "network" member.
  config["ports"] = util::copy_member(info, "network");
  for (const char* member : {"host_network", "ingress_port", "ingress_url", "protected"})
    config[member] = util::copy_member(info, member);

  Json details = Json::object();
  details["slug"] = slug;
  details["path"] = path;
  details["addon_name"] = name;
  details["status_code"] = status;
  details["via"] = via;
  // The refusal's text is cut to kAdviceBodyChars characters by vexa::utf8_char_prefix; an empty
  // text adds no "response_body".
  if (!response_text.empty()) details["response_body"] = vexa::utf8_char_prefix(response_text, kAdviceBodyChars);
  details["addon_config"] = std::move(config);
  return error_response(ToolErrorCode::AUTH_INSUFFICIENT_PERMISSIONS,
                        "Add-on '" + std::string(name) + "' returned " + std::to_string(status) +
                            " \u2014 authentication or authorization failed",
                        {"Try the addon's leave_front_door_open option (see addon_config.options / schema)",
                         "Use direct port via the 'port' parameter if the addon exposes a non-ingress port",
                         "Check the addon's documentation for required headers or auth tokens",
                         "Verify SUPERVISOR_TOKEN is set and has access to this addon"},
                        details);
}

// Checks the method, the path and the slug, reads the add-on's info, requires Ingress or an
// explicit port and a started add-on, then tries the direct road. Only a GET that failed for a
// reason other than a 401, a 403 or an oversized answer falls back to the Supervisor proxy.
vexa::Result<Json> call_addon_api(const ToolHandles& h, const params::CallAddonApiParams& p) {
  const std::string method = ascii_upper(p.method);
  if (std::find(kMethods.begin(), kMethods.end(), method) == kMethods.end()) {
    return invalid_parameter("Invalid HTTP method: " + p.method, {"Use one of: GET, POST, PUT, DELETE, PATCH"},
                             Json{{"method", p.method}});
  }
  // The checks run on the decoded path, so "%2e%2e" is refused as traversal just like "..".
  std::string trimmed = trim_addon_path(p.path);
  if (has_traversal(trimmed)) {
    return invalid_parameter("Path contains '..' traversal component", {"Remove '..' segments from the path"},
                             Json{{"path", p.path}});
  }
  if (holds_escape(trimmed)) {
    return invalid_parameter("Path is percent-encoded more than once", {"Encode the path once"},
                             Json{{"path", p.path}});
  }
  // The slug is checked before it is placed in any Supervisor endpoint.
  if (!util::is_valid_addon_slug(p.slug)) {
    return invalid_parameter(util::invalid_addon_slug_message(p.slug),
                             {"Use ha_get_addon() to list the installed add-ons and their slugs"},
                             Json{{"slug", p.slug}});
  }

  auto info = supervisor_api(h.ws, "/addons/" + p.slug + "/info", "get");
  if (!info) return vexa::fail(info.error());
  const std::string_view info_name = util::text_member(*info, "name");
  const Json* name_member = util::member(*info, "name");
  const std::string name = name_member && name_member->is_string() ? std::string(info_name) : p.slug;

  const Json* ingress = util::member(*info, "ingress");
  // Ingress must be exactly the boolean true; a missing or non-boolean member counts as no Ingress
  // unless a port is given.
  if (!(ingress && ingress->is_boolean() && ingress->get<bool>()) && !p.port) {
    return error_response(ToolErrorCode::VALIDATION_INVALID_PARAMETER, "Add-on '" + name + "' does not support Ingress",
                          {"Check if this add-on exposes a direct port instead",
                           "Use ha_get_addon(slug='" + p.slug + "') to see port mappings",
                           "Use the 'port' parameter to connect to a direct access port"},
                          Json{{"slug", p.slug}});
  }
  // A missing or non-text state reads as "unknown" and is refused like any state other than
  // "started".
  const std::string state = util::text_member_or(*info, "state", "unknown");
  if (state != "started") {
    return error_response(ToolErrorCode::SERVICE_CALL_FAILED,
                          "Add-on '" + name + "' is not running (state: " + state + ")",
                          {"Start the add-on first with: ha_call_service('hassio', 'addon_start', {'addon': '" +
                           p.slug + "'})"},
                          Json{{"slug", p.slug}, {"state", state}});
  }

  // `trimmed` and the info reply are moved into the Call; from here on they are read only through
  // `call`.
  const Call call{h, p, method, std::move(trimmed), std::move(*info), name};
  auto direct = direct_road(call);
  if (direct) return shape_api_result(std::move(*direct), shape_context(call));

  const DirectFailure& failure = direct.error();
  // A direct 401 or 403 ends the call with auth advice; the proxy is not tried.
  if (const auto* http = std::get_if<DirectHttpError>(&failure)) {
    if (http->status_code == 401 || http->status_code == 403)
      return auth_failure_response(p.slug, p.path, name, http->status_code, http->body, call.info, "direct_http");
  }
  // The Supervisor's /addons/{slug}/... endpoints manage the add-on (uninstall, stop, options): only
  // a reading request may be sent there. Any other request stops at the direct road's outcome.
  if (method != "GET") {
    // The add-on's refusal of a non-GET request is returned as a shaped result with the add-on's
    // status, not as a failure.
    if (const auto* http = std::get_if<DirectHttpError>(&failure))
      return shape_api_result(ApiOutcome{answer_of(http->body), http->status_code, http->content_type, "direct_http"},
                              shape_context(call));
    return vexa::fail("Direct addon HTTP failed: " + display(failure) +
                      " (the Supervisor proxy is used only for GET requests)");
  }
  // The add-on answered, only too much: the proxy would ask the Supervisor something else.
  if (const auto* error = std::get_if<vexa::Error>(&failure); error && error->kind == vexa::ErrorKind::TooLarge)
    return vexa::fail("Direct addon HTTP failed: " + error->message);
  // A GET whose body the proxy cannot carry fails here, reporting both the direct failure and the
  // body problem.
  auto data = proxy_data(p);
  if (!data) return vexa::fail("Direct addon HTTP failed: " + display(failure) + " (" + data.error() + ")");
  VLOG_DEBUG(kLogTarget, "Direct addon HTTP failed ({}), falling back to WS proxy", display(failure));
  // Reached only by a GET whose direct request failed without a 401, a 403 or an oversized answer.
  return proxy_road(call, *data);
}

}  // namespace domobridge::tools::addons
