// Custom Search tools whose bodies are not built yet: each answers "<tool> is not available yet". A body that gets
// built replaces its line here by a function of its own in this folder.
#include <nlohmann/json.hpp>

#include "search/tools.hpp"

namespace suitebridge::search {

SUITEBRIDGE_NOT_AVAILABLE(search_custom, CustomSearchParams)
SUITEBRIDGE_NOT_AVAILABLE(search_get_engine_info, GetSearchEngineInfoParams)

}  // namespace suitebridge::search
