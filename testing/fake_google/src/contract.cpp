/*
 * Checks requests sent to the fake Google against Google's discovery documents and builds the
 * error reply Google would send. google_contract_refusal ignores paths whose first segment no API
 * uses and answers 404 for paths that no method matches. For the rest, it collects violations from
 * the query, the response fields, the query masks and the JSON body. The body is read out of
 * plain, multipart or upload requests. Any violations become one 400 reply, whose shape depends on
 * whether the API uses the newer front end.
 */
#include "vexa/fake/google/contract.hpp"

#include <algorithm>
#include <cctype>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "contract_discovery.hpp"
#include "contract_masks.hpp"
#include "contract_rules.hpp"
#include "contract_schema.hpp"

#ifndef VEXA_GOOGLE_DISCOVERY_DIR
#error "VEXA_GOOGLE_DISCOVERY_DIR must name the folder of Google's discovery documents"
#endif

namespace vexa::fake {

namespace {

using namespace google_contract;

std::string lower(std::string_view text) {
  std::string out(text);
  // Each char is passed as unsigned char because std::tolower is undefined for negative values
  // other than EOF.
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

// The JSON part of a multipart/related upload (its first part, when that part is JSON), or nothing.
std::optional<std::string> multipart_json(const RecordedRequest& request, const std::string& content_type) {
  // For "multipart/related; boundary=xyz" the boundary is "xyz"; 9 is the length of "boundary=".
  const auto b = content_type.find("boundary=");
  if (b == std::string::npos) return std::nullopt;
  std::string boundary = content_type.substr(b + 9);
  // Parameters after the boundary are cut at the next ';', and surrounding quotes are removed.
  if (const auto semi = boundary.find(';'); semi != std::string::npos) boundary.resize(semi);
  if (boundary.size() >= 2 && boundary.front() == '"' && boundary.back() == '"') boundary = boundary.substr(1, boundary.size() - 2);
  const std::string delimiter = "--" + boundary;
  // Only the first part is examined; if it isn't JSON the result is empty, even when a later part
  // is JSON.
  const auto start = request.body.find(delimiter);
  if (start == std::string::npos) return std::nullopt;
  const auto head_end = request.body.find("\r\n\r\n", start);
  if (head_end == std::string::npos) return std::nullopt;
  // The head is lowercased so that any casing of the Content-Type header matches. It starts at the
  // delimiter and ends before the blank line.
  const std::string head = lower(std::string_view(request.body).substr(start, head_end - start));
  if (head.find("content-type: application/json") == std::string::npos) return std::nullopt;
  // 4 skips the "\r\n\r\n" that ends the part's headers.
  const auto content = head_end + 4;
  // The JSON ends before the CRLF that precedes the next delimiter, so that line break is not part
  // of it.
  const auto end = request.body.find("\r\n" + delimiter, content);
  if (end == std::string::npos) return std::nullopt;
  return request.body.substr(content, end - content);
}

// The JSON text of the request message, or nothing when the body is media or there is none.
std::optional<std::string> json_body(const RecordedRequest& request) {
  if (request.body.empty()) return std::nullopt;
  // The original header, not the lowercased copy, is passed on so the boundary keeps its case.
  const std::string content_type = lower(request.header("Content-Type"));
  if (content_type.starts_with("multipart/")) return multipart_json(request, request.header("Content-Type"));
  if (request.path.starts_with("/upload/")) {
    // A simple media upload carries the file itself.
    if (!content_type.starts_with("application/json")) return std::nullopt;
  }
  // Any other body is treated as JSON, even one without a Content-Type.
  return request.body;
}

void check_body(const Method& method, const RecordedRequest& request, std::vector<Violation>& out) {
  const json& definition = *method.definition;
  // Methods that take no request message skip the body checks entirely.
  if (!definition.contains("request")) return;
  const auto text = json_body(request);
  if (!text) return;
  json body;
  try {
    body = json::parse(*text);
  } catch (const json::exception&) {
    // An empty field name marks a violation of the whole payload.
    out.push_back({"", "Invalid JSON payload received. Unexpected token."});
    return;
  }
  if (!body.is_object()) {
    out.push_back({"", "Invalid JSON payload received. Unknown name \"\": Root element must be a message."});
    return;
  }
  const auto& schemas = part(method.api->document, "schemas");
  const auto ref = part(definition, "request").value("$ref", "");
  const auto schema = schemas.find(ref);
  // A $ref that isn't among the schemas leaves the body unchecked.
  if (schema == schemas.end()) return;
  // Calendar's older front end holds the body as the request's member "resource", and says so.
  check_message(*method.api, body, *schema, method.api->newer_front_end ? "" : "resource", out);
  // Rules and masks run only when `out` is empty. `out` is shared with the query checks, so an
  // earlier query violation also skips them.
  if (!out.empty()) return;
  stated_rules(method, body, out);
  check_body_masks(method, body, out);
}

Reply refusal(const Method& method, const std::vector<Violation>& violations) {
  std::string message;
  json field_violations = json::array();
  for (const Violation& v : violations) {
    // Calendar's older front end says a plain "Bad Request" once, however many values it refuses.
    if (v.description == "Bad Request" && message.find("Bad Request") != std::string::npos) continue;
    // Kept descriptions are joined by newlines, and each one also becomes a field violation.
    if (!message.empty()) message += "\n";
    message += v.description;
    field_violations.push_back({{"field", v.field}, {"description", v.description}});
  }
  json error = {{"code", 400}, {"message", message}, {"status", "INVALID_ARGUMENT"}};
  if (method.api->newer_front_end) {
    error["details"] = json::array(
        {{{"@type", "type.googleapis.com/google.rpc.BadRequest"}, {"fieldViolations", field_violations}}});
  } else {
    // Calendar's older front end lists its errors this way.
    error["errors"] = json::array({{{"domain", "global"}, {"reason", "invalid"}, {"message", message}}});
  }
  return Reply::json(400, json{{"error", error}}.dump());
}

Reply not_found(const RecordedRequest& request) {
  const json error = {{"code", 404},
                      {"message", "Method not found: no method of Google's discovery documents is " + request.method +
                                      " " + request.path},
                      {"status", "NOT_FOUND"}};
  return Reply::json(404, json{{"error", error}}.dump());
}

}  // namespace

std::string google_discovery_folder() { return VEXA_GOOGLE_DISCOVERY_DIR; }

std::optional<Reply> google_contract_refusal(const RecordedRequest& request) {
  const Contract& c = discovery();
  const auto segments = split_path(request.path);
  if (segments.empty() || !c.prefixes.contains(segments.front())) return std::nullopt;
  const Method* method = find_method(c, request.method, request.path);
  // A path under a known prefix that no method matches gets a 404 naming the HTTP method and path.
  if (method == nullptr) return not_found(request);
  std::vector<Violation> violations;
  check_query(*method, request, violations);
  // Response field and mask checks run only when the query is valid; the body is checked either
  // way.
  if (violations.empty()) {
    check_response_fields(*method, request, violations);
    check_query_masks(*method, request, violations);
  }
  check_body(*method, request, violations);
  // nullopt lets the request through to the fake's own routes.
  if (violations.empty()) return std::nullopt;
  return refusal(*method, violations);
}

}  // namespace vexa::fake
