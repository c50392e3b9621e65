#include "vexa/fake/fake_google.hpp"

#include <string>

#include "vexa/fake/google/contract.hpp"

namespace vexa::fake {

FakeGoogle::FakeGoogle() {
  // Reads Google's discovery documents now, so that a missing folder fails where the fake is made.
  (void)google_contract_refusal(RecordedRequest{});
  set_gate([this](const RecordedRequest& request) -> std::optional<Reply> {
    if (!checking_) return std::nullopt;
    return google_contract_refusal(request);
  });
  on("POST", kTokenPath, [this](const RecordedRequest& request) {
    const long long n = ++issued_;
    std::string body = R"({"access_token":"fake-access-)" + std::to_string(n) +
                       R"(","expires_in":)" + std::to_string(lifetime_.load()) + R"(,"token_type":"Bearer")";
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

void FakeGoogle::set_token_reply(Reply reply) { on("POST", kTokenPath, std::move(reply)); }

}  // namespace vexa::fake
