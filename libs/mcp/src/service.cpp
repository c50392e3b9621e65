/*
 * Serves MCP over one input and one output descriptor. next_line cuts the input into lines,
 * classify sorts each line into a request, notification, client response or invalid message, and
 * run answers invalid ones at once, answers inline methods on the reading thread, and hands every
 * other request to one of two worker pools. handshake must run before run and accepts only
 * initialize, then notifications/initialized. The output descriptor, dispatcher, options, write
 * lock and cancel flags live in Shared, which every job holds by shared_ptr, so a job can outlive
 * the Service and still write its answer.
 */
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <unordered_map>

#include <nlohmann/json.hpp>

#include "vexa/json_text.hpp"
#include "vexa/log.hpp"
#include "vexa/mcp/server.hpp"
#include "worker_pool.hpp"

namespace vexa::mcp {

using nlohmann::ordered_json;

// State shared between the reading thread and the workers. Jobs hold it alive, so answers of calls
// that outlive the Service still have a lock and a descriptor to write to.
struct Service::Shared {
  int out_fd = -1;
  Handler dispatch;
  ServeOptions options;

  std::mutex write_mutex;

  std::mutex inflight_mutex;
  std::unordered_map<std::string, std::shared_ptr<std::atomic<bool>>> inflight;  // id JSON -> cancel flag

  // Tool calls, and every other request, each on threads of their own.
  std::shared_ptr<detail::WorkerPool> requests;
  std::shared_ptr<detail::WorkerPool> calls;

  ~Shared() {
    if (out_fd >= 0) ::close(out_fd);
  }

  // The lock makes each answer one uninterrupted line even when several workers answer at once;
  // the loop repeats because write may take fewer bytes than offered, and retries after EINTR.
  Result<void> write_line(std::string line) {
    line.push_back('\n');
    std::lock_guard lock(write_mutex);
    std::string_view rest = line;
    while (!rest.empty()) {
      const auto n = ::write(out_fd, rest.data(), rest.size());
      if (n < 0) {
        if (errno == EINTR) continue;
        return fail(std::strerror(errno));
      }
      rest.remove_prefix(static_cast<std::size_t>(n));
    }
    return {};
  }

  // The answer line, or the error that replaces an answer too long for one message.
  std::string bounded_answer_line(std::string_view id_json, const Outcome& outcome) const {
    std::string line = answer_line(id_json, outcome);
    // The line break counts toward the limit: with 2048, a 2047-character line makes 2048 bytes
    // and is replaced, so every written line stays strictly below the limit.
    if (line.size() + 1 < options.max_answer_bytes) return line;
    VLOG_WARN(kLogTarget, "the answer to request {} is {} bytes long; answering with an error instead", id_json,
              line.size() + 1);
    // The replacement line is not measured against the limit again.
    return answer_line(id_json, std::unexpected(RpcError{kInternalError, answer_too_long_message(line.size() + 1), {}}));
  }

  std::string answer_too_long_message(std::size_t size) const {
    return "Internal error: the answer is " + std::to_string(size) + " bytes long; one message must stay below " +
           std::to_string(options.max_answer_bytes) + " bytes" + mebibytes(options.max_answer_bytes);
  }

  Result<void> send_answer(std::string_view id_json, const Outcome& outcome) {
    return write_line(bounded_answer_line(id_json, outcome));
  }

  void write_answer(std::string_view id_json, const Outcome& outcome) {
    if (auto ok = send_answer(id_json, outcome); !ok) {
      VLOG_WARN(kLogTarget, "could not write the answer to request {}: {}", id_json, ok.error().message);
    }
  }

  // Erases only when the stored flag is this request's own: a later request reusing the same id
  // text has replaced the entry, and its flag must stay reachable by a cancellation.
  void forget(const std::string& id_json, const std::shared_ptr<std::atomic<bool>>& flag) {
    std::lock_guard lock(inflight_mutex);
    if (auto it = inflight.find(id_json); it != inflight.end() && it->second == flag) inflight.erase(it);
  }

