#pragma once
// The Home Assistant REST client: bearer-token requests with a per-request time limit, and retries
// with exponential waits for requests that could not be sent. Shared by all tool calls; it holds no
// state that a call changes.
//
// Retries never repeat an action: a GET is retried after any failure to get an answer, a POST or
// DELETE only when nothing of it was written (connect, name resolution, TLS). An answer with a
// status ends the call at once. Failed answers keep their HTTP status on the error (http_status),
// so callers decide "not found" and "unauthorized" from the status, not from the text.
//
// Every caller value that goes into a path goes through `rest_path`, which percent-encodes it as
// one path segment.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "util/clock.hpp"
#include "vexa/error.hpp"

namespace vexa::http {
class Client;
struct Request;
struct Response;
}

namespace domobridge::util {
class StateList;
}

namespace domobridge {

using QueryPairs = std::vector<std::pair<std::string, std::string>>;

// `prefix` (a literal path such as "/api/states") followed by each value as one percent-encoded
// segment, each after a "/". Fails for an empty, "." or ".." value.
vexa::Result<std::string> rest_path(std::string_view prefix, std::initializer_list<std::string_view> values);

struct RestOptions {
  // Wait before retry n is backoff_base * 2^(n-1).
  std::chrono::milliseconds backoff_base{500};
  // The clock the client pauses on between attempts (the system clock when unset); tests give a
  // fake clock that records the pauses.
  std::shared_ptr<const util::Clock> clock;
  // When set, the time limit of every request in place of the whole seconds given to the client
  // (tests use short limits).
  std::optional<std::chrono::milliseconds> request_timeout;
};

class RestClient {
 public:
  RestClient(std::string base_url, std::string token, std::uint64_t timeout_secs,
             std::shared_ptr<const vexa::http::Client> http_client, std::uint32_t max_retries,
             RestOptions options = {});

  // A copy of this client (sharing its HTTP client) whose requests end once `cancelled` is set: the
  // client of one tool call. A request under way then ends within about a second with a Cancelled
  // error and is never tried again; none is started after it.
  RestClient with_cancellation(util::CancelFlag cancelled) const;

  // General requests. `path` is appended to the base URL unchanged: build it with rest_path.
  // `limit`, when given, bounds each attempt of this GET in place of the client's time limit.
  vexa::Result<nlohmann::ordered_json> get(std::string_view path, const QueryPairs& query = {},
                                           std::optional<std::chrono::milliseconds> limit = std::nullopt) const;
  vexa::Result<nlohmann::ordered_json> post(std::string_view path, const nlohmann::ordered_json& body) const;
  vexa::Result<nlohmann::ordered_json> delete_(std::string_view path) const;
  // One GET whose answer comes back as it is, whatever its status, for answers that are not JSON
  // (camera images). `path_and_query` is appended to the base URL unchanged. One attempt, no retry.
  // With `max_body_bytes`, a longer body is cut there and the answer has `body_cut` set.
  vexa::Result<vexa::http::Response> get_raw(std::string_view path_and_query,
                                             std::optional<std::size_t> max_body_bytes = std::nullopt) const;
  // One POST to /api/services/<domain>/<service>?return_response=true, never retried.
  vexa::Result<nlohmann::ordered_json> call_service_with_response(std::string_view domain, std::string_view service,
                                                                  const nlohmann::ordered_json& data) const;
  // One GET of a text answer (Accept: text/plain), with the client's time limit and a single attempt.
  // The body of a 2xx answer goes to `sink` piece by piece as it arrives, so that a large one is never
  // held whole; any other status fails as `get` does, its text holding at most the first 64 KiB of
  // the answer.
  vexa::Result<void> get_text_streamed(std::string_view path, const std::function<void(std::string_view)>& sink) const;

  // Named operations.
  vexa::Result<nlohmann::ordered_json> get_config() const;
  vexa::Result<nlohmann::ordered_json> get_states() const;  // always an array
  // The same answer as compact records read from its bytes, for tools that go through every state
  // (search, overview): the same requests, retries and errors as get_states.
  vexa::Result<util::StateList> get_state_list() const;
  vexa::Result<nlohmann::ordered_json> get_state(std::string_view entity_id) const;
  vexa::Result<nlohmann::ordered_json> get_services() const;
  vexa::Result<nlohmann::ordered_json> call_service(std::string_view domain, std::string_view service,
                                                    const nlohmann::ordered_json& data) const;
  vexa::Result<nlohmann::ordered_json> check_config() const;
  vexa::Result<nlohmann::ordered_json> get_automation_config(std::string_view id) const;
  vexa::Result<nlohmann::ordered_json> get_script_config(std::string_view id) const;
  vexa::Result<nlohmann::ordered_json> start_config_flow(std::string_view domain,
                                                         const nlohmann::ordered_json& context) const;
  vexa::Result<nlohmann::ordered_json> submit_config_flow_step(std::string_view flow_id,
                                                               const nlohmann::ordered_json& data) const;
  vexa::Result<nlohmann::ordered_json> get_config_entries() const;
  vexa::Result<nlohmann::ordered_json> abort_config_flow(std::string_view flow_id) const;
  vexa::Result<nlohmann::ordered_json> start_options_flow(std::string_view entry_id) const;
  vexa::Result<nlohmann::ordered_json> abort_options_flow(std::string_view flow_id) const;

  const std::string& base_url() const { return base_url_; }
  std::chrono::seconds timeout() const { return timeout_; }
  std::uint32_t max_retries() const { return max_retries_; }

 private:
  enum class Method { Get, Post, Delete };
  std::chrono::milliseconds request_limit() const;
  // A request to `url` with the bearer token, this client's time limit and cancellation flag.
  vexa::http::Request base_request(std::string method, std::string url) const;
  // With `raw_body`, the body of a successful GET is moved there instead of parsed (and null returned).
  vexa::Result<nlohmann::ordered_json> request(Method method, std::string_view path, const std::string& url,
                                               const nlohmann::ordered_json* body,
                                               std::optional<std::chrono::milliseconds> limit = std::nullopt,
                                               std::string* raw_body = nullptr) const;

  std::string base_url_;
  std::string token_;
  std::chrono::seconds timeout_;
  std::shared_ptr<const vexa::http::Client> http_;
  std::uint32_t max_retries_;
  RestOptions options_;
  util::CancelFlag cancelled_;
};

}  // namespace domobridge
