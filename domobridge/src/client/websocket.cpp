/*
 * Opens, authenticates and drives one WebSocket connection to Home Assistant. `connect` splits a
 * ws/wss URL, then resolves, connects, does the TLS handshake, the upgrade and the auth exchange,
 * all under one deadline. Every asynchronous step goes through `Impl::run`, which pumps a private
 * io_context until the step completes, the deadline passes or the cancellation flag is set.
 * Commands take increasing ids, are sent as JSON text frames, and then messages are read, and any
 * other message passed over, until the answer with that id arrives. Every read or write failure
 * clears `alive_`, since the stream may be left mid-message.
 */
#include "client/websocket.hpp"

#include "client/command.hpp"
#include "client/result_text.hpp"

#include <poll.h>

#include <algorithm>
#include <map>
#include <mutex>

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/buffers_to_string.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "vexa/json_text.hpp"
#include "vexa/log.hpp"
#include "vexa/text.hpp"

namespace domobridge {
namespace {

namespace net = boost::asio;
namespace ssl = boost::asio::ssl;
namespace beast = boost::beast;
namespace websocket = boost::beast::websocket;
using tcp = net::ip::tcp;
using json = nlohmann::ordered_json;
using vexa::text::debug_quoted;

constexpr std::string_view kTarget = "domobridge::client::websocket";

// The parts of a ws/wss URL that resolving, TLS and the upgrade request need.
struct WsUrl {
  bool tls = false;
  std::string host;         // for name resolution, SNI and certificate checks (no brackets)
  std::string port;
  std::string host_header;  // host[:port] as written, without user-info
  std::string target;       // path and query, at least "/"
};

vexa::Result<WsUrl> parse_ws_url(std::string_view url) {
  WsUrl out;
  if (url.starts_with("wss://")) {
    out.tls = true;
    url.remove_prefix(6);
  } else if (url.starts_with("ws://")) {
    url.remove_prefix(5);
  } else {
    return vexa::fail("the URL scheme must be ws or wss");
  }
  auto end = url.find_first_of("/?#");
  std::string_view authority = url.substr(0, end);
  out.target = end == url.npos ? "/" : std::string(url.substr(end));
  if (out.target.front() != '/') out.target.insert(0, "/");
  if (auto hash = out.target.find('#'); hash != std::string::npos) out.target.resize(hash);
  // The last '@' ends the user-info, so user-info holding '@' itself is removed whole.
  if (auto at = authority.rfind('@'); at != authority.npos) authority.remove_prefix(at + 1);
  out.host_header = std::string(authority);

  std::string_view port;
  if (authority.starts_with('[')) {
    auto close = authority.find(']');
    if (close == authority.npos) return vexa::fail("unterminated IPv6 address in the URL");
    out.host = std::string(authority.substr(1, close - 1));
    auto rest = authority.substr(close + 1);
    if (!rest.empty()) {
      if (rest.front() != ':') return vexa::fail("invalid characters after the IPv6 address");
      port = rest.substr(1);
    }
  } else {
    // Without a colon, `colon` is npos and the whole authority is the host; "h:80" splits into "h"
    // and "80".
    auto colon = authority.rfind(':');
    out.host = std::string(authority.substr(0, colon));
    if (colon != authority.npos) port = authority.substr(colon + 1);
  }
  if (out.host.empty()) return vexa::fail("the URL has no host");
  if (port.empty()) {
    out.port = out.tls ? "443" : "80";
  } else {
    // Length and digits are checked before `stoul`, so it never sees a value it could throw on;
    // "99999" passes both checks and fails on the range.
    if (port.size() > 5 || port.find_first_not_of("0123456789") != port.npos || std::stoul(std::string(port)) > 65535)
      return vexa::fail("invalid port in the URL");
    out.port = std::string(port);
  }
  return out;
}

// Decides whether SNI is set: a numeric IPv4 or IPv6 host gets none.
bool is_ip_literal(const std::string& host) {
  beast::error_code ec;
  net::ip::make_address(host, ec);
  return !ec;
}

// The trust store for wss, loaded once per CA file.
std::shared_ptr<ssl::context> tls_context(const std::string& ca_file, beast::error_code& ec) {
  // One context per CA file, shared by all connections and guarded by the mutex. A load failure
  // leaves the map slot empty, so the next call tries the load again. An empty `ca_file` uses the
  // system's default trust paths.
  static std::mutex mu;
  static std::map<std::string, std::shared_ptr<ssl::context>> contexts;
  std::lock_guard lock(mu);
  auto& slot = contexts[ca_file];
  if (!slot) {
    auto ctx = std::make_shared<ssl::context>(ssl::context::tls_client);
    if (ca_file.empty()) {
      ctx->set_default_verify_paths(ec);
    } else {
      ctx->load_verify_file(ca_file, ec);
    }
    if (ec) return nullptr;
    ctx->set_verify_mode(ssl::verify_peer);
    slot = ctx;
  }
  return slot;
}

// The member `name` of an object when it is a string, else `fallback`.
std::string string_member(const json& value, std::string_view name, std::string_view fallback) {
  if (value.is_object())
    if (auto it = value.find(name); it != value.end() && it->is_string()) return it->get<std::string>();
  return std::string(fallback);
}

// Whole seconds print without a fraction: 30000 ms gives "30", 1500 ms gives "1.5".
std::string format_seconds(std::chrono::milliseconds limit) {
  if (limit.count() % 1000 == 0) return std::to_string(limit.count() / 1000);
  return fmt::format("{}", double(limit.count()) / 1000.0);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// The stream and the machinery that runs one asynchronous step with an optional deadline.

struct WsConnection::Impl {
  using PlainWs = websocket::stream<tcp::socket>;
  using TlsWs = websocket::stream<ssl::stream<tcp::socket>>;

  // How often a wait looks at the cancellation flag.
  static constexpr std::chrono::milliseconds kCancelCheck{100};

  net::io_context ioc;
  std::shared_ptr<ssl::context> tls_ctx;  // kept alive as long as the stream
  // Exactly one of `plain` and `tls` is set for a connection; `with_stream` and `socket` rely on
  // that.
  std::unique_ptr<PlainWs> plain;
  std::unique_ptr<TlsWs> tls;
  util::CancelFlag cancelled;        // ends every wait when set
  bool stopped_by_cancel = false;    // a wait was ended by it (the socket is closed)

  // Both calls of `f` must return the same type, since the function's type is deduced from them.
  template <class F>
  decltype(auto) with_stream(F&& f) {
    if (plain) return f(*plain);
    return f(*tls);
  }
  // The bottom TCP socket, closed to end a pending step and polled by `is_quiet`.
  tcp::socket& socket() { return plain ? plain->next_layer() : tls->next_layer().next_layer(); }

  // Starts one asynchronous step and runs the I/O loop until it completes. When the deadline passes
  // or the cancellation flag is set first, the socket is closed so that the step ends at once, and
  // the result is `timed_out` or `operation_aborted` with `stopped_by_cancel` set.
  template <class Start>
  beast::error_code run(Start&& start, std::optional<Clock::time_point> deadline) {
    // The completion handler keeps only the error code and ignores what else it is given, such as
    // a byte count.
    std::optional<beast::error_code> result;
    start([&result](beast::error_code ec, auto&&...) { result = ec; });
    // A loop that ran out of work is left stopped; without the restart no handler would run.
    ioc.restart();
    std::optional<beast::error_code> ended;  // why the step was ended before it completed
    while (!result) {
      if (!ended) {
        if (util::is_cancelled(cancelled)) {
          ended = net::error::operation_aborted;
          stopped_by_cancel = true;
        } else if (deadline && Clock::now() >= *deadline) {
          ended = net::error::timed_out;
        }
        if (ended) {
          beast::error_code ignored;
          socket().close(ignored);
        }
      }
      // With a deadline or a cancellation flag the loop wakes at the deadline, or every 100 ms to
      // look at the flag, whichever comes first; with neither it blocks until a handler runs.
      if (!ended && (deadline || cancelled)) {
        Clock::time_point wake = cancelled ? Clock::now() + kCancelCheck : *deadline;
        if (deadline) wake = std::min(wake, *deadline);
        ioc.run_one_until(wake);
      } else if (ioc.run_one() == 0) {
        break;  // nothing left to run: cannot happen while the step is pending
      }
      // `run_one_until` can leave the context stopped when it runs out of work; the restart keeps
      // the next turn working.
      if (ioc.stopped()) ioc.restart();
    }
    // The reason the step was ended takes precedence over the error the closed socket produced.
    if (ended) return *ended;
    return result.value_or(net::error::operation_aborted);
  }
};

WsConnection::WsConnection(std::unique_ptr<Impl> impl, WsOptions options)
    : impl_(std::move(impl)), options_(std::move(options)) {}

WsConnection::~WsConnection() = default;

// Each call yields a distinct id for the commands sent on this connection.
std::uint64_t WsConnection::take_id() { return next_id_.fetch_add(1, std::memory_order_seq_cst); }

// Steps run in a fixed order: URL, token check, TLS setup, resolve, TCP connect, TLS handshake,
// upgrade, then the auth exchange. One deadline, taken from `connect_timeout`, covers all of them.
// Failures before authentication are NotSent, and a set cancellation flag makes them Cancelled.
vexa::Result<std::unique_ptr<WsConnection>> WsConnection::connect(std::string_view url, std::string_view token,
                                                                  const WsOptions& options,
                                                                  util::CancelFlag cancelled) {
  VLOG_INFO(kTarget, "Connecting to HA WebSocket: {}", url_without_userinfo(url));
  auto parsed = parse_ws_url(url);
  if (!parsed) return vexa::fail("Failed to build WS request: " + parsed.error().message, vexa::ErrorKind::NotSent);
  const std::string auth_header = "Bearer " + std::string(token);
  // The token becomes a header value, so CR, LF and NUL are refused; the view is built with length
  // 3 so that it holds the NUL.
  if (auth_header.find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos)
    return vexa::fail("Failed to build WS request: the token cannot be a header value", vexa::ErrorKind::NotSent);

  auto impl = std::make_unique<Impl>();
  impl->cancelled = std::move(cancelled);
  const auto deadline = Clock::now() + options.connect_timeout;
  // `stopped_by_cancel` is checked first, so a cancelled connect is reported as Cancelled whatever
  // error code the close produced.
  auto connect_failed = [&impl](const beast::error_code& ec) {
    if (impl->stopped_by_cancel) return vexa::fail("WebSocket connect cancelled", vexa::ErrorKind::Cancelled);
    return vexa::fail("WebSocket connect failed: " + ec.message(), vexa::ErrorKind::NotSent);
  };
  beast::error_code ec;
  if (parsed->tls) {
    impl->tls_ctx = tls_context(options.ca_file, ec);
    if (ec) return connect_failed(ec);
    impl->tls = std::make_unique<Impl::TlsWs>(impl->ioc, *impl->tls_ctx);
    auto& tls_stream = impl->tls->next_layer();
    // SNI is set only for host names; when OpenSSL refuses it, the error comes from its error
    // queue.
    if (!is_ip_literal(parsed->host) && !SSL_set_tlsext_host_name(tls_stream.native_handle(), parsed->host.c_str()))
      return connect_failed(beast::error_code(int(::ERR_get_error()), net::error::get_ssl_category()));
    // The peer certificate must also match the host, besides chaining to the trust store.
    tls_stream.set_verify_callback(ssl::host_name_verification(parsed->host));
  } else {
    impl->plain = std::make_unique<Impl::PlainWs>(impl->ioc);
  }

  // Name resolution and the TCP connection.
  tcp::resolver resolver(impl->ioc);
  tcp::resolver::results_type endpoints;
  ec = impl->run(
      [&](auto handler) {
        // The resolver's own callback stores the endpoints before it completes the step that `run`
        // waits for.
        resolver.async_resolve(parsed->host, parsed->port,
                               [&endpoints, handler](beast::error_code e, tcp::resolver::results_type r) mutable {
                                 endpoints = std::move(r);
                                 handler(e);
                               });
      },
      deadline);
  if (ec) return connect_failed(ec);
  ec = impl->run([&](auto handler) { net::async_connect(impl->socket(), endpoints, handler); }, deadline);
  if (ec) return connect_failed(ec);

  if (impl->tls) {
    ec = impl->run([&](auto handler) { impl->tls->next_layer().async_handshake(ssl::stream_base::client, handler); },
                   deadline);
    if (ec) return connect_failed(ec);
  }

  // The upgrade, carrying the bearer token.
  ec = impl->with_stream([&](auto& ws) {
    // Set before the handshake; a larger message later fails the read with message_too_big,
    // reported as TooLarge.
    ws.read_message_max(options.message_limit);
    ws.set_option(websocket::stream_base::decorator(
        [auth_header](websocket::request_type& req) { req.set(beast::http::field::authorization, auth_header); }));
    // The Host header is the authority as written, port included, and the target is the path and
    // query.
    return impl->run([&](auto handler) { ws.async_handshake(parsed->host_header, parsed->target, handler); },
                     deadline);
  });
  if (ec) return connect_failed(ec);

  std::unique_ptr<WsConnection> conn(new WsConnection(std::move(impl), options));

  // Home Assistant's authentication exchange.
  // A read that ran out of the connect time limit says so in the connect failure's words.
  auto handshake_failed = [](const vexa::Error& e) {
    if (e.kind == vexa::ErrorKind::Timeout)
      return vexa::fail("WebSocket connect failed: timed out waiting for Home Assistant", vexa::ErrorKind::NotSent);
    return vexa::fail(e);
  };
  auto first = conn->read_json(deadline);
  if (!first) return handshake_failed(first.error());
  // The first message must be an object whose type is "auth_required"; anything else is a Protocol
  // error showing the message in debug notation.
  if (!first->is_object() || !first->contains("type") || (*first)["type"] != "auth_required")
    return vexa::fail("Expected auth_required, got: " + json_debug_notation(*first), vexa::ErrorKind::Protocol);
  VLOG_DEBUG(kTarget, "HA WebSocket requires auth (version: {})", string_member(*first, "ha_version", "unknown"));

  json auth = json::object();
  auth["type"] = "auth";
  auth["access_token"] = std::string(token);
  if (auto sent = conn->send_json(auth, deadline); !sent) return handshake_failed(sent.error());

  auto reply = conn->read_json(deadline);
  if (!reply) return handshake_failed(reply.error());
  // Null when the reply is not an object or has no type, so both checks below then fail.
  const json* type = reply->is_object() && reply->contains("type") ? &(*reply)["type"] : nullptr;
  if (type && type->is_string() && *type == "auth_ok") {
    VLOG_INFO(kTarget, "HA WebSocket authenticated successfully");
    return conn;
  }
  if (type && type->is_string() && *type == "auth_invalid") {
    // A refusal carries status 401, so callers can tell an unauthorized token by the status. A
    // reply without a string message says "unknown".
    vexa::Error err("WebSocket auth failed: " + string_member(*reply, "message", "unknown"), vexa::ErrorKind::Http);
    err.http_status = 401;
    return vexa::fail(std::move(err));
  }
  // Any other reply is a Protocol error; its type is shown as Some("...") when it is a string,
  // else as None.
  return vexa::fail("Unexpected auth response type: " +
                        (type && type->is_string() ? "Some(" + debug_quoted(type->get<std::string>()) + ")"
                                                   : std::string("None")),
                    vexa::ErrorKind::Protocol);
}

// A message that is not JSON is a Protocol error, but unlike the read errors it leaves `alive_` as
// it was.
vexa::Result<json> WsConnection::read_json(std::optional<Clock::time_point> deadline) {
  auto text = read_text(deadline);
  if (!text) return vexa::fail(text.error());
  std::string reader_error;
  auto value = vexa::json::parse_ordered(*text, &reader_error);
  if (!value) return vexa::fail("WS JSON parse error: " + reader_error, vexa::ErrorKind::Protocol);
  return std::move(*value);
}

// Reads whole messages until a text one arrives. The order of the error checks matters: closing
// the socket on cancellation also produces an error code, which must be reported as Cancelled and
// not as Transport.
vexa::Result<std::string> WsConnection::read_text(std::optional<Clock::time_point> deadline) {
  beast::flat_buffer buffer;
  while (true) {
    auto ec = impl_->with_stream([&](auto& ws) {
      return impl_->run([&](auto handler) { ws.async_read(buffer, handler); }, deadline);
    });
    if (ec && impl_->stopped_by_cancel) {
      alive_ = false;
      return vexa::fail("WS command cancelled", vexa::ErrorKind::Cancelled);
    }
    if (ec == net::error::timed_out) {
      alive_ = false;
      return vexa::fail("WS read timed out", vexa::ErrorKind::Timeout);
    }
    if (ec == websocket::error::closed) {
      alive_ = false;
      return vexa::fail("WebSocket connection closed", vexa::ErrorKind::Transport);
    }
    if (ec == net::error::eof || ec == ssl::error::stream_truncated) {
      alive_ = false;
      return vexa::fail("WebSocket stream ended", vexa::ErrorKind::Transport);
    }
    if (ec == websocket::error::message_too_big) {
      alive_ = false;
      return vexa::fail(fmt::format("WS message is larger than the limit of {} bytes", options_.message_limit),
                        vexa::ErrorKind::TooLarge);
    }
    if (ec) {
      alive_ = false;
      return vexa::fail("WS read error: " + ec.message(), vexa::ErrorKind::Transport);
    }
    // Binary messages are dropped and the next message is read, under the same deadline.
    const bool text = impl_->with_stream([](auto& ws) { return ws.got_text(); });
    if (!text) {
      buffer.consume(buffer.size());
      continue;
    }
    const auto bytes = buffer.data();
    std::string out;
    // The padding is reserved here, so that `ResultText::of_message` can take the string without
    // growing it.
    out.reserve(bytes.size() + ha::ResultText::kPadding);
    out.append(static_cast<const char*>(bytes.data()), bytes.size());
    return out;
  }
}

vexa::Result<void> WsConnection::send_json(const json& value, std::optional<Clock::time_point> deadline) {
  const std::string text = vexa::json::dump(value);
  auto ec = impl_->with_stream([&](auto& ws) {
    // Commands always go out as text frames.
    ws.text(true);
    return impl_->run([&](auto handler) { ws.async_write(net::buffer(text), handler); }, deadline);
  });
  if (ec) {
    alive_ = false;
    // Part of the frame may have gone out: a cancelled write is not "not sent".
    if (impl_->stopped_by_cancel) return vexa::fail("WS command cancelled", vexa::ErrorKind::Cancelled);
    return vexa::fail("WS send failed: " + ec.message(), vexa::ErrorKind::NotSent);
  }
  return {};
}

// Replaces the flag that later waits on this connection look at.
void WsConnection::watch(util::CancelFlag cancelled) { impl_->cancelled = std::move(cancelled); }

// A zero-timeout poll: the connection counts as quiet only when it is alive and has nothing to
// read, no hang-up and no poll error.
bool WsConnection::is_quiet() {
  if (!alive_) return false;
  pollfd p{impl_->socket().native_handle(), POLLIN | POLLRDHUP, 0};
  int n = ::poll(&p, 1, 0);
  return n == 0;
}

namespace {

// The command message: `id` and `type` first, then the members of params in their order (a member
// named `id` or `type` replaces that value where it stands).
json command_message(std::uint64_t id, std::string_view type, json params) {
  // Example: id 7, type "get_states" and params {"a":1,"type":"x"} give {"id":7,"type":"x","a":1}.
  // Params that are not an object add nothing.
  json message = json::object();
  message["id"] = id;
  message["type"] = std::string(type);
  if (params.is_object())
    for (auto& [key, value] : params.items()) message[key] = std::move(value);
  return message;
}

// The id must be an unsigned integer equal to `id`; a negative or fractional id never matches.
bool is_answer(const json& message, std::uint64_t id, std::string_view kind) {
  if (!message.is_object()) return false;
  auto it = message.find("id");
  if (it == message.end() || !it->is_number_unsigned() || it->get<std::uint64_t>() != id) return false;
  auto type = message.find("type");
  return type != message.end() && type->is_string() && type->get_ref<const std::string&>() == kind;
}

// The whole `error` member goes into the text. A code that is not a string is kept as its JSON
// text (the number 3 becomes "3"), and the message only when it is a string.
vexa::Error refused(std::string_view type, const json& answer) {
  auto error = answer.find("error");
  vexa::Error err(fmt::format("WS command '{}' failed: {}", type,
                              error == answer.end() ? std::string("unknown error") : vexa::json::dump(*error, true)));
  if (error != answer.end() && error->is_object()) {
    if (auto code = error->find("code"); code != error->end())
      err.remote_code = code->is_string() ? code->get<std::string>() : vexa::json::dump(*code);
    if (auto message = error->find("message"); message != error->end() && message->is_string())
      err.remote_message = message->get<std::string>();
  }
  return err;
}

// The type of a passed-over message, for the debug log.
std::string skipped_type(const json& message) {
  if (!message.is_object() || !message.contains("type")) return "None";
  return "Some(" + json_debug_notation(message["type"]) + ")";
}

}  // namespace

namespace {

// What a message says about command `id`: its result, its refusal, or nothing when it answers
// something else.
std::optional<vexa::Result<json>> answer_of(json& message, std::uint64_t id, std::string_view type) {
  // A missing, non-boolean or false `success` counts as a refusal; a missing `result` is null.
  if (!is_answer(message, id, "result")) return std::nullopt;
  auto success = message.find("success");
  if (success == message.end() || !success->is_boolean() || !success->get<bool>()) return vexa::fail(refused(type, message));
  auto result = message.find("result");
  return result == message.end() ? json(nullptr) : std::move(*result);
}

}  // namespace

// Every message that does not answer `id`, such as events or answers to other commands, is
// dropped. All reads share the one deadline, and any read error ends the wait.
vexa::Result<json> WsConnection::await_result(std::uint64_t id, std::string_view type, Clock::time_point deadline,
                                              bool log_skipped) {
  while (true) {
    auto message = read_json(deadline);
    if (!message) return vexa::fail(message.error());
    if (auto answer = answer_of(*message, id, type)) return std::move(*answer);
    if (log_skipped)
      VLOG_DEBUG(kTarget, "WS skipping message (waiting for id {}): type={}", id, skipped_type(*message));
  }
}

// The fast path is tried first. `of_message` leaves the text untouched when it declines, so the
// same text can still be parsed as a tree. A refusal fails as in `await_result`, and any other
// answer's result is re-serialised with `of_value`.
vexa::Result<ha::ResultText> WsConnection::await_result_text(std::uint64_t id, std::string_view type,
                                                             Clock::time_point deadline) {
  while (true) {
    auto text = read_text(deadline);
    if (!text) return vexa::fail(text.error());
    if (auto result = ha::ResultText::of_message(*text, id)) return std::move(*result);
    // Any other message is judged by its JSON tree, as await_result judges it.
    std::string reader_error;
    auto message = vexa::json::parse_ordered(*text, &reader_error);
    if (!message) return vexa::fail("WS JSON parse error: " + reader_error, vexa::ErrorKind::Protocol);
    if (auto answer = answer_of(*message, id, type)) {
      if (!*answer) return vexa::fail(std::move(answer->error()));
      return ha::ResultText::of_value(**answer);
    }
    VLOG_DEBUG(kTarget, "WS skipping message (waiting for id {}): type={}", id, skipped_type(*message));
  }
}

// The send and the wait share one deadline. A Timeout from either is reworded with the command
// type and the limit, e.g. "timed out after 1.5s" for 1500 ms. Secrets in params are redacted
// before they are logged.
template <class Await>
auto WsConnection::send_and_await(std::string_view type, json params, std::optional<std::chrono::milliseconds> limit,
                                  Await await) {
  const auto time_limit = limit.value_or(options_.command_timeout);
  const auto deadline = Clock::now() + time_limit;
  const std::uint64_t id = take_id();
  VLOG_DEBUG(kTarget, "WS send [{}]: {} {}", id, type, vexa::json::dump(ha::redact_secrets(params)));
  using Answer = decltype(await(id, deadline));
  if (auto sent = send_json(command_message(id, type, std::move(params)), deadline); !sent)
    return Answer(vexa::fail(sent.error()));
  Answer result = await(id, deadline);
  if (!result && result.error().kind == vexa::ErrorKind::Timeout)
    return Answer(vexa::fail(fmt::format("WS command '{}' timed out after {}s", type, format_seconds(time_limit)),
                             vexa::ErrorKind::Timeout));
  return result;
}

vexa::Result<json> WsConnection::send_command(std::string_view type, json params,
                                              std::optional<std::chrono::milliseconds> limit) {
  return send_and_await(type, std::move(params), limit, [&](std::uint64_t id, Clock::time_point deadline) {
    return await_result(id, type, deadline, true);
  });
}

vexa::Result<ha::ResultText> WsConnection::send_command_for_text(std::string_view type, json params,
                                                                 std::optional<std::chrono::milliseconds> limit) {
  return send_and_await(type, std::move(params), limit, [&](std::uint64_t id, Clock::time_point deadline) {
    return await_result_text(id, type, deadline);
  });
}

// The result comes first, and then an event carrying the same id, both within one deadline.
// Messages that are not such an event are dropped without logging. Without a filter, the first
// such event is taken.
vexa::Result<std::pair<json, json>> WsConnection::send_command_with_event(
    std::string_view type, json params, std::optional<std::chrono::milliseconds> limit, const EventFilter& wanted) {
  const auto time_limit = limit.value_or(options_.command_timeout);
  const auto deadline = Clock::now() + time_limit;
  const std::uint64_t id = take_id();
  auto timed_out = [&] {
    return vexa::fail(fmt::format("WS command_with_event '{}' timed out after {}s", type, format_seconds(time_limit)),
                      vexa::ErrorKind::Timeout);
  };
  if (auto sent = send_json(command_message(id, type, std::move(params)), deadline); !sent)
    return vexa::fail(sent.error());
  auto result = await_result(id, type, deadline, false);
  if (!result) return result.error().kind == vexa::ErrorKind::Timeout ? timed_out() : vexa::fail(result.error());
  while (true) {
    auto message = read_json(deadline);
    if (!message) return message.error().kind == vexa::ErrorKind::Timeout ? timed_out() : vexa::fail(message.error());
    if (!is_answer(*message, id, "event")) continue;
    auto member = message->find("event");
    json event = member == message->end() ? json(nullptr) : std::move(*member);
    if (wanted && !wanted(event)) {
      VLOG_DEBUG(kTarget, "WS passing over an event of command {} ({})", id, type);
      continue;
    }
    return std::pair{std::move(*result), std::move(event)};
  }
}

// ---------------------------------------------------------------------------------------------

std::string json_debug_notation(const json& value) {
  // Example: [true, 2] gives "Array [Bool(true), Number(2)]". Strings and keys are quoted by
  // `debug_quoted`, and any other JSON type prints as Null.
  switch (value.type()) {
    case json::value_t::null: return "Null";
    case json::value_t::boolean: return value.get<bool>() ? "Bool(true)" : "Bool(false)";
    case json::value_t::number_unsigned: return fmt::format("Number({})", value.get<std::uint64_t>());
    case json::value_t::number_integer: return fmt::format("Number({})", value.get<std::int64_t>());
    case json::value_t::number_float: return "Number(" + vexa::json::number_text(value.get<double>()) + ")";
    case json::value_t::string: return "String(" + debug_quoted(value.get_ref<const std::string&>()) + ")";
    case json::value_t::array: {
      std::string out = "Array [";
      bool first = true;
      for (const auto& item : value) {
        if (!first) out += ", ";
        first = false;
        out += json_debug_notation(item);
      }
      return out + "]";
    }
    case json::value_t::object: {
      std::string out = "Object {";
      bool first = true;
      for (const auto& [key, item] : value.items()) {
        if (!first) out += ", ";
        first = false;
        out += debug_quoted(key) + ": " + json_debug_notation(item);
      }
      return out + "}";
    }
    default: return "Null";
  }
}

std::string url_without_userinfo(std::string_view url) {
  auto scheme = url.find("://");
  if (scheme == url.npos) return std::string(url);
  auto start = scheme + 3;
  auto end = url.find_first_of("/?#", start);
  auto at = url.substr(start, end == url.npos ? url.npos : end - start).rfind('@');
  if (at == url.npos) return std::string(url);
  return std::string(url.substr(0, start)) + std::string(url.substr(start + at + 1));
}

}  // namespace domobridge
