#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>
#include <unordered_map>

#include <nlohmann/json.hpp>

#include "vexa/json_text.hpp"
#include "vexa/log.hpp"
#include "vexa/mcp/server.hpp"

namespace vexa::mcp {

using nlohmann::ordered_json;

// State shared between the reading thread and the workers. Workers hold it alive, so answers of
// calls that outlive the Service still have a lock and a descriptor to write to.
struct Service::Shared {
  int out_fd = -1;
  Handler dispatch;
  ServeOptions options;

  std::mutex write_mutex;

  std::mutex inflight_mutex;
  std::unordered_map<std::string, std::shared_ptr<std::atomic<bool>>> inflight;  // id JSON -> cancel flag

  std::mutex queue_mutex;
  std::condition_variable queue_cv;
  std::deque<std::function<void()>> queue;
  bool closed = false;
  bool workers_started = false;

  ~Shared() {
    if (out_fd >= 0) ::close(out_fd);
  }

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

  void write_answer(std::string_view id_json, const Outcome& outcome) {
    if (auto ok = write_line(answer_line(id_json, outcome)); !ok) {
      VLOG_WARN(kLogTarget, "could not write the answer to request {}: {}", id_json, ok.error().message);
    }
  }

  void close_queue() {
    {
      std::lock_guard lock(queue_mutex);
      closed = true;
      queue.clear();
    }
    queue_cv.notify_all();
  }
};

namespace {

// A message read from the client, sorted by what it asks of the server.
struct Incoming {
  enum class Kind { Invalid, Request, Notification, Response } kind = Kind::Invalid;
  ordered_json message;
  std::string id_json = "null";
  std::string method;
  std::shared_ptr<ordered_json> params;
  RpcError error;  // for Invalid: the answer that is due
  bool parsed = false;
};

Incoming invalid(Incoming in, int code, std::string message) {
  in.kind = Incoming::Kind::Invalid;
  in.error = RpcError{code, std::move(message), {}};
  return in;
}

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
  const bool valid_id = has_id && (id->is_string() || id->is_number_integer() || id->is_number_unsigned());
  if (valid_id) in.id_json = json::dump(*id);

  const auto method = in.message.find("method");
  if (method == in.message.end()) {
    if (valid_id && (in.message.contains("result") || in.message.contains("error"))) {
      in.kind = Incoming::Kind::Response;
      return in;
    }
    return invalid(std::move(in), kInvalidRequest, "Invalid Request: no method");
  }
  if (!method->is_string()) return invalid(std::move(in), kInvalidRequest, "Invalid Request: method must be a string");
  in.method = method->get<std::string>();

  if (auto params = in.message.find("params"); params != in.message.end() && !params->is_null()) {
    if (!params->is_object() && has_id) {
      return invalid(std::move(in), kInvalidParams, "Invalid params: params must be an object");
    }
    in.params = std::make_shared<ordered_json>(std::move(*params));
  }
  if (!has_id) {
    in.kind = Incoming::Kind::Notification;
    return in;
  }
  if (!valid_id) return invalid(std::move(in), kInvalidRequest, "Invalid Request: id must be a string or an integer");
  in.kind = Incoming::Kind::Request;
  return in;
}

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
  for (char c : json_text) {
    if (c != '\n' && c != '\r') out.push_back(c);
  }
}

void worker_loop(std::shared_ptr<Service::Shared> shared) {
  for (;;) {
    std::function<void()> task;
    {
      std::unique_lock lock(shared->queue_mutex);
      shared->queue_cv.wait(lock, [&] { return shared->closed || !shared->queue.empty(); });
      if (shared->closed) return;
      task = std::move(shared->queue.front());
      shared->queue.pop_front();
    }
    task();
  }
}

}  // namespace

std::string answer_line(std::string_view id_json, const Outcome& outcome) {
  std::string out = R"({"jsonrpc":"2.0","id":)";
  out += id_json;
  if (outcome) {
    out += R"(,"result":)";
    append_one_line(out, outcome->empty() ? std::string_view("{}") : std::string_view(*outcome));
    out += '}';
    return out;
  }
  out += R"(,"error":{"code":)";
  out += std::to_string(outcome.error().code);
  out += R"(,"message":)";
  json::append_quoted(out, outcome.error().message);
  if (!outcome.error().data_json.empty()) {
    out += R"(,"data":)";
    append_one_line(out, outcome.error().data_json);
  }
  out += "}}";
  return out;
}

Service::Service(int in_fd, int out_fd, Handler dispatch, ServeOptions options)
    : in_fd_(in_fd), shared_(std::make_shared<Shared>()) {
  shared_->out_fd = ::dup(out_fd);
  shared_->dispatch = std::move(dispatch);
  shared_->options = std::move(options);
}

Service::~Service() { shared_->close_queue(); }

bool Service::next_line(std::string& line) {
  std::size_t scanned = consumed_;
  for (;;) {
    const auto nl = buffer_.find('\n', scanned);
    if (nl != std::string::npos) {
      line.assign(buffer_, consumed_, nl - consumed_);
      if (!line.empty() && line.back() == '\r') line.pop_back();
      consumed_ = nl + 1;
      return true;
    }
    // Only an incomplete line is left: keep it at the front and read more.
    buffer_.erase(0, consumed_);
    consumed_ = 0;
    scanned = buffer_.size();
    if (input_closed_) {
      if (!buffer_.empty()) {
        VLOG_DEBUG(kLogTarget, "dropping {} bytes after the last line break", buffer_.size());
        buffer_.clear();
      }
      return false;
    }
    char chunk[65536];
    const auto n = ::read(in_fd_, chunk, sizeof chunk);
    if (n > 0) {
      buffer_.append(chunk, static_cast<std::size_t>(n));
    } else if (n == 0) {
      input_closed_ = true;
    } else if (errno != EINTR) {
      read_error_ = std::string("read error: ") + std::strerror(errno);
      input_closed_ = true;
    }
  }
}

