#pragma once
// The Custom Search tool bodies, one function per tool, in the order of the catalogue. Each runs in the frame
// of tools/frame.hpp; the bodies not built yet are in not_available*.cpp of this folder.
#include "tools/frame.hpp"
#include "tools/params_forms_tasks_search.hpp"

namespace suitebridge::search {

using google::GoogleClient;

vexa::Result<nlohmann::json> run_search_custom(const GoogleClient&, tools::CustomSearchParams&&);
vexa::Result<nlohmann::json> run_search_get_engine_info(const GoogleClient&, tools::GetSearchEngineInfoParams&&);

}  // namespace suitebridge::search
