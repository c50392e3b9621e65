#include "fake_ha/fake_ha.hpp"

#include <sys/socket.h>

#include <condition_variable>
#include <mutex>
#include <set>
#include <thread>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core/buffers_to_string.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509v3.h>

#include "vexa/http.hpp"
#include "vexa/json_text.hpp"

namespace vexa::testing {
namespace {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = boost::beast::http;
namespace websocket = boost::beast::websocket;
namespace ssl = boost::asio::ssl;
using tcp = net::ip::tcp;
using Json = FakeHa::Json;

// ASCII case-insensitive comparison, used for header names; the unsigned char cast keeps tolower
// defined for bytes above 127.
bool iequals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

using vexa::http::percent_decode;

}  // namespace

// ---------------------------------------------------------------------------------------------
// Reply builders

std::optional<std::string> FakeHa::HttpRequest::header(std::string_view name) const {
  // Returns the first matching header; later duplicates are never seen.
  for (const auto& [n, v] : headers)
    if (iequals(n, name)) return v;
  return std::nullopt;
}

FakeHa::HttpReply FakeHa::HttpReply::json(const Json& value, int status) {
  HttpReply r;
  r.status = status;
  r.body = vexa::json::dump(value);
  return r;
}
FakeHa::HttpReply FakeHa::HttpReply::text(std::string body, int status, std::string content_type) {
  HttpReply r;
  r.status = status;
  r.body = std::move(body);
  r.content_type = std::move(content_type);
  return r;
}
FakeHa::HttpReply FakeHa::HttpReply::empty(int status) {
  HttpReply r;
  r.status = status;
  // With no content type, serve_http sends no Content-Type header at all.
  r.content_type.clear();
  return r;
}
// serve_http then blocks until the fake stops and closes the connection without a reply.
FakeHa::HttpReply FakeHa::HttpReply::hanging() {
  HttpReply r;
  r.hang = true;
  return r;
}
// serve_http closes the connection at once without writing a response.
FakeHa::HttpReply FakeHa::HttpReply::dropping() {
  HttpReply r;
  r.drop = true;
  return r;
}
// Rvalue-qualified so it chains on a builder; serve_http waits this long before replying and
// closes unanswered if the fake stops meanwhile.
FakeHa::HttpReply FakeHa::HttpReply::after(std::chrono::milliseconds d) && {
  delay = d;
  return std::move(*this);
}

namespace {
FakeHa::WsReply one(FakeHa::WsReply::Step step) {
  FakeHa::WsReply r;
  r.steps.push_back(std::move(step));
  return r;
}
using Step = FakeHa::WsReply::Step;
}  // namespace

// Steps are built positionally as kind, value, text, code and the rest left default; Error keeps
// its message in text and its code in code.
FakeHa::WsReply FakeHa::WsReply::result(Json value) { return one({Step::Result, std::move(value), {}, {}, {}}); }
FakeHa::WsReply FakeHa::WsReply::result_without_value() { return one({Step::ResultNoValue, nullptr, {}, {}, {}}); }
FakeHa::WsReply FakeHa::WsReply::error(std::string code, std::string message) {
  return one({Step::Error, nullptr, std::move(message), std::move(code), {}});
}
FakeHa::WsReply FakeHa::WsReply::message(Json value) { return one({Step::Message, std::move(value), {}, {}, {}}); }
FakeHa::WsReply FakeHa::WsReply::raw(std::string text) { return one({Step::Raw, nullptr, std::move(text), {}, {}}); }
FakeHa::WsReply FakeHa::WsReply::binary(std::string bytes) {
  return one({Step::Binary, nullptr, std::move(bytes), {}, {}});
}
FakeHa::WsReply FakeHa::WsReply::ping(std::string payload) {
  return one({Step::Ping, nullptr, std::move(payload), {}, {}});
}
// No steps, so the command gets no answer at all.
FakeHa::WsReply FakeHa::WsReply::none() { return {}; }
FakeHa::WsReply FakeHa::WsReply::drop() { return one({Step::Drop, nullptr, {}, {}, {}}); }
FakeHa::WsReply FakeHa::WsReply::close() { return one({Step::Close, nullptr, {}, {}, {}}); }
// Appends an event frame that carries the command's id.
FakeHa::WsReply FakeHa::WsReply::then_event(Json value) && {
  steps.push_back({Step::Event, std::move(value), {}, {}, {}});
  return std::move(*this);
}
// Appends all of next's steps, each keeping its own delay.
FakeHa::WsReply FakeHa::WsReply::then(WsReply next) && {
  for (auto& s : next.steps) steps.push_back(std::move(s));
  return std::move(*this);
}
FakeHa::WsReply FakeHa::WsReply::after(std::chrono::milliseconds delay) && {
  if (steps.empty()) steps.push_back({Step::Raw, nullptr, {}, {}, {}});  // an empty step only waits
  // Only the first step waits; the steps after it follow immediately.
  steps.front().delay = delay;
  return std::move(*this);
}

// ---------------------------------------------------------------------------------------------
// Server state

struct FakeHa::State {
  std::string token;
  // Null for plain http and ws; serve checks it to choose the transport.
  std::unique_ptr<ssl::context> tls;  // set when the fake serves https and wss
  net::io_context ioc;
  tcp::acceptor acceptor{ioc};
  std::thread accept_thread;

