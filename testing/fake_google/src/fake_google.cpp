/*
 * Wraps the fake HTTP server with Google-specific behaviour: a gate that, while checking is on,
 * answers a request that breaks the contract read from Google's discovery documents with a refusal
 * and records it, and a default OAuth token endpoint. When the fake is destroyed, recorded
 * refusals are matched against the parts a test declared with expect_contract_refusal, so an
 * undeclared refusal, or a declared part that no refusal matched, fails the running test. Refusals
 * and declarations share refusals_mutex_, since the gate runs on server worker threads while the
 * test thread reads them.
 */
#include "vexa/fake/fake_google.hpp"

#include <algorithm>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "vexa/fake/google/contract.hpp"

namespace vexa::fake {

FakeGoogle::FakeGoogle() {
  // Reads Google's discovery documents now, so that a missing folder fails where the fake is made.
  (void)google_contract_refusal(RecordedRequest{});
  // The gate runs before any route or queued reply, so a refused request never reaches its
  // handler; returning nullopt lets routing go on.
  set_gate([this](const RecordedRequest& request) -> std::optional<Reply> {
    if (!checking_) return std::nullopt;
    auto refusal = google_contract_refusal(request);
    if (refusal) record(request, *refusal);
    return refusal;
  });
  on("POST", kTokenPath, [this](const RecordedRequest& request) {
    // Each issued token gets a fresh number, so successive fetches return fake-access-1,
    // fake-access-2 and so on; lifetime_ and delay_ are read at each request, so a change takes
    // effect on the next fetch.
    const long long n = ++issued_;
    std::string body = R"({"access_token":"fake-access-)" + std::to_string(n) +
                       R"(","expires_in":)" + std::to_string(lifetime_.load()) + R"(,"token_type":"Bearer")";
    // Only an authorization-code exchange gets a refresh token; any other grant returns just a new
    // access token.
    bool code_exchange = false;
    for (const auto& [k, v] : request.form()) {
      if (k == "grant_type" && v == "authorization_code") code_exchange = true;
    }
    if (code_exchange) body += R"(,"refresh_token":"fake-refresh")";
    body += "}";
    Reply reply = Reply::json(200, std::move(body));
    reply.delay = std::chrono::milliseconds(delay_.load());
    return reply;
  });
}

FakeGoogle::~FakeGoogle() {
  // Stopping first joins every worker thread, so no gate call can add a refusal while the list is
  // being reported.
  stop();
  report_refusals();
}

void FakeGoogle::expect_contract_refusal(std::string part) {
  std::lock_guard lock(refusals_mutex_);
  declared_.push_back(std::move(part));
}

std::vector<ContractRefusal> FakeGoogle::contract_refusals() const {
  std::lock_guard lock(refusals_mutex_);
  return refusals_;
}

void FakeGoogle::record(const RecordedRequest& request, const Reply& refusal) {
  std::string message;
  try {
    // The message comes from the error.message field of a Google-style error body; a body that
    // isn't JSON, or lacks that field or has a non-string there, is kept whole.
    message = nlohmann::json::parse(refusal.body).at("error").at("message").get<std::string>();
  } catch (const nlohmann::json::exception&) {
    message = refusal.body;
  }
  std::lock_guard lock(refusals_mutex_);
  refusals_.push_back({request.method, request.path, refusal.status, std::move(message)});
}

namespace {

// A declared part matches a refusal if it occurs anywhere in its message or in "METHOD path", e.g.
// "POST /v1/forms" matches a POST to /v1/forms/abc.
bool declared_by(const ContractRefusal& refusal, const std::string& part) {
  return refusal.message.find(part) != std::string::npos ||
         (refusal.method + " " + refusal.path).find(part) != std::string::npos;
}

}  // namespace

void FakeGoogle::report_refusals() const {
  std::lock_guard lock(refusals_mutex_);
  // Both directions are checked: every refusal must be covered by some declared part, and below,
  // every declared part must match at least one refusal.
  for (const ContractRefusal& r : refusals_) {
    const bool declared = std::any_of(declared_.begin(), declared_.end(),
                                      [&](const std::string& part) { return declared_by(r, part); });
    if (!declared) {
      ADD_FAILURE() << "the fake Google refused " << r.method << " " << r.path << " on contract grounds ("
                    << r.status << "): " << r.message
                    << "\n(a test that means to send this declares it with expect_contract_refusal)";
    }
  }
  for (const std::string& part : declared_) {
    const bool seen = std::any_of(refusals_.begin(), refusals_.end(),
                                  [&](const ContractRefusal& r) { return declared_by(r, part); });
    if (!seen) ADD_FAILURE() << "the fake Google refused no request on contract grounds matching \"" << part << "\"";
  }
}

// Replaces the default token handler, because a later on() for the same method and path overwrites
// the route.
void FakeGoogle::set_token_reply(Reply reply) { on("POST", kTokenPath, std::move(reply)); }

}  // namespace vexa::fake
