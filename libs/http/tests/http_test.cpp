/*
 * Tests the HTTP client end to end over real loopback sockets, and the encoding helpers on fixed
 * inputs. RawPeer accepts connections one at a time on its own thread, records each raw request
 * and answers with whatever the test's script returns, so the exact bytes the client wrote can be
 * checked. The certificate test uses FakeHa with self-signed identities and a TempFile holding the
 * CA certificate. The failure tests check the ErrorKind that tells a caller whether the peer may
 * already have seen the request.
 */
#include "vexa/http.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "fake_ha/fake_ha.hpp"
#include "vexa/testing/ports.hpp"
#include "vexa/testing/temp_file.hpp"

namespace {

using namespace std::chrono_literals;
using vexa::ErrorKind;
using vexa::http::Client;
using vexa::http::Request;
using vexa::testing::TempFile;

// A one-connection-at-a-time raw HTTP peer on a loopback port. The script receives the request as it
// arrived (head and body) and returns the bytes to answer with; `hang` keeps the connection open
// without answering, `drop` closes it without a word.
class RawPeer {
 public:
  // Exactly one action applies: send the bytes, hang until the peer is destroyed, or close at
  // once. run checks hang before drop.
  struct Reply {
    std::string bytes;
    bool hang = false;
    bool drop = false;
    static Reply hanging() { return {"", true, false}; }
    static Reply dropping() { return {"", false, true}; }
  };
  using Script = std::function<Reply(const std::string& request)>;

  // The zero port in addr lets the system pick a free port, read back with getsockname. Listening
  // starts before the thread, so a client may connect as soon as the constructor returns.
  explicit RawPeer(Script script) : script_(std::move(script)) {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    ::listen(fd_, 8);
    socklen_t len = sizeof addr;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    thread_ = std::thread([this] { run(); });
  }
  // stopping_ is set under the lock and announced first, which releases a hanging connection.
  // shutdown then makes accept fail so that run returns, and only then can join finish.
  ~RawPeer() {
    {
      std::lock_guard lock(mu_);
      stopping_ = true;
    }
    cv_.notify_all();
    ::shutdown(fd_, SHUT_RDWR);
    ::close(fd_);
    thread_.join();
  }
  std::string url(std::string_view path = "/") const { return "http://127.0.0.1:" + std::to_string(port_) + std::string(path); }
  std::vector<std::string> requests() {
    std::lock_guard lock(mu_);
    // A copy is returned, so the caller reads it without holding the lock while the peer thread
    // keeps appending.
    return requests_;
  }

 private:
  static std::string read_request(int c) {
    std::string data;
    char buf[4096];
    // need stays npos until the head is complete. Then it becomes the head length plus
    // Content-Length (0 when absent), and reading stops once that many bytes are in. Example: a
    // head ending at byte 40 with Content-Length: 5 needs 45 bytes.
    size_t need = std::string::npos;
    while (true) {
      auto head_end = data.find("\r\n\r\n");
      if (head_end != data.npos && need == std::string::npos) {
        size_t length = 0;
        auto pos = data.find("Content-Length: ");
        // Only the exact spelling "Content-Length: " before the blank line counts; 16 is its
        // length, so stoul parses the digits after it.
        if (pos != data.npos && pos < head_end) length = std::stoul(data.substr(pos + 16));
        need = head_end + 4 + length;
      }
      if (need != std::string::npos && data.size() >= need) return data;
      ssize_t n = ::recv(c, buf, sizeof buf, 0);
      // A closed or failed connection returns whatever arrived so far, and the script still sees
      // it.
      if (n <= 0) return data;
      data.append(buf, size_t(n));
    }
  }
  void run() {
    while (true) {
      int c = ::accept(fd_, nullptr, nullptr);
      // accept fails once the destructor shuts the listening socket down, and that ends the
      // thread.
      if (c < 0) return;
      std::string request = read_request(c);
      {
        std::lock_guard lock(mu_);
        // The request is recorded before the script runs, so even a hanging reply shows up in
        // requests().
        requests_.push_back(request);
      }
      Reply reply = script_(request);
      if (reply.hang) {
        std::unique_lock lock(mu_);
        // The connection stays open and silent until the destructor sets stopping_. The client can
        // only end it by its own time limit or by cancellation.
        cv_.wait(lock, [this] { return stopping_; });
      } else if (!reply.drop) {
        ::send(c, reply.bytes.data(), reply.bytes.size(), MSG_NOSIGNAL);
      }
      ::close(c);
    }
  }