  // Called both by run at the end of input and by ~Service.
  void close_pools() {
    requests->close();
    calls->close();
  }

  // " (10 MiB)" for a whole number of mebibytes, else nothing.
  static std::string mebibytes(std::size_t bytes) {
    // 10 << 20 gives " (10 MiB)"; 2048 is not a whole number of mebibytes and gives an empty
    // string.
    constexpr std::size_t kMiB = std::size_t{1} << 20;
    return bytes % kMiB == 0 ? " (" + std::to_string(bytes / kMiB) + " MiB)" : std::string();
  }
};

namespace {

// A message read from the client, sorted by what it asks of the server.
struct Incoming {
  enum class Kind { Invalid, Request, Notification, Response } kind = Kind::Invalid;
  ordered_json message;
  // Stays "null" when the id is absent or of a kind not accepted, so such messages are answered
  // with id null.
  std::string id_json = "null";
  std::string method;
  std::shared_ptr<ordered_json> params;
  RpcError error;  // for Invalid: the answer that is due
  // Set once the line is JSON; the handshake keeps waiting after a parse error but stops on any
  // other wrong message.
  bool parsed = false;
};

Incoming invalid(Incoming in, int code, std::string message) {
  in.kind = Incoming::Kind::Invalid;
  in.error = RpcError{code, std::move(message), {}};
  return in;
}

// Checks run in order: JSON, object, id, method, params, then whether an id was present, so the
// first failure decides the error answered.
Incoming classify(std::string_view line, std::size_t max_depth) {
  Incoming in;
  std::string parse_error;
  auto parsed = json::parse_ordered(line, &parse_error, max_depth);
  if (!parsed) return invalid(std::move(in), kParseError, "Parse error: " + parse_error);
  in.parsed = true;
  in.message = std::move(*parsed);
  if (!in.message.is_object()) return invalid(std::move(in), kInvalidRequest, "Invalid Request: not a JSON-RPC object");

  const auto id = in.message.find("id");
  const bool has_id = id != in.message.end();
  // An id that is a float, boolean, null, object or array is not valid; the message is then
  // answered with id null.
  const bool valid_id = has_id && (id->is_string() || id->is_number_integer() || id->is_number_unsigned());
  if (valid_id) in.id_json = json::dump(*id);

  const auto method = in.message.find("method");
  if (method == in.message.end()) {
    // With no method, only a message with a valid id and a result or error counts as the client's
    // response; anything else is invalid.
    if (valid_id && (in.message.contains("result") || in.message.contains("error"))) {
      in.kind = Incoming::Kind::Response;
      return in;
    }
    return invalid(std::move(in), kInvalidRequest, "Invalid Request: no method");
  }
  if (!method->is_string()) return invalid(std::move(in), kInvalidRequest, "Invalid Request: method must be a string");
  in.method = method->get<std::string>();

  if (auto params = in.message.find("params"); params != in.message.end() && !params->is_null()) {
    // Params that are not an object are refused only when an id is present; a notification, which
    // gets no answer, keeps them.
    if (!params->is_object() && has_id) {
      return invalid(std::move(in), kInvalidParams, "Invalid params: params must be an object");
    }
    in.params = std::make_shared<ordered_json>(std::move(*params));
  }
  // Any id, valid or not, makes the message a request rather than a notification, so a bad id
  // still gets an error answer.
  if (!has_id) {
    in.kind = Incoming::Kind::Notification;
    return in;
  }
  if (!valid_id) return invalid(std::move(in), kInvalidRequest, "Invalid Request: id must be a string or an integer");
  in.kind = Incoming::Kind::Request;
  return in;
}

// The method is copied before the request is moved into the handler, for the log lines. Every
// exception becomes a -32603 outcome, so a throwing handler still gets an answer and the thread
// that called it carries on.
Outcome call_handler(const Handler& dispatch, Request request, RequestContext context) {
  const std::string method = request.method;
  try {
    return dispatch(std::move(request), std::move(context));
  } catch (const std::exception& e) {
    VLOG_ERROR(kLogTarget, "handler of {} failed: {}", method, e.what());
    return std::unexpected(RpcError{kInternalError, std::string("Internal error: ") + e.what(), {}});
  } catch (...) {
    VLOG_ERROR(kLogTarget, "handler of {} failed", method);
    return std::unexpected(RpcError{kInternalError, "Internal error", {}});
  }
}

// Appends JSON text on one line: valid JSON holds line breaks only between tokens, where they can go.
void append_one_line(std::string& out, std::string_view json_text) {
  if (json_text.find_first_of("\r\n") == std::string_view::npos) {
    out += json_text;
    return;
  }
  // Valid JSON holds raw CR or LF only as whitespace between tokens, as strings escape them, so
  // dropping them keeps the meaning.
  for (char c : json_text) {
    if (c != '\n' && c != '\r') out.push_back(c);
  }
}

}  // namespace

std::string answer_line(std::string_view id_json, const Outcome& outcome) {
  // The id is inserted as it is, since id_json is already JSON text from classify or the literal
  // null.
  std::string out = R"({"jsonrpc":"2.0","id":)";
  out += id_json;
  if (outcome) {
    out += R"(,"result":)";
    // An empty result text is written as {} so the answer stays valid JSON.
    append_one_line(out, outcome->empty() ? std::string_view("{}") : std::string_view(*outcome));
    out += '}';
    return out;
  }
  out += R"(,"error":{"code":)";
  out += std::to_string(outcome.error().code);
  out += R"(,"message":)";
  // The message is written as a quoted JSON string, so any text a handler or exception gives stays
  // on the line.
  json::append_quoted(out, outcome.error().message);
  if (!outcome.error().data_json.empty()) {
    out += R"(,"data":)";
    append_one_line(out, outcome.error().data_json);
  }
  out += "}}";
  return out;
}

namespace {

InputSource read_descriptor(int fd) {
  // read returns -1 with errno set on failure, as InputSource expects.
  return [fd](char* buffer, std::size_t size) -> std::ptrdiff_t { return ::read(fd, buffer, size); };
}

// "30 s" or "250 ms".
std::string describe(std::chrono::milliseconds limit) {
  // 30000 gives "30 s"; 20 gives "20 ms"; 1500 gives "1500 ms".
  if (limit.count() % 1000 == 0) return std::to_string(limit.count() / 1000) + " s";
  return std::to_string(limit.count()) + " ms";
}

bool contains(const std::vector<std::string>& methods, std::string_view method) {
  return std::find(methods.begin(), methods.end(), method) != methods.end();
}

// Lines of only spaces, tabs or CR are skipped with no answer.
bool is_blank(std::string_view line) { return line.find_first_not_of(" \t\r") == std::string_view::npos; }

}  // namespace

Service::Service(int in_fd, int out_fd, Handler dispatch, ServeOptions options)
    : Service(read_descriptor(in_fd), out_fd, std::move(dispatch), std::move(options)) {}

Service::Service(InputSource input, int out_fd, Handler dispatch, ServeOptions options)
    : input_(std::move(input)), shared_(std::make_shared<Shared>()) {
  // The duplicate is owned by Shared and closed only when the last holder lets go of it.
  shared_->out_fd = ::dup(out_fd);
  shared_->dispatch = std::move(dispatch);
  shared_->options = std::move(options);
  const ServeOptions& o = shared_->options;
  // A thread count of 0 in the options selects the class default.
  shared_->requests =
      detail::WorkerPool::create(o.worker_threads != 0 ? o.worker_threads : ServeOptions::kDefaultWorkerThreads);
  shared_->calls = detail::WorkerPool::create(o.call_threads != 0 ? o.call_threads : ServeOptions::kDefaultCallThreads);
}

// Jobs that still hold Shared keep it alive after this.
Service::~Service() { shared_->close_pools(); }

void Service::compact_buffer() {
  buffer_.erase(0, consumed_);
  // Offsets shift by the erased bytes: with consumed_ 10 and scanned_ 15, scanned_ becomes 5.
  scanned_ -= std::min(scanned_, consumed_);
  consumed_ = 0;
  // A long message leaves a large allocation behind: give it back once the buffer is nearly empty.
  constexpr std::size_t kKeptCapacity = std::size_t{1} << 20;
  // Shrinks only once the buffer holds more than 1 MiB of capacity but under 256 KiB of data.
  if (buffer_.capacity() > kKeptCapacity && buffer_.size() < kKeptCapacity / 4) buffer_.shrink_to_fit();
}

void Service::read_chunk() {
  char chunk[65536];
  const auto n = input_(chunk, sizeof chunk);
  if (n > 0) {
    std::string_view data(chunk, static_cast<std::size_t>(n));
    if (skipping_) {
      const auto nl = data.find('\n');
      // While skipping, a chunk without a line break is thrown away whole; with one, only the
      // bytes after it are kept.
      if (nl == std::string_view::npos) return;  // still inside the long line: nothing is kept
      skipping_ = false;
      data.remove_prefix(nl + 1);
    }
    buffer_.append(data);
  } else if (n == 0) {
    input_closed_ = true;
  } else if (errno != EINTR) {
    read_error_ = std::string("read error: ") + std::strerror(errno);
    input_closed_ = true;
  }
}

Service::LineKind Service::next_line(std::string_view& line) {
  const std::size_t limit = shared_->options.max_message_bytes;
  for (;;) {
    if (!skipping_) {
      // Searches only from scanned_, so bytes already searched are not searched again as chunks
      // arrive.
      const auto nl = buffer_.find('\n', scanned_);
      if (nl != std::string::npos) {
        std::string_view text(buffer_.data() + consumed_, nl - consumed_);
        consumed_ = scanned_ = nl + 1;
        // Measured before the CR is removed: with a limit of 1024, 1024 bytes plus CR count as too
        // long. The line's break is already read, so no skipping is needed.
        if (text.size() > limit) return LineKind::TooLong;
        if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
        line = text;
        return LineKind::Message;
      }
      scanned_ = buffer_.size();
      // With a limit of 1024, 1025 buffered bytes without a break can only be part of a long line:
      // they are dropped and read_chunk discards input up to the next break.
      if (buffer_.size() - consumed_ > limit) {
        // Too long already: drop what is kept and skip the rest of the line as it arrives.
        buffer_.clear();
        consumed_ = scanned_ = 0;
        compact_buffer();
        skipping_ = true;
        return LineKind::TooLong;
      }
      // Drops handed-out bytes before reading more, so the buffer holds at most one partial line.
      compact_buffer();
    }
    // Checked only once no complete line is left, so every line that ended before the input did is
    // still handed out.
    if (input_closed_) {
      if (!skipping_ && !buffer_.empty()) {
        VLOG_DEBUG(kLogTarget, "dropping {} bytes after the last line break", buffer_.size());
      }
      buffer_.clear();
      consumed_ = scanned_ = 0;
      return LineKind::End;
    }
    read_chunk();
  }
}

namespace {

Outcome message_too_long(std::size_t limit) {
  return std::unexpected(RpcError{kInvalidRequest,
                                  "Invalid Request: the message is longer than the limit of " + std::to_string(limit) +
                                      " bytes" + Service::Shared::mebibytes(limit),
                                  {}});
}

}  // namespace

Result<void> Service::handshake() {
  std::string_view line;
  Shared& s = *shared_;

  // The client's `initialize` request.
  Incoming init;
  for (;;) {
    const LineKind kind = next_line(line);
    if (kind == LineKind::End) return fail("connection closed: initialized request");
    // A too-long line is answered with id null and the handshake keeps waiting.
    if (kind == LineKind::TooLong) {
      s.write_answer("null", message_too_long(s.options.max_message_bytes));
      continue;
    }
    if (is_blank(line)) continue;
    init = classify(line, s.options.max_depth);
    if (init.kind == Incoming::Kind::Invalid) s.write_answer(init.id_json, std::unexpected(init.error));
    if (!init.parsed) continue;  // not JSON: answered, and the client may still send initialize
    // Any other parsed message, a request or notification included, ends the handshake with an
    // error.
    if (init.kind == Incoming::Kind::Request && init.method == "initialize") break;
    return fail("expect initialized request, but received: " + json::dump(init.message));
  }

  std::string requested;
  // The requested version is taken only when protocolVersion is a string; otherwise no negotiation
  // happens.
  if (init.params) {
    client_params_ = json::dump(*init.params);
    if (auto v = init.params->find("protocolVersion"); v != init.params->end() && v->is_string()) {
      requested = v->get<std::string>();
    }
  }
  Request request{init.method, init.id_json, init.params};
  // A handler exception arrives here as a -32603 outcome, which is sent and then fails the
  // handshake.
  Outcome answer = call_handler(s.dispatch, std::move(request), RequestContext{});
  if (!answer) {
    if (auto ok = s.send_answer(init.id_json, answer); !ok) {
      return fail("Send message error " + ok.error().message + ", when sending error response");
    }
    return fail("initialize request failed: " + answer.error().message);
  }
  // The answer is parsed again and rewritten only when it is an object with a string
  // protocolVersion; otherwise it goes out as the handler wrote it.
  if (s.options.negotiate_version && !requested.empty()) {
    if (auto result = json::parse_ordered(*answer); result && result->is_object()) {
      auto offered = result->find("protocolVersion");
      if (offered != result->end() && offered->is_string()) {
        *offered = s.options.negotiate_version(requested, offered->get<std::string>());
        *answer = json::dump(*result);
      }
    }
  }
  if (auto ok = s.send_answer(init.id_json, answer); !ok) {
    return fail("Send message error " + ok.error().message + ", when sending initialize response");
  }

  // The client's `notifications/initialized`.
  for (;;) {
    const LineKind kind = next_line(line);
    if (kind == LineKind::End) return fail("connection closed: initialize notification");
    if (kind == LineKind::TooLong) {
      s.write_answer("null", message_too_long(s.options.max_message_bytes));
      continue;
    }
    if (is_blank(line)) continue;
    Incoming next = classify(line, s.options.max_depth);
    if (next.kind == Incoming::Kind::Invalid) s.write_answer(next.id_json, std::unexpected(next.error));
    if (!next.parsed) continue;
    // Even a request such as ping before notifications/initialized ends the handshake.
    if (next.kind == Incoming::Kind::Notification && next.method == "notifications/initialized") break;
    return fail("expect initialized notification, but received: " + json::dump(next.message));
  }
  VLOG_DEBUG(kLogTarget, "handshake complete");
  return {};
}

namespace {

void cancel_request(Service::Shared& shared, const ordered_json& params) {
  auto id = params.find("requestId");
  if (id == params.end()) return;
  // The key must equal the id text classify produced: requestId 7 matches id 7, but "7" as a
  // string does not. Ids not in the map, such as finished requests, are ignored.
  const std::string key = json::dump(*id);
  std::lock_guard lock(shared.inflight_mutex);
  if (auto it = shared.inflight.find(key); it != shared.inflight.end()) {
    it->second->store(true);
    VLOG_DEBUG(kLogTarget, "request {} cancelled by the client", key);
  }
}

// Hands a request to the threads of its kind. The job holds the shared state alive until it ends.
void submit_request(const std::shared_ptr<Service::Shared>& shared, Incoming in) {
  RequestContext context;
  {
    std::lock_guard lock(shared->inflight_mutex);
    // Registered before the job is submitted, so a cancellation arriving while the job waits is
    // seen. A repeated id replaces the earlier flag.
    shared->inflight[in.id_json] = context.cancelled;
  }
  const bool is_call = contains(shared->options.call_methods, in.method);
  std::string id = in.id_json;

  detail::WorkerPool::Job job;
  job.run = [shared, request = Request{std::move(in.method), in.id_json, std::move(in.params)},
             context]() mutable {
    const std::string id = request.id_json;
    const auto flag = context.cancelled;
    if (flag->load()) {
      // Cancelled while it waited for a thread: it never starts, and a cancelled request is not answered.
      shared->forget(id, flag);
      VLOG_DEBUG(kLogTarget, "request {} was cancelled before it started", id);
      return;
    }
    Outcome outcome = call_handler(shared->dispatch, std::move(request), std::move(context));
    // Forgotten before the answer is written; a request cancelled while running is still answered,
    // since only the handler reads the flag then.
    shared->forget(id, flag);
    shared->write_answer(id, outcome);
  };
  // The cap is used only in the busy message.
  const std::size_t cap = is_call ? (shared->options.call_threads != 0 ? shared->options.call_threads
                                                                       : ServeOptions::kDefaultCallThreads)
                                  : 0;
  job.refuse = [shared, id, flag = context.cancelled, is_call, cap] {
    shared->forget(id, flag);
    // A cancelled request that never ran is forgotten and not answered, as in run.
    if (flag->load()) return;
    std::string message =
        is_call ? "Server busy: " + std::to_string(cap) + " tool calls are running and this call could not start within " +
                      describe(shared->options.call_queue_limit)
                : std::string("Internal error: no thread could be started for the request");
    VLOG_WARN(kLogTarget, "request {} not started: {}", id, message);
    shared->write_answer(id, std::unexpected(RpcError{kInternalError, std::move(message), {}}));
  };
  if (is_call) {
    // Only tool calls get a deadline; the job submitted for other requests has none set.
    job.deadline = detail::WorkerPool::Clock::now() + shared->options.call_queue_limit;
    shared->calls->submit(std::move(job));
  } else {
    shared->requests->submit(std::move(job));
  }
}

}  // namespace

std::string Service::run() {
  // A local copy of the shared state, passed to every submitted job.
  const auto shared = shared_;
  std::string_view line;
  for (;;) {
    const LineKind kind = next_line(line);
    if (kind == LineKind::End) break;
    if (kind == LineKind::TooLong) {
      VLOG_WARN(kLogTarget, "skipping a message longer than {} bytes", shared->options.max_message_bytes);
      shared->write_answer("null", message_too_long(shared->options.max_message_bytes));
      continue;
    }
    if (is_blank(line)) continue;
    Incoming in = classify(line, shared->options.max_depth);
    switch (in.kind) {
      case Incoming::Kind::Invalid:
        shared->write_answer(in.id_json, std::unexpected(in.error));
        break;
      case Incoming::Kind::Response:
        VLOG_DEBUG(kLogTarget, "ignoring a response from the client (id {})", in.id_json);
        break;
      case Incoming::Kind::Notification:
        if (in.method == "notifications/cancelled" && in.params) cancel_request(*shared, *in.params);
        break;
      case Incoming::Kind::Request:
        // Answered on the reading thread with a fresh context that is not in the inflight map, so
        // it cannot be cancelled and may be answered before earlier requests.
        if (contains(shared->options.inline_methods, in.method)) {
          const std::string id = in.id_json;
          Request request{std::move(in.method), in.id_json, std::move(in.params)};
          shared->write_answer(id, call_handler(shared->dispatch, std::move(request), RequestContext{}));
        } else {
          submit_request(shared, std::move(in));
        }
        break;
    }
  }
  // Nothing new starts after the end of input; calls already running are abandoned.
  shared->close_pools();
  return read_error_.empty() ? std::string("input closed") : read_error_;
}

}  // namespace vexa::mcp
