#pragma once
// Add-ons of the Supervisor: the one way requests reach the Supervisor (the "supervisor/api" command
// through Home Assistant), the add-on listings and information of ha_get_addon, and the calls into an
// add-on's own HTTP API of ha_call_addon_api with the shaping of their answers.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "tools/handles.hpp"
#include "tools/params.hpp"
#include "vexa/error.hpp"

namespace domobridge {
class WsPool;
}

namespace domobridge::tools::addons {

using Json = nlohmann::ordered_json;

inline constexpr std::string_view kLogTarget = "domobridge::tools::addons";

// How many statistics requests of one installed listing are in flight at once.
inline constexpr std::size_t kStatsInFlight = 8;

// The largest answer, as compact JSON, that ha_call_addon_api returns whole.
inline constexpr std::size_t kResultSizeLimit = 51200;
// The most characters of a refused request's answer shown in the authentication advice.
inline constexpr std::size_t kAdviceBodyChars = 2048;

// The failure of a request that needs a Supervisor on an installation without one: an error whose
// text is the COMPONENT_NOT_INSTALLED object that says so, with `cause` (Home Assistant's own
// refusal) kept as its cause.
vexa::Error supervisor_missing(const vexa::Error& cause);

// One Supervisor request through Home Assistant: {"endpoint": path, "method": method} and "data"
// when `data_object` is given (an object; Home Assistant takes nothing else). The result is the
// command's result, unchanged; its error is passed on unchanged, except that Home Assistant's
// `unknown_command` (an installation without a Supervisor) becomes an error whose text is the
// COMPONENT_NOT_INSTALLED object that says a Supervisor is needed.
vexa::Result<Json> supervisor_api(WsPool& ws, std::string_view path, std::string_view method,
                                  const Json* data_object = nullptr);

// The installed listing: "success", "addons" (summaries, with "stats" for the running add-ons when
// asked) and "summary". Fails only when "/addons" fails.
vexa::Result<Json> list_installed_addons(WsPool& ws, bool include_stats);

// ha_get_addon: one add-on, the installed listing or the store listing.
vexa::Result<Json> get_addon(WsPool& ws, const params::GetAddonParams& p);

// ---- ha_call_addon_api ----

// What one road brought back: the answer, its HTTP status and content type, and the road taken
// ("direct_http" or "ws_proxy").
struct ApiOutcome {
  Json answer;
  std::uint16_t status = 200;
  std::optional<std::string> content_type;
  std::string via;
};

// What the shaping of an answer needs of the call besides the outcome.
struct ShapeContext {
  std::string slug;
  std::string path;          // the caller's path, not decoded
  std::string name;          // the add-on's name, or its slug
  std::string trimmed_path;  // decoded, without leading "/"
  std::string method;        // the caller's method
  bool debug = false;
  std::optional<std::uint64_t> offset;
  std::optional<std::uint64_t> limit;
};

// The tool's answer around an add-on's answer: "result" (paged when asked), "slug", "path",
// "addon_name", "status_code", "content_type", "_debug" and "pagination" when they apply, or the
// RESPONSE_TOO_LARGE object when the tested value is over kResultSizeLimit bytes of compact JSON.
Json shape_api_result(ApiOutcome outcome, const ShapeContext& context);

// The AUTH_INSUFFICIENT_PERMISSIONS advice for an add-on that refused the request with 401 or 403.
Json auth_failure_response(std::string_view slug, std::string_view path, std::string_view name, std::uint16_t status,
                           std::string_view response_text, const Json& info, std::string_view via);

// The path as the add-on receives it: percent-decoded once (ill-formed UTF-8 replaced), leading "/"
// removed.
std::string trim_addon_path(std::string_view path);

// ha_call_addon_api: checks, the direct road, and the Supervisor's proxy for GET requests.
vexa::Result<Json> call_addon_api(const ToolHandles& h, const params::CallAddonApiParams& p);

}  // namespace domobridge::tools::addons
