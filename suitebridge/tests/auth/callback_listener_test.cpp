#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <thread>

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

}  // namespace
