#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "auth/callback_listener.hpp"

using suitebridge::auth::CallbackListener;

namespace {

int connect_to(std::uint16_t port) {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(port);
  EXPECT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  return fd;
}

void send_text(int fd, const std::string& text) { ASSERT_EQ(::send(fd, text.data(), text.size(), MSG_NOSIGNAL), (ssize_t)text.size()); }

std::string read_all(int fd) {
  std::string out;
  char buf[1024];
  for (ssize_t n; (n = ::recv(fd, buf, sizeof buf, 0)) > 0;) out.append(buf, static_cast<std::size_t>(n));
  return out;
}

// The process's virtual memory size in kB (VmSize of /proc/self/status).
long virtual_kb() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.starts_with("VmSize:")) return std::stol(line.substr(7));
  }
  return -1;
}

TEST(CallbackListener, IdleAndBrokenConnectionsDoNotHoldUpARealRequest) {
  auto listener = CallbackListener::bind("127.0.0.1", 0);
  ASSERT_TRUE(listener.has_value());
  const auto port = (*listener)->port();
  // A browser's spare connection that never sends anything, a half-sent request, and garbage.
  int idle = connect_to(port);
  int partial = connect_to(port);
  send_text(partial, "GET /callback?code=x HTTP/1.1\r\nHost: a\r\n");
  int garbage = connect_to(port);
  send_text(garbage, "\x16\x03\x01 not http\r\n\r\n");
  // The real request, split over two writes, on a later connection.
  int real = connect_to(port);
  send_text(real, "GET /callback?state=s&code=c%2Fd HTTP/1.1\r\nHo");
  send_text(real, "st: 127.0.0.1\r\n\r\n");

  auto request = (*listener)->next();
  ASSERT_TRUE(request.has_value());
  EXPECT_EQ(request->method(), "GET");
  EXPECT_EQ(request->target(), "/callback?state=s&code=c%2Fd");
  request->respond(403, "text/plain; charset=UTF-8", "Invalid state parameter");
  const std::string reply = read_all(real);
  EXPECT_TRUE(reply.starts_with("HTTP/1.1 403 Forbidden\r\n")) << reply;
  EXPECT_NE(reply.find("content-type: text/plain; charset=UTF-8\r\n"), std::string::npos);
  EXPECT_NE(reply.find("content-length: 23\r\n"), std::string::npos);
  EXPECT_TRUE(reply.ends_with("\r\n\r\nInvalid state parameter"));
  EXPECT_EQ(read_all(garbage), "") << "a request that cannot be read is closed without an answer";
  for (int fd : {idle, partial, garbage, real}) ::close(fd);
}

TEST(CallbackListener, DroppedRequestGetsAnEmpty500AndClosingEndsTheWait) {
  auto listener = CallbackListener::bind("127.0.0.1", 0);
  ASSERT_TRUE(listener.has_value());
  int fd = connect_to((*listener)->port());
  send_text(fd, "GET /callback?error=denied HTTP/1.1\r\nHost: x\r\n\r\n");
  {
    auto request = (*listener)->next();
    ASSERT_TRUE(request.has_value());
  }
  const std::string reply = read_all(fd);
  EXPECT_TRUE(reply.starts_with("HTTP/1.1 500 Internal Server Error\r\n")) << reply;
  EXPECT_NE(reply.find("content-length: 0\r\n"), std::string::npos);
  ::close(fd);
  // A connection still being read when the listener goes away is closed with it.
  int idle = connect_to((*listener)->port());
  listener->reset();
  EXPECT_EQ(read_all(idle), "");
  ::close(idle);
}

TEST(CallbackListener, FinishedConnectionsGiveBackTheirThreads) {
  auto listener = CallbackListener::bind("127.0.0.1", 0);
  ASSERT_TRUE(listener.has_value());
  const auto port = (*listener)->port();
  // Each connection is read by a thread of its own; a thread that is never joined keeps its stack
  // mapped, so a stream of short connections would grow the process without bound.
  auto churn = [&](int count) {
    for (int i = 0; i < count; ++i) {
      int fd = connect_to(port);
      send_text(fd, "not http\r\n\r\n");
      EXPECT_EQ(read_all(fd), "");
      ::close(fd);
    }
  };
  churn(20);
  const long before = virtual_kb();
  churn(150);
  const long grown_mb = (virtual_kb() - before) / 1024;
  EXPECT_LT(grown_mb, 256) << "150 finished connections still hold " << grown_mb << " MB";
  // The listener still serves a real request afterwards.
  int real = connect_to(port);
  send_text(real, "GET /callback HTTP/1.1\r\nHost: x\r\n\r\n");
  auto request = (*listener)->next();
  ASSERT_TRUE(request.has_value());
  EXPECT_EQ(request->target(), "/callback");
  ::close(real);
}

TEST(CallbackListener, ConnectionsBeyondTheReadingLimitAreClosedAtOnce) {
  auto listener = CallbackListener::bind("127.0.0.1", 0);
  ASSERT_TRUE(listener.has_value());
  const auto port = (*listener)->port();
  std::vector<int> idle;
  for (int i = 0; i < 64; ++i) idle.push_back(connect_to(port));
  int extra = connect_to(port);
  timeval limit{10, 0};  // a failure shows as a wait of this length, not as a hang
  ::setsockopt(extra, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  char byte = 0;
  EXPECT_EQ(::recv(extra, &byte, 1, 0), 0) << "the connection over the limit should be closed without a reply";
  ::close(extra);
  for (int fd : idle) ::close(fd);
}

}  // namespace
