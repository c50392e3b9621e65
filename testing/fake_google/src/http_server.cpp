/*
 * Runs a loopback HTTP/1.1 server for tests: an acceptor thread hands each connection to its own
 * worker thread, which reads requests with Beast, records them, picks a Reply and writes it. A
 * reply comes, by precedence, from the gate, from a per-route queue of one-shot replies, from a
 * fixed route, from the fallback, or is a 404. A Reply can also delay, hang until stop, drop the
 * connection or send a short body. All shared state sits under mutex_, and changed_ wakes waiters
 * on each new request and on stop.
 */
#include "vexa/fake/http_server.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <cctype>
#include <stdexcept>

namespace vexa::fake {

namespace beast = boost::beast;
namespace http = boost::beast::http;
namespace net = boost::asio;

namespace {

// The cast to unsigned char keeps tolower defined for bytes above 127.
bool iequals(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

// -1 marks a non-hex character.
int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

// Decodes form-encoded text: '+' becomes a space and %XY one byte, e.g. "a%2Bb+c" gives "a+b c". A
// '%' not followed by two hex digits, as in "%zz" or a trailing "%4", is kept literally.
std::string form_decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '+') {
      out += ' ';
    } else if (c == '%' && i + 2 < text.size() && hex_value(text[i + 1]) >= 0 && hex_value(text[i + 2]) >= 0) {
      out += static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2]));
      i += 2;
    } else {
      out += c;
    }
  }
  return out;
}

// Pairs keep their order and any duplicates; empty pieces, as in "a=1&&b=2", are skipped, and a
// key without '=' gets an empty value.
std::vector<std::pair<std::string, std::string>> parse_form(std::string_view text) {
  std::vector<std::pair<std::string, std::string>> out;
  while (!text.empty()) {
    auto amp = text.find('&');
    std::string_view piece = text.substr(0, amp);
    text = amp == std::string_view::npos ? std::string_view{} : text.substr(amp + 1);
    if (piece.empty()) continue;
    auto eq = piece.find('=');
    if (eq == std::string_view::npos) {
      out.emplace_back(form_decode(piece), "");
    } else {
      out.emplace_back(form_decode(piece.substr(0, eq)), form_decode(piece.substr(eq + 1)));
    }
  }
  return out;
}

// First header whose name matches without case; "" when absent.
std::string RecordedRequest::header(std::string_view name) const {
  for (const auto& [k, v] : headers) {
    if (iequals(k, name)) return v;
  }
  return {};
}

bool RecordedRequest::has_header(std::string_view name) const {
  return std::any_of(headers.begin(), headers.end(), [&](const auto& h) { return iequals(h.first, name); });
}

std::vector<std::pair<std::string, std::string>> RecordedRequest::form() const { return parse_form(body); }
std::vector<std::pair<std::string, std::string>> RecordedRequest::query_pairs() const {
  return parse_form(query);
}

Reply Reply::json(int status, std::string body) {
  Reply r;
  r.status = status;
  r.body = std::move(body);
  return r;
}

Reply Reply::text(int status, std::string body, std::string content_type) {
  Reply r;
  r.status = status;
  r.body = std::move(body);
  r.content_type = std::move(content_type);
  return r;
}

Reply Reply::echo(const RecordedRequest& request) { return json(200, request.body); }

// Clearing the content type means serve sends no Content-Type header at all.
Reply Reply::empty(int status) {
  Reply r;
  r.status = status;
  r.content_type.clear();
  return r;
}

// The connection is held open with no reply until the server stops.
Reply Reply::hanging() {
  Reply r;
  r.hang = true;
  return r;
}

Reply Reply::dropped() {
  Reply r;
  r.drop = true;
  return r;
}

// The body is sent under a Content-Length 1000 bytes larger than it, and then the connection is
// closed.
Reply Reply::truncated(int status, std::string partial_body) {
  Reply r = json(status, std::move(partial_body));
  r.truncate = true;
  return r;
}

FakeHttpServer::FakeHttpServer() {
  // Binding port 0 lets the kernel pick a free port, read back with getsockname so base_url can
  // name it.
  listen_fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listen_fd_ < 0) throw std::runtime_error("fake server: socket failed");
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = 0;
  if (::bind(listen_fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(listen_fd_, 64) != 0) {
    ::close(listen_fd_);
    throw std::runtime_error("fake server: bind/listen failed");
  }
  socklen_t len = sizeof addr;
  ::getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&addr), &len);
  port_ = ntohs(addr.sin_port);
  // The acceptor starts only after listen succeeded, so a throwing constructor leaves no thread
  // behind.
  acceptor_ = std::thread([this] { accept_loop(); });
}

