/*
 * Frames messages over AF_UNIX sequenced-packet sockets and opens the sockets that carry them.
 * `send_frame` writes a 16-byte header and, below the inline limit, the payload in the same
 * datagram; otherwise it copies the payload into a sealed memfd that travels as the last
 * SCM_RIGHTS descriptor. `receive_frame` peeks the datagram's size, reads it with its descriptors,
 * checks the header against what arrived and, for out-of-line frames, reads and removes the memfd
 * so only channel ends remain. `connect_to_server` uses `peer_uid` to refuse a server run by
 * another user.
 */
#include "unix_channel.hpp"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <exception>

#include <fmt/format.h>

namespace tavrin {

void OwnedFd::reset(int fd) {
  // Any descriptor already held is closed before the new one is stored; reset() with no argument
  // just closes.
  if (fd_ >= 0) ::close(fd_);
  fd_ = fd;
}

std::string ChannelError::text() const {
  switch (kind) {
    case Kind::Disconnected:
      return "disconnected";
    case Kind::Decode:
      return "decode error: " + detail;
    case Kind::System:
      break;
  }
  return "system error: " + detail;
}

ChannelError ChannelError::from_errno(std::string_view what, int err) {
  return system(fmt::format("{}: {}", what, std::strerror(err)));
}

namespace {

// errno values meaning the peer's end is gone; callers map them to ChannelError::disconnected
// instead of a system error.
bool is_disconnect(int err) { return err == EPIPE || err == ECONNRESET || err == ENOTCONN; }

void put_u32(std::uint8_t* at, std::uint32_t v) {
  // Little-endian: byte i holds bits 8i to 8i+7, so 0x01020304 is stored as 04 03 02 01.
  for (int i = 0; i < 4; ++i) at[i] = static_cast<std::uint8_t>(v >> (8 * i));
}
void put_u64(std::uint8_t* at, std::uint64_t v) {
  for (int i = 0; i < 8; ++i) at[i] = static_cast<std::uint8_t>(v >> (8 * i));
}
std::uint32_t get_u32(const std::uint8_t* at) {
  std::uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v |= std::uint32_t{at[i]} << (8 * i);
  return v;
}
std::uint64_t get_u64(const std::uint8_t* at) {
  std::uint64_t v = 0;
  for (int i = 0; i < 8; ++i) v |= std::uint64_t{at[i]} << (8 * i);
  return v;
}

// The 16-byte frame header: descriptor count, payload flag, payload length.
void write_header(std::uint8_t* header, std::size_t descriptors, std::uint8_t flag,
                  std::size_t length) {
  // Bytes 5 to 7 are padding and stay zero.
  std::memset(header, 0, kFrameHeaderSize);
  put_u32(header, static_cast<std::uint32_t>(descriptors));
  header[4] = flag;
  put_u64(header + 8, length);
}

// Sends one datagram with the given file descriptors attached. Returns 0 or an errno value.
int send_datagram(int socket, std::span<const std::uint8_t> head, std::span<const std::uint8_t> body,
                  std::span<const int> fds) {
  iovec iov[2];
  iov[0].iov_base = const_cast<std::uint8_t*>(head.data());
  iov[0].iov_len = head.size();
  iov[1].iov_base = const_cast<std::uint8_t*>(body.data());
  iov[1].iov_len = body.size();

  msghdr msg{};
  msg.msg_iov = iov;
  // An empty body is left out of the vector, so the datagram is the header alone.
  msg.msg_iovlen = body.empty() ? 1 : 2;

  // Room for the most channel ends plus the payload memfd; send_frame refuses more ends before
  // this point.
  alignas(cmsghdr) unsigned char control[CMSG_SPACE(sizeof(int) * (kMaxCarriedEnds + 1))];
  if (!fds.empty()) {
    const std::size_t bytes = sizeof(int) * fds.size();
    msg.msg_control = control;
    msg.msg_controllen = CMSG_SPACE(bytes);
    std::memset(control, 0, msg.msg_controllen);
    cmsghdr* cmsg = CMSG_FIRSTHDR(&msg);
    cmsg->cmsg_level = SOL_SOCKET;
    cmsg->cmsg_type = SCM_RIGHTS;
    cmsg->cmsg_len = CMSG_LEN(bytes);
    std::memcpy(CMSG_DATA(cmsg), fds.data(), bytes);
  }
  for (;;) {
    // MSG_NOSIGNAL makes a closed peer show up as EPIPE instead of raising SIGPIPE.
    if (::sendmsg(socket, &msg, MSG_NOSIGNAL) >= 0) return 0;
    if (errno != EINTR) return errno;
  }
}

std::expected<void, ChannelError> send_out_of_line(int socket,
                                                   std::span<const std::uint8_t> payload,
                                                   std::span<const int> ends) {
  // Sealing needs MFD_ALLOW_SEALING at creation.
  OwnedFd memfd(::memfd_create("tavrin-ipc-payload", MFD_CLOEXEC | MFD_ALLOW_SEALING));
  if (!memfd.valid()) return std::unexpected(ChannelError::from_errno("memfd_create", errno));
  std::size_t written = 0;
  while (written < payload.size()) {
    // Short writes resume at the offset reached; the file grows with each write.
    const ssize_t n = ::write(memfd.get(), payload.data() + written, payload.size() - written);
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(ChannelError::from_errno("write payload", errno));
    }
    written += static_cast<std::size_t>(n);
  }
  // Sealed, the receiver can read it without fearing that it shrinks or changes under it.
  if (::fcntl(memfd.get(), F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL) != 0) {
    return std::unexpected(ChannelError::from_errno("seal payload", errno));
  }