  mutable std::mutex mu;
  mutable std::condition_variable cv;
  std::uint64_t generation = 0;  // bumped on every record, for wait_until
  bool stopping = false;
  std::vector<std::thread> threads;
  // Every connection socket, so the destructor can shut them all down; ws_fds holds only websocket
  // ones, for drop_ws_connections.
  std::set<int> open_fds;
  std::set<int> ws_fds;

  std::vector<Json> states;
  Json config = Json::parse(
      R"({"location_name":"Test Home","time_zone":"Europe/Berlin","version":"2024.1.0","state":"RUNNING","components":[]})");
  Json services = Json::array();
  std::map<std::pair<std::string, std::string>, HttpHandler> routes;
  std::vector<std::tuple<std::string, std::string, HttpHandler>> prefix_routes;
  std::map<std::string, WsHandler> commands;
  // When set, replaces the default auth_required greeting for new websocket sessions.
  std::optional<std::string> auth_required_raw;
  // When set, is sent as the answer to a session's first message, whatever it says, and the
  // session counts as authenticated.
  std::optional<std::string> auth_reply_raw;
  // When set, new sessions send no greeting at all.
  bool silent = false;

  std::vector<HttpRequest> requests;
  std::vector<HttpRequest> upgrades;
  std::vector<WsMessage> messages;
  std::vector<std::string> commands_raw;
  std::vector<std::string> pongs;
  std::vector<std::string> server_names;
  int tls_failures = 0;
  int tcp_count = 0;
  // Counts every upgrade attempt; ws_open counts only accepted sessions still running.
  int ws_count = 0;
  int ws_open = 0;

  // The caller holds mu.
  void bump() {
    ++generation;
    cv.notify_all();
  }
  // Waits for `d`, or less when the fake stops. Returns false when stopping.
  bool pause(std::chrono::milliseconds d) {
    std::unique_lock lock(mu);
    // wait_for returns the predicate's value, true meaning stopping, hence the negation.
    return !cv.wait_for(lock, d, [this] { return stopping; });
  }
  void wait_for_stop() {
    std::unique_lock lock(mu);
    cv.wait(lock, [this] { return stopping; });
  }
  void finish(tcp::socket& socket) {
    std::lock_guard lock(mu);
    // Descriptors leave the sets before the close, so a later socket that reuses the number is not
    // shut down in its place.
    open_fds.erase(socket.native_handle());
    ws_fds.erase(socket.native_handle());
    beast::error_code ignored;
    socket.close(ignored);
  }

