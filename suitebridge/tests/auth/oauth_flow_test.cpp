/*
 * Drives run_oauth_flow end to end against a fake Google that serves both the consent and token
 * endpoints, with a fake credential service built on that same fake. The flow hands the consent
 * address to the fixture's open_browser hook, which starts a Browser thread. That thread reads the
 * redirect URI and state from the address and requests each target in turn from the flow's
 * callback listener, recording every status and body. Each test gets a fresh temporary home and
 * client credentials in the environment. run() joins the browser only after the flow returns, so
 * all visits are recorded before any check reads them.
 */
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

#include "auth/oauth.hpp"
#include "vexa/fake/fake_google.hpp"
#include "vexa/fake/fake_sealkeep.hpp"
#include "vexa/http.hpp"

namespace fs = std::filesystem;
using namespace suitebridge::auth;
using vexa::fake::FakeGoogle;
using vexa::fake::FakeSealkeep;
using vexa::fake::Reply;

namespace {

// Plays the user's browser: given the consent address, it calls the redirect listener with a list of
// targets, built from the redirect URI and the state the address carries.
struct Visit {
  // The target after its placeholders were replaced.
  std::string target;
  // Holds -1 when the request got no HTTP answer, and body then holds the error message.
  int status = 0;
  std::string body;
  std::string content_type;
};

// visits fill up on the browser's own thread, so tests read them only after join().
class Browser {
 public:
  std::vector<std::string> targets;  // "{cb}" = the redirect URI, "{root}" = its scheme and host, "{state}"
  std::vector<Visit> visits;
  std::string consent_url;

  // A previous run must be joined first, because assigning to a joinable std::thread terminates
  // the program; reset() and run() join for this reason.
  void open(const std::string& url) {
    consent_url = url;
    thread_ = std::thread([this] { run(); });
  }
  void join() {
    if (thread_.joinable()) thread_.join();
  }
  // Clears everything between runs within one test, joining first for the same reason as open.
  void reset() {
    join();
    targets.clear();
    visits.clear();
    consent_url.clear();
  }
  // Joining here keeps a still-running thread from terminating the program when the Browser is
  // destroyed.
  ~Browser() { join(); }

