/*
 * Serves a small HTTP listener for a local callback. bind opens an IPv4 socket, and the
 * constructor starts an acceptor thread that gives each connection its own reader thread. Readers
 * parse the request line and headers within a time limit, then queue a Request; next() blocks
 * until a request, an acceptor failure or shutdown. A Request owns its connection and answers it
 * once, and one never answered gets an empty 500 when destroyed. mutex_ guards the queue, the
 * reader lists, failure_ and stopping_, and the acceptor joins finished readers on its next pass.
 */
#include "auth/callback_listener.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <boost/beast/http/empty_body.hpp>
#include <boost/beast/http/parser.hpp>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <system_error>

#include "fmt/format.h"

namespace suitebridge::auth {

namespace http = boost::beast::http;

namespace {

// A connection that sends no complete request within this time is closed (browsers open spare
// connections that may never carry a request).
constexpr auto kReadLimit = std::chrono::seconds(60);
// Caps the bytes the parser accepts for the request line and headers; a larger header ends the
// parse with an error and the connection is closed.
constexpr std::size_t kHeaderLimit = 16 * 1024;
// Connections read at the same time; a browser opens a handful. Beyond this a new connection is
// closed at once rather than given a thread of its own.
constexpr std::size_t kMaxReading = 64;

// Only statuses named here get their reason phrase; any other code is sent with "Unknown".
std::string_view reason(int status) {
  switch (status) {
    case 200: return "OK";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 500: return "Internal Server Error";
    default: return "Unknown";
  }
}

void send_all(int fd, std::string_view data) {
  while (!data.empty()) {
    // MSG_NOSIGNAL stops a peer that already closed from raising SIGPIPE. Partial sends loop until
    // all data is gone.
    ssize_t n = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    // Any error other than EINTR, or a zero-byte send, drops the rest silently; the caller closes
    // the connection regardless.
    if (n <= 0) return;
    data.remove_prefix(static_cast<std::size_t>(n));
  }
}

void close_connection(int fd) {
  ::shutdown(fd, SHUT_WR);
  ::close(fd);
}

}  // namespace

CallbackListener::Request::Request(int fd, std::string method, std::string target)
    : fd_(fd), method_(std::move(method)), target_(std::move(target)) {}

CallbackListener::Request::Request(Request&& other) noexcept
    : fd_(other.fd_), method_(std::move(other.method_)), target_(std::move(other.target_)) {
  // -1 marks the moved-from object so its destructor neither answers nor closes the connection.
  other.fd_ = -1;
}

CallbackListener::Request::~Request() {
  if (fd_ >= 0) {
    // Reached only when respond was never called on this Request.
    send_all(fd_, "HTTP/1.1 500 Internal Server Error\r\ncontent-length: 0\r\nconnection: close\r\n\r\n");
    close_connection(fd_);
  }
}

void CallbackListener::Request::respond(int status, std::string_view content_type, std::string_view body) {
  // A second respond on the same Request does nothing.
  if (fd_ < 0) return;
  std::string reply = fmt::format("HTTP/1.1 {} {}\r\ncontent-type: {}\r\ncontent-length: {}\r\nconnection: close\r\n\r\n",
                                  status, reason(status), content_type, body.size());
  reply += body;
  send_all(fd_, reply);
  close_connection(fd_);
  fd_ = -1;
}

vexa::Result<std::unique_ptr<CallbackListener>> CallbackListener::bind(const std::string& host, std::uint16_t port) {
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(port);
  // Only numeric IPv4 text is accepted; a host name fails here.
  if (::inet_pton(AF_INET, host.c_str(), &addr.sin_addr) != 1) {
    return vexa::fail(fmt::format("invalid listen address {}", host));
  }
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return vexa::fail(std::strerror(errno));
  int one = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, 64) != 0) {
    int err = errno;
    ::close(fd);
    return vexa::fail(std::strerror(err));
  }
  socklen_t len = sizeof addr;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  return std::unique_ptr<CallbackListener>(new CallbackListener(fd, ntohs(addr.sin_port)));
}

CallbackListener::CallbackListener(int fd, std::uint16_t port) : listen_fd_(fd), port_(port) {
  acceptor_ = std::thread([this] { accept_loop(); });
}

CallbackListener::~CallbackListener() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    // Shutting down each reading socket wakes its reader from poll or recv so it can finish.
    for (int fd : reading_fds_) ::shutdown(fd, SHUT_RDWR);
  }
  // Wakes callers blocked in next(), which then see stopping_ and return "listener closed".
  ready_.notify_all();
  ::shutdown(listen_fd_, SHUT_RDWR);
  // The acceptor is joined before the listening descriptor is closed, so accept4 never runs on a
  // closed or reused descriptor.
  acceptor_.join();
  ::close(listen_fd_);
  for (auto& t : readers_) t.join();  // no new readers once the acceptor has ended
  queue_.clear();  // unanswered requests get their empty 500
}