  HttpReply answer_rest(const HttpRequest& req);
  void serve(tcp::socket socket, int number);
  template <class Stream>
  void serve_http(Stream stream, int number);
  template <class Stream>
  void serve_ws(Stream stream, http::request<http::string_body> upgrade, int number);
  template <class Ws>
  void run_steps(Ws& ws, const WsCommand& cmd, const WsReply& reply, bool& ended);
};

FakeHa::HttpReply FakeHa::State::answer_rest(const HttpRequest& req) {
  auto auth = req.header("Authorization");
  // The token check runs before any route, custom handlers included.
  if (!auth || *auth != "Bearer " + token) return HttpReply::text("401: Unauthorized", 401);

  HttpHandler handler;
  {
    std::lock_guard lock(mu);
    // An exact method and path route wins; otherwise the first prefix route registered that
    // matches.
    if (auto it = routes.find({req.method, req.path}); it != routes.end()) {
      handler = it->second;
    } else {
      for (const auto& [method, prefix, h] : prefix_routes)
        if (method == req.method && req.path.starts_with(prefix)) {
          handler = h;
          break;
        }
    }
  }
  // The handler runs without mu held, so it can call FakeHa methods that take the lock.
  if (handler) return handler(req);

  std::lock_guard lock(mu);
  if (req.method == "GET" && req.path == "/api/") return HttpReply::json({{"message", "API running."}});
  if (req.method == "GET" && req.path == "/api/config") return HttpReply::json(config);
  if (req.method == "GET" && req.path == "/api/services") return HttpReply::json(services);
  if (req.method == "GET" && req.path == "/api/states") return HttpReply::json(Json(states));
  if (req.method == "GET" && req.path.starts_with("/api/states/")) {
    // 12 is the length of "/api/states/".
    const std::string id = percent_decode(req.path.substr(12));
    for (const auto& s : states)
      if (s.value("entity_id", "") == id) return HttpReply::json(s);
    return HttpReply::json({{"message", "Entity not found."}}, 404);
  }
  // Any service call succeeds with an empty list of changed states.
  if (req.method == "POST" && req.path.starts_with("/api/services/")) return HttpReply::json(Json::array());
  return HttpReply::text("404: Not Found", 404);
}

void FakeHa::State::serve(tcp::socket socket, int number) {
  if (!tls) {
    serve_http(std::move(socket), number);
    return;
  }
  ssl::stream<tcp::socket> stream(std::move(socket), *tls);
  beast::error_code ec;
  stream.handshake(ssl::stream_base::server, ec);
  {
    std::lock_guard lock(mu);
    if (ec) {
      // A failed handshake is counted; a successful one records the SNI name, or an empty string
      // when the client sent none.
      ++tls_failures;
    } else {
      const char* name = SSL_get_servername(stream.native_handle(), TLSEXT_NAMETYPE_host_name);
      server_names.emplace_back(name ? name : "");
    }
    bump();
  }
  if (ec) {
    finish(stream.next_layer());
    return;
  }
  serve_http(std::move(stream), number);
}

template <class Stream>
void FakeHa::State::serve_http(Stream socket, int number) {
  beast::flat_buffer buffer;
  while (true) {
    // A fresh parser per request, while the buffer persists so bytes already read for a pipelined
    // request are kept.
    http::request_parser<http::string_body> parser;
    parser.body_limit(64 * 1024 * 1024);
    beast::error_code ec;
    http::read(socket, buffer, parser, ec);
    if (ec) break;
    auto msg = parser.release();
    // An upgrade hands the stream to serve_ws and is recorded in upgrades, never in requests.
    if (websocket::is_upgrade(msg)) {
      serve_ws(std::move(socket), std::move(msg), number);
      return;
    }

    HttpRequest req;
    req.connection = number;
    req.method = std::string(msg.method_string());
    req.target = std::string(msg.target());
    auto q = req.target.find('?');
    req.path = req.target.substr(0, q);
    req.query = q == std::string::npos ? "" : req.target.substr(q + 1);
    for (const auto& field : msg) req.headers.emplace_back(field.name_string(), field.value());
    req.body = msg.body();
    {
      std::lock_guard lock(mu);
      // Recorded before the handler runs, so the request shows even when the reply hangs or drops.
      requests.push_back(req);
      bump();
    }

    HttpReply reply = answer_rest(req);
    if (reply.delay.count() > 0 && !pause(reply.delay)) break;
    if (reply.hang) {
      wait_for_stop();
      break;
    }
    if (reply.drop) break;

    http::response<http::string_body> res{static_cast<http::status>(reply.status), msg.version()};
    if (!reply.content_type.empty()) res.set(http::field::content_type, reply.content_type);
    for (const auto& [n, v] : reply.headers) res.set(n, v);
    res.body() = reply.body;
    // Keep-alive follows the request, and a request without it ends the loop after the write.
    res.keep_alive(msg.keep_alive());
    res.prepare_payload();
    http::write(socket, res, ec);
    if (ec || !msg.keep_alive()) break;
  }
  // Finds the TCP socket under the TLS layer too.
  finish(beast::get_lowest_layer(socket));
}

template <class Ws>
void FakeHa::State::run_steps(Ws& ws, const WsCommand& cmd, const WsReply& reply, bool& ended) {
  beast::error_code ec;
  for (const auto& step : reply.steps) {
    if (step.delay.count() > 0 && !pause(step.delay)) {
      ended = true;
      return;
    }
    // Each text write sets text mode again, since a Binary step switches it.
    auto send_text = [&](const std::string& text) {
      ws.text(true);
      ws.write(net::buffer(text), ec);
    };
    switch (step.kind) {
      case Step::Result:
      case Step::ResultNoValue: {
        // ResultNoValue sends the same frame without the result key.
        Json m = {{"id", cmd.id}, {"type", "result"}, {"success", true}};
        if (step.kind == Step::Result) m["result"] = step.value;
        send_text(vexa::json::dump(m));
        break;
      }
      case Step::Error: {
        Json m = {{"id", cmd.id},
                  {"type", "result"},
                  {"success", false},
                  {"error", {{"code", step.code}, {"message", step.text}}}};
        send_text(vexa::json::dump(m));
        break;
      }
      case Step::Event:
        send_text(vexa::json::dump(Json{{"id", cmd.id}, {"type", "event"}, {"event", step.value}}));
        break;
      case Step::Message:
        send_text(vexa::json::dump(step.value));
        break;
      case Step::Raw:
        // A Raw step with empty text sends nothing, which is how after() on an empty reply only
        // waits.
        if (!step.text.empty()) send_text(step.text);
        break;
      case Step::Binary:
        ws.binary(true);
        ws.write(net::buffer(step.text), ec);
        ws.text(true);
        break;
      case Step::Ping:
        ws.ping(websocket::ping_data(step.text), ec);
        break;
      case Step::Drop:
        ::shutdown(beast::get_lowest_layer(ws).native_handle(), SHUT_RDWR);
        ended = true;
        return;
      case Step::Close: {
        ws.close(websocket::close_code::normal, ec);
        // Read on until the peer answers the close or goes away.
        beast::flat_buffer sink;
        while (!ec) ws.read(sink, ec);
        ended = true;
        return;
      }
    }
    // A failed write skips the remaining steps and ends the session.
    if (ec) {
      ended = true;
      return;
    }
  }
}

template <class Stream>
void FakeHa::State::serve_ws(Stream socket, http::request<http::string_body> upgrade, int number) {
  HttpRequest up;
  up.connection = number;
  up.method = std::string(upgrade.method_string());
  up.target = std::string(upgrade.target());
  up.path = up.target.substr(0, up.target.find('?'));
  for (const auto& field : upgrade) up.headers.emplace_back(field.name_string(), field.value());

  websocket::stream<Stream> ws(std::move(socket));
  beast::error_code ec;
  ws.accept(upgrade, ec);
  int ws_number = 0;
  std::optional<std::string> first_raw, auth_raw;
  bool silent_now = false;
  {
    std::lock_guard lock(mu);
    ws_number = ++ws_count;
    // The recorded connection number is the websocket count, not the TCP count set just above.
    up.connection = ws_number;
    upgrades.push_back(up);
    if (!ec) {
      ++ws_open;
      ws_fds.insert(beast::get_lowest_layer(ws).native_handle());
    }
    // Settings are copied under the lock, so a change applies only to sessions that start later.
    first_raw = auth_required_raw;
    silent_now = silent;
    bump();
  }
  if (ec) {
    finish(beast::get_lowest_layer(ws));
    return;
  }
  // Beast calls this during reads; only pongs are recorded.
  ws.control_callback([this](websocket::frame_type kind, beast::string_view payload) {
    if (kind != websocket::frame_type::pong) return;
    std::lock_guard lock(mu);
    pongs.emplace_back(payload);
    bump();
  });

  ws.text(true);
  if (!silent_now) ws.write(net::buffer(first_raw.value_or(R"({"type":"auth_required","ha_version":"2024.1.0"})")), ec);

  bool authenticated = false;
  bool ended = bool(ec);
  beast::flat_buffer buffer;
  while (!ended) {
    buffer.clear();
    ws.read(buffer, ec);
    if (ec) break;
    // Binary frames are ignored and not recorded.
    if (!ws.got_text()) continue;
    std::string raw = beast::buffers_to_string(buffer.data());
    {
      std::lock_guard lock(mu);
      messages.push_back({ws_number, raw});
      // Only messages after authentication count as commands, so the auth message shows in
      // messages but not in commands_raw.
      if (authenticated) commands_raw.push_back(raw);
      auth_raw = auth_reply_raw;
      bump();
    }
    Json message = Json::parse(raw, nullptr, false);
    // Text that is not JSON becomes null, leaving cmd.type empty so it gets unknown_command.
    if (message.is_discarded()) message = nullptr;

    if (!authenticated) {
      ws.text(true);
      if (auth_raw) {
        ws.write(net::buffer(*auth_raw), ec);
        authenticated = true;
        continue;
      }
      const bool ok = message.is_object() && message.value("type", "") == "auth" &&
                      message.value("access_token", "") == token;
      if (ok) {
        ws.write(net::buffer(std::string(R"({"type":"auth_ok","ha_version":"2024.1.0"})")), ec);
        authenticated = true;
      } else {
        ws.write(net::buffer(std::string(R"({"type":"auth_invalid","message":"Invalid access token or password"})")),
                 ec);
        ws.close(websocket::close_code::normal, ec);
        beast::flat_buffer sink;
        while (!ec) ws.read(sink, ec);
        break;
      }
      continue;
    }

    WsCommand cmd;
    cmd.connection = ws_number;
    cmd.raw = raw;
    cmd.message = message;
    if (message.is_object()) {
      // Only an unsigned number is taken as id; anything else leaves cmd.id at its default.
      if (auto it = message.find("id"); it != message.end() && it->is_number_unsigned()) cmd.id = it->get<std::uint64_t>();
      if (auto it = message.find("type"); it != message.end() && it->is_string()) cmd.type = it->get<std::string>();
    }
    WsHandler handler;
    {
      std::lock_guard lock(mu);
      // The handler is copied under the lock and called outside it.
      if (auto it = commands.find(cmd.type); it != commands.end()) handler = it->second;
    }
    WsReply reply;
    if (handler) {
      reply = handler(cmd);
    } else if (cmd.type == "ping") {
      reply = WsReply::message({{"id", cmd.id}, {"type", "pong"}});
    } else {
      reply = WsReply::error("unknown_command", "Unknown command.");
    }
    run_steps(ws, cmd, reply, ended);
  }
  {
    std::lock_guard lock(mu);
    // Reached only by sessions that were accepted, matching the increment made on success.
    --ws_open;
    bump();
  }
  finish(beast::get_lowest_layer(ws));
}

// ---------------------------------------------------------------------------------------------

FakeHa::FakeHa(std::string token, std::optional<TlsIdentity> tls)
    : state_(std::make_shared<State>()), token_(std::move(token)), tls_(tls.has_value()) {
  state_->token = token_;
  if (tls) {
    state_->tls = std::make_unique<ssl::context>(ssl::context::tls_server);
    state_->tls->use_certificate_chain(net::buffer(tls->cert_pem));
    state_->tls->use_private_key(net::buffer(tls->key_pem), ssl::context::pem);
  }
  auto& acceptor = state_->acceptor;
  // Port 0 lets the system pick a free port, read back from the bound endpoint.
  tcp::endpoint endpoint(net::ip::make_address("127.0.0.1"), 0);
  acceptor.open(endpoint.protocol());
  acceptor.set_option(net::socket_base::reuse_address(true));
  acceptor.bind(endpoint);
  acceptor.listen();
  port_ = acceptor.local_endpoint().port();

  state_->accept_thread = std::thread([s = state_] {
    while (true) {
      tcp::socket socket(s->ioc);
      beast::error_code ec;
      s->acceptor.accept(socket, ec);
      // stopping is checked first, so the accept error caused by the destructor's shutdown ends
      // the loop instead of retrying.
      std::lock_guard lock(s->mu);
      if (s->stopping) return;
      // Other accept errors just retry.
      if (ec) continue;
      int number = ++s->tcp_count;
      s->open_fds.insert(socket.native_handle());
      s->bump();
      // Threads are stored so the destructor can join them.
      s->threads.emplace_back([s, number, sock = std::move(socket)]() mutable { s->serve(std::move(sock), number); });
    }
  });
}

FakeHa::~FakeHa() {
  {
    std::lock_guard lock(state_->mu);
    state_->stopping = true;
    // Shutting sockets down unblocks threads stuck in reads; the notify wakes pauses, hangs and
    // wait_until.
    for (int fd : state_->open_fds) ::shutdown(fd, SHUT_RDWR);
    state_->cv.notify_all();
  }
  ::shutdown(state_->acceptor.native_handle(), SHUT_RDWR);
  // The accept thread is joined before the thread list is taken, so no new connection thread
  // appears after the swap.
  state_->accept_thread.join();
  beast::error_code ignored;
  state_->acceptor.close(ignored);
  std::vector<std::thread> threads;
  {
    std::lock_guard lock(state_->mu);
    // Swapped out under the lock, then joined without it, because exiting threads still need mu in
    // finish.
    threads.swap(state_->threads);
  }
  for (auto& t : threads) t.join();
}

std::string FakeHa::url(std::string_view host) const {
  return (tls_ ? "https://" : "http://") + std::string(host) + ":" + std::to_string(port_);
}
std::string FakeHa::ws_url(std::string_view host) const {
  return (tls_ ? "wss://" : "ws://") + std::string(host) + ":" + std::to_string(port_) + "/api/websocket";
}

std::vector<std::string> FakeHa::tls_server_names() const {
  std::lock_guard lock(state_->mu);
  return state_->server_names;
}

int FakeHa::tls_handshake_failures() const {
  std::lock_guard lock(state_->mu);
  return state_->tls_failures;
}

// Builds a self-signed certificate for the given names, with a P-256 key and SHA-256 signature,
// returned as PEM texts for the constructor.
FakeHa::TlsIdentity FakeHa::self_signed(const std::vector<std::string>& names) {
  auto fail = [](const char* what) { throw std::runtime_error(std::string("self_signed: ") + what); };
  std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(EVP_EC_gen("P-256"), EVP_PKEY_free);
  std::unique_ptr<X509, decltype(&X509_free)> cert(X509_new(), X509_free);
  if (!key || !cert) fail("key or certificate");
  X509* x = cert.get();
  // Version value 2 means X.509 v3, needed for the subject alternative name extension.
  X509_set_version(x, 2);
  // The serial comes from the steady clock, masked to 31 bits so it stays positive.
  ASN1_INTEGER_set(X509_get_serialNumber(x), long(std::chrono::steady_clock::now().time_since_epoch().count() & 0x7fffffff));
  // Valid from one hour ago to one day ahead, which tolerates small clock differences.
  X509_gmtime_adj(X509_getm_notBefore(x), -3600);
  X509_gmtime_adj(X509_getm_notAfter(x), 24 * 3600);
  X509_set_pubkey(x, key.get());
  X509_NAME* subject = X509_get_subject_name(x);
  X509_NAME_add_entry_by_txt(subject, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("fake-ha"), -1, -1, 0);
  // Issuer equals subject because the certificate signs itself.
  X509_set_issuer_name(x, subject);
  std::string san;
  for (const auto& n : names) {
    beast::error_code ec;
    net::ip::make_address(n, ec);
    if (!san.empty()) san += ",";
    san += (ec ? "DNS:" : "IP:") + n;
  }
  X509V3_CTX v3;
  X509V3_set_ctx_nodb(&v3);
  X509V3_set_ctx(&v3, x, x, nullptr, nullptr, 0);
  X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &v3, NID_subject_alt_name, san.c_str());
  if (!ext) fail("subject alternative names");
  X509_add_ext(x, ext, -1);
  X509_EXTENSION_free(ext);
  if (!X509_sign(x, key.get(), EVP_sha256())) fail("signing");

