#pragma once
// The MCP stdio server framework: JSON-RPC 2.0, one message per line in each direction.
//
//   vexa::mcp::Service service(STDIN_FILENO, STDOUT_FILENO, dispatch, options);
//   if (auto ok = service.handshake(); !ok) { /* log and fail with ok.error() */ }
//   service.run();   // returns when standard input ends
//
// After the handshake every request runs as a task of its own on threads started on demand, so
// requests are answered concurrently and possibly out of order. Tool calls (`tools/call`) run on
// threads of their own, apart from every other request, so that no number of slow calls holds up a
// `ping`, a `tools/list` or any other request; fixed answers named in `inline_methods` are given by
// the reading thread itself. A tool call that cannot start within its time limit, because as many
// calls as the cap allows are running, is answered with an error rather than kept waiting. Each
// answer is written whole, as one line, under one lock; an answer too long for one message is
// replaced by an error. Notifications are never answered; "notifications/cancelled" sets the
// cancellation flag of the named request's context, and a request cancelled before it started is
// never started (nor answered). `run` returns at end of input without waiting for requests still
// running: those are abandoned, and the program is expected to end the process soon after (with
// std::_Exit or std::quick_exit, since abandoned calls may still be using shared objects).
// The process should ignore SIGPIPE so that a vanished client turns into write errors.
#include <chrono>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "vexa/error.hpp"
#include "vexa/mcp/types.hpp"

namespace vexa::mcp {

// The framework's own log target.
inline constexpr std::string_view kLogTarget = "vexa::mcp";

// JSON-RPC error codes.
inline constexpr int kParseError = -32700;
inline constexpr int kInvalidRequest = -32600;
inline constexpr int kMethodNotFound = -32601;
inline constexpr int kInvalidParams = -32602;
inline constexpr int kInternalError = -32603;

// One client request as the framework hands it to the server.
struct Request {
  std::string method;
  // The request id as JSON text (a string literal or an integer), echoed in the answer.
  std::string id_json;
  // The `params` object; null when the request carries none (or carries null). Owned by this request,
  // so a handler may move members out of it.
  std::shared_ptr<nlohmann::ordered_json> params;
};

using Handler = std::function<Outcome(Request request, RequestContext context)>;

// A server's methods by name. Unknown methods get -32601 with the method name as the message.
class MethodTable {
 public:
  void add(std::string method, Handler handler);
  // A method whose answer is always the same result object (JSON text).
  void add_result(std::string method, std::string result_json);
  // A method answered with -32601 whose message is the method name.
  void add_not_found(std::string method);
  Outcome dispatch(Request request, RequestContext context) const;
  // The table as a Handler; the table must outlive it.
  Handler handler() const;

