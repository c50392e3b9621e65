#pragma once
// A scriptable HTTP/1.1 server on an ephemeral loopback port, for tests.
//
//   vexa::fake::FakeHttpServer server;                     // listening on 127.0.0.1:<random port>
//   server.on("GET", "/drive/v3/files", vexa::fake::Reply::json(200, R"({"files":[]})"));
//   server.on("POST", "/v1/documents/d1:batchUpdate", [](const vexa::fake::RecordedRequest& r) {
//     return vexa::fake::Reply::json(201, r.body);       // any reply computed from the request
//   });
//   server.on("PUT", "/v1/contactGroups/g1", vexa::fake::Reply::echo);  // 200 with the request's body
//   server.enqueue("GET", "/x", vexa::fake::Reply::json(500, "oops"));  // first GET /x only
//   ... run the code under test against server.base_url() ...
//   auto seen = server.requests();                         // everything received, in arrival order
//   EXPECT_EQ(seen[0].target, "/drive/v3/files?q=name+contains+%27x%27");
//
// Routing: a request is matched on its method and its path (the target up to "?", undecoded). Replies
// queued with `enqueue` for that method and path are used first, one per request, in order; then the
// route set with `on` (the last one set wins); then the fallback (`set_fallback`), and without one a 404
// with a Google-style JSON error body. The method "*" matches any method. A gate (`set_gate`) sees
// every request before that and may answer it itself (the fake Google refuses there what Google refuses).
//
// Replies can misbehave: `delay` waits before answering, `hang` never answers (until the server stops),
// `drop` closes the connection without an answer, `truncate` announces a longer body than it sends and
// closes the connection.
//
// Handlers run on the connection's own thread, several at once; they must be thread-safe. The server
// keeps connections alive as HTTP/1.1 clients expect. Destroying the server stops it and closes every
// connection, hanging ones included.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace vexa::fake {

using HeaderList = std::vector<std::pair<std::string, std::string>>;

// One request as it arrived: nothing is decoded.
struct RecordedRequest {
  std::string method;
  std::string target;  // path and query exactly as sent
  std::string path;    // target up to the first "?"
  std::string query;   // after the first "?", empty when none
  HeaderList headers;  // in arrival order, names as sent
  std::string body;

  // The first header with this name (ASCII case ignored), or empty text.
  [[nodiscard]] std::string header(std::string_view name) const;
  [[nodiscard]] bool has_header(std::string_view name) const;
  // The body (or query) read as application/x-www-form-urlencoded pairs, decoded, in order.
  [[nodiscard]] std::vector<std::pair<std::string, std::string>> form() const;
  [[nodiscard]] std::vector<std::pair<std::string, std::string>> query_pairs() const;
};

struct Reply {
  int status = 200;
  std::string body;
  std::string content_type = "application/json";
  HeaderList headers;  // extra headers
  std::chrono::milliseconds delay{0};
  bool hang = false;
  bool drop = false;
  bool truncate = false;

  static Reply json(int status, std::string body);
  // 200 with the request's own body as JSON: a handler for writes whose answer repeats what was sent.
  static Reply echo(const RecordedRequest& request);
  static Reply text(int status, std::string body, std::string content_type = "text/plain");
  static Reply empty(int status);
  static Reply hanging();
  static Reply dropped();
  static Reply truncated(int status, std::string partial_body);
};

using Handler = std::function<Reply(const RecordedRequest&)>;
// Answers a request before any route does, or lets it through (nothing).
using Gate = std::function<std::optional<Reply>(const RecordedRequest&)>;

// Decodes %XX and "+" (as a space) of one form-encoded component.
[[nodiscard]] std::string form_decode(std::string_view text);
[[nodiscard]] std::vector<std::pair<std::string, std::string>> parse_form(std::string_view text);

class FakeHttpServer {
 public:
  FakeHttpServer();
  ~FakeHttpServer();
  FakeHttpServer(const FakeHttpServer&) = delete;
  FakeHttpServer& operator=(const FakeHttpServer&) = delete;

  [[nodiscard]] std::uint16_t port() const { return port_; }
  // "http://127.0.0.1:<port>"
  [[nodiscard]] std::string base_url() const;

  void on(std::string method, std::string path, Handler handler);
  void on(std::string method, std::string path, Reply reply);
  void enqueue(std::string method, std::string path, Reply reply);
  void set_fallback(Handler handler);
  void set_gate(Gate gate);

  // Everything received so far, in arrival order.
  [[nodiscard]] std::vector<RecordedRequest> requests() const;
  [[nodiscard]] std::vector<RecordedRequest> requests_to(std::string_view method, std::string_view path) const;
  [[nodiscard]] std::size_t count(std::string_view method, std::string_view path) const;
  // Waits until at least `n` requests have arrived (or the time is up); true when they have.
  bool wait_for_requests(std::size_t n, std::chrono::milliseconds limit = std::chrono::seconds(10)) const;
  void clear_requests();

  // Stops accepting, closes every connection and joins the threads. Called by the destructor.
  void stop();

 private:
  struct Route;
  void accept_loop();
  void serve(int fd);
  Reply route(const RecordedRequest& request);
  bool wait_stoppable(std::chrono::milliseconds d);  // false when the server stopped meanwhile

  int listen_fd_ = -1;
  std::uint16_t port_ = 0;
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  bool stopping_ = false;
  std::map<std::pair<std::string, std::string>, Handler> routes_;
  std::map<std::pair<std::string, std::string>, std::vector<Reply>> queued_;
  Handler fallback_;
  Gate gate_;
  std::vector<RecordedRequest> requests_;
  std::vector<int> open_fds_;
  std::vector<std::thread> workers_;
  std::thread acceptor_;
};

}  // namespace vexa::fake