  // Writes into a memory BIO and copies its contents out as a string.
  auto to_pem = [&](auto write) {
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new(BIO_s_mem()), BIO_free);
    if (!write(bio.get())) fail("PEM");
    char* data = nullptr;
    long len = BIO_get_mem_data(bio.get(), &data);
    return std::string(data, size_t(len));
  };
  TlsIdentity id;
  id.cert_pem = to_pem([&](BIO* b) { return PEM_write_bio_X509(b, x); });
  id.key_pem = to_pem([&](BIO* b) { return PEM_write_bio_PrivateKey(b, key.get(), nullptr, nullptr, 0, nullptr, nullptr); });
  return id;
}

// Replaces the state with the same entity_id, or appends one for a new id.
void FakeHa::set_state(Json state) {
  std::lock_guard lock(state_->mu);
  const std::string id = state.value("entity_id", "");
  for (auto& s : state_->states)
    if (s.value("entity_id", "") == id) {
      s = std::move(state);
      return;
    }
  state_->states.push_back(std::move(state));
}

void FakeHa::remove_state(std::string_view entity_id) {
  std::lock_guard lock(state_->mu);
  std::erase_if(state_->states, [&](const Json& s) { return s.value("entity_id", "") == entity_id; });
}

std::vector<FakeHa::Json> FakeHa::states() const {
  std::lock_guard lock(state_->mu);
  return state_->states;
}

