#pragma once
// What every tool body receives besides its bound parameter record: the shared clients and stores of
// the server, the clock, and the call's cancellation flag.
//
//   vexa::Result<Json> run_ha_get_zone(const ToolHandles& h, params::GetZoneParams&& p);
//
// A body answers a JSON value (the tool result, usually a success_response or error_response
// object) or an error, which the route turns into JSON-RPC error -32603 with the error's message.
// The few tools whose result is not one JSON text item answer a vexa::mcp::Outcome themselves.
#include <memory>

#include "util/clock.hpp"

namespace domobridge {
class RestClient;
class WsPool;
struct HaConfig;
class OperationStore;
struct DomobridgeServer;
}  // namespace domobridge

namespace domobridge::tools {

struct ToolHandles {
  // The call's own views of the server's clients: every REST request and WebSocket command made
  // through them stops waiting promptly once the call is cancelled.
  const RestClient& rest;
  WsPool& ws;
  const HaConfig& config;
  OperationStore& operations;
  const util::Clock& clock;
  // Set when the client cancels this call; waits and polls end early when it is.
  util::CancelFlag cancelled;
  // Own the call's client views, which `ws` and `rest` refer to.
  std::shared_ptr<WsPool> ws_owner;
  std::shared_ptr<const RestClient> rest_owner;

  // The handles of `server` for one call.
  static ToolHandles of(const DomobridgeServer& server, util::CancelFlag cancelled = {});
};

}  // namespace domobridge::tools
