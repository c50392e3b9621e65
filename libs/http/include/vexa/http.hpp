#pragma once
// A small blocking HTTP client on libcurl, safe to call from many threads at once.
//
//   vexa::http::Client client({.default_timeout = std::chrono::seconds(30)});
//   vexa::http::Request req;
//   req.method = "POST";
//   req.url = url;
//   req.headers = {{"Content-Type", "application/json"}};
//   req.body = text;
//   vexa::Result<vexa::http::Response> r = client.send(req);
//
// TLS uses the system trust store with peer and host-name verification; proxies come from the usual
// environment variables (http_proxy, https_proxy, no_proxy). Redirects are not followed.
//
// Failures and their kinds (vexa::ErrorKind), so that callers can decide whether a retry is safe:
//   NotSent   - nothing of the request was written: bad URL, name resolution, connect, proxy, TLS
//               handshake or certificate failures, and a time limit that ran out before writing began.
//   Timeout   - the request may have reached the peer, and the answer did not arrive in time.
//   Transport - the connection failed after the request may have been written.
//   TooLarge  - the answer's body was longer than the request's body limit; receiving stopped there.
//   Cancelled - the request's cancellation signal was set before or while it ran. Never retry it.
// Any answer with a status line is a success of `send`, whatever its status.
//
// Every answer body is read up to a limit (the client's default fits the largest ordinary answers, such
// as the whole state list of a very large home); downloads pass a limit of their own. Past the limit
// the request fails, or, when the request asks for it, ends with the first bytes and `body_cut` set:
// a cut body is never handed back as if it were complete.
//
// A time limit of 0 (or less) never means "no limit": it is raised to 1 millisecond.
#include <atomic>
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "vexa/error.hpp"

namespace vexa::http {

// Header lines in the order they are sent or were received. Names keep the case they were given.
using Headers = std::vector<std::pair<std::string, std::string>>;

struct Request {
  std::string method = "GET";  // any token: GET, POST, PUT, PATCH, DELETE, HEAD, ...
  std::string url;
  Headers headers;
  // Sent as the request body when non-empty, or whenever the method is POST, PUT or PATCH
  // (an empty body is then sent with Content-Length: 0).
  std::string body;
  // The total time limit for this request (connect, send and the whole answer). Absent: the client's
  // default applies.
  std::optional<std::chrono::milliseconds> timeout;
  // The most bytes of the answer's body that are read. Absent: the client's default applies.
  std::optional<std::size_t> body_limit{};
  // Past the body limit: false fails the request (TooLarge); true ends it with the first `body_limit`
  // bytes as the body and `Response::body_cut` set.
  bool cut_body_at_limit = false;
  // Checked before the request starts and while it runs; once set, the request ends with a Cancelled
  // error within about a second, however long its time limit.
  std::shared_ptr<const std::atomic<bool>> cancelled{};
};

struct Response {
  int status = 0;
  Headers headers;  // of the final answer only
  std::string body;
  // True when the body was longer than the request's limit and holds only its first bytes.
  bool body_cut = false;

  // The value of the first header with this name (compared ignoring ASCII case), if any.
  [[nodiscard]] const std::string* header(std::string_view name) const;
};

// Receives an answer's body piece by piece as it arrives, with the answer's status.
using BodySink = std::function<void(int status, std::string_view piece)>;

struct ClientOptions {
  std::chrono::milliseconds default_timeout{std::chrono::seconds(30)};
  // Body limit of a request that sets none: room for the largest ordinary answers (a home of 50,000
  // entities lists about 20 MB of states).
  std::size_t default_body_limit = std::size_t{64} * 1024 * 1024;
};

class Client {
 public:
  // `ca_file` names trusted certificates in PEM form; empty means the system trust store.
  explicit Client(ClientOptions options = {}, std::string ca_file = {});

  // Sends one request and waits for the whole answer. Header names or values holding CR, LF or NUL
  // are refused (NotSent) rather than sent.
  [[nodiscard]] Result<Response> send(const Request& request) const;
  // The same, with the body handed to `sink` as it arrives instead of kept in Response::body (which
  // stays empty): for bodies too large to hold whole, of which the caller keeps what it needs. The
  // body limit does not apply; time limit and cancellation do.
  [[nodiscard]] Result<Response> send(const Request& request, const BodySink& sink) const;

  [[nodiscard]] const ClientOptions& options() const { return options_; }

 private:
  [[nodiscard]] Result<Response> transfer(const Request& request, const BodySink* sink) const;

  ClientOptions options_;
  std::string ca_file_;
};

// `value` as a base address when it is plain HTTP to a loopback host (127.0.0.1, localhost or [::1])
// with a port and nothing more ("http://127.0.0.1:8080"); nothing otherwise. The test-only variables
// that point a program's outside services at a local fake accept only such addresses.
[[nodiscard]] std::optional<std::string> loopback_base(std::string_view value);

// `text` percent-encoded: ASCII letters and digits and the bytes of `kept` stay as they are, every
// other byte becomes %XX (upper-case hex).
[[nodiscard]] std::string percent_encode(std::string_view text, std::string_view kept = {});

// `text` with each "%XX" (two hex digits, either case) as the byte XX; everything else, a lone or
// malformed "%" and "+" included, stays as it is.
[[nodiscard]] std::string percent_decode(std::string_view text);

// One URL path segment, percent-encoded: ASCII letters, digits and "-", ".", "_", "~" stay as they are,
// every other byte becomes %XX (upper-case hex). The empty segment, "." and ".." are refused, because
// they would change which resource the path names.
[[nodiscard]] Result<std::string> encode_path_segment(std::string_view segment);

// application/x-www-form-urlencoded serialisation of one text: ASCII letters and digits and "*", "-",
// ".", "_" stay as they are, a space becomes "+", every other byte %XX (upper-case hex).
[[nodiscard]] std::string form_encode(std::string_view text);

// name=value pairs, each side form-encoded, joined by "&".
[[nodiscard]] std::string form_encode_pairs(const std::vector<std::pair<std::string, std::string>>& pairs);

// `url` with the pairs appended as query: after "?" when the URL has no query yet, else after "&".
// With no pairs the URL is returned unchanged.
[[nodiscard]] std::string append_query(std::string url,
                                       const std::vector<std::pair<std::string, std::string>>& pairs);

}  // namespace vexa::http
