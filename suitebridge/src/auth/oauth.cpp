// The `--auth` flow, step by step: find the client credentials, send the browser to the consent page,
// take the code from the redirect, exchange it for tokens, store them with the host and mark the
// settings file.
#include "auth/oauth.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <nlohmann/json.hpp>
#include <thread>
#include <tuple>

#include "auth/callback_listener.hpp"
#include "fmt/format.h"
#include "sealkeep/src/lib.hpp"
#include "vexa/http.hpp"
#include "vexa/json_text.hpp"
#include "vexa/log.hpp"
#include "vexa/utf8.hpp"

// The spawned opener is handed this process's environment unchanged through `environ`.
extern char** environ;

namespace suitebridge::auth {

namespace {

// The target under which every log line of this file is written.
constexpr const char* kTarget = "suitebridge::auth::oauth";

constexpr std::string_view kSuccessPage =
    "<html><body><h2>Authorization successful!</h2><p>You can close this tab and return to the "
    "terminal.</p></body></html>";
constexpr std::string_view kPlainText = "text/plain; charset=UTF-8";

// The value of `primary`, or of `fallback` only when `primary` is absent or not UTF-8; an empty value
// gives nothing.
std::optional<std::string> env_credential(const char* primary, const char* fallback) {
  // A primary that is set, valid and empty is still taken here, so the fallback is not consulted.
  // With the primary empty and the fallback set to "abc", the check below returns nothing.
  const char* value = std::getenv(primary);
  if (value == nullptr || !vexa::is_valid_utf8(value)) value = std::getenv(fallback);
  if (value == nullptr || !vexa::is_valid_utf8(value) || *value == '\0') return std::nullopt;
  return std::string(value);
}

// The settings text comes from home/.vexa/google-workspace-config.yaml. No home, a file that
// cannot be opened and a read error all give nothing, so the caller moves on to the next source.
std::optional<std::string> settings_client_id(const std::optional<std::filesystem::path>& home) {
  if (!home) return std::nullopt;
  const auto path = *home / kSettingsFolder / kSettingsFile;
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return std::nullopt;
  std::string text;
  char buf[4096];
  std::size_t n = 0;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
  const bool failed = std::ferror(f) != 0;
  std::fclose(f);
  if (failed) return std::nullopt;
  return client_id_from_settings(text);
}

// Every failure of the credential service, an absent entry included, is only logged at debug level
// and treated as "not stored". The caller then falls through to its next source or to its error
// message.
std::optional<std::string> stored_credential(const sealkeep::CredentialManagerClient& service, std::string_view id) {
  auto value = service.retrieve(id);
  if (!value) {
    VLOG_DEBUG(kTarget, "credential service gave no {}: {}", id, value.error().message);
    return std::nullopt;
  }
  return std::move(*value);
}

// Example: {"openid", "a"} joined with " " gives "openid a"; an empty list gives an empty string.
std::string join(const std::vector<std::string>& items, std::string_view separator) {
  std::string out;
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i > 0) out += separator;
    out += items[i];
  }
  return out;
}

struct Tokens {
  std::string access_token;
  std::string refresh_token;
};

