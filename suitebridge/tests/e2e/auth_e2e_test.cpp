/*
 * Runs the suitebridge binary in auth mode as a child process against a fake Google server and a
 * fake Sealkeep vault. Each test gets its own HOME with an empty PATH, and options() clears the
 * client-id environment variables so each test decides where the client id comes from. The tests
 * read the consent address from standard error and pull out redirect_uri and state. They then
 * visit the local callback over HTTP and check the exit status, standard error, the vault's stored
 * ids and the settings file.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "vexa/fake/fake_google.hpp"
#include "vexa/fake/fake_sealkeep.hpp"
#include "vexa/http.hpp"
#include "vexa/testing/process.hpp"

namespace fs = std::filesystem;
using vexa::testing::Process;
using vexa::testing::ProcessOptions;
using namespace std::chrono_literals;

namespace {

// Upper bound for every wait on the child process and for reading its output.
constexpr auto kLimit = 20s;

// The decoded value of a query parameter of the consent address (the test's own small reader).
std::string query_value(const std::string& url, const std::string& name) {
  // Prefers "&name=" and falls back to "?name=". Adding 1 skips the separator, so when neither is
  // found npos + 1 wraps to 0. For "x?a=1&b=2" and name "b", "&b=" is at 5, so start is 6 and the
  // value is "2".
  const auto start = url.find("&" + name + "=") != std::string::npos ? url.find("&" + name + "=") + 1
                                                                       : url.find("?" + name + "=") + 1;
  // Zero here means the parameter was not found (npos + 1 wrapped to 0).
  if (start == 0) return "";
  auto end = url.find('&', start);
  // The value runs from after "name=" to the next '&' or the end. For "x?a=1&b=2" and name "a",
  // start is 2, end is 5, so the value is substr(4, 1), which is "1".
  std::string raw = url.substr(start + name.size() + 1, end == std::string::npos ? std::string::npos : end - start - name.size() - 1);
  std::string out;
  for (std::size_t i = 0; i < raw.size(); ++i) {
    // A '%' with at least two characters after it is read as two hex digits. '+' is left as it is.
    if (raw[i] == '%' && i + 2 < raw.size()) {
      out += static_cast<char>(std::stoi(raw.substr(i + 1, 2), nullptr, 16));
      i += 2;
    } else {
      out += raw[i];
    }
  }
  return out;
}

class AuthMode : public ::testing::Test {
 protected:
  void SetUp() override {
    // The directory name includes the process id and the test name so that concurrent runs do not
    // share a HOME. Any leftover directory is removed first.
    home_ = fs::temp_directory_path() / ("sb-auth-e2e-" + std::to_string(::getpid()) + "-" +
                                         ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(home_);
    fs::create_directories(home_ / ".vexa");
    fs::create_directories(home_ / "bin");  // an empty PATH: no browser opener to start
  }
  void TearDown() override { fs::remove_all(home_); }

  ProcessOptions options(std::vector<std::string> args) {
    ProcessOptions o;
    o.program = SUITEBRIDGE_PATH;
    o.args = std::move(args);
    // Removing these variables means the client id and secret come only from what each test places
    // in the settings file, the vault or its own environment.
    o.env_unset = {"GOOGLE_WORKSPACE_CLIENT_ID", "GOOGLE_CLIENT_ID", "GOOGLE_WORKSPACE_CLIENT_SECRET",
                   "GOOGLE_CLIENT_SECRET", "SUITEBRIDGE_LOG"};
    o.env_set["HOME"] = home_.string();
    o.env_set["PATH"] = (home_ / "bin").string();
    o.env_set["NO_COLOR"] = "1";
    // Points the program at the fake Google server instead of the real endpoints.
    o.env_set["SUITEBRIDGE_TEST_LOOPBACK"] = google.base_url();
    return o;
  }

  // The consent address the program printed.
  static std::string consent_url(Process& p) {
    // Returns empty if the waiting prompt does not appear within kLimit. Otherwise it returns the
    // line after the "visit" marker.
    if (!p.wait_for_stderr("Waiting for authorization...\n", kLimit)) return "";
    const std::string err = p.stderr_text();
    const std::string marker = "If it doesn't open, visit:\n";
    const auto start = err.find(marker) + marker.size();
    return err.substr(start, err.find('\n', start) - start);
  }

  // Returns -1 when the request could not be sent, and the HTTP status otherwise. The body is
  // copied only when a pointer is given.
  static int visit(const std::string& url, std::string* body = nullptr) {
    vexa::http::Client http(vexa::http::ClientOptions{.default_timeout = std::chrono::seconds(20)});
    auto r = http.send(vexa::http::Request{.method = "GET", .url = url, .headers = {}, .body = {}, .timeout = {}});
    if (!r) return -1;
    if (body) *body = r->body;
    return r->status;
  }

  // Reads the whole settings file. A missing file gives an empty string.
  std::string settings() const {
    std::ifstream in(home_ / ".vexa" / "google-workspace-config.yaml", std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  // google is declared before vault, so it is constructed first and exists when vault is built
  // from it.
  vexa::fake::FakeGoogle google;
  vexa::fake::FakeSealkeep vault{google};
  fs::path home_;
};

// The client id comes from the settings file and the secret from the vault. The callback rejects a
// wrong path and a wrong state before the right state completes the exchange.
TEST_F(AuthMode, BrowserRoundTripStoresTheCredentials) {
  std::ofstream(home_ / ".vexa" / "google-workspace-config.yaml") << "client_id: file-client";
  vault.put("google_workspace_client_secret", "vault-secret");
  Process p(options({"--serve", "--auth"}));
  const std::string url = consent_url(p);
  ASSERT_FALSE(url.empty()) << p.stderr_text();
  EXPECT_EQ(query_value(url, "client_id"), "file-client");
  const std::string redirect = query_value(url, "redirect_uri");
  const std::string state = query_value(url, "state");
  ASSERT_TRUE(redirect.starts_with("http://127.0.0.1:")) << redirect;
  ASSERT_TRUE(redirect.ends_with("/callback")) << redirect;

  std::string body;
  // Removing "/callback" (9 characters) gives the server root. Any other path is answered 404 "Not
  // found".
  EXPECT_EQ(visit(redirect.substr(0, redirect.size() - 9) + "/favicon.ico", &body), 404);
  EXPECT_EQ(body, "Not found");
  // A wrong state gets 403, and the process keeps waiting for a valid callback.
  EXPECT_EQ(visit(redirect + "?state=not-the-state&code=c", &body), 403);
  EXPECT_EQ(body, "Invalid state parameter");
  EXPECT_EQ(visit(redirect + "?state=" + state + "&code=the-code", &body), 200);
  EXPECT_NE(body.find("Authorization successful!"), std::string::npos);

  // A successful round trip exits 0 and writes nothing to standard output.
  EXPECT_EQ(p.wait(kLimit), 0) << p.stderr_text();
  EXPECT_EQ(p.read_rest_of_stdout(kLimit), "") << "nothing goes to standard output";
  EXPECT_EQ(vault.stored_ids(), (std::vector<std::string>{"google_workspace_client_id", "google_workspace_client_secret",
                                                          "google_workspace_access_token",
                                                          "google_workspace_refresh_token"}));
  EXPECT_EQ(vault.get("google_workspace_client_secret"), "vault-secret");
  // The first form field of the token exchange carries the code from the callback.
  EXPECT_EQ(google.requests_to("POST", vexa::fake::FakeGoogle::kTokenPath).at(0).form().at(0).second, "the-code");
  // The settings file keeps the client id and records the refresh token only as the placeholder
  // "[configured]".
  EXPECT_EQ(settings(), "client_id: file-client\nrefresh_token: \"[configured]\"\n");

  const std::string err = p.stderr_text();
  EXPECT_NE(err.find("INFO suitebridge::auth::oauth: Opening browser for Google authorization..."), std::string::npos);
  EXPECT_NE(err.find("INFO suitebridge::auth::oauth: Authorization code received, exchanging for tokens..."),
            std::string::npos);
  EXPECT_NE(err.find("INFO suitebridge::auth::oauth: Tokens received, storing in credential manager..."), std::string::npos);
  EXPECT_TRUE(err.ends_with("\n\u2705 Google Workspace authorization complete!\n"
                            "   Credentials stored securely in the credential manager.\n"
                            "   You can now use Google Workspace tools.\n\n"))
      << err;
  EXPECT_EQ(err.find("Starting Suitebridge Server"), std::string::npos) << "the server does not start";
  // None of the secret, tokens or code appear in the log output.
  for (const char* secret : {"vault-secret", "fake-access-1", "fake-refresh", "the-code"}) {
    EXPECT_EQ(err.find(secret), std::string::npos) << secret;
  }
}

// With no client id in the file, vault or environment, the program exits 1 before ever printing
// the waiting prompt.
TEST_F(AuthMode, MissingClientIdEndsWithStatusOne) {
  Process p(options({"--auth"}));
  EXPECT_EQ(p.wait(kLimit), 1);
  EXPECT_EQ(p.read_rest_of_stdout(kLimit), "");
  EXPECT_TRUE(p.stderr_text().ends_with(
      "Error: Client ID not found. Enter it in the Integrations UI first, then click Save.\n"))
      << p.stderr_text();
  EXPECT_EQ(p.stderr_text().find("Waiting for authorization"), std::string::npos);
}

TEST_F(AuthMode, DeniedConsentEndsWithTheError) {
  auto o = options({"--auth"});
  // The GOOGLE_CLIENT_ID pair is used when the GOOGLE_WORKSPACE_ variables are unset.
  o.env_set["GOOGLE_CLIENT_ID"] = "fallback-client";
  o.env_set["GOOGLE_CLIENT_SECRET"] = "fallback-secret";
  Process p(o);
  const std::string url = consent_url(p);
  ASSERT_FALSE(url.empty()) << p.stderr_text();
  EXPECT_EQ(query_value(url, "client_id"), "fallback-client");
  // Starting body as "x" shows the empty 500 reply really overwrote it.
  std::string body = "x";
  EXPECT_EQ(visit(query_value(url, "redirect_uri") + "?error=access_denied&state=" + query_value(url, "state"), &body), 500);
  EXPECT_EQ(body, "");
  EXPECT_EQ(p.wait(kLimit), 1);
  EXPECT_TRUE(p.stderr_text().ends_with("Error: Authorization denied: access_denied\n")) << p.stderr_text();
  EXPECT_TRUE(vault.stored_ids().empty());
}

TEST_F(AuthMode, ErrorWithACauseIsReportedBelowCausedBy) {
  // The token exchange's connection is dropped, so the error reaches the user with a "Caused by:"
  // section indented four spaces.
  google.set_token_reply(vexa::fake::Reply::dropped());
  auto o = options({"--auth"});
  o.env_set["GOOGLE_WORKSPACE_CLIENT_ID"] = "cid";
  o.env_set["GOOGLE_WORKSPACE_CLIENT_SECRET"] = "csecret";
  Process p(o);
  const std::string url = consent_url(p);
  ASSERT_FALSE(url.empty()) << p.stderr_text();
  EXPECT_EQ(visit(query_value(url, "redirect_uri") + "?code=c&state=" + query_value(url, "state")), 200);
  EXPECT_EQ(p.wait(kLimit), 1);
  const std::string err = p.stderr_text();
  const auto at = err.find("Error: Token exchange request failed\n\nCaused by:\n    ");
  ASSERT_NE(at, std::string::npos) << err;
  EXPECT_TRUE(err.ends_with("\n")) << err;
}

}  // namespace
