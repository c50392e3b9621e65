#pragma once
// The catalogue of tools: name, description, input schema and route adapter of each tool, built once
// at start-up and only read afterwards.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "vexa/mcp/types.hpp"

namespace domobridge {
struct DomobridgeServer;
}

namespace domobridge::tools {

namespace params {
struct RecordSpec;
}

// One tools/call as the server handler hands it to a route adapter.
struct ToolCallContext {
  vexa::mcp::RequestContext request;
  const DomobridgeServer* server = nullptr;
  std::string name;
  // Absent when the request carries no `arguments` member.
  std::shared_ptr<const nlohmann::ordered_json> arguments;
};

// Binds the arguments to the tool's parameter record and runs the tool body. Answers -32602 when the
// arguments do not bind; otherwise the tool's call result (the JSON-RPC `result` member as text).
using RouteAdapter = std::function<vexa::mcp::Outcome(ToolCallContext)>;

struct ToolEntry {
  std::string name;
  std::string description;
  // The JSON Schema of the tool's parameter record, shared and never changed.
  std::shared_ptr<const nlohmann::ordered_json> input_schema;
  std::shared_ptr<const RouteAdapter> route;
  // The field table of the tool's parameter record.
  const params::RecordSpec* record = nullptr;
};

// The warnings that a tool name draws from the MCP naming rules (at most 128 bytes of A-Z, a-z, 0-9,
// "_", "-" and "."; no leading or trailing dash or dot); empty when the name conforms.
std::vector<std::string> tool_name_warnings(std::string_view name);

class ToolCatalog {
 public:
  ToolCatalog() = default;
  // Lookup by exact name (byte for byte, case-sensitive).
  const ToolEntry* find(std::string_view name) const;
  const std::vector<ToolEntry>& entries() const { return entries_; }
  // The `tools/list` result object as JSON text, written once when the catalogue is built.
  const std::string& list_result_json() const { return list_result_json_; }

  // Stores an entry under its name, replacing (in place) an entry of the same name. A name that draws
  // warnings is logged and stored all the same.
  void add(ToolEntry entry);

 private:
  void write_list_result();

  friend ToolCatalog build_tool_catalog();
  std::vector<ToolEntry> entries_;
  std::string list_result_json_ = R"({"tools":[]})";
};

ToolCatalog build_tool_catalog();

}  // namespace domobridge::tools