FakeHttpServer::~FakeHttpServer() { stop(); }

std::string FakeHttpServer::base_url() const { return "http://127.0.0.1:" + std::to_string(port_); }

// A route for the same method and path replaces the earlier one.
void FakeHttpServer::on(std::string method, std::string path, Handler handler) {
  std::lock_guard lock(mutex_);
  routes_[{std::move(method), std::move(path)}] = std::move(handler);
}

// The reply is captured once and the same Reply is returned for every request.
void FakeHttpServer::on(std::string method, std::string path, Reply reply) {
  on(std::move(method), std::move(path), [reply = std::move(reply)](const RecordedRequest&) { return reply; });
}

// Queued replies for one method and path are served one per request, oldest first, and take
// precedence over any route there.
void FakeHttpServer::enqueue(std::string method, std::string path, Reply reply) {
  std::lock_guard lock(mutex_);
  queued_[{std::move(method), std::move(path)}].push_back(std::move(reply));
}

void FakeHttpServer::set_fallback(Handler handler) {
  std::lock_guard lock(mutex_);
  fallback_ = std::move(handler);
}

void FakeHttpServer::set_gate(Gate gate) {
  std::lock_guard lock(mutex_);
  gate_ = std::move(gate);
}

std::vector<RecordedRequest> FakeHttpServer::requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

// Matches the path without its query; "*" matches any method.
std::vector<RecordedRequest> FakeHttpServer::requests_to(std::string_view method, std::string_view path) const {
  std::lock_guard lock(mutex_);
  std::vector<RecordedRequest> out;
  for (const auto& r : requests_) {
    if ((method == "*" || r.method == method) && r.path == path) out.push_back(r);
  }
  return out;
}

std::size_t FakeHttpServer::count(std::string_view method, std::string_view path) const {
  return requests_to(method, path).size();
}

// Returns false if fewer than n requests were recorded within limit; requests from before the call
// count too, unless clear_requests ran.
bool FakeHttpServer::wait_for_requests(std::size_t n, std::chrono::milliseconds limit) const {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, limit, [&] { return requests_.size() >= n; });
}

void FakeHttpServer::clear_requests() {
  std::lock_guard lock(mutex_);
  requests_.clear();
}

// A second call returns at once. Shutting down open connections makes blocked worker reads fail,
// the notify wakes delays and hangs, and shutting the listening socket makes accept return, so the
// acceptor can be joined before the workers.
void FakeHttpServer::stop() {
  {
    std::lock_guard lock(mutex_);
    if (stopping_) return;
    stopping_ = true;
    for (int fd : open_fds_) ::shutdown(fd, SHUT_RDWR);
  }
  changed_.notify_all();
  ::shutdown(listen_fd_, SHUT_RDWR);
  if (acceptor_.joinable()) acceptor_.join();
  ::close(listen_fd_);
  std::vector<std::thread> workers;
  {
    std::lock_guard lock(mutex_);
    // Once the acceptor is joined no worker can be added, so taking the list under the lock and
    // joining outside it misses none; joining under the lock would block workers that still need
    // it.
    workers.swap(workers_);
  }
  for (auto& t : workers) t.join();
}

void FakeHttpServer::accept_loop() {
  for (;;) {
    int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
    // The fd is registered under the same lock that stop takes, so stop either shuts it down or
    // this loop closes it.
    std::lock_guard lock(mutex_);
    if (stopping_) {
      if (fd >= 0) ::close(fd);
      return;
    }
    // A failed accept while not stopping is simply retried.
    if (fd < 0) continue;
    open_fds_.push_back(fd);
    workers_.emplace_back([this, fd] { serve(fd); });
  }
}

// Returns true when the full delay passed, false when stop came first.
bool FakeHttpServer::wait_stoppable(std::chrono::milliseconds d) {
  std::unique_lock lock(mutex_);
  return !changed_.wait_for(lock, d, [&] { return stopping_; });
}

