/*
 * Implements the credential-service client. Each operation writes its JSON body by hand and sends
 * it through post_json, which turns transport and parse failures into errors. The reply is then
 * judged only by its "ok" and "error" fields. store and retrieve share ok_is_true and
 * service_error, and neither reads the HTTP status.
 */
#include "sealkeep/src/lib.hpp"

#include <nlohmann/json.hpp>

#include "vexa/json_text.hpp"

namespace sealkeep {

namespace {

// Sends one request and reads the reply body as JSON.
vexa::Result<nlohmann::json> post_json(const vexa::http::Client& http, std::string url, std::string body) {
  vexa::http::Request request;
  request.method = "POST";
  request.url = std::move(url);
  request.headers = {{"Content-Type", "application/json"}};
  request.body = std::move(body);
  auto response = http.send(request);
  // A transport failure, such as not sent or a timeout, is passed on with its own kind.
  if (!response) return std::unexpected(response.error());
  std::string parse_error;
  auto value = vexa::json::parse_sorted(response->body, &parse_error);
  if (!value) {
    // The parser's message goes into a Protocol error, and the context adds "error decoding
    // response body" around it.
    return vexa::fail(vexa::Error(parse_error, vexa::ErrorKind::Protocol).context("error decoding response body"));
  }
  return std::move(*value);
}

bool ok_is_true(const nlohmann::json& reply) {
  if (!reply.is_object()) return false;
  auto it = reply.find("ok");
  // Only a JSON boolean true counts: "true" as a string, 1, or an array reply all fail.
  return it != reply.end() && it->is_boolean() && it->get<bool>();
}

// The reply's "error" text, or `fallback`.
vexa::Error service_error(const nlohmann::json& reply, std::string_view fallback) {
  if (reply.is_object()) {
    auto it = reply.find("error");
    // An "error" that is not a string, such as 7, falls back to `fallback`.
    if (it != reply.end() && it->is_string()) return vexa::Error(it->get<std::string>());
  }
  return vexa::Error(std::string(fallback));
}

}  // namespace

CredentialManagerClient::CredentialManagerClient(std::string base_url, std::chrono::milliseconds timeout)
    : base_url_(std::move(base_url)), http_(vexa::http::ClientOptions{.default_timeout = timeout}) {}

vexa::Result<void> CredentialManagerClient::store(std::string_view credential_id, std::string_view value) const {
  std::string body = "{\"credential_id\":";
  // append_quoted escapes the text as a JSON string, so quotes, backslashes and newlines in ids or
  // values cannot break the body.
  vexa::json::append_quoted(body, credential_id);
  body += ",\"value\":";
  vexa::json::append_quoted(body, value);
  body += "}";
  auto reply = post_json(http_, base_url_ + "/credentials/store", std::move(body));
  if (!reply) return std::unexpected(reply.error());
  if (ok_is_true(*reply)) return {};
  return std::unexpected(service_error(*reply, "unknown"));
}

vexa::Result<std::string> CredentialManagerClient::retrieve(std::string_view credential_id) const {
  std::string body = "{\"credential_id\":";
  vexa::json::append_quoted(body, credential_id);
  body += "}";
  auto reply = post_json(http_, base_url_ + "/credentials/retrieve", std::move(body));
  if (!reply) return std::unexpected(reply.error());
  if (!ok_is_true(*reply)) return std::unexpected(service_error(*reply, "credential not found"));
  // Calling find is sound here because ok_is_true has already required an object.
  auto it = reply->find("value");
  // A missing or non-string value, such as 5, fails; an empty string is still a valid value.
  if (it == reply->end() || !it->is_string()) return vexa::fail("no value in response");
  return it->get<std::string>();
}

}  // namespace sealkeep
