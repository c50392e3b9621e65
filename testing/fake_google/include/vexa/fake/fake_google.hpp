#pragma once
// A fake of Google's OAuth 2.0 token endpoint and REST APIs on one loopback port.
//
//   vexa::fake::FakeGoogle google;   // POST /token answers fresh tokens: "fake-access-1", "-2", ...
//   auto endpoints = suitebridge::google::GoogleEndpoints::at(google.base_url());
//   google.on("GET", "/drive/v3/files/f1", vexa::fake::Reply::json(200, R"({"id":"f1"})"));
//   ... call the code under test with those endpoints ...
//   EXPECT_EQ(google.token_requests(), 1u);
//   auto calls = google.requests_to("GET", "/drive/v3/files/f1");
//   EXPECT_EQ(calls[0].header("Authorization"), "Bearer fake-access-1");
//
// Every API host of `GoogleEndpoints::at(base_url())` is this one server, so API routes are set by
// their path alone (the path the tool appends to its host). Everything of `FakeHttpServer` applies:
// queued replies, misbehaving replies, the request log. The token endpoint is an ordinary route and can
// be replaced with `set_token_reply`, or scripted for single requests with `enqueue("POST", kTokenPath, ...)`.
//
// Google's contract holds before any route answers: a request to an API path that Google would refuse
// (no such method, an unknown query parameter or body member, a wrong JSON type or enum value, a field
// mask naming no member, a rule the method's description states) gets Google's 400 or 404, whatever the test scripted; see
// vexa/fake/google/contract.hpp. A test that sends malformed requests on purpose turns this off with
// `check_contract(false)`.
//
// Every such refusal is recorded, and the test fails (when the fake is destroyed) on each refusal it did
// not declare, so that an error the test expects cannot come from the contract instead of the route it
// means to test. A test that expects a refusal declares it, and then fails if none came:
//
//   google.expect_contract_refusal("Invalid field: foo");   // part of the refusal's text, or of its
//                                                            // "METHOD path" ("PATCH /tasks/v1/")
#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <vector>

#include "vexa/fake/http_server.hpp"

namespace vexa::fake {

// One request the fake refused on contract grounds.
struct ContractRefusal {
  std::string method;
  std::string path;
  int status = 0;
  std::string message;  // the error's message, as Google words it
};

class FakeGoogle : public FakeHttpServer {
 public:
  static constexpr const char* kTokenPath = "/token";
  static constexpr const char* kAuthorizationPath = "/o/oauth2/v2/auth";

  FakeGoogle();
  // Stops the server, then adds a test failure for every refusal no declaration matches and for every
  // declaration no refusal matched.
  ~FakeGoogle();
  FakeGoogle(const FakeGoogle&) = delete;
  FakeGoogle& operator=(const FakeGoogle&) = delete;

  // The default token reply: {"access_token":"fake-access-<n>","expires_in":<lifetime>,
  // "token_type":"Bearer"} plus "refresh_token":"fake-refresh" for an authorisation-code exchange,
  // after `delay`.
  void set_token_lifetime(long long seconds) { lifetime_ = seconds; }
  void set_token_delay(std::chrono::milliseconds delay) { delay_ = delay.count(); }
  // Answers every token request with this reply instead.
  void set_token_reply(Reply reply);

  [[nodiscard]] std::size_t token_requests() const { return count("POST", kTokenPath); }

  // Whether requests are checked against Google's contract (on unless turned off).
  void check_contract(bool on) { checking_ = on; }

  // Declares a refusal the test expects: one whose message, or whose "METHOD path", holds `part`.
  void expect_contract_refusal(std::string part);
  // The contract refusals so far, in arrival order.
  [[nodiscard]] std::vector<ContractRefusal> contract_refusals() const;

 private:
  void record(const RecordedRequest& request, const Reply& refusal);
  void report_refusals() const;

  std::atomic<bool> checking_{true};
  mutable std::mutex refusals_mutex_;
  std::vector<ContractRefusal> refusals_;
  std::vector<std::string> declared_;

  std::atomic<long long> issued_{0};
  std::atomic<long long> lifetime_{3600};
  std::atomic<long long> delay_{0};
};

}  // namespace vexa::fake
