#pragma once
// The comments of a Drive file for the fake Google, kept as Drive keeps them:
//
//   vexa::fake::comments::serve_comments(google, "s1", R"([{"id":"c1","content":"Check","resolved":false}])");
//
// - GET .../comments answers {"comments": [...]} with the comments as they are now.
// - POST .../comments adds a comment (id "new-1", "new-2", ...; author "Fake User"; the body's
//   "content" and "anchor") and answers it; content is required.
// - POST .../comments/{c}/replies adds a reply and answers it; a reply whose "action" is "resolve" or
//   "reopen" sets the comment's "resolved", which nothing else changes.
// - PATCH .../comments/{c} changes "content" only: Drive treats "resolved" as output only.
// - DELETE .../comments/{c} removes it (204, no body).
// - As Drive does, every one of these but DELETE answers only the members its "fields" query selects;
//   without "fields" it is refused with 400 "The 'fields' parameter is required for this method."
//   (a name that the answered resource lacks is refused by the contract checks with 400 "Invalid field
//   selection <name>"). A comment that is not there gives 404 "Comment not found: <id>.".
#include <string>
#include <string_view>

#include "vexa/fake/http_server.hpp"

namespace vexa::fake::comments {

// "/drive/v3/files/{file}/comments", the id one percent-encoded segment.
[[nodiscard]] std::string comments_path(std::string_view file_id);
// comments_path + "/" + the comment id as one percent-encoded segment.
[[nodiscard]] std::string comment_path(std::string_view file_id, std::string_view comment_id);

// Serves the comments of `file_id`, starting with `comments` (a JSON array of comment objects, each
// with an "id").
void serve_comments(FakeHttpServer& google, std::string_view file_id, std::string comments);

}  // namespace vexa::fake::comments
