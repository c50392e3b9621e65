#pragma once
// Types shared by the MCP stdio server framework and the servers' request handlers.
#include <atomic>
#include <expected>
#include <memory>
#include <string>

namespace vexa::mcp {

// A JSON-RPC error answer: code and message; `data_json` holds the `data` member as JSON text, or is
// empty when the error carries no data.
struct RpcError {
  int code = 0;
  std::string message;
  std::string data_json;
};

// What the framework hands a handler with each request.
struct RequestContext {
  // Set when the client cancels the request (notifications/cancelled).
  std::shared_ptr<std::atomic<bool>> cancelled = std::make_shared<std::atomic<bool>>(false);
  bool is_cancelled() const { return cancelled && cancelled->load(); }
};

// A request's answer: the JSON-RPC `result` member written as JSON text, or an error.
using Outcome = std::expected<std::string, RpcError>;

}  // namespace vexa::mcp
