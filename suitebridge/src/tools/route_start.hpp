#pragma once
// What every route adapter does once its record is bound (or not).
#include <expected>
#include <utility>

#include "tools/binding.hpp"
#include "vexa/mcp/types.hpp"

namespace suitebridge {
class SuitebridgeServer;
}

namespace suitebridge::tools {

// Starts `body` with the bound record; a binding failure is the call's answer and no body runs.
template <class Record>
vexa::mcp::Outcome start_tool(std::expected<Record, vexa::mcp::RpcError>&& bound, SuitebridgeServer& server,
                              vexa::mcp::Outcome (*body)(SuitebridgeServer&, Record&&)) {
  if (!bound) return std::unexpected(std::move(bound.error()));
  return body(server, std::move(*bound));
}

}  // namespace suitebridge::tools
