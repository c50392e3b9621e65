#pragma once
// A fake of the host's credential service: POST /credentials/store and POST /credentials/retrieve with
// JSON bodies, mounted on a `FakeHttpServer` (its own, or the `FakeGoogle` of the same test, so that one
// loopback address serves both).
//
//   vexa::fake::FakeHttpServer server;
//   vexa::fake::FakeSealkeep vault(server);
//   vault.put("google_workspace_client_id", "id-1");            // known to retrieve
//   vault.fail_store("google_workspace_access_token", "disk full");
//   ... run the code under test against server.base_url() ...
//   EXPECT_EQ(vault.stored_ids(), (std::vector<std::string>{"google_workspace_client_id", ...}));
//
// Replies: store {"ok":true} (or {"ok":false,"error":<text>} for an id set with `fail_store`); retrieve
// {"ok":true,"value":<text>} for a known id, else {"ok":false,"error":"credential not found: <id>"}.
// A request body that is not a JSON object with a string `credential_id` gets {"ok":false,"error":"bad request"}.
// For other replies script the server directly: server.enqueue("POST", FakeSealkeep::kStorePath, ...).
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "vexa/fake/http_server.hpp"

namespace vexa::fake {

class FakeSealkeep {
 public:
  static constexpr const char* kStorePath = "/credentials/store";
  static constexpr const char* kRetrievePath = "/credentials/retrieve";

  explicit FakeSealkeep(FakeHttpServer& server);

  void put(const std::string& id, const std::string& value);
  [[nodiscard]] std::optional<std::string> get(const std::string& id) const;
  void fail_store(const std::string& id, const std::string& error);
  // The ids of successful stores, in the order they arrived.
  [[nodiscard]] std::vector<std::string> stored_ids() const;

 private:
  mutable std::mutex mutex_;
  std::map<std::string, std::string> values_;
  std::map<std::string, std::string> store_failures_;
  std::vector<std::string> stored_ids_;
};

}  // namespace vexa::fake
