#include "tools/catalog.hpp"

namespace domobridge::tools {

const ToolEntry* ToolCatalog::find(std::string_view name) const {
  for (const auto& e : entries_) {
    if (e.name == name) return &e;
  }
  return nullptr;
}

// Until the tools are declared the catalogue is empty.
ToolCatalog build_tool_catalog() { return ToolCatalog{}; }

}  // namespace domobridge::tools