Result<void> Service::handshake() {
  std::string line;
  Shared& s = *shared_;

  // The client's `initialize` request.
  Incoming init;
  for (;;) {
    if (!next_line(line)) return fail("connection closed: initialized request");
    if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
    init = classify(line, s.options.max_depth);
    if (init.kind == Incoming::Kind::Invalid) s.write_answer(init.id_json, std::unexpected(init.error));
    if (!init.parsed) continue;  // not JSON: answered, and the client may still send initialize
    if (init.kind == Incoming::Kind::Request && init.method == "initialize") break;
    return fail("expect initialized request, but received: " + json::dump(init.message));
  }

  std::string requested;
  if (init.params) {
    client_params_ = json::dump(*init.params);
    if (auto v = init.params->find("protocolVersion"); v != init.params->end() && v->is_string()) {
      requested = v->get<std::string>();
    }
  }
  Request request{init.method, init.id_json, init.params};
  Outcome answer = call_handler(s.dispatch, std::move(request), RequestContext{});
  if (!answer) {
    if (auto ok = s.write_line(answer_line(init.id_json, answer)); !ok) {
      return fail("Send message error " + ok.error().message + ", when sending error response");
    }
    return fail("initialize request failed: " + answer.error().message);
  }
  if (s.options.negotiate_version && !requested.empty()) {
    if (auto result = json::parse_ordered(*answer); result && result->is_object()) {
      auto offered = result->find("protocolVersion");
      if (offered != result->end() && offered->is_string()) {
        *offered = s.options.negotiate_version(requested, offered->get<std::string>());
        *answer = json::dump(*result);
      }
    }
  }
  if (auto ok = s.write_line(answer_line(init.id_json, answer)); !ok) {
    return fail("Send message error " + ok.error().message + ", when sending initialize response");
  }

  // The client's `notifications/initialized`.
  for (;;) {
    if (!next_line(line)) return fail("connection closed: initialize notification");
    if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
    Incoming next = classify(line, s.options.max_depth);
    if (next.kind == Incoming::Kind::Invalid) s.write_answer(next.id_json, std::unexpected(next.error));
    if (!next.parsed) continue;
    if (next.kind == Incoming::Kind::Notification && next.method == "notifications/initialized") break;
    return fail("expect initialized notification, but received: " + json::dump(next.message));
  }
  VLOG_DEBUG(kLogTarget, "handshake complete");
  return {};
}

std::string Service::run() {
  const auto shared = shared_;
  {
    std::lock_guard lock(shared->queue_mutex);
    if (!shared->workers_started) {
      shared->workers_started = true;
      std::size_t n = shared->options.worker_threads;
      if (n == 0) n = std::max<std::size_t>(ServeOptions::kDefaultWorkerThreads, std::thread::hardware_concurrency());
      for (std::size_t i = 0; i < n; ++i) std::thread(worker_loop, shared).detach();
    }
  }

  std::string line;
  while (next_line(line)) {
    if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
    Incoming in = classify(line, shared->options.max_depth);
    switch (in.kind) {
      case Incoming::Kind::Invalid:
        shared->write_answer(in.id_json, std::unexpected(in.error));
        break;
      case Incoming::Kind::Response:
        VLOG_DEBUG(kLogTarget, "ignoring a response from the client (id {})", in.id_json);
        break;
      case Incoming::Kind::Notification:
        if (in.method == "notifications/cancelled" && in.params) {
          auto id = in.params->find("requestId");
          if (id == in.params->end()) break;
          const std::string key = json::dump(*id);
          std::lock_guard lock(shared->inflight_mutex);
          if (auto it = shared->inflight.find(key); it != shared->inflight.end()) {
            it->second->store(true);
            VLOG_DEBUG(kLogTarget, "request {} cancelled by the client", key);
          }
        }
        break;
      case Incoming::Kind::Request: {
        RequestContext context;
        {
          std::lock_guard lock(shared->inflight_mutex);
          shared->inflight[in.id_json] = context.cancelled;
        }
        Shared* s = shared.get();  // workers keep the shared state alive while a task runs
        auto task = [s, request = Request{std::move(in.method), in.id_json, std::move(in.params)},
                     context]() mutable {
          const std::string id = request.id_json;
          const auto flag = context.cancelled;
          Outcome outcome = call_handler(s->dispatch, std::move(request), std::move(context));
          {
            std::lock_guard lock(s->inflight_mutex);
            if (auto it = s->inflight.find(id); it != s->inflight.end() && it->second == flag) s->inflight.erase(it);
          }
          s->write_answer(id, outcome);
        };
        {
          std::lock_guard lock(shared->queue_mutex);
          shared->queue.push_back(std::move(task));
        }
        shared->queue_cv.notify_one();
        break;
      }
    }
  }
  // Nothing new starts after the end of input; calls already running are abandoned.
  shared->close_queue();
  return read_error_.empty() ? std::string("input closed") : read_error_;
}

}  // namespace vexa::mcp
