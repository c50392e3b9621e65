/*
 * Tests CredentialManagerClient against FakeHttpServer. The cases cover the exact requests it
 * sends and how each reply body maps to a value or an error text, whatever the HTTP status. They
 * also cover how parse, connection and timeout failures surface as the client's own errors with
 * their kinds. Each case starts a fresh server, so recorded requests and replies never carry over.
 */
#include <gtest/gtest.h>

#include "sealkeep/src/lib.hpp"
#include "vexa/fake/http_server.hpp"

using sealkeep::CredentialManagerClient;
using vexa::fake::FakeHttpServer;
using vexa::fake::Reply;
using namespace std::chrono_literals;

namespace {

constexpr const char* kStore = "/credentials/store";
constexpr const char* kRetrieve = "/credentials/retrieve";

TEST(Sealkeep, RequestsOnTheWire) {
  FakeHttpServer service;
  service.on("POST", kStore, Reply::json(200, R"({"ok":true})"));
  service.on("POST", kRetrieve, Reply::json(200, R"({"ok":true,"value":"line1\n\"q\" \\ \u00e9"})"));
  CredentialManagerClient client(service.base_url());
  // A secret holding a quote, a backslash and a newline checks the escaping seen in the body
  // below.
  ASSERT_TRUE(client.store("google_workspace_client_secret", "se\"cr\\et\n").has_value());
  auto value = client.retrieve("google_workspace_client_id");
  ASSERT_TRUE(value.has_value());
  EXPECT_EQ(*value, "line1\n\"q\" \\ \xC3\xA9");

  // requests() lists what the server received, in order: store first, then retrieve.
  auto seen = service.requests();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].method, "POST");
  EXPECT_EQ(seen[0].target, kStore);
  EXPECT_EQ(seen[0].header("Content-Type"), "application/json");
  EXPECT_EQ(seen[0].body, R"({"credential_id":"google_workspace_client_secret","value":"se\"cr\\et\n"})");
  EXPECT_EQ(seen[1].target, kRetrieve);
  EXPECT_EQ(seen[1].body, R"({"credential_id":"google_workspace_client_id"})");
  // The id travels only in the body, never in the query.
  EXPECT_EQ(seen[1].query, "");
}

// One reply checked against both operations; the "=" prefix lets an expected empty value ("=")
// differ from an expected error text.
struct ReplyCase {
  Reply reply;
  std::string store;     // expected error text of store; empty: success
  std::string retrieve;  // expected value ("=" prefix) or error text of retrieve
};

TEST(Sealkeep, OnlyTheReplyBodyDecides) {
  // Statuses 500 and 404 with ok true still succeed, while ok as a string, a number or a top-level
  // array fails, which shows the status is ignored.
  const ReplyCase cases[] = {
      {Reply::json(200, R"({"ok":true})"), "", "no value in response"},
      {Reply::json(500, R"({"ok":true,"value":""})"), "", "="},
      {Reply::json(200, R"({"ok":true,"value":5})"), "", "no value in response"},
      {Reply::json(200, R"({"ok":false})"), "unknown", "credential not found"},
      {Reply::json(200, R"({"ok":false,"error":"locked"})"), "locked", "locked"},
      {Reply::json(200, R"({"ok":"true","error":"not a boolean"})"), "not a boolean", "not a boolean"},
      {Reply::json(200, R"({"ok":1,"error":7})"), "unknown", "credential not found"},
      {Reply::json(200, R"([{"ok":true}])"), "unknown", "credential not found"},
      {Reply::json(404, R"({"ok":true,"value":"v"})"), "", "=v"},
  };
  for (const auto& c : cases) {
    FakeHttpServer service;
    service.on("*", kStore, c.reply);
    service.on("*", kRetrieve, c.reply);
    CredentialManagerClient client(service.base_url());
    auto stored = client.store("id", "v");
    if (c.store.empty()) {
      EXPECT_TRUE(stored.has_value()) << c.reply.body;
    } else {
      ASSERT_FALSE(stored.has_value()) << c.reply.body;
      EXPECT_EQ(stored.error().message, c.store);
    }
    auto got = client.retrieve("id");
    // A leading "=" means success, with the value after it.
    if (c.retrieve.starts_with("=")) {
      ASSERT_TRUE(got.has_value()) << c.reply.body;
      EXPECT_EQ(*got, c.retrieve.substr(1));
    } else {
      ASSERT_FALSE(got.has_value()) << c.reply.body;
      EXPECT_EQ(got.error().message, c.retrieve);
    }
  }
}

TEST(Sealkeep, TransportAndParseFailuresAreTheClientsOwn) {
  {
    FakeHttpServer service;
    // Neither an empty body nor HTML parses as JSON, so both yield the decoding error, which
    // carries the parser's message as its cause.
    service.on("*", kStore, Reply::text(200, ""));
    service.on("*", kRetrieve, Reply::text(200, "<html>"));
    CredentialManagerClient client(service.base_url());
    auto stored = client.store("id", "v");
    ASSERT_FALSE(stored.has_value());
    EXPECT_EQ(stored.error().message, "error decoding response body");
    EXPECT_TRUE(stored.error().cause);
    EXPECT_EQ(client.retrieve("id").error().message, "error decoding response body");
  }
  {
    // Nothing listens: a connection failure, before anything was sent.
    std::string base;
    {
      // The server is destroyed when this scope ends, so its address has no listener and the
      // request fails before anything is sent.
      FakeHttpServer gone;
      base = gone.base_url();
    }
    CredentialManagerClient client(base);
    auto r = client.retrieve("id");
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().kind, vexa::ErrorKind::NotSent);
  }
  {
    FakeHttpServer service;
    service.on("*", kStore, Reply::hanging());
    // A short timeout against a reply that never comes keeps the test quick and must give the
    // Timeout kind.
    CredentialManagerClient client(service.base_url(), 200ms);
    auto r = client.store("id", "v");
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().kind, vexa::ErrorKind::Timeout);
  }
}

TEST(Sealkeep, DefaultAddressIsTheLoopbackService) {
  // The default constructor uses kDefaultBaseUrl.
  EXPECT_EQ(CredentialManagerClient().base_url(), "http://127.0.0.1:8080");
}

}  // namespace