Reply FakeHttpServer::route(const RecordedRequest& request) {
  // The gate and the handler are copied out and called without holding mutex_, so they may call
  // back into the server without deadlock.
  Gate gate;
  {
    std::lock_guard lock(mutex_);
    gate = gate_;
  }
  if (gate) {
    if (auto answer = gate(request)) return std::move(*answer);
  }
  Handler handler;
  {
    std::lock_guard lock(mutex_);
    // The exact method is tried before the "*" wildcard, for queued replies and routes alike.
    for (const std::string& m : {request.method, std::string("*")}) {
      auto q = queued_.find({m, request.path});
      if (q != queued_.end() && !q->second.empty()) {
        Reply r = std::move(q->second.front());
        q->second.erase(q->second.begin());
        return r;
      }
    }
    for (const std::string& m : {request.method, std::string("*")}) {
      auto it = routes_.find({m, request.path});
      if (it != routes_.end()) {
        handler = it->second;
        break;
      }
    }
    if (!handler) handler = fallback_;
  }
  if (handler) return handler(request);
  // An unmatched request gets a Google-style 404 naming its method and path.
  return Reply::json(404, R"({"error":{"code":404,"message":"fake: no route for )" + request.method + " " +
                              request.path + R"(","status":"NOT_FOUND"}})");
}

void FakeHttpServer::serve(int fd) {
  net::io_context ioc;
  net::ip::tcp::socket socket(ioc);
  beast::error_code ec;
  socket.assign(net::ip::tcp::v4(), fd, ec);
  // The buffer outlives each request on a keep-alive connection, since bytes read past one request
  // belong to the next.
  beast::flat_buffer buffer;
  while (!ec) {
    http::request_parser<http::string_body> parser;
    // A request over 512 MiB of body or 1 MiB of headers fails the read and ends the connection.
    parser.body_limit(512ull * 1024 * 1024);
    parser.header_limit(1024 * 1024);
    http::read(socket, buffer, parser, ec);
    if (ec) break;
    const auto& req = parser.get();

    RecordedRequest rec;
    rec.method = std::string(req.method_string());
    rec.target = std::string(req.target());
    auto qm = rec.target.find('?');
    rec.path = rec.target.substr(0, qm);
    rec.query = qm == std::string::npos ? std::string() : rec.target.substr(qm + 1);
    for (const auto& field : req) rec.headers.emplace_back(std::string(field.name_string()), std::string(field.value()));
    rec.body = req.body();
    {
      std::lock_guard lock(mutex_);
      // Recording before routing means a request whose reply hangs, drops or is refused still
      // counts.
      requests_.push_back(rec);
    }
    changed_.notify_all();

    Reply reply = route(rec);
    // A delay cut short by stop ends the connection with no reply.
    if (reply.delay.count() > 0 && !wait_stoppable(reply.delay)) break;
    if (reply.hang) {
      std::unique_lock lock(mutex_);
      changed_.wait(lock, [&] { return stopping_; });
      break;
    }
    if (reply.drop) break;

    http::response<http::string_body> res{static_cast<http::status>(reply.status), req.version()};
    if (!reply.content_type.empty()) res.set(http::field::content_type, reply.content_type);
    for (const auto& [k, v] : reply.headers) res.set(k, v);
    // The connection stays open only if the client asked for it and the reply isn't truncated.
    res.keep_alive(req.keep_alive() && !reply.truncate);
    if (reply.truncate) {
      // Announce more than is sent, send the part, and close: the client cannot read the body to its end.
      std::string head = "HTTP/1.1 " + std::to_string(reply.status) + " X\r\nContent-Type: " + reply.content_type +
                         "\r\nContent-Length: " + std::to_string(reply.body.size() + 1000) + "\r\n\r\n" + reply.body;
      net::write(socket, net::buffer(head), ec);
      break;
    }
    res.body() = reply.body;
    res.prepare_payload();
    http::write(socket, res, ec);
    if (!res.keep_alive()) break;
  }
  {
    std::lock_guard lock(mutex_);
    // Removing its own fd keeps stop from shutting down a descriptor this worker has finished
    // with.
    open_fds_.erase(std::remove(open_fds_.begin(), open_fds_.end(), fd), open_fds_.end());
  }
  socket.shutdown(net::ip::tcp::socket::shutdown_both, ec);
  socket.close(ec);
}

}  // namespace vexa::fake
