#pragma once
// The Google REST client: bearer-token requests of every verb, the access token renewed with the
// refresh token shortly before it runs out, and Google's error replies turned into one error text form.
//
// A `GoogleClient` is cheap to copy: copies share the HTTP client (one connection pool) and the token
// state, so a token renewed through one copy serves every copy. All calls block the calling thread;
// they are meant for the worker threads that run tool calls.
//
//   auto client = server.get_client();              // a copy, or the -32600 error
//   if (!client) return std::unexpected(client.error());
//   auto files = client->get_with_params(client->endpoints().drive_api + "/drive/v3/files",
//                                        {{"q", "name contains 'x'"}, {"pageSize", "10"}});
//   if (!files) return tool_error(files.error());   // files.error().message is the whole text
//
// Errors of the verbs carry no context of their own: their message is the full text that the assistant
// should see. Non-2xx replies keep the status in `vexa::Error::http_status`.
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "google/endpoints.hpp"
#include "vexa/error.hpp"
#include "vexa/http.hpp"

namespace suitebridge::google {

using Clock = std::chrono::system_clock;
using QueryPairs = std::vector<std::pair<std::string, std::string>>;

// The tokens shared by every copy of one client.
struct TokenState {
  std::string access_token;
  std::string refresh_token;               // always sent with a renewal, may be empty
  std::optional<Clock::time_point> expires_at;  // none: the token counts as expired
};

struct GoogleClientOptions {
  GoogleEndpoints endpoints;
  // Total time limit of every request of a verb (connect, send, whole reply).
  std::chrono::milliseconds request_timeout{std::chrono::seconds(60)};
  // Time limit of a renewal request. Renewal runs under the token lock, so every tool call waits for it;
  // the limit bounds that wait when the token endpoint stalls.
  std::chrono::milliseconds refresh_timeout{std::chrono::seconds(30)};
  // The current time; tests inject their own.
  std::function<Clock::time_point()> now;
};

class GoogleClient {
 public:
  // The token is renewed when fewer than this many seconds of its life remain.
  static constexpr std::chrono::seconds kRenewalMargin{60};
  // Lifetime given to the access token taken from the environment.
  static constexpr std::chrono::seconds kInitialLifetime{300};

  GoogleClient(std::string client_id, std::string client_secret, TokenState tokens,
               GoogleClientOptions options = {});

  // Reads GOOGLE_WORKSPACE_CLIENT_ID, GOOGLE_WORKSPACE_CLIENT_SECRET, GOOGLE_WORKSPACE_ACCESS_TOKEN and
  // GOOGLE_WORKSPACE_REFRESH_TOKEN in this order; the first that is absent (or not valid UTF-8) gives
  // "<NAME> not set". Empty values are accepted. The access token is taken to expire 300 s from now.
  static vexa::Result<GoogleClient> from_env(GoogleClientOptions options = {});

  // The one header `Authorization: Bearer <access token>`, renewing the token first when fewer than
  // 60 s of its life remain. Concurrent callers that find the token due cause one renewal.
  [[nodiscard]] vexa::Result<vexa::http::Headers> auth_header() const;

  [[nodiscard]] vexa::Result<nlohmann::json> get(std::string_view url) const;
  // The pairs are form-encoded and appended to the URL's query in order.
  [[nodiscard]] vexa::Result<nlohmann::json> get_with_params(std::string_view url,
                                                             const QueryPairs& params) const;
  [[nodiscard]] vexa::Result<nlohmann::json> post(std::string_view url, const nlohmann::json& body) const;
  [[nodiscard]] vexa::Result<nlohmann::json> put(std::string_view url, const nlohmann::json& body) const;
  [[nodiscard]] vexa::Result<nlohmann::json> patch(std::string_view url, const nlohmann::json& body) const;
  [[nodiscard]] vexa::Result<nlohmann::json> delete_(std::string_view url) const;
  // The reply body as bytes (2xx), else "Google API error (<status> <reason>): <body>".
  [[nodiscard]] vexa::Result<std::string> get_bytes(std::string_view url) const;

  // Maps a received reply: 2xx gives its JSON ({} for an empty body); any other status gives
  // "Google API error (<code>): <message>" (JSON body) or "Google API error (<status> <reason>): <body>".
  [[nodiscard]] static vexa::Result<nlohmann::json> handle_response(const vexa::http::Response& response);

  // The shared HTTP client, for requests the verbs do not cover (multipart uploads). Its default time
  // limit is the request limit of the options.
  [[nodiscard]] const vexa::http::Client& http() const { return *http_; }
  [[nodiscard]] const GoogleEndpoints& endpoints() const { return shared_->options.endpoints; }
  [[nodiscard]] const std::string& client_id() const { return client_id_; }
  [[nodiscard]] const std::string& client_secret() const { return client_secret_; }
  // A copy of the current token state (tests and diagnostics).
  [[nodiscard]] TokenState token_state() const;

 private:
  // What every copy shares: the options and the token state behind its read-write lock.
  struct Shared {
    GoogleClientOptions options;
    mutable std::shared_mutex mutex;  // guards `tokens`
    TokenState tokens;
  };

  [[nodiscard]] vexa::Result<nlohmann::json> send_json(std::string_view method, std::string url,
                                                       const nlohmann::json* body) const;
  [[nodiscard]] vexa::Result<std::string> renew_locked(TokenState& state) const;

  std::string client_id_;
  std::string client_secret_;
  std::shared_ptr<const vexa::http::Client> http_;
  std::shared_ptr<Shared> shared_;
};

// The standard reason phrase of an HTTP status ("Not Found"), or "<unknown status code>".
[[nodiscard]] std::string_view reason_phrase(int status);

// The URL with the values of secret-looking query keys (key, token, secret, password and the like)
// replaced by "[redacted]", for log lines.
[[nodiscard]] std::string redact_url(std::string_view url);
// Whether a query key names a secret whose value must not be logged.
[[nodiscard]] bool is_secret_key(std::string_view key);

}  // namespace suitebridge::google
