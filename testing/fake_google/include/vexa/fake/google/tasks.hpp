#pragma once
// Google Tasks for the fake Google: the paths of lists and tasks, and the tasks of a list served in
// pages linked by nextPageToken.
//
//   vexa::fake::tasks::serve_task_pages(google, "@default", {R"([{"title":"a"}])", R"([{"title":"b"}])"});
//   // GET /tasks/v1/lists/%40default/tasks answers {"items":[a],"nextPageToken":"page-2"}; with
//   // pageToken=page-2 it answers {"items":[b]}.
#include <string>
#include <string_view>
#include <vector>

#include "vexa/fake/http_server.hpp"

namespace vexa::fake::tasks {

// "/tasks/v1/users/@me/lists/" + the list id as one percent-encoded segment.
[[nodiscard]] std::string task_list_path(std::string_view list_id);
// "/tasks/v1/lists/" + the list id as one segment + "/tasks", and one task in it.
[[nodiscard]] std::string tasks_path(std::string_view list_id);
[[nodiscard]] std::string task_path(std::string_view list_id, std::string_view task_id);

// Answers GET of the list's tasks page by page: `pages` are the JSON texts of each page's `items`
// (an element may also be "null" for a page without `items`); every page but the last names the next
// one as "page-<n>" (n counting from 1), which the request asks for as pageToken. A request for a page
// that does not exist is answered 400.
void serve_task_pages(FakeHttpServer& google, std::string_view list_id, std::vector<std::string> pages);

}  // namespace vexa::fake::tasks
