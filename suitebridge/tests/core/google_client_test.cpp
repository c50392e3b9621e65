/*
 * Checks GoogleClient end to end against a FakeGoogle: how a reply becomes JSON or an error, how
 * each verb puts method, bearer, body and encoded address on the wire, which addresses are refused
 * before anything is sent, what is logged and redacted, how a client is built from environment
 * variables, and how the access token is renewed. Each client points every endpoint at the fake
 * and reads time from the fixed kNow, so expiry boundaries are exact. auth_header renews when
 * sixty seconds or fewer remain, a failed renewal leaves the tokens unchanged, and copies of a
 * client share one renewed token.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <thread>

#include "vexa/http.hpp"
#include "google/client.hpp"
#include "vexa/fake/fake_google.hpp"
#include "vexa/testing/log_capture.hpp"

using namespace suitebridge::google;
using vexa::testing::LogCapture;
using vexa::fake::FakeGoogle;
using vexa::fake::Reply;
using namespace std::chrono_literals;

namespace {

// A fixed instant, so every expiry in the tests is an exact offset from it.
const Clock::time_point kNow = Clock::time_point(std::chrono::seconds(1'700'000'000));

// Every endpoint points at the fake, and the clock always answers `now`.
GoogleClientOptions options_for(const FakeGoogle& google, Clock::time_point now = kNow) {
  GoogleClientOptions o;
  o.endpoints = GoogleEndpoints::at(google.base_url());
  o.now = [now] { return now; };
  return o;
}

// An hour past kNow is well over the sixty-second margin, so these tokens are never renewed.
TokenState valid_tokens(std::string access = "tok-1") {
  return TokenState{std::move(access), "refresh-1", kNow + 1h};
}

// ---------------------------------------------------------------------------------------------
// Reading replies

struct ReplyCase {
  int status;
  std::string body;
  // Empty means the case must succeed.
  std::string expected_error;  // empty: success
  // Compared with dump(), which sorts object keys and leaves no spaces.
  std::string expected_json;   // compact JSON text of the value, on success
};

// Worked rows: 204 with no body becomes {}. A blank or HTML 200 body fails to parse. An integer
// error.code replaces the status (400 with code 3 gives "(3)"). A string error uses
// error_description. A non-string message falls back to error_description, then to "Unknown
// error". A non-integer code, or the very large one shown, leaves the status. A body that is not
// an error object gives the status with its reason text, or "<unknown status code>", and the raw
// body. 302 is an error too.
TEST(HandleResponse, StatusAndBodyTable) {
  const ReplyCase cases[] = {
      {204, "", "", "{}"},
      {200, R"({"b":1,"a":[true]})", "", R"({"a":[true],"b":1})"},
      {201, "[1,2]", "", "[1,2]"},
      {200, "  ", "Failed to parse Google API response as JSON", ""},
      {200, "<html>", "Failed to parse Google API response as JSON", ""},
      {403, R"({"error":{"code":403,"message":"The caller does not have permission"}})", "Google API error (403): The caller does not have permission", ""},
      {400, R"({"error":{"code":3,"message":"m"}})", "Google API error (3): m", ""},
      {401, R"({"error":"invalid_grant","error_description":"Token has been expired or revoked."})", "Google API error (401): Token has been expired or revoked.", ""},
      {400, R"({"error":{"code":"400","message":5},"error_description":"d"})", "Google API error (400): d", ""},
      {400, R"({"error":{"code":1.5}})", "Google API error (400): Unknown error", ""},
      {400, R"({"error":{"code":18446744073709551615,"message":"big"}})", "Google API error (400): big", ""},
      {400, "[1,2]", "Google API error (400): Unknown error", ""},
      {429, R"("slow down")", "Google API error (429): Unknown error", ""},
      {500, "<html><body>Oops</body></html>", "Google API error (500 Internal Server Error): <html><body>Oops</body></html>", ""},
      {404, "", "Google API error (404 Not Found): ", ""},
      {499, "x", "Google API error (499 <unknown status code>): x", ""},
      {302, "", "Google API error (302 Found): ", ""},
  };
  for (const auto& c : cases) {
    vexa::http::Response response;
    response.status = c.status;
    response.body = c.body;
    auto result = GoogleClient::handle_response(response);
    if (c.expected_error.empty()) {
      ASSERT_TRUE(result.has_value()) << c.status << " " << c.body << ": " << result.error().message;
      EXPECT_EQ(result->dump(), c.expected_json);
    } else {
      ASSERT_FALSE(result.has_value()) << c.status << " " << c.body;
      EXPECT_EQ(result.error().message, c.expected_error);
      // http_status is checked only for non-2xx rows; the parse failures happen at 200.
      if (c.status < 200 || c.status > 299) {
        EXPECT_EQ(result.error().http_status, c.status);
      }
    }
  }
}

// ---------------------------------------------------------------------------------------------
// The verbs on the wire

// The verbs are driven on paths and bodies of no Google method, so the fake's contract checks are off.
class Verbs : public ::testing::Test {
 protected:
  // The fake's checks of real Google paths and bodies would reject these made-up paths.
  Verbs() { google.check_contract(false); }

  FakeGoogle google;
  GoogleClient client{"cid", "csecret", valid_tokens(), options_for(google)};
  std::string url(std::string_view path) const { return google.base_url() + std::string(path); }
  // Builds an address on the Drive API host, which points at the fake.
  Url at(Literal path) const { return client.url(Host::DriveApi, path); }
};

// Bodies go out compact with sorted keys ({"a":"x y","b":1.5}). Content-Type is set only on the
// three verbs that carry a body, and every verb sends the bearer token.
TEST_F(Verbs, JsonVerbsSendMethodBearerAndCompactBody) {
  google.set_fallback([](const vexa::fake::RecordedRequest&) { return Reply::json(200, R"({"ok":true})"); });
  const nlohmann::json body = {{"b", 1.5}, {"a", "x y"}};
  ASSERT_TRUE(client.get(at("/v1/a").query("fields", "id")).has_value());
  ASSERT_TRUE(client.post(at("/v1/b"), body).has_value());
  ASSERT_TRUE(client.put(at("/v1/c"), body).has_value());
  ASSERT_TRUE(client.patch(at("/v1/d"), body).has_value());
  ASSERT_TRUE(client.delete_(at("/v1/e")).has_value());

  auto seen = google.requests();
  ASSERT_EQ(seen.size(), 5u);
  const std::pair<const char*, const char*> expected[] = {
      {"GET", "/v1/a?fields=id"}, {"POST", "/v1/b"}, {"PUT", "/v1/c"}, {"PATCH", "/v1/d"}, {"DELETE", "/v1/e"}};
  for (std::size_t i = 0; i < seen.size(); ++i) {
    EXPECT_EQ(seen[i].method, expected[i].first);
    EXPECT_EQ(seen[i].target, expected[i].second);
    EXPECT_EQ(seen[i].header("Authorization"), "Bearer tok-1");
    const bool has_body = seen[i].method == "POST" || seen[i].method == "PUT" || seen[i].method == "PATCH";
    EXPECT_EQ(seen[i].header("Content-Type"), has_body ? "application/json" : "") << seen[i].method;
    EXPECT_EQ(seen[i].body, has_body ? R"({"a":"x y","b":1.5})" : "") << seen[i].method;
  }
  // The token expires an hour past kNow, so no renewal request is made.
  EXPECT_EQ(google.token_requests(), 0u) << "a valid token is not renewed";
}

// Form encoding turns a space into "+", "'" into %27, "~" into %7E, "/" into %2F, "&" into %26 and
// "=" into %3D, while "*-._" stay as they are. The pairs keep their given order, follow any query
// already on the address, and an empty value still writes "empty=". An empty list adds nothing.
TEST_F(Verbs, QueryPairsAreFormEncodedInOrder) {
  google.set_fallback([](const vexa::fake::RecordedRequest&) { return Reply::empty(204); });
  ASSERT_TRUE(client.get_with_params(at("/drive/v3/files"),
                                     {{"q", "name contains 'a b'"}, {"x*-._~/", "\xC3\xA9&="}, {"empty", ""}}).has_value());
  ASSERT_TRUE(client.get_with_params(at("/drive/v3/files").query("alt", "json"), {{"k", "v"}}).has_value());
  ASSERT_TRUE(client.get_with_params(at("/drive/v3/files").query("alt", "json"), {}).has_value());
  auto seen = google.requests();
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[0].target, "/drive/v3/files?q=name+contains+%27a+b%27&x*-._%7E%2F=%C3%A9%26%3D&empty=");
  EXPECT_EQ(seen[1].target, "/drive/v3/files?alt=json&k=v");
  EXPECT_EQ(seen[2].target, "/drive/v3/files?alt=json");
}

// A success with no body reads as an empty object, not as a parse failure.
TEST_F(Verbs, EmptySuccessReplyIsAnEmptyObject) {
  google.on("DELETE", "/v1/x", Reply::empty(204));
  auto r = client.delete_(at("/v1/x"));
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(r->dump(), "{}");
}

// A body cut short at 200 fails with a transport kind and http_status 0, rather than reading as {}
// or as a Google error.
TEST_F(Verbs, SuccessBodyCutShortIsAnErrorNotAnEmptyObject) {
  google.on("GET", "/v1/cut", Reply::truncated(200, R"({"files":[)"));
  auto r = client.get(at("/v1/cut"));
  ASSERT_FALSE(r.has_value());
  EXPECT_NE(r.error().kind, vexa::ErrorKind::Other);
  EXPECT_EQ(r.error().http_status, 0);
}

// Nothing listens on port 1, so the send fails as NotSent, and the HTTP client's error is not
// wrapped as a Google API error.
TEST_F(Verbs, SendFailureIsTheHttpClientsOwnError) {
  auto o = options_for(google);
  o.endpoints = GoogleEndpoints::at("http://127.0.0.1:1");
  GoogleClient unreachable("cid", "csecret", valid_tokens(), o);
  auto r = unreachable.get(unreachable.url(Host::DriveApi, "/nothing-listens-here"));
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().kind, vexa::ErrorKind::NotSent);
  EXPECT_EQ(r.error().message.find("Google API error"), std::string::npos);
}

TEST_F(Verbs, GetBytesReturnsTheBodyOrTheStatusText) {
  // The explicit length of 10 keeps the embedded zero byte, which the C string constructor would
  // stop at.
  const std::string binary("\x89PNG\r\n\x1a\n\0\xff", 10);
  google.on("GET", "/files/f1", Reply::text(200, binary, "image/png"));
  google.on("GET", "/files/f2", Reply::text(404, R"({"error":{"code":404,"message":"nope"}})"));
  auto ok = client.get_bytes(at("/files/f1").query("alt", "media"));
  ASSERT_TRUE(ok.has_value());
  EXPECT_EQ(*ok, binary);
  EXPECT_EQ(google.requests()[0].header("Authorization"), "Bearer tok-1");
  // On a 404, get_bytes reports the status with its reason text and the raw body.
  auto bad = client.get_bytes(at("/files/f2"));
  ASSERT_FALSE(bad.has_value());
  // The body is never read as JSON here.
  EXPECT_EQ(bad.error().message, R"(Google API error (404 Not Found): {"error":{"code":404,"message":"nope"}})");
}

// The parameter list is logged with quotes escaped, and the values of secret keys appear as
// "[redacted]" in both the params form and the query form. No token, client secret or refresh
// token appears anywhere in the log.
TEST_F(Verbs, DebugLinesNeverCarrySecrets) {
  LogCapture log;
  google.set_fallback([](const vexa::fake::RecordedRequest&) { return Reply::json(200, "{}"); });
  ASSERT_TRUE(client.get_with_params(at("/customsearch/v1"), {{"q", "say \"hi\""}, {"key", "AIza-secret"}, {"cx", "engine"}})
                  .has_value());
  ASSERT_TRUE(client.get(at("/v1/x").query("access_token", "tok-secret").query("fields", "id")).has_value());
  const std::string text = log.text();
  EXPECT_NE(text.find("GET " + url("/customsearch/v1") +
                      R"( params=[("q", "say \"hi\""), ("key", "[redacted]"), ("cx", "engine")])"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("GET " + url("/v1/x?access_token=[redacted]&fields=id")), std::string::npos) << text;
  for (const char* secret : {"AIza-secret", "tok-secret", "tok-1", "csecret", "refresh-1"}) {
    EXPECT_EQ(text.find(secret), std::string::npos) << secret;
  }
  // The request itself still carries the key.
  EXPECT_EQ(google.requests()[0].target, "/customsearch/v1?q=say+%22hi%22&key=AIza-secret&cx=engine");
}

// A limit equal to the body size (10 bytes) succeeds and 9 fails as TooLarge. get_bytes_cut
// returns the first bytes with `cut` set instead of failing, and `cut` stays false when the body
// fits.
TEST_F(Verbs, BytesStopAtTheirLimitAndACutSaysSo) {
  google.on("GET", "/files/big", Reply::text(200, "0123456789", "application/octet-stream"));
  auto whole = client.get_bytes(at("/files/big"), 10);
  ASSERT_TRUE(whole.has_value()) << whole.error().message;
  EXPECT_EQ(*whole, "0123456789");
  auto over = client.get_bytes(at("/files/big"), 9);
  ASSERT_FALSE(over.has_value());
  EXPECT_EQ(over.error().kind, vexa::ErrorKind::TooLarge);
  EXPECT_EQ(over.error().message, "HTTP response body is larger than the limit of 9 bytes");

  auto cut = client.get_bytes_cut(at("/files/big"), 4);
  ASSERT_TRUE(cut.has_value()) << cut.error().message;
  EXPECT_EQ(cut->data, "0123");
  EXPECT_TRUE(cut->cut);
  auto uncut = client.get_bytes_cut(at("/files/big"), 10);
  ASSERT_TRUE(uncut.has_value());
  EXPECT_EQ(uncut->data, "0123456789");
  EXPECT_FALSE(uncut->cut);
}

// body_limit caps the JSON verbs too. A body of over 4096 bytes fails against 1024 as TooLarge,
// while the test's default client reads it.
TEST_F(Verbs, EveryReplyIsReadUpToTheClientLimit) {
  GoogleClientOptions options = options_for(google);
  options.body_limit = 1024;
  GoogleClient small{"cid", "csecret", valid_tokens(), options};
  google.on("GET", "/v1/big", Reply::json(200, R"({"text":")" + std::string(4096, 'x') + R"("})"));
  auto r = small.get(small.url(Host::DriveApi, "/v1/big"));
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().kind, vexa::ErrorKind::TooLarge);
  EXPECT_EQ(r.error().message, "HTTP response body is larger than the limit of 1024 bytes");
  EXPECT_TRUE(client.get(at("/v1/big")).has_value()) << "the default limit is far above it";
}

// send_text sends the body as given under the caller's content type, with the bearer token.
// Nothing at all is logged for the call.
TEST_F(Verbs, TextBodiesCarryTheirOwnContentTypeAndAreNotLogged) {
  LogCapture log;
  google.on("POST", "/upload/drive/v3/files", Reply::json(200, R"({"id":"new"})"));
  auto r = client.send_text("POST", at("/upload/drive/v3/files").query("uploadType", "multipart"),
                            "multipart/related; boundary=b", "--b\r\nbody\r\n--b--");
  ASSERT_TRUE(r.has_value()) << r.error().message;
  EXPECT_EQ((*r)["id"], "new");
  const auto seen = google.requests().at(0);
  EXPECT_EQ(seen.target, "/upload/drive/v3/files?uploadType=multipart");
  EXPECT_EQ(seen.header("Authorization"), "Bearer tok-1");
  EXPECT_EQ(seen.header("Content-Type"), "multipart/related; boundary=b");
  EXPECT_EQ(seen.body, "--b\r\nbody\r\n--b--");
  EXPECT_EQ(log.text(), "");
}

// Ids, resource names and query values go into an address encoded, one segment each; fixed pieces stay.
TEST_F(Verbs, AddressesEncodeEveryCallerValue) {
  // The fake's base, which every API host maps to.
  const std::string api = google.base_url();
  // segment() encodes "/", "?", "#", ":", space and "@" but keeps "-_.~". path() and fixed_query()
  // append as written, and query() form-encodes. resource() checks the name against its pattern
  // and encodes each part, keeping "/" between parts. "**" allows any number of parts. DocsWeb
  // keeps its real address. encoded_segment() is taken as already encoded.
  const std::pair<Url, std::string> cases[] = {
      {at("/drive/v3/files").segment("abc-_.~1"), api + "/drive/v3/files/abc-_.~1"},
      {at("/drive/v3/files").segment("a/b?c#d:e f"), api + "/drive/v3/files/a%2Fb%3Fc%23d%3Ae%20f"},
      {client.url(Host::TasksApi, "/tasks/v1/lists").segment("@default").path("/tasks"),
       api + "/tasks/v1/lists/%40default/tasks"},
      {client.url(Host::SheetsApi, "/v4/spreadsheets").segment("s1").path(":batchUpdate"),
       api + "/v4/spreadsheets/s1:batchUpdate"},
      {at("/drive/v3/files").segment("f").query("alt", "media").query("q", "a b&c='d'"),
       api + "/drive/v3/files/f?alt=media&q=a+b%26c%3D%27d%27"},
      // Fixed values of the code may stay unencoded; a caller value beside them is still encoded.
      {at("/drive/v3/files").segment("f").path("/export").fixed_query("mimeType", "application/pdf").query("id", "a/b"),
       api + "/drive/v3/files/f/export?mimeType=application/pdf&id=a%2Fb"},
      {client.url(Host::PeopleApi, "/v1").resource("people/c123", "people/*"), api + "/v1/people/c123"},
      {client.url(Host::ChatApi, "/v1").resource("spaces/A A/messages/B.C", "spaces/*/messages/*").path("/reactions"),
       api + "/v1/spaces/A%20A/messages/B.C/reactions"},
      {client.url(Host::ChatApi, "/v1/media").resource("x/y=", "**"), api + "/v1/media/x/y%3D"},
      {client.url(Host::DocsWeb, "/document/d").segment("d1").path("/edit"), "https://docs.google.com/document/d/d1/edit"},
      // A segment encoded by the caller goes in as it is.
      {client.url(Host::SheetsApi, "/v4/spreadsheets").segment("s1").path("/values").encoded_segment("A%21B%2E~-_.").path(":clear"),
       api + "/v4/spreadsheets/s1/values/A%21B%2E~-_.:clear"},
  };
  // Every address here is valid, so error() is null and the text matches.
  for (const auto& [url, text] : cases) {
    EXPECT_EQ(url.error(), nullptr) << text << ": " << url.error()->message;
    EXPECT_EQ(url.text(), text);
  }
}

// With no expiry, the client would renew on its first call. Yet every verb fails on a spoiled
// address with the address's own message, and the fake sees no request at all, token endpoint
// included.
TEST_F(Verbs, SpoiledAddressesSendNothingNotEvenATokenRenewal) {
  GoogleClient expired("cid", "csecret", TokenState{"old", "refresh-1", std::nullopt}, options_for(google));
  const auto files = [&] { return expired.url(Host::DriveApi, "/drive/v3/files"); };
  const auto people = [&] { return expired.url(Host::PeopleApi, "/v1"); };
  const std::pair<Url, std::string> cases[] = {
      {files().segment(""), R"(invalid URL path segment "")"},
      {files().segment("."), R"(invalid URL path segment ".")"},
      {files().segment("..").path("/permissions").segment("p1"), R"(invalid URL path segment "..")"},
      {files().segment("ok").segment("..").segment(""), R"(invalid URL path segment "..")"},
      {people().resource("people/..", "people/*"), R"(invalid resource name "people/..": expected people/*)"},
      {people().resource("people/", "people/*"), R"(invalid resource name "people/": expected people/*)"},
      {people().resource("people", "people/*"), R"(invalid resource name "people": expected people/*)"},
      {people().resource("people/a/b", "people/*"), R"(invalid resource name "people/a/b": expected people/*)"},
      {people().resource("contactGroups/a", "people/*"), R"(invalid resource name "contactGroups/a": expected people/*)"},
      {people().resource("", "**"), R"(invalid resource name "": expected **)"},
      {people().resource("a//b", "**"), R"(invalid resource name "a//b": expected **)"},
      {files().encoded_segment(""), R"(invalid URL path segment "")"},
      {files().encoded_segment(".."), R"(invalid URL path segment "..")"},
      {files().encoded_segment("%2E%2e"), R"(invalid URL path segment "..")"},
      {files().encoded_segment("%2E"), R"(invalid URL path segment ".")"},
      {files().encoded_segment("a/b"), R"(invalid URL path segment "a/b")"},
      {files().encoded_segment("a%2"), R"(invalid URL path segment "a%2")"},
      {files().encoded_segment("a%zz"), R"(invalid URL path segment "a%zz")"},
      {files().encoded_segment("a b"), R"(invalid URL path segment "a b")"},
  };
  for (const auto& [url, message] : cases) {
    ASSERT_NE(url.error(), nullptr) << message;
    EXPECT_EQ(url.error()->message, message);
    // Each verb, including get_bytes, reports the same message.
    for (const auto& outcome : {expired.get(url).error(), expired.get_with_params(url, {{"a", "b"}}).error(),
                                expired.post(url, nlohmann::json::object()).error(), expired.delete_(url).error(),
                                expired.send_text("PATCH", url, "text/plain", "x").error(),
                                expired.get_bytes(url).error()}) {
      EXPECT_EQ(outcome.message, message);
    }
  }
  EXPECT_TRUE(google.requests().empty());
}

// User info is replaced whole, the key and pageToken values are redacted, and pageSize and the
// fragment stay. Key matching ignores case and underscores ("API_KEY", "apiKey") but is not a
// substring test, as "keyword" and "monkey_business" are not secret.
TEST(Redaction, SecretLookingKeysAndUserInfo) {
  EXPECT_EQ(redact_url("https://u:p@h.example/a?key=1&pageSize=2&pageToken=3#frag"),
            "https://[redacted]@h.example/a?key=[redacted]&pageSize=2&pageToken=[redacted]#frag");
  EXPECT_EQ(redact_url("https://h/a"), "https://h/a");
  for (const char* key : {"key", "API_KEY", "apiKey", "access_token", "client_secret", "password", "refresh_token"}) {
    EXPECT_TRUE(is_secret_key(key)) << key;
  }
  for (const char* key : {"q", "fields", "pageSize", "keyword", "monkey_business"}) {
    EXPECT_FALSE(is_secret_key(key)) << key;
  }
}

TEST(Endpoints, TestOverrideAcceptsOnlyLoopbackAddresses) {
  for (const char* ok : {"http://127.0.0.1:8080", "http://localhost:1", "http://[::1]:65535"}) {
    EXPECT_EQ(vexa::http::loopback_base(ok), ok);
  }
  for (const char* bad : {"https://127.0.0.1:8080", "http://127.0.0.1", "http://127.0.0.1:", "http://127.0.0.1:0",
                          "http://127.0.0.1:65536", "http://127.0.0.1:80/path", "http://127.0.0.1.evil.com:80",
                          "http://localhost:80@evil.com", "http://evil.com:80", "http://10.0.0.1:80", ""}) {
    EXPECT_FALSE(vexa::http::loopback_base(bad).has_value()) << bad;
  }
  auto e = GoogleEndpoints::at("http://127.0.0.1:9");
  EXPECT_EQ(e.token_url, "http://127.0.0.1:9/token");
  EXPECT_EQ(e.drive_api, "http://127.0.0.1:9");
  EXPECT_EQ(e.search_api, "http://127.0.0.1:9");
  EXPECT_EQ(e.docs_web, GoogleEndpoints{}.docs_web) << "addresses handed to the user stay real";
}

// ---------------------------------------------------------------------------------------------
// Building from the environment

class Environment : public ::testing::Test {
 protected:
  // Unset before and after each test, so no value leaks between tests or into others.
  static constexpr const char* kNames[] = {"GOOGLE_WORKSPACE_CLIENT_ID", "GOOGLE_WORKSPACE_CLIENT_SECRET",
                                           "GOOGLE_WORKSPACE_ACCESS_TOKEN", "GOOGLE_WORKSPACE_REFRESH_TOKEN"};
  void SetUp() override {
    for (const char* n : kNames) ::unsetenv(n);
  }
  void TearDown() override { SetUp(); }
};

// Variables are checked in order and the first missing one is named. The single byte "\xff" is
// treated as not set, while an empty secret is accepted. With the refresh token set, the access
// token is named next.
TEST_F(Environment, FirstMissingVariableIsNamed) {
  auto r = GoogleClient::from_env();
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().message, "GOOGLE_WORKSPACE_CLIENT_ID not set");
  ::setenv("GOOGLE_WORKSPACE_CLIENT_ID", "id", 1);
  EXPECT_EQ(GoogleClient::from_env().error().message, "GOOGLE_WORKSPACE_CLIENT_SECRET not set");
  ::setenv("GOOGLE_WORKSPACE_CLIENT_SECRET", "\xff", 1);
  EXPECT_EQ(GoogleClient::from_env().error().message, "GOOGLE_WORKSPACE_CLIENT_SECRET not set");
  ::setenv("GOOGLE_WORKSPACE_CLIENT_SECRET", "", 1);  // empty values are accepted
  ::setenv("GOOGLE_WORKSPACE_REFRESH_TOKEN", "r", 1);
  EXPECT_EQ(GoogleClient::from_env().error().message, "GOOGLE_WORKSPACE_ACCESS_TOKEN not set");
}

// An empty access token is accepted, and a token from the environment is trusted for 300 s from
// the clock's now.
TEST_F(Environment, TokenFromTheEnvironmentLastsFiveMinutes) {
  ::setenv("GOOGLE_WORKSPACE_CLIENT_ID", "id", 1);
  ::setenv("GOOGLE_WORKSPACE_CLIENT_SECRET", "secret", 1);
  ::setenv("GOOGLE_WORKSPACE_ACCESS_TOKEN", "", 1);
  ::setenv("GOOGLE_WORKSPACE_REFRESH_TOKEN", "r", 1);
  GoogleClientOptions o;
  o.now = [] { return kNow; };
  auto r = GoogleClient::from_env(o);
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(r->client_id(), "id");
  EXPECT_EQ(r->client_secret(), "secret");
  auto state = r->token_state();
  EXPECT_EQ(state.access_token, "");
  EXPECT_EQ(state.refresh_token, "r");
  EXPECT_EQ(state.expires_at, kNow + 300s);
}

// ---------------------------------------------------------------------------------------------
// Token renewal

class Renewal : public ::testing::Test {
 protected:
  FakeGoogle google;
  // Every client here has access token "old-token" and refresh token "refresh-1"; only the expiry
  // changes.
  GoogleClient with_expiry(std::optional<Clock::time_point> expires_at, GoogleClientOptions o) {
    return GoogleClient("cid", "csecret", TokenState{"old-token", "refresh-1", expires_at}, std::move(o));
  }
  GoogleClient with_expiry(std::optional<Clock::time_point> expires_at) {
    return with_expiry(expires_at, options_for(google));
  }
  // auth_header must give exactly one Authorization header, so the helper returns its value or
  // "error: " and the message.
  static std::string bearer(const GoogleClient& c) {
    auto h = c.auth_header();
    if (!h) return "error: " + h.error().message;
    EXPECT_EQ(h->size(), 1u);
    EXPECT_EQ(h->front().first, "Authorization");
    return h->front().second;
  }
};

// 60 s plus 1 ns left keeps the old token, while exactly 60 s renews. No expiry and a past expiry
// also renew. The fake numbers its tokens by renewal, fake-access-1 to fake-access-3.
TEST_F(Renewal, RenewsWhenSixtySecondsOrLessRemain) {
  EXPECT_EQ(bearer(with_expiry(kNow + 60s + 1ns)), "Bearer old-token");
  EXPECT_EQ(google.token_requests(), 0u);
  EXPECT_EQ(bearer(with_expiry(kNow + 60s)), "Bearer fake-access-1");
  EXPECT_EQ(bearer(with_expiry(std::nullopt)), "Bearer fake-access-2");
  EXPECT_EQ(bearer(with_expiry(kNow - 1h)), "Bearer fake-access-3");
  EXPECT_EQ(google.token_requests(), 3u);
}

// The grant is sent as a form in the order client_id, client_secret, refresh_token, grant_type.
// The fake's 3600 s lifetime sets expires_at, and the two INFO lines are logged without the new
// token.
TEST_F(Renewal, RequestIsTheRefreshTokenGrantAsAForm) {
  LogCapture log;
  auto client = with_expiry(std::nullopt);
  ASSERT_EQ(bearer(client), "Bearer fake-access-1");
  auto req = google.requests_to("POST", FakeGoogle::kTokenPath).at(0);
  EXPECT_EQ(req.header("Content-Type"), "application/x-www-form-urlencoded");
  EXPECT_EQ(req.body, "client_id=cid&client_secret=csecret&refresh_token=refresh-1&grant_type=refresh_token");
  auto state = client.token_state();
  EXPECT_EQ(state.access_token, "fake-access-1");
  EXPECT_EQ(state.expires_at, kNow + 3600s);
  EXPECT_EQ(log.count("INFO suitebridge::google::client: Access token expired, refreshing..."), 1) << log.text();
  EXPECT_EQ(log.count("INFO suitebridge::google::client: Token refreshed, expires in 3600s"), 1) << log.text();
  EXPECT_EQ(log.text().find("fake-access-1"), std::string::npos);
}

struct GoodReply {
  int status;
  std::string body;
  // Expected expires_at minus now; empty means expires_at must be time_point::max().
  std::optional<Clock::duration> lifetime;  // expected expires_at - now; none: time_point::max()
  std::string refresh_after;
};

// The reply's status is not read. A missing, fractional or string expires_in gives 3600 s, and a
// negative one is kept. The largest signed 64-bit value saturates to time_point::max(), and one
// past it does not parse as that integer and falls back to 3600 s. A new refresh_token is taken
// only when it is a string.
TEST_F(Renewal, AcceptedRepliesAndTheLifetimeTheyGive) {
  const GoodReply cases[] = {
      {200, R"({"access_token":"a"})", 3600s, "refresh-1"},
      {400, R"({"access_token":"a","expires_in":120})", 120s, "refresh-1"},  // the status is not looked at
      {200, R"({"access_token":"a","expires_in":1.5})", 3600s, "refresh-1"},
      {200, R"({"access_token":"a","expires_in":"60"})", 3600s, "refresh-1"},
      {200, R"({"access_token":"a","expires_in":-5})", -5s, "refresh-1"},
      {200, R"({"access_token":"a","expires_in":9223372036854775807})", std::nullopt, "refresh-1"},
      {200, R"({"access_token":"a","expires_in":9223372036854775808})", 3600s, "refresh-1"},
      {200, R"({"access_token":"a","refresh_token":"refresh-2"})", 3600s, "refresh-2"},
      {200, R"({"access_token":"a","refresh_token":7})", 3600s, "refresh-1"},
  };
  for (const auto& c : cases) {
    google.set_token_reply(Reply::json(c.status, c.body));
    auto client = with_expiry(std::nullopt);
    ASSERT_EQ(bearer(client), "Bearer a") << c.body;
    auto state = client.token_state();
    if (c.lifetime) {
      EXPECT_EQ(state.expires_at, kNow + *c.lifetime) << c.body;
    } else {
      EXPECT_EQ(state.expires_at, Clock::time_point::max()) << c.body;
    }
    EXPECT_EQ(state.refresh_token, c.refresh_after) << c.body;
  }
}

// A 30 s lifetime is inside the 60 s margin, so the second call renews again, and it sends the
// refresh-2 it just received.
TEST_F(Renewal, ShortLifetimeRenewsOnEveryCallAndNewRefreshTokenIsUsedNext) {
  google.set_token_reply(Reply::json(200, R"({"access_token":"a","expires_in":30,"refresh_token":"refresh-2"})"));
  auto client = with_expiry(std::nullopt);
  ASSERT_EQ(bearer(client), "Bearer a");
  ASSERT_EQ(bearer(client), "Bearer a");
  auto reqs = google.requests_to("POST", FakeGoogle::kTokenPath);
  ASSERT_EQ(reqs.size(), 2u);
  EXPECT_NE(reqs[1].body.find("refresh_token=refresh-2"), std::string::npos);
}

// Both lifetimes reach time_point::min(), and the second bearer() makes a second token request.
TEST_F(Renewal, HugelyNegativeLifetimeCountsAsExpiredOnTheNextCall) {
  // The expiry is clamped to the earliest instant; checking it must not wrap around to "valid".
  for (const char* lifetime : {"-20000000000", "-9223372036854775808"}) {
    google.clear_requests();
    google.set_token_reply(Reply::json(200, std::string(R"({"access_token":"a","expires_in":)") + lifetime + "}"));
    auto client = with_expiry(std::nullopt);
    ASSERT_EQ(bearer(client), "Bearer a") << lifetime;
    EXPECT_EQ(client.token_state().expires_at, Clock::time_point::min()) << lifetime;
    ASSERT_EQ(bearer(client), "Bearer a") << lifetime;
    EXPECT_EQ(google.token_requests(), 2u) << lifetime;
  }
}

// Every failure leaves access token, refresh token and expiry as they were. A body that does not
// parse fails, as does any "error" field, even beside an access_token at 400. The error and its
// description are joined by a dash, a non-string error reads "unknown", and a missing or
// non-string access_token is its own failure.
TEST_F(Renewal, FailedRenewalsLeaveTheTokensAsTheyWere) {
  const std::pair<Reply, std::string> cases[] = {
      {Reply::text(200, "<html>"), "Failed to parse token response"},
      {Reply::json(200, ""), "Failed to parse token response"},
      {Reply::json(400, R"({"error":"invalid_grant","error_description":"Bad Request"})"),
       "Token refresh failed: invalid_grant \u2014 Bad Request"},
      {Reply::json(400, R"({"error":"invalid_grant"})"), "Token refresh failed: invalid_grant \u2014 "},
      {Reply::json(400, R"({"error":5,"error_description":"x","access_token":"a"})"), "Token refresh failed: unknown \u2014 x"},
      {Reply::json(200, R"({"expires_in":10})"), "No access_token in refresh response"},
      {Reply::json(200, R"({"access_token":5})"), "No access_token in refresh response"},
      {Reply::json(200, "[1]"), "No access_token in refresh response"},
      {Reply::dropped(), "Token refresh request failed"},
  };
  for (const auto& [reply, message] : cases) {
    google.set_token_reply(reply);
    auto client = with_expiry(kNow - 1s);
    auto h = client.auth_header();
    ASSERT_FALSE(h.has_value()) << message;
    EXPECT_EQ(h.error().message, message);
    auto state = client.token_state();
    EXPECT_EQ(state.access_token, "old-token");
    EXPECT_EQ(state.refresh_token, "refresh-1");
    EXPECT_EQ(state.expires_at, kNow - 1s);
  }
  // A failed renewal is tried again by the next call, and nothing is sent with the failed one.
  google.clear_requests();
  // A 200 with only "error" fails renewal. Each get tries again, giving two token requests, and
  // neither sends its GET.
  google.set_token_reply(Reply::json(200, R"({"error":"x"})"));
  auto client = with_expiry(std::nullopt);
  EXPECT_FALSE(client.get(client.url(Host::DriveApi, "/v1/x")).has_value());
  EXPECT_FALSE(client.get(client.url(Host::DriveApi, "/v1/x")).has_value());
  EXPECT_EQ(google.token_requests(), 2u);
  EXPECT_EQ(google.count("GET", "/v1/x"), 0u);
}

// The token endpoint never answers. refresh_timeout bounds the wait at 200 ms, and the failure
// keeps its cause and has kind Timeout.
TEST_F(Renewal, StalledTokenEndpointIsBoundedByTheRenewalLimit) {
  google.set_token_reply(Reply::hanging());
  auto o = options_for(google);
  o.refresh_timeout = 200ms;
  auto client = with_expiry(std::nullopt, o);
  auto h = client.auth_header();
  ASSERT_FALSE(h.has_value());
  EXPECT_EQ(h.error().message, "Token refresh request failed");
  ASSERT_TRUE(h.error().cause);
  EXPECT_EQ(h.error().kind, vexa::ErrorKind::Timeout);
}

// A control character cannot go into a header value, so renewal's result fails there, while a tab
// is allowed.
TEST_F(Renewal, TokenWithAControlCharacterCannotBeAHeader) {
  google.set_token_reply(Reply::json(200, R"({"access_token":"bad\u0001token"})"));
  EXPECT_EQ(bearer(with_expiry(std::nullopt)), "error: failed to parse header value");
  google.set_token_reply(Reply::json(200, R"({"access_token":"tab\tis fine"})"));
  EXPECT_EQ(bearer(with_expiry(std::nullopt)), "Bearer tab\tis fine");
}

// Copies are made before any renewal, and the 300 ms delay keeps the first renewal in flight while
// the others ask. Only one token request is made, every copy gets fake-access-1, and so does the
// original. "refreshed" is logged once, but "expired" may be logged by more than one caller.
TEST_F(Renewal, ConcurrentCallersShareOneRenewal) {
  LogCapture log;
  google.set_token_delay(300ms);  // keeps the renewal in flight while the others arrive
  auto client = with_expiry(kNow + 30s);
  constexpr int kCallers = 10;
  std::vector<std::string> seen(kCallers);
  std::vector<std::thread> threads;
  for (int i = 0; i < kCallers; ++i) {
    GoogleClient copy = client;  // every caller works on its own copy
    threads.emplace_back([copy, &seen, i] { seen[i] = bearer(copy); });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(google.token_requests(), 1u);
  for (const auto& s : seen) EXPECT_EQ(s, "Bearer fake-access-1");
  EXPECT_EQ(client.token_state().access_token, "fake-access-1");
  EXPECT_EQ(log.count("Token refreshed, expires in 3600s"), 1);
  EXPECT_GE(log.count("Access token expired, refreshing..."), 1);
}

// A renewal made through a copy is seen by the original, which sends no second token request.
TEST_F(Renewal, CopiesShareTheRenewedToken) {
  auto client = with_expiry(std::nullopt);
  GoogleClient copy = client;
  ASSERT_EQ(bearer(copy), "Bearer fake-access-1");
  EXPECT_EQ(bearer(client), "Bearer fake-access-1");
  EXPECT_EQ(google.token_requests(), 1u);
}

}  // namespace
