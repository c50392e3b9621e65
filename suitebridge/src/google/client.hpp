#pragma once
// The Google REST client: bearer-token requests of every verb, the access token renewed with the
// refresh token shortly before it runs out, and Google's error replies turned into one error text form.
//
// A `GoogleClient` is cheap to copy: copies share the HTTP client (one connection pool) and the token
// state, so a token renewed through one copy serves every copy. All calls block the calling thread;
// they are meant for the worker threads that run tool calls.
//
//   auto url = client.url(Host::DriveApi, "/drive/v3/files").segment(file_id);
//   auto file = client.get_with_params(url, {{"fields", "id,name"}, {"supportsAllDrives", "true"}});
//   if (!file) return vexa::fail(file.error());   // file.error().message is the whole text
//
// The verbs take a `Url` (google/url.hpp), never a text: a body cannot send an address it concatenated.
// A spoiled `Url` (an id that is empty, "." or "..") is refused before anything is sent, the token
// renewal included. Errors of the verbs carry no context of their own: their message is the full text
// that the assistant should see. Non-2xx replies keep the status in `vexa::Error::http_status`.
#include <chrono>
#include <cstddef>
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
#include "google/url.hpp"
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
  // The most bytes read of any reply whose request names no limit of its own (every verb, token
  // renewals included); a longer reply fails the request (TooLarge).
  std::size_t body_limit = vexa::http::ClientOptions{}.default_body_limit;
  // The current time; tests inject their own.
  std::function<Clock::time_point()> now;
  // Waits the pauses that some tools keep between their requests (`GoogleClient::pause`); absent: a
  // real sleep of the calling thread. Tests inject their own, so they never wait.
  std::function<void(std::chrono::milliseconds)> sleep;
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

  // The current time of the client's clock (the `now` option).
  [[nodiscard]] Clock::time_point now() const { return shared_->options.now(); }
  // Waits `duration` before a tool's next request (the `sleep` option); holds no lock meanwhile.
  void pause(std::chrono::milliseconds duration) const { shared_->options.sleep(duration); }

  // An address on `host`, starting with the fixed `path` (see `Url`).
  [[nodiscard]] Url url(Host host, Literal path) const { return Url(endpoints(), host, path); }

  [[nodiscard]] vexa::Result<nlohmann::json> get(const Url& url) const;
  // The pairs are form-encoded and appended to the URL's query in order.
  [[nodiscard]] vexa::Result<nlohmann::json> get_with_params(const Url& url, const QueryPairs& params) const;
  [[nodiscard]] vexa::Result<nlohmann::json> post(const Url& url, const nlohmann::json& body) const;
  [[nodiscard]] vexa::Result<nlohmann::json> put(const Url& url, const nlohmann::json& body) const;
  [[nodiscard]] vexa::Result<nlohmann::json> patch(const Url& url, const nlohmann::json& body) const;
  [[nodiscard]] vexa::Result<nlohmann::json> delete_(const Url& url) const;
  // A text body of its own content type (Drive uploads): `method` with the Authorization header,
  // `Content-Type` and the body, no log line; the reply goes through `handle_response`.
  [[nodiscard]] vexa::Result<nlohmann::json> send_text(std::string_view method, const Url& url,
                                                       std::string_view content_type, std::string body) const;

  // The reply body as bytes (2xx), else "Google API error (<status> <reason>): <body>". A body longer
  // than `limit` bytes (absent: the HTTP client's default) fails with the HTTP client's TooLarge error.
  [[nodiscard]] vexa::Result<std::string> get_bytes(const Url& url, std::optional<std::size_t> limit = {}) const;
  struct Bytes {
    std::string data;
    bool cut = false;  // the body was longer than the limit: `data` is only its beginning
  };
  // As `get_bytes`, but a longer body is cut at `limit` bytes and says so, instead of failing.
  [[nodiscard]] vexa::Result<Bytes> get_bytes_cut(const Url& url, std::size_t limit) const;

  // Maps a received reply: 2xx gives its JSON ({} for an empty body); any other status gives
  // "Google API error (<code>): <message>" (JSON body) or "Google API error (<status> <reason>): <body>".
  [[nodiscard]] static vexa::Result<nlohmann::json> handle_response(const vexa::http::Response& response);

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

  // Sends `request` to `url` (with `params` appended to its query) with the Authorization header
  // first; nothing is sent for a spoiled URL or when the token cannot be had.
  [[nodiscard]] vexa::Result<vexa::http::Response> send(const Url& url, vexa::http::Request request,
                                                        const QueryPairs& params = {}) const;
  // Logs "<method> <url>" at DEBUG, sends, and reads the reply with `handle_response`.
  [[nodiscard]] vexa::Result<nlohmann::json> send_json(std::string_view method, const Url& url,
                                                       const nlohmann::json* body) const;
  [[nodiscard]] vexa::Result<vexa::http::Response> get_raw(const Url& url, std::optional<std::size_t> limit,
                                                           bool cut) const;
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
