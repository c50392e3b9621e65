// Custom Search tools whose bodies are not built yet: each answers "<tool> is not available yet".
// When a body is built, its line here goes and its function takes its place in a file of this folder
// (docs/tool-bodies.md).
#include <nlohmann/json.hpp>

#include "search/tools.hpp"

namespace suitebridge::search {

SUITEBRIDGE_NOT_AVAILABLE(search_custom, CustomSearchParams)
SUITEBRIDGE_NOT_AVAILABLE(search_get_engine_info, GetSearchEngineInfoParams)

}  // namespace suitebridge::search
