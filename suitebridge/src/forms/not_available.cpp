// Forms tools whose bodies are not built yet: each answers "<tool> is not available yet".
// When a body is built, its line here goes and its function takes its place in a file of this folder
// (docs/tool-bodies.md).
#include <nlohmann/json.hpp>

#include "forms/tools.hpp"

namespace suitebridge::forms {

SUITEBRIDGE_NOT_AVAILABLE(forms_create, CreateFormParams)
SUITEBRIDGE_NOT_AVAILABLE(forms_get, FormIdParams)
SUITEBRIDGE_NOT_AVAILABLE(forms_set_publish_settings, SetFormPublishParams)
SUITEBRIDGE_NOT_AVAILABLE(forms_get_response, GetFormResponseParams)
SUITEBRIDGE_NOT_AVAILABLE(forms_list_responses, ListFormResponsesParams)
SUITEBRIDGE_NOT_AVAILABLE(forms_batch_update, BatchUpdateFormParams)

}  // namespace suitebridge::forms
