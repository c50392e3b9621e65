#pragma once
// The catalogue of tools: each tool's descriptor (name, description, input schema) and route adapter,
// built once and only read afterwards.
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "vexa/mcp/types.hpp"

namespace suitebridge {
class SuitebridgeServer;
}

namespace suitebridge::tools {

struct RecordSpec;

// Binds `arguments` (null when the request carries none) to the tool's parameter record and runs the
// tool body. Answers -32602 when the arguments do not bind.
using RouteAdapter =
    std::function<vexa::mcp::Outcome(SuitebridgeServer& server, const nlohmann::json* arguments)>;

struct ToolEntry {
  std::string name;
  std::string description;
  std::shared_ptr<const RouteAdapter> route;
  // The input schema; tools that share a parameter record share this very document.
  std::shared_ptr<const nlohmann::json> input_schema;
  // The parameter record's field table (title, fields in declaration order).
  const RecordSpec* record = nullptr;
};

class ToolCatalog {
 public:
  // Lookup by exact name.
  const ToolEntry* find(std::string_view name) const;
  // All tools in registration order.
  const std::vector<ToolEntry>& entries() const { return entries_; }
  // The `tools/list` result object as JSON text, written once when the catalogue is built.
  const std::string& list_result_json() const { return list_result_json_; }

  // The `tools/call` answer to a name that is not in the catalogue.
  static vexa::mcp::RpcError tool_not_found();

 private:
  friend const ToolCatalog& tool_catalog();
  std::vector<ToolEntry> entries_;
  struct NameHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view name) const { return std::hash<std::string_view>{}(name); }
  };
  std::unordered_map<std::string, std::size_t, NameHash, std::equal_to<>> index_;  // name -> position in entries_
  std::string list_result_json_ = R"({"tools":[]})";
};

// The process-wide catalogue, built on first use.
const ToolCatalog& tool_catalog();

}  // namespace suitebridge::tools