  Script script_;
  int fd_ = -1;
  int port_ = 0;
  std::thread thread_;
  std::mutex mu_;
  std::condition_variable cv_;
  bool stopping_ = false;
  std::vector<std::string> requests_;
};

// Every scripted answer carries an exact Content-Length and Connection: close. The client then
// knows where the body ends and uses a new connection per request, which suits the peer's
// one-at-a-time loop.
RawPeer::Reply answer(std::string status_line, std::string headers, std::string body) {
  return {status_line + "\r\n" + headers + "Content-Length: " + std::to_string(body.size()) +
          "\r\nConnection: close\r\n\r\n" + body};
}

// Builds a Request from the fields these tests vary; every other field keeps its default.
Request make(std::string method, std::string url, std::string body = "", vexa::http::Headers headers = {},
             std::optional<std::chrono::milliseconds> timeout = std::nullopt) {
  Request r;
  r.method = std::move(method);
  r.url = std::move(url);
  r.body = std::move(body);
  r.headers = std::move(headers);
  r.timeout = timeout;
  return r;
}

TEST(HttpClient, SendsMethodHeadersAndBodyAndReadsTheAnswer) {
  RawPeer peer([](const std::string&) {
    // The trailing space in "a b " checks that values are trimmed. The 404 checks that any status
    // line counts as a success of send.
    return answer("HTTP/1.1 404 Not Found", "X-Thing: a b \r\nContent-Type: application/json\r\n", R"({"m":1})");
  });
  Client client;
  auto r = client.send(make("POST", peer.url("/api/x?y=1"), R"({"a":1})",
                             {{"Authorization", "Bearer t"}, {"Content-Type", "application/json"}}));
  ASSERT_TRUE(r) << r.error().message;
  EXPECT_EQ(r->status, 404);
  EXPECT_EQ(r->body, R"({"m":1})");
  // The lower-case lookup finds "X-Thing", because names compare ignoring ASCII case.
  ASSERT_NE(r->header("x-thing"), nullptr);
  EXPECT_EQ(*r->header("x-thing"), "a b");

  auto req = peer.requests().at(0);
  EXPECT_TRUE(req.starts_with("POST /api/x?y=1 HTTP/1.1\r\n")) << req;
  EXPECT_NE(req.find("\r\nAuthorization: Bearer t\r\n"), req.npos);
  EXPECT_NE(req.find("\r\nContent-Type: application/json\r\n"), req.npos);
  // The client adds an empty "Expect:" line, which removes curl's own, so the body follows the
  // head without a 100-continue pause.
  EXPECT_EQ(req.find("Expect:"), req.npos);
  EXPECT_TRUE(req.ends_with("\r\n\r\n{\"a\":1}"));
}

TEST(HttpClient, BodiesOnlyWhereTheyBelong) {
  RawPeer peer([](const std::string&) { return answer("HTTP/1.1 204 No Content", "", ""); });
  Client client;
  ASSERT_TRUE(client.send(make("DELETE", peer.url("/d"))));
  ASSERT_TRUE(client.send(make("POST", peer.url("/p"))));
  auto reqs = peer.requests();
  ASSERT_EQ(reqs.size(), 2u);
  EXPECT_TRUE(reqs[0].starts_with("DELETE /d HTTP/1.1\r\n"));
  // A DELETE without a body gets neither Content-Length nor Content-Type.
  EXPECT_EQ(reqs[0].find("Content-"), reqs[0].npos) << reqs[0];
  // An empty POST says so, and carries no form content type that nobody asked for.
  EXPECT_NE(reqs[1].find("Content-Length: 0\r\n"), reqs[1].npos) << reqs[1];
  EXPECT_EQ(reqs[1].find("Content-Type"), reqs[1].npos) << reqs[1];
}

TEST(HttpClient, FailureKindsTellWhetherTheRequestWasWritten) {
  Client client;
  // The connection is refused, so connect fails before a byte is written.
  auto refused = client.send(make("GET", "http://127.0.0.1:" + std::to_string(vexa::testing::closed_loopback_port()) + "/"));
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().kind, ErrorKind::NotSent) << refused.error().message;

  auto bad_url = client.send(make("GET", ""));
  ASSERT_FALSE(bad_url);
  EXPECT_EQ(bad_url.error().kind, ErrorKind::NotSent);

  auto ftp = client.send(make("GET", "file:///etc/passwd"));
  ASSERT_FALSE(ftp);
  EXPECT_EQ(ftp.error().kind, ErrorKind::NotSent);

