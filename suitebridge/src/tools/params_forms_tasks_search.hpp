/*
 * Declares the parameter records for the Forms, Tasks and Custom Search tools from X-macro lists
 * of field, type word, presence and description. Task lists are named by task_list_id, which is
 * required in GetTaskParams and GetTaskListParams, defaults to "@default" in ListTasksParams and
 * ManageTaskParams, and is optional in ManageTaskListParams. Both Manage records here take a
 * required String action whose allowed values appear only in its description, while the ID each
 * action needs is left optional.
 */
#pragma once
// Parameter records of the Forms, Tasks and Custom Search tools, in the order of their first use.
// Each list names: field, type word, presence, description (see tools/record.hpp).
#include "tools/record.hpp"

namespace suitebridge::tools {

// Forms

#define CREATE_FORM_PARAMS(X) \
  X(title, String, required, R"(Form title)") \
  X(document_title, OptString, optional, R"(Document title (shown at top of form))")
// CreateFormParams requires title but leaves document_title optional. SetFormPublishParams gives
// accepting_responses no default, so a caller must state true or false, unlike show_completed in
// ListTasksParams, which defaults to true. ListFormResponsesParams and ListTasksParams default
// max_results to 20, while ListTaskListsParams and CustomSearchParams default it to 10.
// GET_SEARCH_ENGINE_INFO_PARAMS expands to nothing, so its record receives no field entries.
SUITEBRIDGE_RECORD(CreateFormParams, CREATE_FORM_PARAMS)

#define FORM_ID_PARAMS(X) \
  X(form_id, String, required, R"(Form ID)")
SUITEBRIDGE_RECORD(FormIdParams, FORM_ID_PARAMS)

#define SET_FORM_PUBLISH_PARAMS(X) \
  X(form_id, String, required, R"(Form ID)") \
  X(accepting_responses, Bool, required, R"(Whether form accepts responses)")
SUITEBRIDGE_RECORD(SetFormPublishParams, SET_FORM_PUBLISH_PARAMS)

#define GET_FORM_RESPONSE_PARAMS(X) \
  X(form_id, String, required, R"(Form ID)") \
  X(response_id, String, required, R"(Response ID)")
SUITEBRIDGE_RECORD(GetFormResponseParams, GET_FORM_RESPONSE_PARAMS)

#define LIST_FORM_RESPONSES_PARAMS(X) \
  X(form_id, String, required, R"(Form ID)") \
  X(max_results, U32, defaults_to(20), R"(Maximum results (default 20))")
SUITEBRIDGE_RECORD(ListFormResponsesParams, LIST_FORM_RESPONSES_PARAMS)

#define BATCH_UPDATE_FORM_PARAMS(X) \
  X(form_id, String, required, R"(Form ID)") \
  X(requests, JsonList, required, R"(Batch update requests)")
SUITEBRIDGE_RECORD(BatchUpdateFormParams, BATCH_UPDATE_FORM_PARAMS)

// Tasks

#define GET_TASK_PARAMS(X) \
  X(task_list_id, String, required, R"(Task list ID)") \
  X(task_id, String, required, R"(Task ID)")
SUITEBRIDGE_RECORD(GetTaskParams, GET_TASK_PARAMS)

#define LIST_TASKS_PARAMS(X) \
  X(task_list_id, String, defaults_to("@default"), R"(Task list ID (default "@default"))") \
  X(max_results, U32, defaults_to(20), R"(Maximum results (default 20))") \
  X(show_completed, Bool, defaults_to(true), R"(Show completed tasks)")
SUITEBRIDGE_RECORD(ListTasksParams, LIST_TASKS_PARAMS)

#define MANAGE_TASK_PARAMS(X) \
  X(action, String, required, R"(Action: "create", "update", "delete", "complete")") \
  X(task_list_id, String, defaults_to("@default"), R"(Task list ID)") \
  X(task_id, OptString, optional, R"(Task ID (for update/delete/complete))") \
  X(task, OptJson, optional, R"(Task data)")
SUITEBRIDGE_RECORD(ManageTaskParams, MANAGE_TASK_PARAMS)

#define LIST_TASK_LISTS_PARAMS(X) \
  X(max_results, U32, defaults_to(10), R"(Maximum results (default 10))")
SUITEBRIDGE_RECORD(ListTaskListsParams, LIST_TASK_LISTS_PARAMS)

#define GET_TASK_LIST_PARAMS(X) \
  X(task_list_id, String, required, R"(Task list ID)")
SUITEBRIDGE_RECORD(GetTaskListParams, GET_TASK_LIST_PARAMS)

#define MANAGE_TASK_LIST_PARAMS(X) \
  X(action, String, required, R"(Action: "create", "update", "delete")") \
  X(task_list_id, OptString, optional, R"(Task list ID (for update/delete))") \
  X(title, OptString, optional, R"(Title)")
SUITEBRIDGE_RECORD(ManageTaskListParams, MANAGE_TASK_LIST_PARAMS)

// Custom Search

#define CUSTOM_SEARCH_PARAMS(X) \
  X(query, String, required, R"(Search query)") \
  X(max_results, U32, defaults_to(10), R"(Maximum results (default 10))")
SUITEBRIDGE_RECORD(CustomSearchParams, CUSTOM_SEARCH_PARAMS)

#define GET_SEARCH_ENGINE_INFO_PARAMS(X)
SUITEBRIDGE_RECORD(GetSearchEngineInfoParams, GET_SEARCH_ENGINE_INFO_PARAMS)

}  // namespace suitebridge::tools
