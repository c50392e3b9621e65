#pragma once
// Client of the host's credential service: a loopback HTTP service with a JSON interface that keeps
// named secrets. Two operations, each one POST with a JSON body and one JSON reply:
//
//   POST /credentials/store     {"credential_id":"<id>","value":"<value>"}  ->  {"ok":true}
//   POST /credentials/retrieve  {"credential_id":"<id>"}                   ->  {"ok":true,"value":"<value>"}
//
// A failure reply has "ok" other than true and may carry an "error" text. Only the reply body decides:
// the HTTP status is not looked at.
#include <chrono>
#include <string>
#include <string_view>

#include "vexa/error.hpp"
#include "vexa/http.hpp"

namespace sealkeep {

inline constexpr std::string_view kDefaultBaseUrl = "http://127.0.0.1:8080";
inline constexpr std::chrono::milliseconds kDefaultTimeout{std::chrono::seconds(10)};

class CredentialManagerClient {
 public:
  // `base_url`: scheme, host and port of the service, no trailing slash. `timeout`: total time limit of
  // each request, from connecting until the reply has been read.
  explicit CredentialManagerClient(std::string base_url = std::string(kDefaultBaseUrl),
                                   std::chrono::milliseconds timeout = kDefaultTimeout);

  // Stores `value` under `credential_id`. Errors: the HTTP client's own error, a reply that is not JSON,
  // the service's "error" text, or "unknown".
  [[nodiscard]] vexa::Result<void> store(std::string_view credential_id, std::string_view value) const;
  // The credential stored under `credential_id`. Errors as for `store`, with "no value in response" when
  // the reply says ok without a string value and "credential not found" when it gives no error text.
  [[nodiscard]] vexa::Result<std::string> retrieve(std::string_view credential_id) const;

  [[nodiscard]] const std::string& base_url() const { return base_url_; }

 private:
  std::string base_url_;
  vexa::http::Client http_;
};

}  // namespace sealkeep