// Gives nothing both for a reply that is not an object and for a member that is missing or not a
// string, so a token sent as a number counts as absent.
std::optional<std::string> string_member(const nlohmann::json& value, const char* name) {
  if (!value.is_object()) return std::nullopt;
  auto it = value.find(name);
  if (it == value.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

vexa::Result<Tokens> exchange_code(const OAuthOptions& options, const std::string& code, const std::string& client_id,
                                   const std::string& client_secret, const std::string& redirect_uri) {
  // A client is built for each exchange so that `exchange_timeout` applies to this one request.
  vexa::http::Client http(vexa::http::ClientOptions{.default_timeout = options.exchange_timeout});
  vexa::http::Request request;
  request.method = "POST";
  request.url = options.endpoints.token_url;
  request.headers = {{"Content-Type", "application/x-www-form-urlencoded"}};
  // The five fields are form-encoded into the body. `redirect_uri` is the same text that went into
  // the consent address, as the OAuth code exchange requires.
  request.body = vexa::http::form_encode_pairs({{"code", code},
                                                {"client_id", client_id},
                                                {"client_secret", client_secret},
                                                {"redirect_uri", redirect_uri},
                                                {"grant_type", "authorization_code"}});
  auto response = http.send(request);
  if (!response) return vexa::fail(response.error().context("Token exchange request failed"));
  // The status is not looked at: the body says whether the exchange worked.
  std::string parse_error;
  auto reply = vexa::json::parse_sorted(response->body, &parse_error);
  if (!reply) {
    return vexa::fail(vexa::Error(parse_error, vexa::ErrorKind::Protocol).context("Failed to parse token response"));
  }
  // An "error" member wins even when tokens are also present. A non-string error is shown as
  // "unknown", and a missing description leaves the text after the dash empty.
  if (reply->is_object() && reply->contains("error")) {
    const auto& error = (*reply)["error"];
    return vexa::fail(fmt::format("Token exchange failed: {} \u2014 {}",
                                  error.is_string() ? error.get<std::string>() : "unknown",
                                  string_member(*reply, "error_description").value_or("")));
  }
  auto access = string_member(*reply, "access_token");
  if (!access) return vexa::fail("No access_token in response");
  auto refresh = string_member(*reply, "refresh_token");
  // Both tokens are required: a reply carrying only an access token fails here, and nothing is
  // stored.
  if (!refresh) return vexa::fail("No refresh_token in response \u2014 make sure prompt=consent is set");
  return Tokens{std::move(*access), std::move(*refresh)};
}

}  // namespace

// The child's standard input and output are both opened on /dev/null, while standard error is
// inherited. `rc` is the spawn's own error number, which is why it goes to strerror directly.
void open_in_browser(const std::string& url) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Standard output carries nothing of ours; the opener's chatter goes nowhere.
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  char* argv[] = {const_cast<char*>("xdg-open"), const_cast<char*>(url.c_str()), nullptr};
  const int rc = posix_spawnp(&pid, "xdg-open", &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) {
    VLOG_DEBUG(kTarget, "could not start xdg-open: {}", std::strerror(rc));
    return;
  }
  // Not waited for by the flow; a thread of its own collects the exit status.
  std::thread([pid] {
    int status = 0;
    ::waitpid(pid, &status, 0);
  }).detach();
}