  std::vector<int> fds(ends.begin(), ends.end());
  // The memfd goes after the channel ends, where receive_frame looks for it; the header's count
  // includes it.
  fds.push_back(memfd.get());
  std::uint8_t header[kFrameHeaderSize];
  write_header(header, fds.size(), kPayloadOutOfLine, payload.size());
  // The datagram is the header alone. The local memfd is closed when this function returns; the
  // receiver holds its own copy of the descriptor.
  const int err = send_datagram(socket, header, {}, fds);
  if (err == 0) return {};
  if (is_disconnect(err)) return std::unexpected(ChannelError::disconnected());
  return std::unexpected(ChannelError::from_errno("sendmsg", err));
}

// Reads `length` bytes of an out-of-line payload from its sealed memfd.
std::expected<std::vector<std::uint8_t>, ChannelError> read_out_of_line(int memfd,
                                                                        std::uint64_t length) {
  const int seals = ::fcntl(memfd, F_GET_SEALS);
  // Only the shrink and write seals are required: together they keep the first `length` bytes
  // fixed once the size is checked.
  if (seals < 0 || (seals & (F_SEAL_SHRINK | F_SEAL_WRITE)) != (F_SEAL_SHRINK | F_SEAL_WRITE)) {
    return std::unexpected(ChannelError::decode("out-of-line payload is not sealed"));
  }
  struct stat st {};
  if (::fstat(memfd, &st) != 0) return std::unexpected(ChannelError::from_errno("fstat", errno));
  // Checked before allocating, so a length beyond the file is refused without reading.
  if (st.st_size < 0 || static_cast<std::uint64_t>(st.st_size) < length) {
    return std::unexpected(ChannelError::decode("out-of-line payload shorter than announced"));
  }
  // The memfd may be sparse: its size says nothing about the memory the copy needs.
  std::vector<std::uint8_t> payload;
  try {
    // A failed allocation becomes a system error rather than an exception escaping the receive.
    payload.resize(static_cast<std::size_t>(length));
  } catch (const std::exception&) {
    return std::unexpected(
        ChannelError::system(fmt::format("no memory for a payload of {} bytes", length)));
  }
  std::size_t done = 0;
  while (done < payload.size()) {
    // pread takes the offset explicitly, so the file position, which the sender's writes left at
    // the end of the shared open file, plays no part.
    const ssize_t n = ::pread(memfd, payload.data() + done, payload.size() - done,
                              static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    // End of file before `length` bytes is reported as EIO, since errno is not set then.
    if (n <= 0) return std::unexpected(ChannelError::from_errno("read payload", n < 0 ? errno : EIO));
    done += static_cast<std::size_t>(n);
  }
  return payload;
}

}  // namespace

std::expected<void, ChannelError> send_frame(int socket, std::span<const std::uint8_t> payload,
                                             std::span<const int> ends, std::size_t& inline_limit) {
  // Checked first, so the descriptor buffer in send_datagram, sized for the most ends plus one
  // memfd, is never overrun.
  if (ends.size() > kMaxCarriedEnds) {
    return std::unexpected(ChannelError::system(
        fmt::format("a message carries at most {} channel ends", kMaxCarriedEnds)));
  }
  // Strictly below the limit: with the default 64 KiB, a 65535-byte payload goes inline and a
  // 65536-byte one out of line.
  if (payload.size() < inline_limit) {
    std::uint8_t header[kFrameHeaderSize];
    write_header(header, ends.size(), kPayloadInline, payload.size());
    const int err = send_datagram(socket, header, payload, ends);
    if (err == 0) return {};
    if (is_disconnect(err)) return std::unexpected(ChannelError::disconnected());
    if (err != EMSGSIZE) return std::unexpected(ChannelError::from_errno("sendmsg", err));
    // Too large for one datagram on this socket: from now on payloads of this size and larger
    // go out of line.
    inline_limit = payload.size();
  }
  // Reached for large payloads and after an EMSGSIZE refusal; the same ends are attached again,
  // with the memfd after them.
  return send_out_of_line(socket, payload, ends);
}

std::expected<std::optional<RawMessage>, ChannelError> receive_frame(int socket, bool wait) {
  // `wait` only decides whether each call below may block; nullopt comes back only when the peek
  // finds nothing queued.
  const int dontwait = wait ? 0 : MSG_DONTWAIT;

  // Learn the datagram's size first. Peeking without a control buffer installs no descriptors.
  ssize_t size = 0;
  for (;;) {
    std::uint8_t probe = 0;
    // MSG_TRUNC makes recv return the datagram's full length, not the one byte copied; MSG_PEEK
    // leaves the datagram queued for recvmsg.
    size = ::recv(socket, &probe, 1, MSG_PEEK | MSG_TRUNC | dontwait);
    if (size >= 0) break;
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK) return std::optional<RawMessage>{};
    if (is_disconnect(errno)) return std::unexpected(ChannelError::disconnected());
    return std::unexpected(ChannelError::from_errno("recv", errno));
  }
  // A sequenced-packet socket reads 0 bytes once the peer has closed its end.
  if (size == 0) return std::unexpected(ChannelError::disconnected());

