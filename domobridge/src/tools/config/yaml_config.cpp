/*
 * config_set_yaml checks in a fixed order: editing is enabled, the action is one of three, there
 * is content unless the action is remove, the file path is accepted, and the content turns into
 * text within kMaxContentBytes. Only then does it read the service list to confirm the companion
 * domain exists. After that it calls the edit service with a response and turns the answer into a
 * success or error object. Argument problems are error objects, while transport failures, a failed
 * YAML conversion and a missing component fail the call.
 */
#include "tools/config/yaml_config.hpp"

#include <algorithm>
#include <array>
#include <string>

#include "client/rest.hpp"
#include "config.hpp"
#include "error.hpp"
#include "tools/bodies.hpp"
#include "util/json_members.hpp"
#include "util/yaml_text.hpp"
#include "vexa/text.hpp"

namespace domobridge::tools::yaml_config {
namespace {

constexpr std::string_view kDomain = "domobridge_tools";
constexpr std::string_view kService = "edit_yaml_config";
constexpr std::array<std::string_view, 3> kActions = {"add", "replace", "remove"};

// Only ASCII letters are folded, so "Secrets.YAML" matches, while other bytes must be equal as
// they are.
bool equals_ignoring_ascii_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// C0 controls, DEL and C1 controls: for example tab 0x09, DEL 0x7f and 0x85 are all refused.
bool is_control(char32_t c) { return c < 0x20 || (c >= 0x7f && c <= 0x9f); }

Json editing_disabled() {
  return error_response(ToolErrorCode::RESOURCE_PERMISSION_DENIED,
                        "YAML configuration editing is disabled. It is allowed only when the server runs with "
                        "ENABLE_YAML_CONFIG_EDITING=true.",
                        {"Ask the user to set ENABLE_YAML_CONFIG_EDITING=true in the server's environment and "
                         "restart the server, or make the change through Home Assistant's UI-based tools"});
}

Json invalid_action(const std::string& action) {
  return error_response(ToolErrorCode::VALIDATION_INVALID_PARAMETER,
                        "Invalid action '" + action + "'. Must be one of: add, replace, remove",
                        {"Use action='add' to insert content under a key",
                         "Use action='replace' to overwrite a key's content",
                         "Use action='remove' to delete a key entirely"});
}

Json missing_content(const std::string& action) {
  return error_response(ToolErrorCode::VALIDATION_INVALID_PARAMETER,
                        "'content' is required for action '" + action + "'.",
                        {"Provide valid YAML content to insert or replace."});
}

// Null, an empty text, an empty list and an empty object are no content; 0, false and blanks are.
bool has_content(const std::optional<Json>& content) {
  if (!content || content->is_null()) return false;
  if (content->is_string()) return !content->get_ref<const std::string&>().empty();
  if (content->is_array() || content->is_object()) return !content->empty();
  return true;
}

// The content as the service takes it: a text as it is, anything else as YAML text.
vexa::Result<std::string> content_text(const Json& content) {
  // A text is passed on unparsed, so its YAML validity is judged only by the service.
  if (content.is_string()) return content.get<std::string>();
  // A conversion failure travels back through the Result and fails the whole call.
  return util::to_yaml(content);
}

// The answer of the edit service, read as the tool's result.
Json read_answer(const Json& answer, const std::string& file) {
  // An answer that is not an object becomes an error object naming the file.
  if (!answer.is_object()) {
    Json details = Json::object();
    details["file"] = file;
    return error_response(ToolErrorCode::SERVICE_CALL_FAILED, "Unexpected response format from YAML config service",
                          {}, details);
  }
  const Json* wrapped = util::member(answer, "service_response");
  // When the result is wrapped in an object under service_response, that object is read; otherwise
  // the whole answer is read.
  const Json& inner = wrapped && wrapped->is_object() ? *wrapped : answer;
  const Json* success = util::member(inner, "success");
  // Only an explicit false counts as failure; a missing or non-boolean success returns the inner
  // object as success.
  if (success && success->is_boolean() && !success->get<bool>()) {
    // The inner members are the details; their `success` and `error` never replace the error object.
    return error_response(ToolErrorCode::SERVICE_CALL_FAILED,
                          util::text_member_or(inner, "error", "YAML config edit failed"),
                          {"Inspect the service response 'error' field for details",
                           "Verify yaml_path syntax and file permissions"},
                          inner);
  }
  return success_response(inner);
}

}  // namespace

std::optional<std::string> file_refusal(std::string_view file) {
  const std::string rules =
      " The file must be a path relative to Home Assistant's configuration folder, made of plain names (no "
      "absolute path, no '.', '..', empty or hidden parts, no backslashes or control characters), ending in "
      ".yaml or .yml; secrets.yaml cannot be edited.";
  // Messages show the quoted form, so that odd characters in the name stay visible.
  const std::string shown = vexa::text::debug_quoted(file);
  if (file.empty()) return "The file name is empty." + rules;
  if (file.front() == '/') return shown + " is an absolute path." + rules;
  // Backslashes and control characters are refused anywhere in the text, before any path part is
  // examined.
  for (char32_t c : vexa::text::decode_utf8(file)) {
    if (c == U'\\') return shown + " contains a backslash." + rules;
    if (is_control(c)) return shown + " contains a control character." + rules;
  }
  std::string_view last;
  // The path is split on '/'. Example: "packages/lights.yaml" gives "packages", then "lights.yaml"
  // as last; "a/" or "a//b.yaml" produce an empty part and are refused.
  for (std::string_view rest = file;;) {
    const std::size_t slash = rest.find('/');
    const std::string_view segment = rest.substr(0, slash);
    if (segment.empty()) return shown + " has an empty path part." + rules;
    // One leading dot covers ".", ".." and hidden names such as ".storage".
    if (segment.front() == '.') return shown + " has a '.', '..' or hidden path part." + rules;
    last = segment;
    if (slash == std::string_view::npos) break;
    rest.remove_prefix(slash + 1);
  }
  // The suffix test is case-sensitive, so "x.YAML" is refused.
  if (!last.ends_with(".yaml") && !last.ends_with(".yml")) return shown + " is not a .yaml or .yml file." + rules;
  // Only the last part is compared, so "packages/secrets.yaml" is refused too.
  if (equals_ignoring_ascii_case(last, "secrets.yaml")) return shown + " holds secrets and cannot be edited." + rules;
  return std::nullopt;
}

vexa::Result<Json> config_set_yaml(const ToolHandles& h, const params::ConfigSetYamlParams& p) {
  // This check comes first, so a disabled server reports nothing about the other arguments.
  if (!h.config.enable_yaml_config_editing) return editing_disabled();
  if (std::find(kActions.begin(), kActions.end(), p.action) == kActions.end()) return invalid_action(p.action);
  // Only add and replace require content; remove may go without it.
  if (p.action != "remove" && !has_content(p.content)) return missing_content(p.action);
  if (auto refusal = file_refusal(p.file)) return invalid_parameter_error("file", *refusal);

  std::optional<std::string> content;
  // Content that is present is converted and sent even for remove.
  if (p.content) {
    auto text = content_text(*p.content);
    if (!text) return vexa::fail(text.error());
    // The limit counts bytes of the final text, after conversion; 1024 * 1024 is 1048576 bytes.
    if (text->size() > kMaxContentBytes)
      return invalid_parameter_error("content", "The content is " + std::to_string(text->size()) +
                                                    " bytes of YAML; at most " + std::to_string(kMaxContentBytes) +
                                                    " bytes can be written in one call.");
    content = std::move(*text);
  }

  auto services = h.rest.get_services();
  if (!services) return vexa::fail(services.error());
  bool installed = false;
  // The component counts as installed when any service entry has the domain domobridge_tools.
  for (const Json& service : util::as_list(*services))
    if (util::text_member(service, "domain") == kDomain) installed = true;
  if (!installed)
    return vexa::fail("The " + std::string(kDomain) +
                      " custom component is not installed. Use ha_install_mcp_tools() to install it via HACS, then "
                      "restart Home Assistant.");

  Json data = Json::object();
  data["yaml_path"] = p.yaml_path;
  data["action"] = p.action;
  data["file"] = p.file;
  data["backup"] = p.backup;
  if (content) data["content"] = *content;
  // The payload carries yaml_path, action, file and backup, plus content only when some was given.
  auto answer = h.rest.call_service_with_response(kDomain, kService, data);
  if (!answer) return vexa::fail(answer.error());
  return read_answer(*answer, p.file);
}

}  // namespace domobridge::tools::yaml_config

namespace domobridge::tools {

BodyResult run_ha_config_set_yaml(const ToolHandles& h, params::ConfigSetYamlParams&& p) {
  return yaml_config::config_set_yaml(h, p);
}

}  // namespace domobridge::tools