  {
    RawPeer silent([](const std::string&) { return RawPeer::Reply::hanging(); });
    // The peer reads the whole request and then never answers. With 200 ms the request size is
    // non-zero, so the kind is Timeout rather than NotSent.
    auto r = client.send(make("POST", silent.url(), "x", {}, 200ms));
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind, ErrorKind::Timeout) << r.error().message;
  }
  {
    RawPeer dropper([](const std::string&) { return RawPeer::Reply::dropping(); });
    // The connection closes only after the request was read, so the failure comes after writing
    // and is Transport.
    auto r = client.send(make("POST", dropper.url(), "x"));
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind, ErrorKind::Transport) << r.error().message;
  }
}

TEST(HttpClient, BodySinkReceivesTheBodyWithTheStatus) {
  // 200000 bytes usually arrive in several pieces, so the loop checks that every piece carries the
  // same status, for the 401 answer as well.
  const std::string big(200000, 'x');
  RawPeer peer([&](const std::string& request) {
    return request.starts_with("GET /big ") ? answer("HTTP/1.1 200 OK", "", big)
                                            : answer("HTTP/1.1 401 Unauthorized", "", "no");
  });
  Client client;
  for (const auto& [path, status, body] : std::vector<std::tuple<std::string, int, std::string>>{
           {"/big", 200, big}, {"/denied", 401, "no"}}) {
    std::string received;
    std::vector<int> statuses;
    auto r = client.send(make("GET", peer.url(path)), [&](int s, std::string_view piece) {
      statuses.push_back(s);
      received.append(piece);
    });
    ASSERT_TRUE(r) << r.error().message;
    EXPECT_EQ(r->status, status);
    EXPECT_TRUE(r->body.empty());
    EXPECT_EQ(received, body);
    ASSERT_FALSE(statuses.empty());
    for (int s : statuses) EXPECT_EQ(s, status);
  }
}

TEST(HttpClient, ZeroTimeLimitIsNotUnlimited) {
  RawPeer silent([](const std::string&) { return RawPeer::Reply::hanging(); });
  vexa::http::ClientOptions options;
  options.default_timeout = 0ms;
  Client client(options);
  auto r = client.send(make("GET", silent.url()));
  ASSERT_FALSE(r);
  // With the limit raised to 1 ms, the request may end before or after curl writes, so either kind
  // is accepted. An unlimited wait would hang the test on the silent peer.
  EXPECT_TRUE(r.error().kind == ErrorKind::Timeout || r.error().kind == ErrorKind::NotSent);
}

TEST(HttpClient, RefusesHeaderInjection) {
  Client client;
  for (const auto& h : std::vector<std::pair<std::string, std::string>>{
           {"Authorization", "Bearer x\r\nX-Evil: 1"}, {"Bad Name", "v"}, {"", "v"}, {"X", std::string("a\0b", 3)}}) {
    auto r = client.send(make("GET", "http://127.0.0.1:1/", "", {h}));
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind, ErrorKind::NotSent);
    // The message names the header but not its value, so the injected text never shows.
    EXPECT_EQ(r.error().message.find("Evil"), std::string::npos);
  }
}

TEST(HttpClient, VerifiesTheServerCertificate) {
  auto identity = vexa::testing::FakeHa::self_signed({"127.0.0.1", "localhost"});
  vexa::testing::FakeHa ha("t", identity);
  TempFile ca(identity.cert_pem);
  std::vector<std::pair<std::string, std::string>> auth = {{"Authorization", "Bearer t"}};

  // Both the address and the name are in the certificate, so each host verifies against the PEM
  // file given as ca_file.
  Client trusting({}, ca.path);
  for (const char* host : {"127.0.0.1", "localhost"}) {
    auto r = trusting.send(make("GET", ha.url(host) + "/api/", "", auth));
    ASSERT_TRUE(r) << host << ": " << r.error().message;
    EXPECT_EQ(r->status, 200);
  }

  // The system trust store does not know the certificate; nothing is sent.
  Client system_store;
  auto untrusted = system_store.send(make("POST", ha.url() + "/api/services/light/turn_on", "{}", auth));
  ASSERT_FALSE(untrusted);
  EXPECT_EQ(untrusted.error().kind, ErrorKind::NotSent) << untrusted.error().message;

  // A trusted certificate for another name is refused too.
  auto other = vexa::testing::FakeHa::self_signed({"other.example"});
  vexa::testing::FakeHa wrong_name("t", other);
  TempFile other_ca(other.cert_pem);
  // The CA file holds the certificate, but it is issued for "other.example", so host-name
  // verification fails for localhost, again before anything is written.
  auto mismatch = Client({}, other_ca.path).send(make("GET", wrong_name.url("localhost") + "/api/", "", auth));
  ASSERT_FALSE(mismatch);
  EXPECT_EQ(mismatch.error().kind, ErrorKind::NotSent) << mismatch.error().message;
  // The POST to the unverified server must not have reached it; this is what NotSent promises.
  EXPECT_TRUE(ha.requests("POST", "/api/services/light/turn_on").empty());
}

