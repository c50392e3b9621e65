/*
 * Builds the Tasks API paths the fake answers on and scripts a paged task listing on a
 * FakeHttpServer. Each GET returns one page of JSON items, and pages are chained by nextPageToken
 * values of the form "page-N".
 */
#include "vexa/fake/google/tasks.hpp"

#include <charconv>

#include <nlohmann/json.hpp>

#include "vexa/fake/google/paths.hpp"

namespace vexa::fake::tasks {

std::string task_list_path(std::string_view list_id) { return "/tasks/v1/users/@me/lists/" + path_segment(list_id); }

std::string tasks_path(std::string_view list_id) { return "/tasks/v1/lists/" + path_segment(list_id) + "/tasks"; }

std::string task_path(std::string_view list_id, std::string_view task_id) {
  return tasks_path(list_id) + "/" + path_segment(task_id);
}

void serve_task_pages(FakeHttpServer& google, std::string_view list_id, std::vector<std::string> pages) {
  google.on("GET", tasks_path(list_id), [pages = std::move(pages)](const RecordedRequest& request) {
    std::size_t page = 1;
    for (const auto& [name, value] : request.query_pairs()) {
      if (name != "pageToken") continue;
      page = 0;  // a token of another form names no page
      // A bare "page-" or non-digits leaves from_chars failing and page at 0, which draws the 400
      // below. With several pageToken parameters, the last one decides.
      if (value.starts_with("page-")) std::from_chars(value.data() + 5, value.data() + value.size(), page);
    }
    if (page < 1 || page > pages.size()) {
      return Reply::json(400, R"({"error":{"code":400,"message":"Invalid page token."}})");
    }
    nlohmann::json body = nlohmann::json::object();
    // A page given as the text "null" leaves items out of the body entirely.
    if (pages[page - 1] != "null") body["items"] = nlohmann::json::parse(pages[page - 1]);
    // Every page but the last names the next one; with three pages, page 2 carries "page-3".
    if (page < pages.size()) body["nextPageToken"] = "page-" + std::to_string(page + 1);
    return Reply::json(200, body.dump());
  });
}

}  // namespace vexa::fake::tasks