void FakeHa::set_config(Json config) {
  std::lock_guard lock(state_->mu);
  state_->config = std::move(config);
}

void FakeHa::set_services(Json services) {
  std::lock_guard lock(state_->mu);
  state_->services = std::move(services);
}

// Replaces any route already set for the same method and path.
void FakeHa::on(std::string method, std::string path, HttpHandler handler) {
  std::lock_guard lock(state_->mu);
  state_->routes[{std::move(method), std::move(path)}] = std::move(handler);
}

// The fixed reply is copied into the lambda and returned unchanged for every request.
void FakeHa::on(std::string method, std::string path, HttpReply reply) {
  on(std::move(method), std::move(path), [reply](const HttpRequest&) { return reply; });
}

// Appended in order; the first matching prefix wins, so an earlier prefix shadows later
// overlapping ones.
void FakeHa::on_prefix(std::string method, std::string prefix, HttpHandler handler) {
  std::lock_guard lock(state_->mu);
  state_->prefix_routes.emplace_back(std::move(method), std::move(prefix), std::move(handler));
}

void FakeHa::on_command(std::string type, WsHandler handler) {
  std::lock_guard lock(state_->mu);
  state_->commands[std::move(type)] = std::move(handler);
}

void FakeHa::on_command(std::string type, WsReply reply) {
  on_command(std::move(type), [reply](const WsCommand&) { return reply; });
}