// Answers of several sizes against a body limit of 8 bytes: within it the body is whole; past it the
// request fails naming the limit, or, when it asks to cut, ends with the first 8 bytes marked as cut.
TEST(HttpClient, BodyLimitStopsReceivingAndNeverPassesACutBodyAsWhole) {
  struct Case {
    std::string body;
    bool chunked;  // without Content-Length, so only the bytes themselves tell the size
  };
  const std::string limit_sized(8, 'x');
  // Sizes 0 and 8 fit. 9 bytes goes one over, both with and without Content-Length. 1 MiB goes far
  // over and arrives in many pieces.
  for (const Case& c : std::vector<Case>{{"", false},
                                         {limit_sized, false},
                                         {limit_sized, true},
                                         {limit_sized + "y", false},
                                         {limit_sized + "y", true},
                                         {std::string(1 << 20, 'z'), false}}) {
    SCOPED_TRACE(std::to_string(c.body.size()) + (c.chunked ? " chunked" : ""));
    RawPeer peer([&](const std::string&) -> RawPeer::Reply {
      if (!c.chunked) return answer("HTTP/1.1 200 OK", "", c.body);
      char size[32];
      // Chunk sizes are written in hex. The body goes out as one chunk followed by the closing
      // zero-size chunk.
      std::snprintf(size, sizeof size, "%zx", c.body.size());
      return {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nConnection: close\r\n\r\n" + std::string(size) +
              "\r\n" + c.body + "\r\n0\r\n\r\n"};
    });
    // 8 is the limit set on each request below, and on_body accepts a body exactly that long.
    const bool fits = c.body.size() <= 8;
    for (bool cut : {false, true}) {
      Request request = make("GET", peer.url());
      request.body_limit = 8;
      request.cut_body_at_limit = cut;
      auto r = Client().send(request);
      if (fits) {
        ASSERT_TRUE(r) << r.error().message;
        EXPECT_EQ(r->body, c.body);
        EXPECT_FALSE(r->body_cut);
      } else if (cut) {
        ASSERT_TRUE(r) << r.error().message;
        EXPECT_EQ(r->status, 200);
        // A cut keeps the first 8 bytes, "xxxxxxxx" from "xxxxxxxxy", and the status 200 is still
        // read after the stop.
        EXPECT_EQ(r->body, c.body.substr(0, 8));
        EXPECT_TRUE(r->body_cut);
      } else {
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().kind, ErrorKind::TooLarge);
        // The message states the limit, not the body's size, because receiving stopped before the
        // size was known.
        EXPECT_EQ(r.error().message, "HTTP response body is larger than the limit of 8 bytes");
      }
    }
  }
}

TEST(HttpClient, DefaultBodyLimitComesFromTheOptions) {
  RawPeer peer([](const std::string&) { return answer("HTTP/1.1 200 OK", "", "0123456789"); });
  vexa::http::ClientOptions options;
  // 64 << 20 is the same 64 MiB as 64 * 1024 * 1024.
  EXPECT_EQ(options.default_body_limit, std::size_t{64} << 20);
  options.default_body_limit = 4;
  auto small = Client(options).send(make("GET", peer.url()));
  ASSERT_FALSE(small);
  EXPECT_EQ(small.error().message, "HTTP response body is larger than the limit of 4 bytes");
  // A request's own limit wins over the default.
  Request request = make("GET", peer.url());
  // A 10-byte body fits a limit of 10 exactly.
  request.body_limit = 10;
  auto own = Client(options).send(request);
  ASSERT_TRUE(own) << own.error().message;
  EXPECT_EQ(own->body, "0123456789");
}

