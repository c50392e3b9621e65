#pragma once
// The transport under the host channels: AF_UNIX SOCK_SEQPACKET sockets. A channel is a
// socketpair; one datagram is one message; channel ends (sockets) travel as SCM_RIGHTS file
// descriptors in the order of their positions in the message; a payload too large for one
// datagram travels in a sealed memfd. docs/host-channel.md describes the exact framing.
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "vexa/error.hpp"

namespace tavrin {

// Owns one file descriptor and closes it when dropped.
class OwnedFd {
 public:
  OwnedFd() = default;
  explicit OwnedFd(int fd) : fd_(fd) {}
  OwnedFd(OwnedFd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  OwnedFd& operator=(OwnedFd&& other) noexcept {
    if (this != &other) reset(std::exchange(other.fd_, -1));
    return *this;
  }
  OwnedFd(const OwnedFd&) = delete;
  OwnedFd& operator=(const OwnedFd&) = delete;
  ~OwnedFd() { reset(); }

  [[nodiscard]] int get() const { return fd_; }
  [[nodiscard]] bool valid() const { return fd_ >= 0; }
  [[nodiscard]] int release() { return std::exchange(fd_, -1); }
  void reset(int fd = -1);

 private:
  int fd_ = -1;
};

// A failure of the channel layer. `text()` is what callers put after their own prefix.
struct ChannelError {
  enum class Kind {
    Disconnected,  // the peer's end is gone
    Decode,        // a message arrived but could not be decoded
    System,        // the operating system refused an operation
  };
  Kind kind = Kind::System;
  std::string detail;

  // "disconnected", "decode error: " + detail, or "system error: " + detail.
  [[nodiscard]] std::string text() const;

  static ChannelError disconnected() { return {Kind::Disconnected, {}}; }
  static ChannelError decode(std::string d) { return {Kind::Decode, std::move(d)}; }
  static ChannelError system(std::string d) { return {Kind::System, std::move(d)}; }
  // A system error from errno: `what` + ": " + strerror(err).
  static ChannelError from_errno(std::string_view what, int err);
};

// Framing constants (see docs/host-channel.md).
inline constexpr std::size_t kFrameHeaderSize = 16;
inline constexpr std::uint8_t kPayloadInline = 1;
inline constexpr std::uint8_t kPayloadOutOfLine = 0;
// Payloads at or above this size go out of line from the start.
inline constexpr std::size_t kDefaultInlineLimit = 64 * 1024;
// Most channel ends one message may carry.
inline constexpr std::size_t kMaxCarriedEnds = 16;

// One received message before decoding: the payload and the channel ends it carried.
struct RawMessage {
  std::vector<std::uint8_t> payload;
  std::vector<OwnedFd> ends;
};

// Sends one framed message on `socket`. `inline_limit` is lowered to the payload's size when the
// system refuses an inline datagram as too large; the send is then repeated out of line.
std::expected<void, ChannelError> send_frame(int socket, std::span<const std::uint8_t> payload,
                                             std::span<const int> ends, std::size_t& inline_limit);

// Receives one framed message. With `wait` false, nullopt means nothing is waiting.
std::expected<std::optional<RawMessage>, ChannelError> receive_frame(int socket, bool wait);

// A connected socketpair for one channel: (sending end, receiving end).
vexa::Result<std::pair<OwnedFd, OwnedFd>> make_socket_pair();

// Connects to the host's connection server: a filesystem path, or "@name" for the abstract
// namespace. The server must belong to this process's user (checked with SO_PEERCRED).
// The error text is the system's description.
vexa::Result<OwnedFd> connect_to_server(std::string_view name);

// The uid of the peer of a connected AF_UNIX socket.
vexa::Result<unsigned> peer_uid(int socket);

}  // namespace tavrin