  std::vector<std::uint8_t> buffer(static_cast<std::size_t>(size));
  iovec iov{buffer.data(), buffer.size()};
  // Fits the most channel ends plus one memfd; a sender attaching more causes MSG_CTRUNC, handled
  // below.
  alignas(cmsghdr) unsigned char control[CMSG_SPACE(sizeof(int) * (kMaxCarriedEnds + 1))];
  msghdr msg{};
  msg.msg_iov = &iov;
  msg.msg_iovlen = 1;
  msg.msg_control = control;
  msg.msg_controllen = sizeof(control);
  ssize_t got = 0;
  for (;;) {
    got = ::recvmsg(socket, &msg, MSG_CMSG_CLOEXEC | dontwait);
    if (got >= 0) break;
    if (errno == EINTR) continue;
    if (is_disconnect(errno)) return std::unexpected(ChannelError::disconnected());
    return std::unexpected(ChannelError::from_errno("recvmsg", errno));
  }

  // Descriptors are wrapped in OwnedFd before any check, so every error return below closes all
  // that arrived.
  std::vector<OwnedFd> fds;
  for (cmsghdr* c = CMSG_FIRSTHDR(&msg); c != nullptr; c = CMSG_NXTHDR(&msg, c)) {
    if (c->cmsg_level != SOL_SOCKET || c->cmsg_type != SCM_RIGHTS) continue;
    // cmsg_len counts header plus data, so subtracting CMSG_LEN(0) leaves the descriptor bytes;
    // with three ends, 12 bytes give n = 3.
    const std::size_t n = (c->cmsg_len - CMSG_LEN(0)) / sizeof(int);
    for (std::size_t i = 0; i < n; ++i) {
      int fd = -1;
      std::memcpy(&fd, CMSG_DATA(c) + i * sizeof(int), sizeof(int));
      fds.emplace_back(fd);
    }
  }
  // Checked after collecting, so the descriptors that did fit are still closed on return.
  if (msg.msg_flags & MSG_CTRUNC) {
    return std::unexpected(ChannelError::decode("message carries too many channel ends"));
  }
  // A zero-byte read here, after a non-zero peek, is also treated as the peer closing.
  if (got == 0) return std::unexpected(ChannelError::disconnected());
  if (static_cast<std::size_t>(got) < kFrameHeaderSize) {
    return std::unexpected(ChannelError::decode("frame shorter than its header"));
  }

