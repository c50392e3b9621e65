#pragma once
// The `--auth` mode: a one-shot OAuth 2.0 authorisation-code flow for an installed application with a
// loopback redirect. It finds the OAuth client id and secret, sends the browser to Google's consent
// page, takes the code on a local listener, exchanges it for tokens, stores the four credentials in
// the host's credential service and marks the settings file.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "google/endpoints.hpp"
#include "vexa/error.hpp"

namespace suitebridge::auth {

inline constexpr std::uint16_t kCallbackPort = 8849;
inline constexpr std::string_view kCallbackPath = "/callback";
inline constexpr std::string_view kPlaceholder = "[configured]";
inline constexpr std::string_view kSettingsFolder = ".vexa";
inline constexpr std::string_view kSettingsFile = "google-workspace-config.yaml";
// The line appended to the settings file once a refresh token is stored.
inline constexpr std::string_view kRefreshTokenMarker = "refresh_token: \"[configured]\"\n";

inline constexpr std::string_view kClientIdCredential = "google_workspace_client_id";
inline constexpr std::string_view kClientSecretCredential = "google_workspace_client_secret";
inline constexpr std::string_view kAccessTokenCredential = "google_workspace_access_token";
inline constexpr std::string_view kRefreshTokenCredential = "google_workspace_refresh_token";

struct OAuthOptions {
  google::GoogleEndpoints endpoints;
  // Where the redirect listener binds. Port 0 picks a free port (tests); the redirect URI follows it.
  std::string listen_host = "127.0.0.1";
  std::uint16_t listen_port = kCallbackPort;
  // The host's credential service.
  std::string credential_service_url = "http://127.0.0.1:8080";
  // Time limit of the code exchange.
  std::chrono::milliseconds exchange_timeout{std::chrono::seconds(60)};
  // Opens the authorisation URL in the user's browser; failures are ignored. Empty: the desktop's
  // URL opener (`open_in_browser`).
  std::function<void(const std::string& url)> open_browser;
  // Receives every text meant for the user. Empty: standard error.
  std::function<void(std::string_view text)> print;
  // The home directory holding the settings folder. Absent: HOME, else the account database.
  std::optional<std::filesystem::path> home;
};

// Runs the whole flow. Errors are for start-up to print after "Error: "; a missing client id or secret
// is an error whose message is the complete user text.
vexa::Result<void> run_oauth_flow(const OAuthOptions& options = {});

// The decoded value of the first query parameter `name` of a request target (path and query), or none.
// The key is compared undecoded; "%XX" in the value is decoded, "+" stays "+", invalid UTF-8 becomes U+FFFD.
[[nodiscard]] std::optional<std::string> callback_query_param(std::string_view url, std::string_view name);

// True when a line of the settings text begins with "refresh_token:" at its first character.
[[nodiscard]] bool has_refresh_token_line(std::string_view text);

// The scopes the flow asks for: `openid` and the short names under `scope_prefix`, without duplicates.
[[nodiscard]] std::vector<std::string> oauth_scopes(std::string_view scope_prefix = google::GoogleEndpoints{}.scope_prefix);

[[nodiscard]] vexa::Error callback_bind_error(std::uint16_t port, std::string_view error);
[[nodiscard]] vexa::Error callback_receive_error(std::string_view error);

// The client id named by the settings text's first `client_id:` line, if it names one.
[[nodiscard]] std::optional<std::string> client_id_from_settings(std::string_view text);

// Every byte other than an ASCII letter or digit as "%XX" (upper-case hex).
[[nodiscard]] std::string percent_encode_strict(std::string_view text);

// The consent-page address: endpoint?client_id=..&redirect_uri=..&response_type=code&scope=..
// &access_type=offline&prompt=consent&state=.., the four values encoded with `percent_encode_strict`.
[[nodiscard]] std::string authorization_url(std::string_view endpoint, std::string_view client_id,
                                            std::string_view redirect_uri, std::string_view scope,
                                            std::string_view state);

// A random version-4 UUID in its 36-character lower-case form.
[[nodiscard]] std::string new_state_token();

// The home directory: HOME when set and not empty, else the current user's entry in the account database.
[[nodiscard]] std::optional<std::filesystem::path> home_directory();

// Appends the refresh-token marker line to the settings file unless it already has a refresh_token line.
// A missing file is created (its folder is not); a file that exists but cannot be read is left alone.
// The new text replaces the file atomically (temporary file in the same folder, then rename).
vexa::Result<void> mark_refresh_token(const std::filesystem::path& settings_path);

// Starts the desktop's URL opener for `url` without waiting for it; failures are ignored.
void open_in_browser(const std::string& url);

}  // namespace suitebridge::auth
