#include "google/client.hpp"

#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <nlohmann/json.hpp>
#include <shared_mutex>
#include <thread>

#include "fmt/format.h"
#include "google/reply.hpp"
#include "vexa/json_text.hpp"
#include "vexa/log.hpp"
#include "vexa/text.hpp"
#include "vexa/utf8.hpp"

namespace suitebridge::google {

namespace {

constexpr const char* kTarget = "suitebridge::google::client";
constexpr long long kDefaultLifetime = 3600;

// now + seconds, clamped to the representable range instead of overflowing.
Clock::time_point add_seconds(Clock::time_point now, std::int64_t seconds) {
  using Rep = Clock::duration::rep;
  constexpr Rep kPerSecond = std::chrono::duration_cast<Clock::duration>(std::chrono::seconds(1)).count();
  const Rep base = now.time_since_epoch().count();
  Rep delta = 0;
  if (__builtin_mul_overflow(static_cast<Rep>(seconds), kPerSecond, &delta)) {
    return seconds > 0 ? Clock::time_point::max() : Clock::time_point::min();
  }
  Rep sum = 0;
  if (__builtin_add_overflow(base, delta, &sum)) {
    return delta > 0 ? Clock::time_point::max() : Clock::time_point::min();
  }
  return Clock::time_point(Clock::duration(sum));
}

// now < expires_at - margin, written as now + margin < expires_at: an expiry clamped to the earliest
// representable instant (a hugely negative lifetime) cannot then be moved below it.
bool still_valid(const TokenState& state, Clock::time_point now) {
  return state.expires_at.has_value() && now + GoogleClient::kRenewalMargin < *state.expires_at;
}

// A header value cannot hold control bytes other than tab.
bool usable_header_value(std::string_view value) {
  for (char c : value) {
    const auto b = static_cast<unsigned char>(c);
    if ((b < 0x20 && b != '\t') || b == 0x7F) return false;
  }
  return true;
}

// The query pairs for a log line, values of secret keys redacted: [("a", "1"), ("key", "[redacted]")]
std::string pairs_for_log(const QueryPairs& params) {
  std::string out = "[";
  for (std::size_t i = 0; i < params.size(); ++i) {
    if (i > 0) out += ", ";
    out += '(';
    out += vexa::text::debug_quoted(params[i].first);
    out += ", ";
    out += vexa::text::debug_quoted(is_secret_key(params[i].first) ? "[redacted]" : params[i].second);
    out += ')';
  }
  return out + "]";
}

// The reply's JSON through `GoogleClient::handle_response`, or the error of a request that failed.
vexa::Result<nlohmann::json> read_json(vexa::Result<vexa::http::Response> response) {
  if (!response) return std::unexpected(response.error());
  return GoogleClient::handle_response(*response);
}

std::string lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

}  // namespace

GoogleClient::GoogleClient(std::string client_id, std::string client_secret, TokenState tokens,
                           GoogleClientOptions options)
    : client_id_(std::move(client_id)), client_secret_(std::move(client_secret)) {
  if (!options.now) options.now = [] { return Clock::now(); };
  if (!options.sleep) options.sleep = [](std::chrono::milliseconds d) { std::this_thread::sleep_for(d); };
  http_ = std::make_shared<const vexa::http::Client>(
      vexa::http::ClientOptions{.default_timeout = options.request_timeout, .default_body_limit = options.body_limit});
  shared_ = std::make_shared<Shared>();
  shared_->options = std::move(options);
  shared_->tokens = std::move(tokens);
}

vexa::Result<GoogleClient> GoogleClient::from_env(GoogleClientOptions options) {
  static constexpr const char* kNames[] = {"GOOGLE_WORKSPACE_CLIENT_ID", "GOOGLE_WORKSPACE_CLIENT_SECRET",
                                           "GOOGLE_WORKSPACE_ACCESS_TOKEN", "GOOGLE_WORKSPACE_REFRESH_TOKEN"};
  std::string values[4];
  for (int i = 0; i < 4; ++i) {
    const char* value = std::getenv(kNames[i]);
    if (value == nullptr || !vexa::is_valid_utf8(value)) {
      vexa::Error cause(value == nullptr ? "environment variable not found" : "environment variable was not valid unicode");
      return vexa::fail(cause.context(fmt::format("{} not set", kNames[i])));
    }
    values[i] = value;
  }
  if (!options.now) options.now = [] { return Clock::now(); };
  TokenState tokens{values[2], values[3], options.now() + kInitialLifetime};
  return GoogleClient(std::move(values[0]), std::move(values[1]), std::move(tokens), std::move(options));
}

TokenState GoogleClient::token_state() const {
  std::shared_lock lock(shared_->mutex);
  return shared_->tokens;
}

vexa::Result<vexa::http::Headers> GoogleClient::auth_header() const {
  std::string token;
  bool have = false;
  {
    std::shared_lock lock(shared_->mutex);
    if (still_valid(shared_->tokens, shared_->options.now())) {
      token = shared_->tokens.access_token;
      have = true;
    }
  }
  if (!have) {
    VLOG_INFO(kTarget, "Access token expired, refreshing...");
    std::unique_lock lock(shared_->mutex);
    // Another caller may have renewed the token while this one waited for the lock.
    if (still_valid(shared_->tokens, shared_->options.now())) {
      token = shared_->tokens.access_token;
    } else {
      auto renewed = renew_locked(shared_->tokens);
      if (!renewed) return std::unexpected(renewed.error());
      token = std::move(*renewed);
    }
  }
  if (!usable_header_value(token)) return vexa::fail("failed to parse header value");
  return vexa::http::Headers{{"Authorization", "Bearer " + token}};
}

vexa::Result<std::string> GoogleClient::renew_locked(TokenState& state) const {
  const auto& options = shared_->options;
  vexa::http::Request request;
  request.method = "POST";
  request.url = options.endpoints.token_url;
  request.headers = {{"Content-Type", "application/x-www-form-urlencoded"}};
  request.body = vexa::http::form_encode_pairs({{"client_id", client_id_},
                                                {"client_secret", client_secret_},
                                                {"refresh_token", state.refresh_token},
                                                {"grant_type", "refresh_token"}});
  request.timeout = options.refresh_timeout;
  auto response = http_->send(request);
  if (!response) return vexa::fail(response.error().context("Token refresh request failed"));

  // The status is not looked at: the body says whether the renewal worked.
  std::string parse_error;
  auto reply = vexa::json::parse_sorted(response->body, &parse_error);
  if (!reply) {
    return vexa::fail(vexa::Error(parse_error, vexa::ErrorKind::Protocol).context("Failed to parse token response"));
  }
  if (const auto* error = member(*reply, "error")) {
    const std::string code = error->is_string() ? error->get<std::string>() : "unknown";
    const std::string description = text_member(*reply, "error_description").value_or("");
    return vexa::fail(fmt::format("Token refresh failed: {} \u2014 {}", code, description));
  }
  auto access_token = text_member(*reply, "access_token");
  if (!access_token) return vexa::fail("No access_token in refresh response");
  std::int64_t expires_in = kDefaultLifetime;
  if (const auto* e = member(*reply, "expires_in")) expires_in = as_i64(*e).value_or(kDefaultLifetime);
  if (auto refresh = text_member(*reply, "refresh_token")) state.refresh_token = std::move(*refresh);
  state.access_token = *access_token;
  state.expires_at = add_seconds(options.now(), expires_in);
  VLOG_INFO(kTarget, "Token refreshed, expires in {}s", expires_in);
  return std::move(*access_token);
}

vexa::Result<vexa::http::Response> GoogleClient::send(const Url& url, vexa::http::Request request,
                                                      const QueryPairs& params) const {
  if (const vexa::Error* spoiled = url.error()) return vexa::fail(*spoiled);
  auto headers = auth_header();
  if (!headers) return std::unexpected(headers.error());
  request.url = vexa::http::append_query(url.text(), params);
  request.headers.insert(request.headers.begin(), headers->begin(), headers->end());
  return http_->send(request);
}

vexa::Result<nlohmann::json> GoogleClient::send_json(std::string_view method, const Url& url,
                                                     const nlohmann::json* body) const {
  if (!url.error()) VLOG_DEBUG(kTarget, "{} {}", method, redact_url(url.text()));
  vexa::http::Request request;
  request.method = std::string(method);
  if (body != nullptr) {
    request.headers.emplace_back("Content-Type", "application/json");
    request.body = vexa::json::dump(*body);
  }
  return read_json(send(url, std::move(request)));
}

vexa::Result<nlohmann::json> GoogleClient::get(const Url& url) const {
  return send_json("GET", url, nullptr);
}

vexa::Result<nlohmann::json> GoogleClient::get_with_params(const Url& url, const QueryPairs& params) const {
  if (!url.error()) VLOG_DEBUG(kTarget, "GET {} params={}", redact_url(url.text()), pairs_for_log(params));
  vexa::http::Request request;
  request.method = "GET";
  return read_json(send(url, std::move(request), params));
}

vexa::Result<nlohmann::json> GoogleClient::post(const Url& url, const nlohmann::json& body) const {
  return send_json("POST", url, &body);
}

vexa::Result<nlohmann::json> GoogleClient::put(const Url& url, const nlohmann::json& body) const {
  return send_json("PUT", url, &body);
}

vexa::Result<nlohmann::json> GoogleClient::patch(const Url& url, const nlohmann::json& body) const {
  return send_json("PATCH", url, &body);
}

vexa::Result<nlohmann::json> GoogleClient::delete_(const Url& url) const {
  return send_json("DELETE", url, nullptr);
}

vexa::Result<nlohmann::json> GoogleClient::send_text(std::string_view method, const Url& url,
                                                     std::string_view content_type, std::string body) const {
  vexa::http::Request request;
  request.method = std::string(method);
  request.headers.emplace_back("Content-Type", std::string(content_type));
  request.body = std::move(body);
  return read_json(send(url, std::move(request)));
}

vexa::Result<vexa::http::Response> GoogleClient::get_raw(const Url& url, std::optional<std::size_t> limit,
                                                         bool cut) const {
  vexa::http::Request request;
  request.method = "GET";
  request.body_limit = limit;
  request.cut_body_at_limit = cut;
  auto response = send(url, std::move(request));
  if (!response) return response;
  if (response->status >= 200 && response->status <= 299) return response;
  return vexa::fail(vexa::Error::http(response->status, fmt::format("Google API error ({} {}): {}", response->status,
                                                                    reason_phrase(response->status), response->body)));
}

vexa::Result<std::string> GoogleClient::get_bytes(const Url& url, std::optional<std::size_t> limit) const {
  auto response = get_raw(url, limit, false);
  if (!response) return std::unexpected(response.error());
  return std::move(response->body);
}

vexa::Result<GoogleClient::Bytes> GoogleClient::get_bytes_cut(const Url& url, std::size_t limit) const {
  auto response = get_raw(url, limit, true);
  if (!response) return std::unexpected(response.error());
  return Bytes{std::move(response->body), response->body_cut};
}

vexa::Result<nlohmann::json> GoogleClient::handle_response(const vexa::http::Response& response) {
  const int status = response.status;
  const std::string& body = response.body;
  std::string parse_error;
  if (status < 200 || status > 299) {
    auto reply = vexa::json::parse_sorted(body, &parse_error);
    if (!reply) {
      return vexa::fail(
          vexa::Error::http(status, fmt::format("Google API error ({} {}): {}", status, reason_phrase(status), body)));
    }
    const nlohmann::json* error = member(*reply, "error");
    std::string message = "Unknown error";
    if (auto m = error ? text_member(*error, "message") : std::nullopt) {
      message = std::move(*m);
    } else if (auto d = text_member(*reply, "error_description")) {
      message = std::move(*d);
    }
    std::int64_t code = status;
    if (const auto* c = error ? member(*error, "code") : nullptr) code = as_i64(*c).value_or(status);
    return vexa::fail(vexa::Error::http(status, fmt::format("Google API error ({}): {}", code, message)));
  }
  if (body.empty()) return nlohmann::json::object();
  auto value = vexa::json::parse_sorted(body, &parse_error);
  if (!value) {
    return vexa::fail(
        vexa::Error(parse_error, vexa::ErrorKind::Protocol).context("Failed to parse Google API response as JSON"));
  }
  return std::move(*value);
}

bool is_secret_key(std::string_view key) {
  const std::string k = lower(key);
  return k == "key" || k.ends_with("_key") || k.ends_with("-key") || k.ends_with("apikey") ||
         k.find("token") != std::string::npos || k.find("secret") != std::string::npos ||
         k.find("password") != std::string::npos || k.find("passwd") != std::string::npos;
}

std::string redact_url(std::string_view url) {
  std::string out;
  // User information before the host ("scheme://user:pass@host") is a secret as a whole.
  auto scheme = url.find("://");
  if (scheme != std::string_view::npos) {
    const auto host_start = scheme + 3;
    const auto host_end = url.find_first_of("/?#", host_start);
    const auto at = url.substr(0, host_end).rfind('@');
    if (at != std::string_view::npos && at >= host_start) {
      out.append(url.substr(0, host_start));
      out += "[redacted]";
      url.remove_prefix(at);
    }
  }
  const auto q = url.find('?');
  if (q == std::string_view::npos) return out.append(url);
  out.append(url.substr(0, q + 1));
  std::string_view query = url.substr(q + 1);
  std::string_view fragment;
  if (auto hash = query.find('#'); hash != std::string_view::npos) {
    fragment = query.substr(hash);
    query = query.substr(0, hash);
  }
  bool first = true;
  while (true) {
    const auto amp = query.find('&');
    std::string_view piece = query.substr(0, amp);
    if (!first) out += '&';
    first = false;
    const auto eq = piece.find('=');
    if (eq != std::string_view::npos && is_secret_key(piece.substr(0, eq))) {
      out.append(piece.substr(0, eq + 1));
      out += "[redacted]";
    } else {
      out.append(piece);
    }
    if (amp == std::string_view::npos) break;
    query = query.substr(amp + 1);
  }
  return out.append(fragment);
}

std::string_view reason_phrase(int status) {
  switch (status) {
    case 100: return "Continue";
    case 101: return "Switching Protocols";
    case 102: return "Processing";
    case 103: return "Early Hints";
    case 200: return "OK";
    case 201: return "Created";
    case 202: return "Accepted";
    case 203: return "Non-Authoritative Information";
    case 204: return "No Content";
    case 205: return "Reset Content";
    case 206: return "Partial Content";
    case 207: return "Multi-Status";
    case 208: return "Already Reported";
    case 226: return "IM Used";
    case 300: return "Multiple Choices";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 303: return "See Other";
    case 304: return "Not Modified";
    case 305: return "Use Proxy";
    case 307: return "Temporary Redirect";
    case 308: return "Permanent Redirect";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 402: return "Payment Required";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 406: return "Not Acceptable";
    case 407: return "Proxy Authentication Required";
    case 408: return "Request Timeout";
    case 409: return "Conflict";
    case 410: return "Gone";
    case 411: return "Length Required";
    case 412: return "Precondition Failed";
    case 413: return "Payload Too Large";
    case 414: return "URI Too Long";
    case 415: return "Unsupported Media Type";
    case 416: return "Range Not Satisfiable";
    case 417: return "Expectation Failed";
    case 418: return "I'm a teapot";
    case 421: return "Misdirected Request";
    case 422: return "Unprocessable Entity";
    case 423: return "Locked";
    case 424: return "Failed Dependency";
    case 425: return "Too Early";
    case 426: return "Upgrade Required";
    case 428: return "Precondition Required";
    case 429: return "Too Many Requests";
    case 431: return "Request Header Fields Too Large";
    case 451: return "Unavailable For Legal Reasons";
    case 500: return "Internal Server Error";
    case 501: return "Not Implemented";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    case 504: return "Gateway Timeout";
    case 505: return "HTTP Version Not Supported";
    case 506: return "Variant Also Negotiates";
    case 507: return "Insufficient Storage";
    case 508: return "Loop Detected";
    case 510: return "Not Extended";
    case 511: return "Network Authentication Required";
    default: return "<unknown status code>";
  }
}

}  // namespace suitebridge::google