void CallbackListener::accept_loop() {
  for (;;) {
    int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
    // Saved at once, because later calls in this pass may overwrite errno.
    const int error = errno;
    std::list<std::thread> finished;
    bool stop = false;
    {
      std::lock_guard lock(mutex_);
      // The threads are collected under the lock but joined after it is released. A reader whose
      // id is listed may still hold mutex_ while it returns, so joining inside the lock could
      // deadlock.
      finished = take_finished_locked();
      if (stopping_) {
        if (fd >= 0) ::close(fd);
        stop = true;
      } else if (fd >= 0) {
        start_reader_locked(fd);
      } else if (error == EINTR || error == ECONNABORTED || error == EPROTO || error == EMFILE || error == ENFILE ||
                 error == ENOBUFS || error == ENOMEM || error == EPERM) {
        // Failures of one connection (it was reset before it was taken, for example) or a passing lack
        // of resources do not end the listener.
      } else {
        failure_ = std::strerror(error);
        ready_.notify_all();
        stop = true;
      }
    }
    for (auto& t : finished) t.join();
    if (stop) return;
    // Resource errors such as EMFILE back off 50 ms instead of spinning; EINTR and ECONNABORTED
    // retry at once.
    if (fd < 0 && error != EINTR && error != ECONNABORTED) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

void CallbackListener::start_reader_locked(int fd) {
  // The limit counts connections still being read, not requests already queued.
  if (reading_fds_.size() >= kMaxReading) {
    close_connection(fd);
    return;
  }
  try {
    readers_.emplace_back([this, fd] { read_request(fd); });
  } catch (const std::system_error&) {
    // No thread to spare: this connection goes unanswered, the listener carries on.
    close_connection(fd);
    return;
  }
  // The caller holds mutex_, so the new reader cannot remove this fd from the list before it is
  // added.
  reading_fds_.push_back(fd);
}

std::list<std::thread> CallbackListener::take_finished_locked() {
  std::list<std::thread> finished;
  for (const auto id : finished_) {
    auto it = std::find_if(readers_.begin(), readers_.end(), [id](const std::thread& t) { return t.get_id() == id; });
    // splice moves the list node, so the std::thread is handed over without being copied.
    if (it != readers_.end()) finished.splice(finished.end(), readers_, it);
  }
  finished_.clear();
  return finished;
}

void CallbackListener::read_request(int fd) {
  http::request_parser<http::empty_body> parser;
  parser.header_limit(kHeaderLimit);
  parser.eager(true);
  boost::beast::error_code ec;
  std::string pending;
  char buf[4096];
  const auto deadline = std::chrono::steady_clock::now() + kReadLimit;
  bool complete = false;
  while (!complete) {
    // Remaining time is recomputed on each pass, so the 60 s deadline covers the whole request
    // rather than each read.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    pollfd p{fd, POLLIN, 0};
    int r = ::poll(&p, 1, static_cast<int>(left.count()));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) break;
    ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    pending.append(buf, static_cast<std::size_t>(n));
    while (!pending.empty() && !parser.is_done()) {
      std::size_t used = parser.put(boost::asio::buffer(pending), ec);
      // need_more means the buffered bytes end mid-header. They stay in pending and the loop waits
      // for more input.
      if (ec == http::error::need_more) {
        ec = {};
        break;
      }
      if (ec) break;
      pending.erase(0, used);
    }
    if (ec) break;
    complete = parser.is_done();
  }
  std::lock_guard lock(mutex_);
  // The reader registers itself under the lock, so the acceptor's next pass joins it.
  finished_.push_back(std::this_thread::get_id());
  reading_fds_.erase(std::remove(reading_fds_.begin(), reading_fds_.end(), fd), reading_fds_.end());
  // A timeout, a closed peer, a parse error or shutdown closes the connection without a reply.
  if (!complete || stopping_) {
    close_connection(fd);
    return;
  }
  const auto& req = parser.get();
  // From here the queued Request owns the fd and must answer or close it.
  queue_.emplace_back(fd, std::string(req.method_string()), std::string(req.target()));
  ready_.notify_all();
}

vexa::Result<CallbackListener::Request> CallbackListener::next() {
  std::unique_lock lock(mutex_);
  // Queued requests are handed out before a failure or shutdown is reported.
  ready_.wait(lock, [&] { return !queue_.empty() || !failure_.empty() || stopping_; });
  if (!queue_.empty()) {
    Request r = std::move(queue_.front());
    queue_.pop_front();
    return r;
  }
  return vexa::fail(failure_.empty() ? std::string("listener closed") : failure_);
}

}  // namespace suitebridge::auth