vexa::Result<void> run_oauth_flow(const OAuthOptions& options) {
  // The default printer flushes after each piece so that the prompts appear before the flow blocks
  // waiting for the redirect.
  const auto print = options.print ? options.print : [](std::string_view text) {
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
  };
  // `options.home` wins over the lookup. The result may still be absent, which skips both the
  // settings lookup and the marking of the settings file.
  const auto home = options.home ? options.home : home_directory();

  const sealkeep::CredentialManagerClient lookup(options.credential_service_url);
  // Sources for the client id, in order: the environment variables, the settings file, the
  // credential service; the first that yields a value wins. The secret below skips the settings
  // file.
  std::optional<std::string> client_id = env_credential("GOOGLE_WORKSPACE_CLIENT_ID", "GOOGLE_CLIENT_ID");
  if (!client_id) client_id = settings_client_id(home);
  if (!client_id) client_id = stored_credential(lookup, kClientIdCredential);
  if (!client_id) return vexa::fail("Client ID not found. Enter it in the Integrations UI first, then click Save.");

  std::optional<std::string> client_secret =
      env_credential("GOOGLE_WORKSPACE_CLIENT_SECRET", "GOOGLE_CLIENT_SECRET");
  if (!client_secret) client_secret = stored_credential(lookup, kClientSecretCredential);
  if (!client_secret) {
    return vexa::fail("Client Secret not found. Enter it in the Integrations UI first, then click Save.");
  }

  // The scopes are joined by single spaces into one value, which `authorization_url` then encodes.
  const std::string scope = join(oauth_scopes(options.endpoints.scope_prefix), " ");
  // The state is new on each run; only a redirect carrying exactly this value is accepted below.
  const std::string state = new_state_token();

  auto listener = CallbackListener::bind(options.listen_host, options.listen_port);
  if (!listener) return vexa::fail(callback_bind_error(options.listen_port, listener.error().message));
  const std::string redirect_uri =
      fmt::format("http://{}:{}{}", options.listen_host, (*listener)->port(), kCallbackPath);
  const std::string url =
      authorization_url(options.endpoints.authorization_url, *client_id, redirect_uri, scope, state);

  VLOG_INFO(kTarget, "Opening browser for Google authorization...");
  print("\nOpening your browser to authorize Google Workspace access...\n");
  print("If it doesn't open, visit:\n");
  print(url + "\n\n");
  // An injected opener replaces xdg-open entirely.
  if (options.open_browser) {
    options.open_browser(url);
  } else {
    open_in_browser(url);
  }
  print("Waiting for authorization...\n");

  std::string code;
  // Requests that do not settle the flow are answered and skipped. `next` has no time limit, so
  // the loop waits until a matching redirect or a listener failure.
  for (;;) {
    auto request = (*listener)->next();
    if (!request) return vexa::fail(callback_receive_error(request.error().message));
    const std::string& target = request->target();
    // Requests to other paths, such as a browser's /favicon.ico, get a 404 reply and the wait goes
    // on.
    if (!target.starts_with(kCallbackPath)) {
      request->respond(404, kPlainText, "Not found");
      continue;
    }
    // A missing state compares as an empty string, which never equals the 36-character token. Such
    // a request is rejected with 403 and the wait goes on.
    if (callback_query_param(target, "state").value_or("") != state) {
      request->respond(403, kPlainText, "Invalid state parameter");
      continue;
    }
    // The success page is sent before the exchange, so the browser tab gets its answer even when
    // the exchange then fails.
    if (auto c = callback_query_param(target, "code")) {
      request->respond(200, "text/html", kSuccessPage);
      code = std::move(*c);
      break;
    }
    // Left unanswered here: the request gets an empty 500 reply when it is dropped.
    if (auto error = callback_query_param(target, "error")) return vexa::fail("Authorization denied: " + *error);
    return vexa::fail("No authorization code found in callback URL");
  }

  VLOG_INFO(kTarget, "Authorization code received, exchanging for tokens...");
  auto tokens = exchange_code(options, code, *client_id, *client_secret, redirect_uri);
  // The exchange's error is passed on unchanged, without further context.
  if (!tokens) return std::unexpected(tokens.error());

  VLOG_INFO(kTarget, "Tokens received, storing in credential manager...");
  // A second client is built on the same service URL for the writes.
  const sealkeep::CredentialManagerClient vault(options.credential_service_url);
  // The stores run in this order, and the first failure ends the flow. Entries stored before it
  // stay stored.
  const std::tuple<std::string_view, const std::string*, const char*> stores[] = {
      {kClientIdCredential, &*client_id, "Failed to store client_id"},
      {kClientSecretCredential, &*client_secret, "Failed to store client_secret"},
      {kAccessTokenCredential, &tokens->access_token, "Failed to store access_token"},
      {kRefreshTokenCredential, &tokens->refresh_token, "Failed to store refresh_token"},
  };
  for (const auto& [id, value, failure] : stores) {
    if (auto stored = vault.store(id, *value); !stored) return vexa::fail(stored.error().context(failure));
  }

  // A failure to mark the settings file is only logged; the flow still reports success.
  if (home) {
    auto marked = mark_refresh_token(*home / kSettingsFolder / kSettingsFile);
    if (!marked) VLOG_DEBUG(kTarget, "settings file not marked: {}", marked.error().message);
  }

  print("\n\u2705 Google Workspace authorization complete!\n");
  print("   Credentials stored securely in the credential manager.\n");
  print("   You can now use Google Workspace tools.\n\n");
  return {};
}

}  // namespace suitebridge::auth