 private:
  // Searching resumes after the inserted text, so a replacement that itself contains from is not
  // expanded again; replacing "{cb}" in "{cb}?x" continues at the "?".
  static void replace_all(std::string& s, const std::string& from, const std::string& to) {
    for (std::size_t p = s.find(from); p != std::string::npos; p = s.find(from, p + to.size())) s.replace(p, from.size(), to);
  }
  void run() {
    // Both values come from the consent address already decoded, so the state is sent back in
    // plain form unless a test encodes it.
    const std::string redirect = callback_query_param(consent_url, "redirect_uri").value_or("");
    const std::string state = callback_query_param(consent_url, "state").value_or("");
    const std::string root = redirect.substr(0, redirect.find('/', 7));
    vexa::http::Client http(vexa::http::ClientOptions{.default_timeout = std::chrono::seconds(20)});
    // Targets are sent one at a time, each after the previous answer, so the listener sees them in
    // list order. t is a copy, so the templates in targets stay unchanged.
    for (std::string t : targets) {
      replace_all(t, "{cb}", redirect);
      replace_all(t, "{root}", root);
      replace_all(t, "{state}", state);
      auto r = http.send(vexa::http::Request{.method = "GET", .url = t, .headers = {}, .body = {}, .timeout = {}});
      // A failed send records -1 and the error message instead of ending the run, so a dropped
      // connection shows up in the checks.
      Visit v{t, r ? r->status : -1, r ? r->body : r.error().message, ""};
      if (r && r->header("content-type")) v.content_type = *r->header("content-type");
      visits.push_back(std::move(v));
    }
  }
  std::thread thread_;
};

class OAuthFlow : public ::testing::Test {
 protected:
  // Both the primary and the fallback variables are cleared, so the outer environment cannot
  // supply an id or a secret; only the primary two are then set.
  void SetUp() override {
    for (const char* n : {"GOOGLE_WORKSPACE_CLIENT_ID", "GOOGLE_CLIENT_ID", "GOOGLE_WORKSPACE_CLIENT_SECRET",
                          "GOOGLE_CLIENT_SECRET"}) {
      ::unsetenv(n);
    }
    // The pid and test name make the home unique per process and test, and removing it first drops
    // anything left by an earlier aborted run.
    home_ = fs::temp_directory_path() / ("sb-oauth-" + std::to_string(::getpid()) + "-" +
                                         ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(home_);
    // The settings file lives under .vexa, so the directory must exist before write_settings.
    fs::create_directories(home_ / ".vexa");
    ::setenv("GOOGLE_WORKSPACE_CLIENT_ID", "cid.apps", 1);
    ::setenv("GOOGLE_WORKSPACE_CLIENT_SECRET", "csecret", 1);
  }
  void TearDown() override {
    // The browser is joined before the home is removed, so no browser thread is still running when
    // the test ends.
    browser.join();
    fs::remove_all(home_);
  }

  OAuthOptions options() {
    OAuthOptions o;
    o.endpoints = suitebridge::google::GoogleEndpoints::at(google.base_url());
    // Port 0 lets the listener take any free port, and the consent address then carries the real
    // port in its redirect URI.
    o.listen_port = 0;
    // The credential service points at the same fake as the endpoints, which is where vault is
    // attached.
    o.credential_service_url = google.base_url();
    o.home = home_;
    o.open_browser = [this](const std::string& url) { browser.open(url); };
    // Printed text accumulates under the mutex, and printed() takes a copy under the same lock.
    o.print = [this](std::string_view text) {
      std::lock_guard lock(mutex_);
      printed_ += text;
    };
    return o;
  }
  vexa::Result<void> run() {
    auto r = run_oauth_flow(options());
    // Joining after the flow returns means every visit is recorded before the caller inspects
    // them.
    browser.join();
    return r;
  }
  std::string printed() {
    std::lock_guard lock(mutex_);
    return printed_;
  }
  fs::path settings() const { return home_ / ".vexa" / "google-workspace-config.yaml"; }
  std::string read_settings() const {
    std::ifstream in(settings(), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  // Overwrites the settings file, creating it if missing; read_settings reads it back byte for
  // byte.
  void write_settings(const std::string& text) { std::ofstream(settings(), std::ios::binary) << text; }
  // The client id the consent address asked for (the flow ended by a refusal).
  std::string consent_client_id() { return callback_query_param(browser.consent_url, "client_id").value_or("<none>"); }

  FakeGoogle google;
  // vault is declared after google, so google is already constructed when vault is built from it.
  FakeSealkeep vault{google};
  Browser browser;
  fs::path home_;
  std::mutex mutex_;
  std::string printed_;
};

TEST_F(OAuthFlow, WrongPathAndWrongStateAreRefusedThenTheCodeIsExchangedAndStored) {
  write_settings("client_id: cid.apps");
  // The first three targets are refused: a path outside the callback gets 404, and a wrong or
  // missing state gets 403. The flow keeps waiting until the fourth target, which carries the real
  // state.
  browser.targets = {"{root}/favicon.ico", "{cb}?state=wrong&code=stolen", "{cb}?code=nostate",
                     "{cb}?code=4/0Ab+c%2Fd&state={state}&scope=x"};
  auto r = run();
  ASSERT_TRUE(r.has_value()) << r.error().full_text();

  ASSERT_EQ(browser.visits.size(), 4u);
  EXPECT_EQ(browser.visits[0].status, 404);
  EXPECT_EQ(browser.visits[0].body, "Not found");
  EXPECT_EQ(browser.visits[0].content_type, "text/plain; charset=UTF-8");
  EXPECT_EQ(browser.visits[1].status, 403);
  EXPECT_EQ(browser.visits[1].body, "Invalid state parameter");
  EXPECT_EQ(browser.visits[2].status, 403);
  EXPECT_EQ(browser.visits[3].status, 200);
  EXPECT_EQ(browser.visits[3].content_type, "text/html");
  EXPECT_EQ(browser.visits[3].body,
            "<html><body><h2>Authorization successful!</h2><p>You can close this tab and return to the "
            "terminal.</p></body></html>");

  // The consent address.
  const std::string& url = browser.consent_url;
  // The consent address percent-encodes punctuation, dots included, so cid.apps appears as
  // cid%2Eapps.
  EXPECT_TRUE(url.starts_with(google.base_url() + "/o/oauth2/v2/auth?client_id=cid%2Eapps&redirect_uri=http%3A%2F%2F127%2E0%2E0%2E1%3A"))
      << url;
  EXPECT_NE(url.find("%2Fcallback&response_type=code&scope="), std::string::npos);
  EXPECT_NE(url.find("&access_type=offline&prompt=consent&state="), std::string::npos);
  // The state is 36 characters, read back decoded from the address.
  EXPECT_EQ(callback_query_param(url, "state")->size(), 36u);
  EXPECT_NE(url.find("openid%20https%3A%2F%2Fwww%2Egoogleapis%2Ecom%2Fauth%2F"), std::string::npos);

  // The exchange: the code exactly as decoded ("+" stays), the same redirect URI.
  auto exchanges = google.requests_to("POST", FakeGoogle::kTokenPath);
  ASSERT_EQ(exchanges.size(), 1u);
  const auto form = exchanges[0].form();
  ASSERT_EQ(form.size(), 5u);
  // "%2F" in the callback decodes to "/", while "+" is kept as a plus rather than turned into a
  // space.
  EXPECT_EQ(form[0], (std::pair<std::string, std::string>{"code", "4/0Ab+c/d"}));
  EXPECT_EQ(form[1], (std::pair<std::string, std::string>{"client_id", "cid.apps"}));
  EXPECT_EQ(form[2], (std::pair<std::string, std::string>{"client_secret", "csecret"}));
  EXPECT_EQ(form[3].first, "redirect_uri");
  // The redirect URI in the exchange must equal the one in the consent address.
  EXPECT_EQ(form[3].second, callback_query_param(url, "redirect_uri"));
  EXPECT_EQ(form[4], (std::pair<std::string, std::string>{"grant_type", "authorization_code"}));

  // The four stores, in order.
  EXPECT_EQ(vault.stored_ids(), (std::vector<std::string>{"google_workspace_client_id", "google_workspace_client_secret",
                                                          "google_workspace_access_token",
                                                          "google_workspace_refresh_token"}));
  // The id and secret are stored first, as read from the environment, followed by the two tokens
  // the fake token endpoint issued.
  EXPECT_EQ(vault.get("google_workspace_client_id"), "cid.apps");
  EXPECT_EQ(vault.get("google_workspace_client_secret"), "csecret");
  EXPECT_EQ(vault.get("google_workspace_access_token"), "fake-access-1");
  EXPECT_EQ(vault.get("google_workspace_refresh_token"), "fake-refresh");

  // The existing client_id line is kept and a refresh_token marker line is appended, with the file
  // ending in a newline; the token itself never goes into the file.
  EXPECT_EQ(read_settings(), "client_id: cid.apps\nrefresh_token: \"[configured]\"\n");
  EXPECT_EQ(printed(), "\nOpening your browser to authorize Google Workspace access...\nIf it doesn't open, visit:\n" + url +
                           "\n\nWaiting for authorization...\n"
                           "\n\u2705 Google Workspace authorization complete!\n"
                           "   Credentials stored securely in the credential manager.\n"
                           "   You can now use Google Workspace tools.\n\n");
  EXPECT_EQ(printed().find("csecret"), std::string::npos);
  EXPECT_EQ(printed().find("fake-refresh"), std::string::npos);
}

TEST_F(OAuthFlow, SecondRunLeavesTheMarkedSettingsFileAlone) {
  browser.targets = {"{cb}?state={state}&code=c1"};
  ASSERT_TRUE(run().has_value());
  EXPECT_EQ(read_settings(), "refresh_token: \"[configured]\"\n");  // created when missing
  browser.reset();
  browser.targets = {"{cb}?state={state}&code=c2"};
  ASSERT_TRUE(run().has_value());
  // A missing settings file is created holding only the marker, and a second successful run finds
  // the marker and appends no second line.
  EXPECT_EQ(read_settings(), "refresh_token: \"[configured]\"\n");
}

TEST_F(OAuthFlow, RefusalsFromTheRedirect) {
  // A path below the callback with a valid state but no code is treated as a callback without a
  // code, not refused with 404.
  const std::pair<std::string, std::string> cases[] = {
      {"{cb}?state={state}&error=access_denied", "Authorization denied: access_denied"},
      {"{cb}/x?state={state}", "No authorization code found in callback URL"},
  };
  for (const auto& [target, message] : cases) {
    browser.reset();
    browser.targets = {target};
    auto r = run();
    ASSERT_FALSE(r.has_value()) << target;
    EXPECT_EQ(r.error().message, message);
    ASSERT_EQ(browser.visits.size(), 1u);
    // The flow drops the request without responding, and the listener answers a dropped request
    // with an empty 500.
    EXPECT_EQ(browser.visits[0].status, 500);
    EXPECT_EQ(browser.visits[0].body, "");
  }
  EXPECT_EQ(google.token_requests(), 0u);
  EXPECT_TRUE(vault.stored_ids().empty());
  EXPECT_FALSE(fs::exists(settings()));
}

TEST_F(OAuthFlow, CodeWinsOverErrorAndEncodedStateMatches) {
  // When both are present, the code is used and error is ignored.
  browser.targets = {"{cb}?error=x&code=c&state={state}"};
  ASSERT_TRUE(run().has_value());
  // A state sent with its hyphens percent-encoded matches after decoding.
  browser.reset();
  browser.targets = {"{cb}?code=c&state=ENCODED"};
  auto o = options();
  // The state is only known once the address exists, so the hook rewrites the targets before
  // starting the browser, replacing the placeholder target set above.
  o.open_browser = [this](const std::string& url) {
    std::string state = callback_query_param(url, "state").value_or("");
    // After each replacement p points at the '%' just inserted, so the next search passes over it
    // and finds the following hyphen.
    for (std::size_t p = state.find('-'); p != std::string::npos; p = state.find('-', p)) state.replace(p, 1, "%2D");
    browser.targets = {"{cb}?code=c&state=" + state};
    browser.open(url);
  };
  ASSERT_TRUE(run_oauth_flow(o).has_value());
  browser.join();
  EXPECT_EQ(browser.visits.at(0).status, 200);
}

struct SourceCase {
  const char* name;
  std::vector<std::pair<const char*, const char*>> env;  // value nullptr: unset
  const char* settings;                                   // nullptr: no file
  const char* stored;                                     // nullptr: not in the credential service
  std::string expected;                                   // the id used, or the error text
};

// Sources are tried in this order: GOOGLE_WORKSPACE_CLIENT_ID; then GOOGLE_CLIENT_ID, only when
// the first is unset; then the first client_id line of the settings file, with indentation and
// quotes removed, where a [configured] placeholder ends the search of the file; then the
// credential service, whose stored value is used even when empty.
TEST_F(OAuthFlow, ClientIdSources) {
  const char* kMissing = "Client ID not found. Enter it in the Integrations UI first, then click Save.";
  const SourceCase cases[] = {
      {"primary variable", {{"GOOGLE_WORKSPACE_CLIENT_ID", "env-id"}, {"GOOGLE_CLIENT_ID", "other"}}, "client_id: file-id", "stored-id", "env-id"},
      {"fallback variable", {{"GOOGLE_WORKSPACE_CLIENT_ID", nullptr}, {"GOOGLE_CLIENT_ID", "fallback-id"}}, nullptr, nullptr, "fallback-id"},
      {"empty primary is not replaced by the fallback", {{"GOOGLE_WORKSPACE_CLIENT_ID", ""}, {"GOOGLE_CLIENT_ID", "fallback-id"}}, "  client_id: \"file-id\"\n", nullptr, "file-id"},
      {"placeholder line, later line ignored", {{"GOOGLE_WORKSPACE_CLIENT_ID", nullptr}}, "client_id: [configured]\nclient_id: later\n", "stored-id", "stored-id"},
      {"stored empty id is taken", {{"GOOGLE_WORKSPACE_CLIENT_ID", nullptr}}, nullptr, "", ""},
      {"nowhere", {{"GOOGLE_WORKSPACE_CLIENT_ID", nullptr}}, "other: 1\n", nullptr, kMissing},
  };
  for (const auto& c : cases) {
    // Calling SetUp again resets the environment and recreates the home, which clears the previous
    // case's settings file.
    SetUp();
    for (const auto& [k, v] : c.env) v ? ::setenv(k, v, 1) : ::unsetenv(k);
    if (c.settings) write_settings(c.settings);
    // A fresh fake per case keeps one case's stored id from reaching the next. Only the credential
    // service moves to it; the endpoints stay on google.
    FakeGoogle g2;
    FakeSealkeep vault2(g2);
    if (c.stored) vault2.put("google_workspace_client_id", c.stored);
    browser.reset();
    // Every case ends with a denial, so the chosen id can be read from the consent address without
    // any exchange.
    browser.targets = {"{cb}?state={state}&error=stop"};
    auto o = options();
    o.credential_service_url = g2.base_url();
    auto r = run_oauth_flow(o);
    browser.join();
    ASSERT_FALSE(r.has_value()) << c.name;
    if (c.expected == kMissing) {
      EXPECT_EQ(r.error().message, kMissing) << c.name;
      // A missing id fails before anything is printed or opened.
      EXPECT_TRUE(browser.consent_url.empty()) << "nothing is opened: " << c.name;
      EXPECT_EQ(printed(), "") << c.name;
    } else {
      EXPECT_EQ(r.error().message, "Authorization denied: stop") << c.name;
      EXPECT_EQ(consent_client_id(), c.expected) << c.name;
    }
    // Printed text is reset between cases, under the same lock the print hook takes.
    std::lock_guard lock(mutex_);
    printed_.clear();
  }
}

TEST_F(OAuthFlow, ClientSecretSources) {
  ::unsetenv("GOOGLE_WORKSPACE_CLIENT_SECRET");
  browser.targets = {"{cb}?state={state}&code=c"};
  auto missing = run();
  // Without any secret, the flow fails before opening the consent address.
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().message,
            "Client Secret not found. Enter it in the Integrations UI first, then click Save.");
  EXPECT_TRUE(browser.consent_url.empty());

  // The settings file is not a source of the secret; the credential service is.
  write_settings("client_secret: from-file\n");
  // The stored secret is used, even though the settings file names a different one.
  vault.put("google_workspace_client_secret", "stored-secret");
  browser.reset();
  browser.targets = {"{cb}?state={state}&code=c"};
  ASSERT_TRUE(run().has_value());
  // Field 2 of the token form is client_secret.
  EXPECT_EQ(google.requests_to("POST", FakeGoogle::kTokenPath).at(0).form().at(2).second, "stored-secret");
}

TEST_F(OAuthFlow, ExchangeFailuresStoreNothing) {
  // Each reply leads to its own message: a non-JSON body, an error reply with usable fields, an
  // error field that is not a string (shown as "unknown" with an empty description), a missing
  // token, or a dropped connection.
  const std::pair<Reply, std::string> cases[] = {
      {Reply::text(200, "<html>"), "Failed to parse token response"},
      {Reply::json(400, R"({"error":"invalid_grant","error_description":"Malformed auth code."})"),
       "Token exchange failed: invalid_grant \u2014 Malformed auth code."},
      {Reply::json(400, R"({"error":{"x":1}})"), "Token exchange failed: unknown \u2014 "},
      {Reply::json(200, R"({"refresh_token":"r"})"), "No access_token in response"},
      {Reply::json(200, R"({"access_token":"a"})"), "No refresh_token in response \u2014 make sure prompt=consent is set"},
      {Reply::dropped(), "Token exchange request failed"},
  };
  for (const auto& [reply, message] : cases) {
    google.set_token_reply(reply);
    browser.reset();
    browser.targets = {"{cb}?state={state}&code=c"};
    auto r = run();
    ASSERT_FALSE(r.has_value()) << message;
    EXPECT_EQ(r.error().message, message);
    // The success page is answered before the exchange, so the browser sees 200 even when the
    // exchange fails.
    EXPECT_EQ(browser.visits.at(0).status, 200) << "the page is shown before the exchange";
  }
  EXPECT_TRUE(vault.stored_ids().empty());
  EXPECT_FALSE(fs::exists(settings()));
  // A 400 status with both tokens is accepted.
  google.set_token_reply(Reply::json(400, R"({"access_token":"a","refresh_token":"r","expires_in":3599})"));
  browser.reset();
  browser.targets = {"{cb}?state={state}&code=c"};
  ASSERT_TRUE(run().has_value());
  EXPECT_EQ(vault.get("google_workspace_refresh_token"), "r");
}

TEST_F(OAuthFlow, FirstFailingStoreEndsTheFlow) {
  // fail_store makes the store of that one id fail with the given message.
  vault.fail_store("google_workspace_access_token", "vault locked");
  browser.targets = {"{cb}?state={state}&code=c"};
  auto r = run();
  ASSERT_FALSE(r.has_value());
  // The store error wraps the vault's text as its cause. Stores stop at the first failure, so the
  // two earlier ids remain and no settings file is written.
  EXPECT_EQ(r.error().message, "Failed to store access_token");
  ASSERT_TRUE(r.error().cause);
  EXPECT_EQ(r.error().cause->message, "vault locked");
  EXPECT_EQ(vault.stored_ids(), (std::vector<std::string>{"google_workspace_client_id", "google_workspace_client_secret"}));
  EXPECT_FALSE(fs::exists(settings()));
}

TEST_F(OAuthFlow, BusyPortIsReported) {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // The socket takes a free loopback port and starts listening, and getsockname reports which port
  // it got; the flow is then told to bind that same port.
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  ASSERT_EQ(::listen(fd, 1), 0);
  socklen_t len = sizeof addr;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  auto o = options();
  o.listen_port = ntohs(addr.sin_port);
  auto r = run_oauth_flow(o);
  ::close(fd);
  ASSERT_FALSE(r.has_value());
  // The system's bind error text is appended after the port number.
  EXPECT_EQ(r.error().message,
            "Failed to start callback server on port " + std::to_string(o.listen_port) + ": Address already in use");
  // No consent address is opened when the listener cannot start.
  EXPECT_TRUE(browser.consent_url.empty());
}

}  // namespace