void FakeHa::set_auth_required_raw(std::string text) {
  std::lock_guard lock(state_->mu);
  state_->auth_required_raw = std::move(text);
}

void FakeHa::set_auth_reply_raw(std::string text) {
  std::lock_guard lock(state_->mu);
  state_->auth_reply_raw = std::move(text);
}

void FakeHa::set_silent_after_upgrade(bool silent) {
  std::lock_guard lock(state_->mu);
  state_->silent = silent;
}

// The session threads then fail their next read and clean up through finish.
void FakeHa::drop_ws_connections() {
  std::lock_guard lock(state_->mu);
  for (int fd : state_->ws_fds) ::shutdown(fd, SHUT_RDWR);
}

std::vector<FakeHa::HttpRequest> FakeHa::requests() const {
  std::lock_guard lock(state_->mu);
  return state_->requests;
}

// Matches the exact path, with the query string excluded.
std::vector<FakeHa::HttpRequest> FakeHa::requests(std::string_view method, std::string_view path) const {
  std::lock_guard lock(state_->mu);
  std::vector<HttpRequest> out;
  for (const auto& r : state_->requests)
    if (r.method == method && r.path == path) out.push_back(r);
  return out;
}

std::vector<FakeHa::WsMessage> FakeHa::ws_messages() const {
  std::lock_guard lock(state_->mu);
  return state_->messages;
}

