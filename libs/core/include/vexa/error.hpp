#pragma once
// Error values that travel up as data. An error keeps the chain of its causes; each layer that adds
// context either wraps the error (`context`) or writes a prefix into its message (`prefixed`).
// Facts a caller decides on (HTTP status, Home Assistant's WebSocket error code and message, whether
// the request ever left this process) are kept as fields, never recovered from the text.
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <utility>

namespace vexa {

enum class ErrorKind {
  Other,
  NotSent,    // failed before the request was written: DNS, connect, TLS. Safe to retry.
  Timeout,    // the request may have reached the peer; its answer did not arrive in time.
  Transport,  // the connection failed after the request may have been written.
  Http,       // the peer answered with an HTTP status that is a failure (see `http_status`).
  Protocol,   // the peer's answer could not be understood.
  TooLarge,   // the peer's answer was longer than the request allowed; reading stopped at the limit.
  Cancelled,  // the caller cancelled the request; it must not be tried again.
};

struct Error {
  std::string message;
  ErrorKind kind = ErrorKind::Other;
  int http_status = 0;         // 0 when no HTTP status applies
  std::string remote_code;     // a peer's own error code (Home Assistant WebSocket "code"), empty if none
  std::string remote_message;  // the peer's own text beside that code (WebSocket "message"), empty if none
  std::shared_ptr<const Error> cause;

  Error() = default;
  explicit Error(std::string msg, ErrorKind k = ErrorKind::Other) : message(std::move(msg)), kind(k) {}

  static Error http(int status, std::string msg) {
    Error e(std::move(msg), ErrorKind::Http);
    e.http_status = status;
    return e;
  }

  // A new outer error whose message is `what` and whose cause is this error. Kind, status, remote
  // code and remote message are carried outward so that callers can still decide on them.
  [[nodiscard]] Error context(std::string what) const {
    Error outer(std::move(what), kind);
    outer.http_status = http_status;
    outer.remote_code = remote_code;
    outer.remote_message = remote_message;
    outer.cause = std::make_shared<const Error>(*this);
    return outer;
  }

  // The same error with `prefix` written in front of its message.
  [[nodiscard]] Error prefixed(std::string_view prefix) const {
    Error e = *this;
    e.message.insert(0, prefix);
    return e;
  }

  // The message followed by each cause's message, joined by ": ".
  [[nodiscard]] std::string full_text() const {
    std::string out = message;
    for (auto c = cause; c; c = c->cause) {
      out += ": ";
      out += c->message;
    }
    return out;
  }

  [[nodiscard]] bool never_sent() const { return kind == ErrorKind::NotSent; }
};

template <class T>
using Result = std::expected<T, Error>;

inline std::unexpected<Error> fail(std::string msg, ErrorKind k = ErrorKind::Other) {
  return std::unexpected<Error>(Error(std::move(msg), k));
}
inline std::unexpected<Error> fail(Error e) { return std::unexpected<Error>(std::move(e)); }

}  // namespace vexa
