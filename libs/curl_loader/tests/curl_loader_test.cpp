#include <arpa/inet.h>
#include <dlfcn.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "vexa/http.hpp"
#include "vexa/testing/ports.hpp"

namespace {

bool libcurl_loaded() {
  void* library = ::dlopen("libcurl.so.4", RTLD_NOLOAD | RTLD_LAZY);
  if (library == nullptr) return false;
  ::dlclose(library);
  return true;
}

// Accepts one connection on a loopback port, reads the request and answers it with `reply`.
class OneShotPeer {
 public:
  explicit OneShotPeer(std::string reply) {
    listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    EXPECT_EQ(::bind(listener_, reinterpret_cast<sockaddr*>(&address), length), 0);
    EXPECT_EQ(::listen(listener_, 1), 0);
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this, reply = std::move(reply)] {
      const int connection = ::accept(listener_, nullptr, nullptr);
      if (connection < 0) return;
      char buffer[65536];
      while (request_.find("\r\n\r\n") == std::string::npos || request_.size() < request_.find("\r\n\r\n") + 4 + 5) {
        const auto n = ::read(connection, buffer, sizeof buffer);
        if (n <= 0) break;
        request_.append(buffer, static_cast<std::size_t>(n));
      }
      (void)::write(connection, reply.data(), reply.size());
      ::close(connection);
    });
  }
  ~OneShotPeer() {
    ::shutdown(listener_, SHUT_RDWR);
    if (thread_.joinable()) thread_.join();
    ::close(listener_);
  }
  int port() const { return port_; }
  // The request as it arrived; call after the answer was received.
  const std::string& request() {
    if (thread_.joinable()) thread_.join();
    return request_;
  }

 private:
  int listener_ = -1;
  int port_ = 0;
  std::string request_;
  std::thread thread_;
};

TEST(CurlLoader, LibcurlIsLoadedByTheFirstRequestAndEveryCallReachesIt) {
  // The test program links the loader like the servers do: libcurl is not among its start-up
  // libraries, and creating a client (which sets up libcurl globally) does not load it either.
  ASSERT_FALSE(libcurl_loaded()) << "libcurl is linked directly: a curl function is missing from the loader";
  vexa::http::Client client;
  EXPECT_FALSE(libcurl_loaded());

  // A refused connection: the failure comes back with libcurl's own words and kind.
  vexa::http::Request refused;
  refused.url = "http://127.0.0.1:" + std::to_string(vexa::testing::closed_loopback_port()) + "/";
  auto failed = client.send(refused);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().kind, vexa::ErrorKind::NotSent) << failed.error().message;
  EXPECT_TRUE(libcurl_loaded());

  // A POST with headers and a body, answered: options of every kind (text, number, size, callback,
  // header list) and the status read back all pass through.
  OneShotPeer peer("HTTP/1.1 201 Created\r\nContent-Length: 5\r\nX-Answer: yes\r\nConnection: close\r\n\r\nhello");
  vexa::http::Request post;
  post.method = "POST";
  post.url = "http://127.0.0.1:" + std::to_string(peer.port()) + "/path";
  post.headers = {{"Content-Type", "text/plain"}};
  post.body = "12345";
  auto answered = client.send(post);
  ASSERT_TRUE(answered) << answered.error().message;
  EXPECT_EQ(answered->status, 201);
  EXPECT_EQ(answered->body, "hello");
  ASSERT_NE(answered->header("X-Answer"), nullptr);
  EXPECT_EQ(*answered->header("X-Answer"), "yes");
  EXPECT_TRUE(peer.request().starts_with("POST /path HTTP/1.1\r\n")) << peer.request();
  EXPECT_NE(peer.request().find("Content-Type: text/plain\r\n"), std::string::npos);
  EXPECT_TRUE(peer.request().ends_with("\r\n\r\n12345")) << peer.request();
}

}  // namespace