 private:
  std::map<std::string, Handler, std::less<>> handlers_;
};

// The answers every server here gives alike: `ping` (empty result), `prompts/list`, `resources/list`,
// `resources/templates/list` (empty lists), `completion/complete` (empty values), and -32601 with the
// method name for `prompts/get`, `resources/read`, `resources/subscribe`, `resources/unsubscribe` and
// `logging/setLevel`.
void add_standard_methods(MethodTable& table);

struct ServeOptions {
  // Chooses the protocol version of the answer to the handshake's `initialize` from the version the
  // client asked for and the one the server's answer offers. Called only when the client sent a
  // version and the answer carries one; when unset the server's answer goes out unchanged.
  std::function<std::string(std::string_view requested, std::string_view offered)> negotiate_version;
  // The most threads that run requests other than tool calls at once; 0 means the default below.
  // Threads start when a request finds none idle. With one thread such requests are answered in the
  // order they came.
  std::size_t worker_threads = 0;
  static constexpr std::size_t kDefaultWorkerThreads = 4;
  // Methods answered on the reading thread as soon as they are read, with no thread to start or wake:
  // only for handlers that answer at once (fixed answers such as `ping` or `tools/list`). They are
  // answered at once whatever else runs, possibly ahead of requests read before them.
  std::vector<std::string> inline_methods = {};
  // The methods that run tools, and the most threads that run them at once (0: the default below).
  // Tool calls block on network I/O, each with its own time limit, so the cap is sized for many calls
  // waiting at once rather than for the processor count; threads still start only when needed.
  std::vector<std::string> call_methods = {"tools/call"};
  std::size_t call_threads = 0;
  static constexpr std::size_t kDefaultCallThreads = 64;
  // How long a tool call may wait for a thread when `call_threads` calls are running: the call's own
  // time limit. A call that has not started by then is answered with error -32603 ("Server busy: ...")
  // and never runs.
  std::chrono::milliseconds call_queue_limit = std::chrono::seconds(30);
  // Deepest nesting of arrays and objects accepted in a message.
  std::size_t max_depth = 128;
  // The longest message (line) read. A longer line is answered with -32600 (id null) and skipped up
  // to its line break without being kept.
  std::size_t max_message_bytes = kDefaultMaxMessageBytes;
  static constexpr std::size_t kDefaultMaxMessageBytes = std::size_t{64} << 20;
  // Every answer line, its line break included, stays below this size (the official MCP client drops
  // the connection on a larger message): a longer answer is replaced by error -32603 naming the limit.
  std::size_t max_answer_bytes = kDefaultMaxAnswerBytes;
  static constexpr std::size_t kDefaultMaxAnswerBytes = std::size_t{10} << 20;
};

// Reads up to `size` bytes of the client's messages into `buffer`: the count read, 0 at the end of
// the input, or -1 with errno set on a read error.
using InputSource = std::function<std::ptrdiff_t(char* buffer, std::size_t size)>;

// The answer line (without the newline) for a request id and an outcome. A result text that holds
// line breaks (only possible between tokens of valid JSON) is put on one line.
std::string answer_line(std::string_view id_json, const Outcome& outcome);

// Keeps a server's resident memory flat under sustained load. Tool calls run on up to 64 threads, and
// glibc would give each its own allocation arena whose freed memory the others never reuse. This
// keeps a few shared arenas (the calls wait on the network, not on the allocator), and keeps the size
// from which blocks are mapped on their own (and unmapped when freed) from rising after every large
// block freed, which would move large answers into the arenas. Call first thing in main, before any
// thread starts.
void limit_allocator_growth();

class Service {
 public:
  // Reads messages from `in_fd` and writes answers to `out_fd` (a duplicate of it is kept, so answers
  // of abandoned calls never reach a descriptor that was closed and reused).
  Service(int in_fd, int out_fd, Handler dispatch, ServeOptions options = {});
  // Reads messages from `input` instead of a descriptor.
  Service(InputSource input, int out_fd, Handler dispatch, ServeOptions options = {});
  ~Service();
  Service(const Service&) = delete;
  Service& operator=(const Service&) = delete;

  // The initialisation handshake: the `initialize` request (answered by the dispatcher, with the
  // protocol version negotiated), then the `notifications/initialized` notification. Errors:
  //   "connection closed: initialized request" / "connection closed: initialize notification"
  //   "expect initialized request, but received: <message>"
  //   "expect initialized notification, but received: <message>"
  //   "Send message error <error>, when sending initialize response" (or "sending error response")
  //   "initialize request failed: <message>" when the dispatcher answers initialize with an error.
  Result<void> handshake();

  // Serves requests until the input ends; gives the reason for the end ("input closed" or the read
  // error). Requests still running are abandoned.
  std::string run();

  // The `params` of the first `initialize` request (JSON text), empty before the handshake.
  const std::string& client_params() const { return client_params_; }

  struct Shared;

 private:
  enum class LineKind { Message, TooLong, End };

  InputSource input_;
  std::shared_ptr<Shared> shared_;
  std::string buffer_;        // bytes read and not yet handed out, from `consumed_` on
  std::size_t consumed_ = 0;
  std::size_t scanned_ = 0;   // no line break in buffer_ before this offset
  bool skipping_ = false;     // dropping the rest of a line that was too long
  bool input_closed_ = false;
  std::string read_error_;
  std::string client_params_;

  // The next complete line (a view into the buffer, valid until the next call), a line that was too
  // long (dropped), or the end of input (an unterminated last line is dropped).
  LineKind next_line(std::string_view& line);
  // Reads one chunk of input into the buffer (or drops it while skipping a long line).
  void read_chunk();
  // Drops the bytes already handed out, and memory a long line left behind.
  void compact_buffer();
};

}  // namespace vexa::mcp
