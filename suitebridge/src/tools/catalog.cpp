#include "tools/catalog.hpp"

namespace suitebridge::tools {

const ToolEntry* ToolCatalog::find(std::string_view name) const {
  for (const auto& e : entries_) {
    if (e.name == name) return &e;
  }
  return nullptr;
}

// Until the tools are declared the catalogue is empty.
const ToolCatalog& tool_catalog() {
  static const ToolCatalog catalog;
  return catalog;
}

}  // namespace suitebridge::tools
