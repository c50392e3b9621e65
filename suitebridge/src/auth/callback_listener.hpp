#pragma once
// The loopback HTTP listener that receives the OAuth redirect. Connections are accepted and read in the
// background; complete requests are handed over one at a time by `next`. A request that is dropped
// without an answer gets an empty 500 reply. Every reply closes its connection.
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "vexa/error.hpp"

namespace suitebridge::auth {

class CallbackListener {
 public:
  class Request {
   public:
    Request(int fd, std::string method, std::string target);
    Request(Request&& other) noexcept;
    Request& operator=(Request&&) = delete;
    ~Request();

    [[nodiscard]] const std::string& method() const { return method_; }
    // The request target as sent: path and query, undecoded.
    [[nodiscard]] const std::string& target() const { return target_; }
    // Sends the reply and closes the connection; a failure to send is ignored.
    void respond(int status, std::string_view content_type, std::string_view body);

   private:
    int fd_;
    std::string method_;
    std::string target_;
  };

  // Listens on host:port (port 0: any free port). The error text is the system's message.
  static vexa::Result<std::unique_ptr<CallbackListener>> bind(const std::string& host, std::uint16_t port);
  ~CallbackListener();
  CallbackListener(const CallbackListener&) = delete;
  CallbackListener& operator=(const CallbackListener&) = delete;

  [[nodiscard]] std::uint16_t port() const { return port_; }

  // Waits, without a time limit, for the next complete request. Fails only when the listener itself
  // fails (the text is the system's message).
  vexa::Result<Request> next();

 private:
  CallbackListener(int fd, std::uint16_t port);
  void accept_loop();
  // Starts a reader for a new connection, or closes it when too many are being read already.
  void start_reader_locked(int fd);
  // Moves the threads of readers that have ended out of `readers_`, for joining without the lock.
  std::list<std::thread> take_finished_locked();
  void read_request(int fd);

  int listen_fd_;
  std::uint16_t port_;
  std::mutex mutex_;
  std::condition_variable ready_;
  bool stopping_ = false;
  std::string failure_;
  std::deque<Request> queue_;
  std::vector<int> reading_fds_;
  std::list<std::thread> readers_;
  std::vector<std::thread::id> finished_;  // readers that have ended and wait to be joined
  std::thread acceptor_;
};

}  // namespace suitebridge::auth
