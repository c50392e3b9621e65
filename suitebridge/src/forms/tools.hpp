#pragma once
// The Forms tool bodies, one function per tool, in the order of the catalogue. Each runs in the frame
// of tools/frame.hpp; the bodies not built yet are in not_available*.cpp of this folder.
#include "tools/frame.hpp"
#include "tools/params_forms_tasks_search.hpp"

namespace suitebridge::forms {

using google::GoogleClient;

vexa::Result<nlohmann::json> run_forms_create(const GoogleClient&, tools::CreateFormParams&&);
vexa::Result<nlohmann::json> run_forms_get(const GoogleClient&, tools::FormIdParams&&);
vexa::Result<nlohmann::json> run_forms_set_publish_settings(const GoogleClient&, tools::SetFormPublishParams&&);
vexa::Result<nlohmann::json> run_forms_get_response(const GoogleClient&, tools::GetFormResponseParams&&);
vexa::Result<nlohmann::json> run_forms_list_responses(const GoogleClient&, tools::ListFormResponsesParams&&);
vexa::Result<nlohmann::json> run_forms_batch_update(const GoogleClient&, tools::BatchUpdateFormParams&&);

}  // namespace suitebridge::forms
