// Fuzz target of the MCP stdio framework: the input is what a client writes to standard input,
// handed to the service in chunks whose size the first byte chooses, so that lines are split
// across reads in every way. The service runs the handshake and then serves until the input ends,
// with a dispatcher like the servers' (fixed answers on the reading thread, tool calls and other
// methods on threads of their own) and small message and answer limits, so that over-long lines
// and answers are reached. Every line written back must be one JSON-RPC answer. Requests still
// running at the end of input are waited for, so that each input has run to its end (and its
// memory is accounted for) before the next.
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>

#include <nlohmann/json.hpp>

#include "vexa/json_text.hpp"
#include "vexa/mcp/server.hpp"

namespace {

using nlohmann::ordered_json;
using vexa::mcp::Outcome;
using vexa::mcp::Request;
using vexa::mcp::RequestContext;
using vexa::mcp::RpcError;

[[noreturn]] void fail(const char* what, std::string_view line) {
  std::fprintf(stderr, "%s: %.*s\n", what, static_cast<int>(std::min<std::size_t>(line.size(), 2000)), line.data());
  std::abort();
}

// tools/call as the servers read it: a `name` text and an optional `arguments` object; the answer
// is the arguments as the text of the result. The tool "fail" throws, as a faulty handler might.
Outcome call_tool(Request request, RequestContext) {
  if (!request.params) return std::unexpected(RpcError{vexa::mcp::kInvalidParams, "missing field `name`", {}});
  const ordered_json& params = *request.params;
  auto name = params.find("name");
  if (name == params.end() || !name->is_string()) {
    return std::unexpected(RpcError{vexa::mcp::kInvalidParams, "invalid params: `name`", {}});
  }
  if (*name == "fail") throw std::runtime_error("the tool failed");
  auto args = params.find("arguments");
  if (args != params.end() && !args->is_null() && !args->is_object()) {
    return std::unexpected(RpcError{vexa::mcp::kInvalidParams, "invalid params: `arguments` must be an object", {}});
  }
  ordered_json item = {{"type", "text"}, {"text", args == params.end() ? "{}" : vexa::json::dump(*args)}};
  return vexa::json::dump(ordered_json{{"content", ordered_json::array({std::move(item)})}, {"isError", false}});
}

const vexa::mcp::MethodTable& methods() {
  static const vexa::mcp::MethodTable table = [] {
    vexa::mcp::MethodTable t;
    vexa::mcp::add_standard_methods(t);
    t.add_result("initialize",
                 R"({"protocolVersion":"2025-03-26","capabilities":{"tools":{}},"serverInfo":{"name":"f","version":"1"}})");
    t.add_result("tools/list", R"({"tools":[]})");
    t.add("tools/call", call_tool);
    return t;
  }();
  return table;
}

void check_answer(std::string_view line) {
  auto answer = vexa::json::parse_ordered(line);
  if (!answer || !answer->is_object()) fail("an answer that is not a JSON object", line);
  if (answer->value("jsonrpc", "") != "2.0") fail("an answer without jsonrpc 2.0", line);
  auto id = answer->find("id");
  if (id == answer->end() || !(id->is_null() || id->is_string() || id->is_number_integer())) {
    fail("an answer without a valid id", line);
  }
  const bool has_result = answer->contains("result");
  auto error = answer->find("error");
  if (has_result == (error != answer->end())) fail("an answer without exactly one of result and error", line);
  if (!has_result && !((*error)["code"].is_number_integer() && (*error)["message"].is_string())) {
    fail("an error without code and message", line);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::size_t chunk = data[0] < 128 ? std::size_t{1} + data[0] % 16 : std::size_t{1} << (data[0] % 17);
  std::string_view input(reinterpret_cast<const char*>(data) + 1, size - 1);

  const int out = ::memfd_create("answers", MFD_CLOEXEC);
  if (out < 0) fail("no in-memory file", "");
  std::weak_ptr<const int> watch;
  {
    const auto alive = std::make_shared<const int>(0);
    watch = alive;
    vexa::mcp::ServeOptions options;
    options.negotiate_version = [](std::string_view requested, std::string_view offered) {
      return std::string(requested < offered ? requested : offered);
    };
    options.inline_methods = {"initialize", "ping", "tools/list"};
    options.worker_threads = 2;
    options.call_threads = 2;
    options.call_queue_limit = std::chrono::milliseconds(20);
    options.max_message_bytes = 1024;
    options.max_answer_bytes = 2048;
    vexa::mcp::Service service(
        [&input, chunk](char* buffer, std::size_t capacity) -> std::ptrdiff_t {
          const std::size_t n = std::min({chunk, capacity, input.size()});
          std::memcpy(buffer, input.data(), n);
          input.remove_prefix(n);
          return static_cast<std::ptrdiff_t>(n);
        },
        out,
        [alive](Request r, RequestContext c) { return methods().dispatch(std::move(r), std::move(c)); }, options);
    if (service.handshake()) service.run();
  }
  // Requests that were still running hold the service's shared state, and with it the dispatcher.
  for (int waited = 0; !watch.expired(); ++waited) {
    if (waited == 50'000) fail("a request still runs 5 s after the end of input", "");
    std::this_thread::sleep_for(std::chrono::microseconds(100));
  }

  std::string written;
  char buffer[65536];
  for (off_t at = 0;;) {
    const auto n = ::pread(out, buffer, sizeof buffer, at);
    if (n <= 0) break;
    written.append(buffer, static_cast<std::size_t>(n));
    at += n;
  }
  ::close(out);
  std::string_view rest = written;
  if (!rest.empty() && rest.back() != '\n') fail("an answer without its line break", rest);
  for (auto nl = rest.find('\n'); nl != std::string_view::npos; nl = rest.find('\n')) {
    const std::string_view line = rest.substr(0, nl);
    if (line.size() + 1 > 2048) fail("an answer longer than the limit", line);
    check_answer(line);
    rest.remove_prefix(nl + 1);
  }
  return 0;
}