  const std::uint32_t descriptors = get_u32(buffer.data());
  const std::uint8_t flag = buffer[4];
  const std::uint64_t length = get_u64(buffer.data() + 8);
  // For out-of-line frames the count includes the memfd, so it is compared with every descriptor
  // received.
  if (descriptors != fds.size()) {
    return std::unexpected(ChannelError::decode(fmt::format(
        "frame announces {} descriptors but carries {}", descriptors, fds.size())));
  }

  RawMessage raw;
  if (flag == kPayloadInline) {
    // Bytes after header plus length are ignored; a 20-byte datagram may announce at most 4
    // payload bytes.
    if (length > static_cast<std::uint64_t>(got) - kFrameHeaderSize) {
      return std::unexpected(ChannelError::decode("frame shorter than its payload length"));
    }
    raw.payload.assign(buffer.begin() + kFrameHeaderSize,
                       buffer.begin() + kFrameHeaderSize + static_cast<std::ptrdiff_t>(length));
  } else if (flag == kPayloadOutOfLine) {
    if (fds.empty()) {
      return std::unexpected(ChannelError::decode("out-of-line frame without its memory"));
    }
    // The memfd is the last descriptor; it is popped only after a successful read, and on failure
    // it is closed with the rest.
    auto payload = read_out_of_line(fds.back().get(), length);
    if (!payload) return std::unexpected(std::move(payload.error()));
    raw.payload = std::move(*payload);
    fds.pop_back();
  } else {
    return std::unexpected(ChannelError::decode(fmt::format("unknown payload flag {}", flag)));
  }
  raw.ends = std::move(fds);
  return std::optional<RawMessage>{std::move(raw)};
}

vexa::Result<std::pair<OwnedFd, OwnedFd>> make_socket_pair() {
  int fds[2];
  // Sequenced packets keep one send as one datagram, which the framing depends on; both ends are
  // close-on-exec.
  if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, fds) != 0) {
    return vexa::fail(std::strerror(errno));
  }
  return std::pair<OwnedFd, OwnedFd>{OwnedFd(fds[0]), OwnedFd(fds[1])};
}

vexa::Result<unsigned> peer_uid(int socket) {
  ucred cred{};
  socklen_t len = sizeof(cred);
  // SO_PEERCRED reports the credentials the peer had when the connection was made.
  if (::getsockopt(socket, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0) {
    return vexa::fail(std::strerror(errno));
  }
  return static_cast<unsigned>(cred.uid);
}

vexa::Result<OwnedFd> connect_to_server(std::string_view name) {
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  socklen_t addr_len = 0;
  if (!name.empty() && name.front() == '@') {
    // Abstract namespace: a leading NUL byte, then the name without terminator.
    const std::string_view abstract = name.substr(1);
    // sun_path needs room for the leading NUL plus the name.
    if (abstract.size() + 1 > sizeof(addr.sun_path)) return vexa::fail(std::strerror(ENAMETOOLONG));
    std::memcpy(addr.sun_path + 1, abstract.data(), abstract.size());
    // The length ends at the name's last byte: every byte counted belongs to an abstract name, so
    // no terminator is included.
    addr_len = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + abstract.size());
  } else {
    if (name.size() + 1 > sizeof(addr.sun_path)) return vexa::fail(std::strerror(ENAMETOOLONG));
    // An embedded NUL would cut the path short, so it is refused.
    if (name.find('\0') != std::string_view::npos) return vexa::fail(std::strerror(EINVAL));
    std::memcpy(addr.sun_path, name.data(), name.size());
    // Counts the terminator; `addr{}` left the byte after the name zero.
    addr_len = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + name.size() + 1);
  }

  OwnedFd sock(::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0));
  if (!sock.valid()) return vexa::fail(std::strerror(errno));
  if (::connect(sock.get(), reinterpret_cast<const sockaddr*>(&addr), addr_len) != 0) {
    return vexa::fail(std::strerror(errno));
  }

  // Only a server run by this user may receive the guest's channels.
  auto uid = peer_uid(sock.get());
  if (!uid) return std::unexpected(std::move(uid.error()));
  const unsigned own = static_cast<unsigned>(::geteuid());
  // On a mismatch the socket is closed by OwnedFd before anything is sent on it.
  if (*uid != own) {
    return vexa::fail(
        fmt::format("the server belongs to uid {}, not to this user (uid {})", *uid, own));
  }
  return sock;
}

}  // namespace tavrin
