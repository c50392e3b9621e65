/*
 * Serves credential store and retrieve over a FakeHttpServer, keeping stored values, scripted
 * store failures and the ids of successful stores under one mutex that the handlers and the
 * test-side accessors share. The handlers capture this, so the object has to stay alive while the
 * server can still call them.
 */
#include "vexa/fake/fake_sealkeep.hpp"

#include <nlohmann/json.hpp>

#include "vexa/json_text.hpp"

namespace vexa::fake {

namespace {

// A JSON string literal for `text`.
std::string json_quoted(std::string_view text) {
  std::string out;
  vexa::json::append_quoted(out, text);
  return out;
}

std::optional<nlohmann::json> body_object(const RecordedRequest& request) {
  // Parses without throwing; malformed text yields a discarded value, which is refused below.
  auto value = nlohmann::json::parse(request.body, nullptr, false);
  if (value.is_discarded() || !value.is_object() || !value.contains("credential_id") ||
      !value["credential_id"].is_string()) {
    return std::nullopt;
  }
  return value;
}

// Every refusal has status 200 with ok false; the error text is escaped as a JSON string, so
// quotes in an id stay valid.
Reply failure(std::string_view error) { return Reply::json(200, R"({"ok":false,"error":)" + json_quoted(error) + "}"); }

}  // namespace

FakeSealkeep::FakeSealkeep(FakeHttpServer& server) {
  server.on("POST", kStorePath, [this](const RecordedRequest& request) {
    auto body = body_object(request);
    // A store also needs a string value; otherwise it is refused before any scripted failure is
    // looked up.
    if (!body || !(*body).contains("value") || !(*body)["value"].is_string()) return failure("bad request");
    const std::string id = (*body)["credential_id"].get<std::string>();
    std::lock_guard lock(mutex_);
    // A scripted failure is checked before storing, so a failing id changes no value and is not
    // added to stored_ids.
    if (auto f = store_failures_.find(id); f != store_failures_.end()) return failure(f->second);
    values_[id] = (*body)["value"].get<std::string>();
    stored_ids_.push_back(id);
    return Reply::json(200, R"({"ok":true})");
  });
  server.on("POST", kRetrievePath, [this](const RecordedRequest& request) {
    auto body = body_object(request);
    if (!body) return failure("bad request");
    const std::string id = (*body)["credential_id"].get<std::string>();
    std::lock_guard lock(mutex_);
    auto it = values_.find(id);
    // The missing id is echoed, e.g. "credential not found: token".
    if (it == values_.end()) return failure("credential not found: " + id);
    return Reply::json(200, R"({"ok":true,"value":)" + json_quoted(it->second) + "}");
  });
}

void FakeSealkeep::put(const std::string& id, const std::string& value) {
  std::lock_guard lock(mutex_);
  // Seeds a value without adding it to stored_ids, which counts only stores over HTTP.
  values_[id] = value;
}

std::optional<std::string> FakeSealkeep::get(const std::string& id) const {
  std::lock_guard lock(mutex_);
  auto it = values_.find(id);
  if (it == values_.end()) return std::nullopt;
  return it->second;
}

void FakeSealkeep::fail_store(const std::string& id, const std::string& error) {
  std::lock_guard lock(mutex_);
  store_failures_[id] = error;
}

std::vector<std::string> FakeSealkeep::stored_ids() const {
  std::lock_guard lock(mutex_);
  return stored_ids_;
}

}  // namespace vexa::fake
