/*
 * Sends Home Assistant REST requests with a bearer token through a shared HTTP client and reads
 * the answers as JSON. Most endpoint methods build a path with rest_path and go through get, post
 * or delete_. All three call request, which applies the time limit and retries with doubling
 * pauses. call_service_with_response, get_raw and get_text_streamed build their own request with
 * base_request and send it once. with_cancellation returns a copy bound to a cancellation flag,
 * which every request it builds carries.
 */
#include "client/rest.hpp"

#include <algorithm>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "util/state_list.hpp"
#include "vexa/http.hpp"
#include "vexa/json_text.hpp"
#include "vexa/log.hpp"

namespace domobridge {
namespace {

constexpr std::string_view kTarget = "domobridge::client::rest";
using json = nlohmann::ordered_json;

// request passes int(method): 0 gives GET, 1 gives POST and any other value gives DELETE.
const char* method_word(int m) { return m == 0 ? "GET" : m == 1 ? "POST" : "DELETE"; }

vexa::Error auth_failed() { return vexa::Error::http(401, "Authentication failed (401) — check your access token"); }

vexa::Error status_failed(int status, std::string_view method, std::string_view path, std::string_view body) {
  return vexa::Error::http(status, fmt::format("HTTP {} from {} {}: {}", status, method, path, body));
}

// A body that does not parse becomes a Protocol error carrying the reader's message.
vexa::Result<json> parse_body(const std::string& body) {
  std::string reader_error;
  auto value = vexa::json::parse_ordered(body, &reader_error);
  if (!value) return vexa::fail("error decoding response body: " + reader_error, vexa::ErrorKind::Protocol);
  return std::move(*value);
}

}  // namespace

// Each value is encoded as one segment: "/api/services" with {"light", "turn_on"} gives
// "/api/services/light/turn_on". The first value that cannot be encoded fails the whole path.
vexa::Result<std::string> rest_path(std::string_view prefix, std::initializer_list<std::string_view> values) {
  std::string path(prefix);
  for (auto value : values) {
    auto segment = vexa::http::encode_path_segment(value);
    if (!segment) return vexa::fail(segment.error());
    path += '/';
    path += *segment;
  }
  return path;
}

RestClient::RestClient(std::string base_url, std::string token, std::uint64_t timeout_secs,
                       std::shared_ptr<const vexa::http::Client> http_client, std::uint32_t max_retries,
                       RestOptions options)
    : base_url_(std::move(base_url)),
      token_(std::move(token)),
      timeout_(std::chrono::seconds(
          std::min<std::uint64_t>(timeout_secs, std::uint64_t(std::chrono::seconds::max().count() / 1000)))),
      http_(std::move(http_client)),
      max_retries_(max_retries),
      options_(std::move(options)) {
  // Retry pauses go through this clock.
  if (!options_.clock) options_.clock = util::system_clock_handle();
}

RestClient RestClient::with_cancellation(util::CancelFlag cancelled) const {
  RestClient copy = *this;
  copy.cancelled_ = std::move(cancelled);
  return copy;
}

// A request_timeout in the options overrides the whole-second timeout given to the constructor.
std::chrono::milliseconds RestClient::request_limit() const {
  return options_.request_timeout.value_or(std::chrono::duration_cast<std::chrono::milliseconds>(timeout_));
}

vexa::http::Request RestClient::base_request(std::string method, std::string url) const {
  vexa::http::Request req;
  req.method = std::move(method);
  req.url = std::move(url);
  req.headers = {{"Authorization", "Bearer " + token_}};
  req.timeout = request_limit();
  req.cancelled = cancelled_;
  return req;
}

vexa::Result<json> RestClient::request(Method method, std::string_view path, const std::string& url,
                                       const json* body, std::optional<std::chrono::milliseconds> limit,
                                       std::string* raw_body) const {
  vexa::http::Request req = base_request(method_word(int(method)), url);
  if (method == Method::Post) {
    req.headers.emplace_back("Content-Type", "application/json");
    // A POST without a body sends an empty JSON object.
    req.body = vexa::json::dump(body ? *body : json::object());
  }
  if (limit) req.timeout = *limit;

  std::optional<vexa::Error> last;
  // max_retries_ counts extra attempts: with 2 there are at most three sends.
  for (std::uint64_t k = 0; k <= max_retries_; ++k) {
    if (k > 0) {
      // A call cancelled meanwhile does not wait: the next attempt ends at once as cancelled.
      if (!util::is_cancelled(cancelled_))
        options_.clock->sleep_for(options_.backoff_base * (std::int64_t(1) << std::min<std::uint64_t>(k - 1, 30)));
      if (method == Method::Get) VLOG_DEBUG(kTarget, "Retrying GET {} (attempt {})", path, k + 1);
      if (method == Method::Post) VLOG_DEBUG(kTarget, "Retrying POST {} (attempt {})", path, k + 1);
    }
    auto response = http_->send(req);
    if (!response) {
      last = response.error();
      // Only a GET may be repeated after the request could have reached Home Assistant; a cancelled
      // call or an answer over the size limit is not repeated at all.
      if (last->kind == vexa::ErrorKind::Cancelled || last->kind == vexa::ErrorKind::TooLarge) break;
      // POST and DELETE are repeated only when the error says nothing was sent.
      if (method != Method::Get && !last->never_sent()) break;
      continue;
    }
    const int status = response->status;
    // Answers with a status are never retried; a 401 gets its own message about the token.
    if (status == 401) return vexa::fail(auth_failed());
    if (status < 200 || status > 299) return vexa::fail(status_failed(status, req.method, path, response->body));
    // With raw_body the text is handed over unparsed, and the returned null JSON only marks
    // success.
    if (method == Method::Get && raw_body) {
      *raw_body = std::move(response->body);
      return json();
    }
    if (method == Method::Get) return parse_body(response->body);
    // An empty POST or DELETE answer counts as an empty object, while a GET body always goes to
    // the parser.
    if (response->body.empty()) return json::object();
    return parse_body(response->body);
  }
  // Reached only after a break or the last attempt, and each of these follows a failed send that
  // has set last.
  return vexa::fail(std::move(*last));
}

vexa::Result<json> RestClient::get(std::string_view path, const QueryPairs& query,
                                   std::optional<std::chrono::milliseconds> limit) const {
  return request(Method::Get, path, vexa::http::append_query(base_url_ + std::string(path), query), nullptr, limit);
}

vexa::Result<json> RestClient::post(std::string_view path, const json& body) const {
  return request(Method::Post, path, base_url_ + std::string(path), &body);
}

vexa::Result<json> RestClient::delete_(std::string_view path) const {
  return request(Method::Delete, path, base_url_ + std::string(path), nullptr);
}

vexa::Result<vexa::http::Response> RestClient::get_raw(std::string_view path_and_query,
                                                       std::optional<std::size_t> max_body_bytes) const {
  // Unlike get, the query is already part of the path, and the response is returned whatever its
  // status.
  vexa::http::Request req = base_request("GET", base_url_ + std::string(path_and_query));
  req.body_limit = max_body_bytes;
  // With a limit, the body is cut at that many bytes.
  req.cut_body_at_limit = max_body_bytes.has_value();
  return http_->send(req);
}

vexa::Result<json> RestClient::call_service_with_response(std::string_view domain, std::string_view service,
                                                          const json& data) const {
  auto path = rest_path("/api/services", {domain, service});
  if (!path) return vexa::fail(path.error());
  // Sent once without retries, and a 401 is reported by status_failed like any other status.
  vexa::http::Request req = base_request("POST", base_url_ + *path + "?return_response=true");
  req.headers.emplace_back("Content-Type", "application/json");
  req.body = vexa::json::dump(data);
  auto response = http_->send(req);
  if (!response) return vexa::fail(response.error());
  if (response->status < 200 || response->status > 299)
    return vexa::fail(status_failed(response->status, "POST", *path, response->body));
  return parse_body(response->body);
}

vexa::Result<void> RestClient::get_text_streamed(std::string_view path,
                                                const std::function<void(std::string_view)>& sink) const {
  // Bounds how much of an error body is kept for the message; pieces of a successful answer have
  // no such limit.
  constexpr std::size_t kFailureTextLimit = 64 * 1024;
  vexa::http::Request req = base_request("GET", base_url_ + std::string(path));
  req.headers.emplace_back("Accept", "text/plain");
  std::string failure_text;
  // Pieces of a 2xx answer go to sink as they arrive, so the body is never held whole here.
  auto response = http_->send(req, [&](int status, std::string_view piece) {
    if (status >= 200 && status <= 299) {
      sink(piece);
    } else if (failure_text.size() < kFailureTextLimit) {
      failure_text.append(piece.substr(0, kFailureTextLimit - failure_text.size()));
    }
  });
  if (!response) return vexa::fail(response.error());
  if (response->status == 401) return vexa::fail(auth_failed());
  if (response->status < 200 || response->status > 299)
    return vexa::fail(status_failed(response->status, "GET", path, failure_text));
  return {};
}

vexa::Result<json> RestClient::get_config() const { return get("/api/config"); }

vexa::Result<json> RestClient::get_states() const {
  auto states = get("/api/states");
  if (!states) return states;
  // An answer that is not an array reads as an empty list.
  return states->is_array() ? std::move(*states) : json::array();
}

vexa::Result<util::StateList> RestClient::get_state_list() const {
  std::string body;
  // The body is fetched as text, with the retries of GET, so that the StateList reader can work on
  // it without building a JSON tree.
  auto sent = request(Method::Get, "/api/states", base_url_ + "/api/states", nullptr, std::nullopt, &body);
  if (!sent) return vexa::fail(std::move(sent.error()));
  if (auto list = util::StateList::read(body)) return std::move(*list);
  // Bytes the fast reader refuses: the general parser decides, as in get_states.
  auto states = parse_body(body);
  if (!states) return vexa::fail(std::move(states.error()));
  return util::StateList::of_tree(states->is_array() ? std::move(*states) : json::array());
}

vexa::Result<json> RestClient::get_state(std::string_view entity_id) const {
  auto path = rest_path("/api/states", {entity_id});
  if (!path) return vexa::fail(path.error());
  return get(*path);
}

vexa::Result<json> RestClient::get_services() const { return get("/api/services"); }

vexa::Result<json> RestClient::call_service(std::string_view domain, std::string_view service,
                                            const json& data) const {
  auto path = rest_path("/api/services", {domain, service});
  if (!path) return vexa::fail(path.error());
  return post(*path, data);
}

vexa::Result<json> RestClient::check_config() const { return post("/api/config/core/check_config", json::object()); }

vexa::Result<json> RestClient::get_automation_config(std::string_view id) const {
  auto path = rest_path("/api/config/automation/config", {id});
  if (!path) return vexa::fail(path.error());
  return get(*path);
}

vexa::Result<json> RestClient::get_script_config(std::string_view id) const {
  auto path = rest_path("/api/config/script/config", {id});
  if (!path) return vexa::fail(path.error());
  return get(*path);
}

vexa::Result<json> RestClient::start_config_flow(std::string_view domain, const json& context) const {
  json body = json::object();
  body["handler"] = std::string(domain);
  // Every config flow is started with advanced options shown.
  body["show_advanced_options"] = true;
  body["context"] = context;
  return post("/api/config/config_entries/flow", body);
}

vexa::Result<json> RestClient::submit_config_flow_step(std::string_view flow_id, const json& data) const {
  auto path = rest_path("/api/config/config_entries/flow", {flow_id});
  if (!path) return vexa::fail(path.error());
  return post(*path, data);
}

vexa::Result<json> RestClient::get_config_entries() const { return get("/api/config/config_entries/entry"); }

vexa::Result<json> RestClient::abort_config_flow(std::string_view flow_id) const {
  auto path = rest_path("/api/config/config_entries/flow", {flow_id});
  if (!path) return vexa::fail(path.error());
  return delete_(*path);
}

vexa::Result<json> RestClient::start_options_flow(std::string_view entry_id) const {
  json body = json::object();
  // The options flow names the config entry as its handler.
  body["handler"] = std::string(entry_id);
  return post("/api/config/config_entries/options/flow", body);
}

vexa::Result<json> RestClient::abort_options_flow(std::string_view flow_id) const {
  auto path = rest_path("/api/config/config_entries/options/flow", {flow_id});
  if (!path) return vexa::fail(path.error());
  return delete_(*path);
}

}  // namespace domobridge
