/*
 * Forwards the four file tools to services of the companion component inside Home Assistant. Each
 * run_ha_* builds a JSON body from its parameters and hands it to run_file_service.
 * run_file_service first checks that the companion's domain is listed among the services, then
 * makes one call with a response. Optional members are sent only when present, while the write
 * tool always sends all four of its members. The path travels into error details so that a failed
 * answer can be matched to its file.
 */
#include "tools/control/filesystem.hpp"

#include <string>

#include <nlohmann/json.hpp>

#include "client/rest.hpp"
#include "error.hpp"
#include "tools/bodies.hpp"
#include "util/json_members.hpp"

namespace domobridge::tools::filesystem {

namespace {

using Json = nlohmann::ordered_json;

// Runs one of the companion's file services and hands back its answer: the `service_response`
// object when there is one, else the whole answer. The call is made once, never repeated.
BodyResult run_file_service(const RestClient& rest, std::string_view service, const Json& body,
                            const std::string& path) {
  // Each tool call therefore costs two requests, the service listing and then the service call; a
  // listing failure or a missing companion stops here before any body is sent.
  if (auto installed = require_companion_component(rest); !installed) return std::unexpected(installed.error());
  auto answer = rest.call_service_with_response(kCompanionDomain, service, body);
  if (!answer) return std::unexpected(std::move(answer.error()));
  // An answer that is not an object (array, string, null) cannot hold service_response, so it
  // becomes a SERVICE_CALL_FAILED error naming the service, with the path in the details.
  if (!answer->is_object()) {
    Json details = Json::object();
    details["path"] = path;
    return error_response(ToolErrorCode::SERVICE_CALL_FAILED,
                          "Unexpected response format from " + std::string(service) + " service", {}, details);
  }
  const Json* response = util::member(*answer, "service_response");
  if (response && response->is_object()) return *response;
  return std::move(*answer);
}

}  // namespace

vexa::Result<void> require_companion_component(const RestClient& rest) {
  auto services = rest.get_services();
  if (!services) return std::unexpected(std::move(services.error()));
  // Entries that are not objects or lack a matching text domain are skipped; the first match ends
  // the scan, and an empty listing leads to the not-installed failure.
  for (const auto& entry : util::as_list(*services)) {
    if (entry.is_object() && util::text_member(entry, "domain") == kCompanionDomain) return {};
  }
  return vexa::fail("The " + std::string(kCompanionDomain) +
                    " custom component is not installed. Use ha_install_mcp_tools() to install it via HACS, then "
                    "restart Home Assistant.");
}

}  // namespace domobridge::tools::filesystem

namespace domobridge::tools {

using filesystem::run_file_service;

BodyResult run_ha_list_files(const ToolHandles& h, params::ListFilesParams&& p) {
  nlohmann::ordered_json body = nlohmann::ordered_json::object();
  body["path"] = p.path;
  // An absent pattern is left out of the body entirely rather than sent as null; tail_lines below
  // is handled the same way.
  if (p.pattern) body["pattern"] = *p.pattern;
  return run_file_service(h.rest, "list_files", body, p.path);
}

BodyResult run_ha_read_file(const ToolHandles& h, params::ReadFileParams&& p) {
  nlohmann::ordered_json body = nlohmann::ordered_json::object();
  body["path"] = p.path;
  if (p.tail_lines) body["tail_lines"] = *p.tail_lines;
  return run_file_service(h.rest, "read_file", body, p.path);
}

BodyResult run_ha_write_file(const ToolHandles& h, params::WriteFileParams&& p) {
  nlohmann::ordered_json body = nlohmann::ordered_json::object();
  body["path"] = p.path;
  body["content"] = p.content;
  // overwrite and create_dirs are always sent as booleans, whatever their values, so the service
  // never sees them missing.
  body["overwrite"] = p.overwrite;
  body["create_dirs"] = p.create_dirs;
  return run_file_service(h.rest, "write_file", body, p.path);
}

BodyResult run_ha_delete_file(const ToolHandles& h, params::DeleteFileParams&& p) {
  // Asked before anything is sent, whether or not the component is installed.
  if (!p.confirm) {
    nlohmann::ordered_json details = nlohmann::ordered_json::object();
    details["path"] = p.path;
    return error_response(ToolErrorCode::VALIDATION_INVALID_PARAMETER,
                          "Deletion not confirmed. Set confirm=true to delete a file.",
                          {"Call ha_delete_file(path=" + p.path + ", confirm=true) to proceed"}, details);
  }
  nlohmann::ordered_json body = nlohmann::ordered_json::object();
  body["path"] = p.path;
  return run_file_service(h.rest, "delete_file", body, p.path);
}

}  // namespace domobridge::tools