TEST(HttpClient, CancelledRequestEndsPromptlyAndIsNeverRetriable) {
  // The flag starts set, so the first request ends before any curl call.
  auto flag = std::make_shared<std::atomic<bool>>(true);
  {
    // Cancelled before it starts: nothing is sent.
    RawPeer peer([](const std::string&) { return answer("HTTP/1.1 200 OK", "", "{}"); });
    Request request = make("POST", peer.url(), "x");
    request.cancelled = flag;
    auto r = Client().send(request);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind, ErrorKind::Cancelled);
    EXPECT_EQ(r.error().message, "HTTP request cancelled");
    EXPECT_TRUE(peer.requests().empty());
  }
  // Cancelled while it waits for an answer that never comes: the wait ends long before the time limit.
  flag->store(false);
  RawPeer silent([&](const std::string&) {
    // The flag is set only after the request has arrived. The progress callback therefore sees it
    // during the wait, not the check before the start.
    flag->store(true);
    return RawPeer::Reply::hanging();
  });
  Request request = make("GET", silent.url(), "", {}, std::chrono::minutes(10));
  request.cancelled = flag;
  const auto start = std::chrono::steady_clock::now();
  auto r = Client().send(request);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind, ErrorKind::Cancelled) << r.error().message;
  // The ten-minute limit would otherwise keep the client waiting. The progress callback polls
  // about once a second, so one minute leaves wide room.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::minutes(1));
}

TEST(PathSegment, EncodesEverythingButUnreservedAndRefusesDotSegments) {
  struct Case {
    std::string_view in;
    std::string_view out;
  };
  // Only letters, digits and "-._~" survive. "%2e" becomes "%252e" because the percent sign itself
  // is escaped, so decoding once gives back "%2e" and not a dot.
  for (auto c : std::vector<Case>{{"light.kitchen_2", "light.kitchen_2"},
                                  {"a-b~c", "a-b~c"},
                                  {"../config", "..%2Fconfig"},
                                  {"x?y#z", "x%3Fy%23z"},
                                  {"a b+c", "a%20b%2Bc"},
                                  {"%2e", "%252e"},
                                  {"é", "%C3%A9"}}) {
    auto r = vexa::http::encode_path_segment(c.in);
    ASSERT_TRUE(r) << c.in;
    EXPECT_EQ(*r, c.out);
  }
  // Empty, "." and ".." would change which resource the path names, so they are errors rather than
  // encoded.
  for (auto bad : {"", ".", ".."}) EXPECT_FALSE(vexa::http::encode_path_segment(bad)) << bad;
}

TEST(PercentEncoding, KeepsLettersDigitsAndTheGivenBytes) {
  // With nothing kept, "-", ".", "_", "~", "/" and "%" are escaped too, and DEL and UTF-8 bytes
  // become upper-case hex.
  EXPECT_EQ(vexa::http::percent_encode("aZ09 -._~/%\x7F\xC3\xA9"), "aZ09%20%2D%2E%5F%7E%2F%25%7F%C3%A9");
  EXPECT_EQ(vexa::http::percent_encode("a b/c?d=e#f", "/?="), "a%20b/c?d=e%23f");
  EXPECT_EQ(vexa::http::percent_encode(std::string_view("\0x", 2)), "%00x");
  EXPECT_EQ(vexa::http::percent_encode(""), "");
}

TEST(PercentDecoding, DecodesEachWellFormedTripleOnly) {
  EXPECT_EQ(vexa::http::percent_decode("a%20b%2fc%2F%C3%A9"), "a b/c/\xC3\xA9");
  // No malformed or short escape is touched, and "+" stays a plus, since this is not form
  // decoding.
  EXPECT_EQ(vexa::http::percent_decode("100%+%zz%4%"), "100%+%zz%4%");
  EXPECT_EQ(vexa::http::percent_decode("%41%4"), "A%4");
  EXPECT_EQ(vexa::http::percent_decode("%2541"), "%41");
  EXPECT_EQ(vexa::http::percent_decode("%00"), std::string(1, '\0'));
}

TEST(FormEncoding, FollowsTheFormSerialisation) {
  // Form encoding keeps "*", escapes "~" and writes a space as "+".
  EXPECT_EQ(vexa::http::form_encode("a b:c*-._~/é"), "a+b%3Ac*-._%7E%2F%C3%A9");
  struct Case {
    std::string url;
    std::string out;
  };
  std::vector<std::pair<std::string, std::string>> pairs{{"entity", "light.x"}, {"end time", "2024-01-01T00:00"}};
  // A URL with no query gets "?", an existing query gets "&", and a bare trailing "?" gets nothing
  // added.
  for (auto c : std::vector<Case>{{"/p", "/p?entity=light.x&end+time=2024-01-01T00%3A00"},
                                  {"/p?a=1", "/p?a=1&entity=light.x&end+time=2024-01-01T00%3A00"},
                                  {"/p?", "/p?entity=light.x&end+time=2024-01-01T00%3A00"}}) {
    EXPECT_EQ(vexa::http::append_query(c.url, pairs), c.out);
  }
  // With no pairs even a URL without a query stays unchanged, with no stray "?".
  EXPECT_EQ(vexa::http::append_query("/p", {}), "/p");
}

}  // namespace
