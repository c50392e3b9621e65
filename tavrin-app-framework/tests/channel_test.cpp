// The channel layer: framing checked against the test host's own implementation, channel ends
// in order, out-of-line payloads, and the outcomes of a receive.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "guest_host/host.hpp"
#include "tavrin/ipc.hpp"

namespace tavrin {
namespace {

using guest_host::Bytes;
using std::chrono::milliseconds;

// Bound on the test host's blocking receives, so a lost datagram fails the test instead of hanging
// it.
constexpr milliseconds kWait{5000};

// A pipe whose write end stands in for a channel end; SCM_RIGHTS carries any descriptor, and the
// read end shows where writes through a received copy land.
struct Pipe {
  OwnedFd read;
  OwnedFd write;
  Pipe() {
    int fds[2];
    EXPECT_EQ(::pipe2(fds, O_CLOEXEC), 0);
    read.reset(fds[0]);
    write.reset(fds[1]);
  }
};

// What a raw look at the next datagram shows: its size, payload flag and descriptor count.
struct RawLook {
  std::size_t size = 0;
  std::uint8_t flag = 0xff;
  std::size_t fds = 0;
  Bytes bytes;
};

// Reads the next datagram bypassing receive_frame, so tests can check the framing itself. Received
// descriptors are closed at once; only their count is kept.
RawLook look_raw(int socket) {
  RawLook look;
  // 1 MiB holds any inline frame these tests send.
  look.bytes.resize(1 << 20);
  iovec iov{look.bytes.data(), look.bytes.size()};
  // Room for 8 descriptors suffices for the frames inspected here, which carry at most one.
  alignas(cmsghdr) unsigned char control[CMSG_SPACE(sizeof(int) * 8)];
  msghdr msg{};
  msg.msg_iov = &iov;
  msg.msg_iovlen = 1;
  msg.msg_control = control;
  msg.msg_controllen = sizeof(control);
  const ssize_t n = ::recvmsg(socket, &msg, MSG_CMSG_CLOEXEC);
  EXPECT_GT(n, 0);
  look.size = static_cast<std::size_t>(n);
  look.bytes.resize(look.size);
  // Byte 4 of the header is the payload flag; 0xff stays when the datagram is too short to hold
  // it.
  if (n >= 5) look.flag = look.bytes[4];
  for (cmsghdr* c = CMSG_FIRSTHDR(&msg); c != nullptr; c = CMSG_NXTHDR(&msg, c)) {
    const std::size_t count = (c->cmsg_len - CMSG_LEN(0)) / sizeof(int);
    for (std::size_t i = 0; i < count; ++i) {
      int fd = -1;
      std::memcpy(&fd, CMSG_DATA(c) + i * sizeof(int), sizeof(int));
      ::close(fd);
    }
    look.fds += count;
  }
  return look;
}

Bytes patterned(std::size_t size) {
  Bytes b(size);
  // i * 7 + 3 taken mod 256 (3, 10, 17, ...), so neighbouring bytes differ.
  for (std::size_t i = 0; i < size; ++i) b[i] = static_cast<std::uint8_t>(i * 7 + 3);
  return b;
}

TEST(Channel, EndsArriveInTheOrderOfTheirPositions) {
  auto pair = make_socket_pair();
  ASSERT_TRUE(pair);
  std::array<Pipe, 3> pipes;
  const int ends[3] = {pipes[0].write.get(), pipes[1].write.get(), pipes[2].write.get()};
  // Three 8-byte little-endian values, 0, 1 and 2; the payload must come back unchanged.
  const Bytes payload = guest_host::from_hex("0000000000000000 0100000000000000 0200000000000000");
  std::size_t limit = kDefaultInlineLimit;
  ASSERT_TRUE(send_frame(pair->first.get(), payload, ends, limit));

  auto received = receive_frame(pair->second.get(), /*wait=*/true);
  ASSERT_TRUE(received && *received);
  EXPECT_EQ((*received)->payload, payload);
  ASSERT_EQ((*received)->ends.size(), 3u);
  // Writing through end i must reach pipe i.
  for (int i = 0; i < 3; ++i) {
    const char mark = static_cast<char>('a' + i);
    // A mark written through received end i must appear on pipe i's read end, which proves order,
    // not just count.
    ASSERT_EQ(::write((*received)->ends[i].get(), &mark, 1), 1);
    char got = 0;
    ASSERT_EQ(::read(pipes[i].read.get(), &got, 1), 1);
    EXPECT_EQ(got, mark) << "position " << i;
  }
}

TEST(Channel, GuestFramesReadByTheHostImplementation) {
  auto channel = create_channel();
  ASSERT_TRUE(channel);
  auto& [sender, receiver] = *channel;
  // 0 sends the header alone, 5 goes inline, and 200000, above the 64 KiB limit, goes through a
  // memfd; the host side must decode all three.
  for (std::size_t size : {std::size_t{0}, std::size_t{5}, std::size_t{200'000}}) {
    SCOPED_TRACE(size);
    const Bytes payload = patterned(size);
    ASSERT_TRUE(sender.send_payload(payload));
    auto got = guest_host::receive_datagram(receiver.fd(), kWait);
    ASSERT_TRUE(got) << got.error();
    EXPECT_EQ(got->payload, payload);
    EXPECT_TRUE(got->ends.empty());
  }
}

TEST(Channel, HostFramesDecodeInBothForms) {
  auto channel = create_channel();
  ASSERT_TRUE(channel);
  auto& [sender, receiver] = *channel;
  for (bool out_of_line : {false, true}) {
    SCOPED_TRACE(out_of_line);
    // The host implementation encodes the same message inline and then out of line; both must
    // decode to the same value.
    ASSERT_TRUE(guest_host::send_datagram(sender.fd(), guest_host::host_msg::health_check(7, 9),
                                          out_of_line));
    auto got = receiver.try_recv();
    ASSERT_TRUE(got && *got);
    EXPECT_EQ(**got, HostToGuest(HealthCheck{7, 9}));
  }
}

TEST(Channel, PayloadsAtTheInlineLimitGoOutOfLine) {
  auto channel = create_channel();
  ASSERT_TRUE(channel);
  auto& [sender, receiver] = *channel;

  // One byte under the limit: inline, so the datagram is header plus payload, with no descriptors.
  ASSERT_TRUE(sender.send_payload(patterned(kDefaultInlineLimit - 1)));
  RawLook small = look_raw(receiver.fd());
  EXPECT_EQ(small.flag, kPayloadInline);
  EXPECT_EQ(small.size, kFrameHeaderSize + kDefaultInlineLimit - 1);
  EXPECT_EQ(small.fds, 0u);

  // Exactly at the limit: out of line, a header-only datagram carrying just the memfd.
  ASSERT_TRUE(sender.send_payload(patterned(kDefaultInlineLimit)));
  RawLook large = look_raw(receiver.fd());
  EXPECT_EQ(large.flag, kPayloadOutOfLine);
  EXPECT_EQ(large.size, kFrameHeaderSize);
  EXPECT_EQ(large.fds, 1u);
}

TEST(Channel, DatagramRefusedAsTooLargeIsResentOutOfLine) {
  auto channel = create_channel();
  ASSERT_TRUE(channel);
  auto& [sender, receiver] = *channel;
  // A small send buffer makes the system refuse payloads well under the inline limit.
  const int small = 4096;
  // With a 4096-byte send buffer, the 30000-byte inline datagram fails with EMSGSIZE, and
  // send_frame resends it through a memfd.
  ASSERT_EQ(::setsockopt(sender.fd(), SOL_SOCKET, SO_SNDBUF, &small, sizeof(small)), 0);

  const Bytes payload = patterned(30'000);
  ASSERT_TRUE(sender.send_payload(payload));
  // The limit drops to the refused size: 30000.
  EXPECT_EQ(sender.inline_limit(), payload.size());
  auto got = guest_host::receive_datagram(receiver.fd(), kWait);
  ASSERT_TRUE(got) << got.error();
  EXPECT_EQ(got->payload, payload);

  // The lowered limit holds for the next message of that size.
  ASSERT_TRUE(sender.send_payload(payload));
  // 30000 is no longer below the limit of 30000, so this frame goes out of line from the start.
  EXPECT_EQ(look_raw(receiver.fd()).flag, kPayloadOutOfLine);
}

TEST(Channel, NothingWaitingAndDisconnectedAreToldApart) {
  auto channel = create_channel();
  ASSERT_TRUE(channel);
  auto& [sender, receiver] = *channel;

  // With nothing queued, try_recv succeeds with an empty optional rather than failing.
  auto empty = receiver.try_recv();
  ASSERT_TRUE(empty);
  EXPECT_FALSE(empty->has_value());

  // A message sent before the peer closed is still delivered, then the disconnection.
  ASSERT_TRUE(guest_host::send_datagram(sender.fd(), guest_host::host_msg::host_text("last")));
  // Drops the sending end, so the receiver sees the peer close after the queued message.
  sender.release().reset();
  auto last = receiver.try_recv();
  ASSERT_TRUE(last && *last);
  EXPECT_EQ(**last, HostToGuest(HostText{"last"}));

  // With the queue drained, the zero-length read that follows a close is reported as Disconnected,
  // by try_recv and recv alike.
  auto gone = receiver.try_recv();
  ASSERT_FALSE(gone);
  EXPECT_EQ(gone.error().kind, ChannelError::Kind::Disconnected);
  EXPECT_EQ(gone.error().text(), "disconnected");
  auto blocking = receiver.recv();
  ASSERT_FALSE(blocking);
  EXPECT_EQ(blocking.error().text(), "disconnected");
}

TEST(Channel, SendingToAClosedPeerFailsAsDisconnected) {
  auto channel = create_channel();
  ASSERT_TRUE(channel);
  auto& [sender, receiver] = *channel;
  // Closing the receiving end makes sendmsg fail with EPIPE, which maps to disconnected;
  // send_to_host puts its prefix before text().
  receiver.release().reset();
  auto sent = send_to_host(sender, GuestText{"hello"});
  ASSERT_FALSE(sent);
  EXPECT_EQ(sent.error().message, "Failed to send IPC message: disconnected");
}

TEST(Channel, UndecodableMessageIsADecodeError) {
  auto channel = create_channel();
  ASSERT_TRUE(channel);
  auto& [sender, receiver] = *channel;
  // Four bytes that read as 13 little-endian, one past the last variant index the decoder accepts,
  // as the expected text shows.
  ASSERT_TRUE(guest_host::send_datagram(sender.fd(), guest_host::from_hex("0d000000")));
  auto got = receiver.try_recv();
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error().kind, ChannelError::Kind::Decode);
  EXPECT_EQ(got.error().text(),
            "decode error: invalid value: integer `13`, expected variant index 0 <= i < 13");
}

// Sends a hand-made datagram with optional descriptors.
void send_raw(int socket, const Bytes& datagram, const std::vector<int>& fds) {
  // No header is built: the test gives every byte, so malformed frames can be sent.
  iovec iov{const_cast<std::uint8_t*>(datagram.data()), datagram.size()};
  msghdr msg{};
  msg.msg_iov = &iov;
  msg.msg_iovlen = 1;
  std::vector<unsigned char> control;
  if (!fds.empty()) {
    // All descriptors go into one SCM_RIGHTS message; the same descriptor may appear many times.
    control.assign(CMSG_SPACE(sizeof(int) * fds.size()), 0);
    msg.msg_control = control.data();
    msg.msg_controllen = control.size();
    cmsghdr* c = CMSG_FIRSTHDR(&msg);
    c->cmsg_level = SOL_SOCKET;
    c->cmsg_type = SCM_RIGHTS;
    c->cmsg_len = CMSG_LEN(sizeof(int) * fds.size());
    std::memcpy(CMSG_DATA(c), fds.data(), sizeof(int) * fds.size());
  }
  ASSERT_GE(::sendmsg(socket, &msg, MSG_NOSIGNAL), 0);
}

TEST(Channel, MalformedFramesAreRefused) {
  OwnedFd unsealed(::memfd_create("unsealed", MFD_CLOEXEC));
  ASSERT_TRUE(unsealed.valid());
  // An unsealed memfd holding 4 bytes: refused before its contents are read.
  ASSERT_EQ(::write(unsealed.get(), "\x06\0\0\0", 4), 4);

  OwnedFd short_sealed(::memfd_create("short", MFD_CLOEXEC | MFD_ALLOW_SEALING));
  ASSERT_TRUE(short_sealed.valid());
  ASSERT_EQ(::write(short_sealed.get(), "\x06\0\0\0", 4), 4);
  // Sealed but only 4 bytes long, for a frame that announces 8.
  ASSERT_EQ(::fcntl(short_sealed.get(), F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE), 0);

  struct Case {
    const char* name;
    std::string hex;
    std::vector<int> fds;
    std::string detail;
  };
  // Each hex string is the 16-byte header (count, flag, three padding bytes, length), then any
  // inline payload; descriptors travel beside it.
  const std::vector<Case> cases = {
      {"shorter than the header", "00000000 01", {}, "frame shorter than its header"},
      {"payload length beyond the frame", "00000000 01 000000 0800000000000000 06000000", {},
       "frame shorter than its payload length"},
      {"descriptor count off", "01000000 01 000000 0000000000000000", {},
       "frame announces 1 descriptors but carries 0"},
      {"unknown flag", "00000000 07 000000 0000000000000000", {}, "unknown payload flag 7"},
      {"out of line without memory", "00000000 00 000000 0400000000000000", {},
       "out-of-line frame without its memory"},
      {"out of line unsealed", "01000000 00 000000 0400000000000000", {unsealed.get()},
       "out-of-line payload is not sealed"},
      {"out of line short", "01000000 00 000000 0800000000000000", {short_sealed.get()},
       "out-of-line payload shorter than announced"},
      // The receive buffer holds 18 descriptors (16 channel ends and a memfd, rounded up).
      {"too many descriptors", "13000000 01 000000 0400000000000000 06000000", std::vector<int>(19, unsealed.get()),
       "message carries too many channel ends"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh channel per case, so a refused frame leaves nothing queued for the next.
    auto channel = create_channel();
    ASSERT_TRUE(channel);
    send_raw(channel->first.fd(), guest_host::from_hex(c.hex), c.fds);
    auto got = channel->second.try_recv();
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error().text(), "decode error: " + c.detail);
  }
}

TEST(Channel, PayloadTooLargeForMemoryIsAnErrorNotACrash) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the address sanitizer aborts on the huge allocation instead of failing it";
#else
  // A sealed memfd can announce far more bytes than it holds: it is sparse.
  constexpr std::uint64_t kHuge = std::uint64_t{1} << 62;
  OwnedFd memfd(::memfd_create("huge", MFD_CLOEXEC | MFD_ALLOW_SEALING));
  ASSERT_TRUE(memfd.valid());
  // ftruncate makes the file that large without allocating pages, so the size check in
  // read_out_of_line passes and only the allocation fails.
  ASSERT_EQ(::ftruncate(memfd.get(), static_cast<off_t>(kHuge)), 0);
  ASSERT_EQ(::fcntl(memfd.get(), F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE), 0);

  auto channel = create_channel();
  ASSERT_TRUE(channel);
  send_raw(channel->first.fd(), guest_host::from_hex("01000000 00 000000 0000000000000040"), {memfd.get()});
  auto got = channel->second.try_recv();
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error().text(), "system error: no memory for a payload of 4611686018427387904 bytes");
#endif
}

TEST(ConnectToServer, PathsAndAbstractNames) {
  auto abstract = guest_host::TestHost::listen();
  ASSERT_TRUE(abstract) << abstract.error();
  // The test host's own name for its listener must connect.
  EXPECT_TRUE(connect_to_server(abstract->server_name()));

  const auto path = std::filesystem::temp_directory_path() /
                    ("tavrin-connect-test-" + std::to_string(::getpid()) + ".sock");
  auto at_path = guest_host::TestHost::listen_at(path);
  ASSERT_TRUE(at_path) << at_path.error();
  EXPECT_TRUE(connect_to_server(path.string()));

  auto missing = connect_to_server((path.string() + ".missing"));
  ASSERT_FALSE(missing);
  // The error text is strerror's: ENOENT for a path nobody bound, ECONNREFUSED for an abstract
  // name nobody listens on.
  EXPECT_EQ(missing.error().message, "No such file or directory");
  auto refused = connect_to_server("@tavrin-nobody-listens-" + std::to_string(::getpid()));
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message, "Connection refused");
}

}  // namespace
}  // namespace tavrin