std::vector<std::string> FakeHa::ws_commands_raw() const {
  std::lock_guard lock(state_->mu);
  return state_->commands_raw;
}

// Removing ids lets tests compare commands without caring how the client numbered them.
std::vector<FakeHa::Json> FakeHa::ws_commands_without_ids() const {
  std::vector<Json> out;
  for (const auto& raw : ws_commands_raw()) {
    Json command = Json::parse(raw);
    command.erase("id");
    out.push_back(std::move(command));
  }
  return out;
}

std::vector<FakeHa::HttpRequest> FakeHa::ws_upgrades() const {
  std::lock_guard lock(state_->mu);
  return state_->upgrades;
}

std::vector<std::string> FakeHa::pongs() const {
  std::lock_guard lock(state_->mu);
  return state_->pongs;
}

int FakeHa::tcp_connections() const {
  std::lock_guard lock(state_->mu);
  return state_->tcp_count;
}

int FakeHa::ws_connections() const {
  std::lock_guard lock(state_->mu);
  return state_->ws_count;
}

int FakeHa::open_ws_connections() const {
  std::lock_guard lock(state_->mu);
  return state_->ws_open;
}

// Counters, TLS server names and handshake failures are kept.
void FakeHa::clear_records() {
  std::lock_guard lock(state_->mu);
  state_->requests.clear();
  state_->upgrades.clear();
  state_->messages.clear();
  state_->commands_raw.clear();
  state_->pongs.clear();
}

bool FakeHa::wait_until(const std::function<bool()>& pred, std::chrono::milliseconds limit) const {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (true) {
    // The predicate runs without mu held, so it can call the locking accessors.
    if (pred()) return true;
    std::unique_lock lock(state_->mu);
    const auto now = std::chrono::steady_clock::now();
    if (now >= deadline) return false;
    const auto seen = state_->generation;
    // Waits at most 50 ms per round, so a change that makes no record still gets noticed.
    state_->cv.wait_until(lock, std::min(deadline, now + std::chrono::milliseconds(50)),
                          [&] { return state_->generation != seen || state_->stopping; });
  }
}

}  // namespace vexa::testing
