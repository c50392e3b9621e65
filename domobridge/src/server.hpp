#pragma once
// The MCP server object: the shared clients, stores and the tool catalogue that every tool call uses,
// and the handler that answers each MCP request.
#include <memory>
#include <string>

#include "vexa/mcp/server.hpp"

namespace domobridge {

struct HaConfig;
class RestClient;
class WsPool;
class OperationStore;
namespace tools {
class ToolCatalog;
}
namespace util {
class Clock;
}

// The protocol version this server offers in the handshake.
inline constexpr std::string_view kProtocolVersion = "2025-03-26";

struct DomobridgeServer {
  std::shared_ptr<RestClient> rest;
  std::shared_ptr<WsPool> ws;
  std::shared_ptr<const HaConfig> config;
  std::shared_ptr<OperationStore> operations;
  std::shared_ptr<const tools::ToolCatalog> tools;
  // The time source of waits and records; the system clock when unset.
  std::shared_ptr<const util::Clock> clock;

  // The answer to `initialize` (JSON text); the same on every call.
  static const std::string& server_info();

  // Answers one MCP request: initialize, ping, tools/list, tools/call, the empty prompt, resource and
  // completion lists, and -32601 for everything else.
  vexa::mcp::Outcome dispatch_request(vexa::mcp::Request request, vexa::mcp::RequestContext context) const;
};

// The protocol version of the handshake's answer: the client's when it sorts before ours in byte
// order, else ours.
std::string negotiate_protocol_version(std::string_view requested, std::string_view offered);

}  // namespace domobridge
