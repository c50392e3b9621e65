// docs_create, docs_search and docs_list_in_folder: making documents and finding them through Drive.
#include <string>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "docs/common.hpp"
#include "docs/editing.hpp"
#include "docs/tools.hpp"
#include "drive/common.hpp"
#include "google/reply.hpp"
#include "vexa/utf8.hpp"

namespace suitebridge::docs {

namespace {

using nlohmann::json;

// Closes every Drive query of these tools: Google Docs documents that are not in the trash.
constexpr const char* kDocumentFilter = "mimeType='application/vnd.google-apps.document' and trashed=false";
// The fields masks ask Drive for only these members of each file; the folder listing leaves out
// createdTime.
constexpr const char* kSearchFields = "files(id,name,createdTime,modifiedTime,webViewLink)";
constexpr const char* kFolderFields = "files(id,name,modifiedTime,webViewLink)";

// One page of Drive's file listing for `query`: the reply's `files`, an empty list when it has none.
vexa::Result<json> list_files(const GoogleClient& client, const std::string& query, std::uint32_t max_results,
                              const char* fields) {
  // This is a single request with no follow-up page, so at most max_results files come back; the
  // two AllDrives flags include files on shared drives.
  auto reply = client.get_with_params(client.url(google::Host::DriveApi, "/drive/v3/files"),
                                      {{"q", query},
                                       {"pageSize", std::to_string(max_results)},
                                       {"fields", fields},
                                       {"supportsAllDrives", "true"},
                                       {"includeItemsFromAllDrives", "true"}});
  if (!reply) return reply;
  const json* files = array_member(*reply, "files");
  // A reply without a files array gives an empty list, so callers can always size and iterate the
  // result.
  return files != nullptr ? *files : json::array();
}

// "<n>. <name> -- Modified: <date>\n   ID: <id>" of the file at 1-based position n.
std::string file_entry(std::size_t n, const json& file) {
  // The date shown is the first 10 characters of modifiedTime, which is the date part of a Drive
  // timestamp. A missing name shows as Untitled, and a missing id or time shows as empty.
  const std::string modified = text_member(file, "modifiedTime").value_or("");
  return fmt::format("{}. {} -- Modified: {}\n   ID: {}", n, text_member(file, "name").value_or("Untitled"),
                     vexa::utf8_char_prefix(modified, 10), text_member(file, "id").value_or(""));
}

// The header line followed by one entry per file, joined with "\n".
std::string listing(std::string header, const json& files) {
  // n is incremented before each entry, so numbering starts at 1; with no files, the header is
  // returned alone.
  std::size_t n = 0;
  for (const json& file : files) header += "\n" + file_entry(++n, file);
  return header;
}

}  // namespace

vexa::Result<json> run_docs_create(const GoogleClient& client, tools::CreateDocParams&& p) {
  // The document is created with only its title; any content goes in by a separate batch update
  // once the new id is known.
  auto created = client.post(client.url(google::Host::DocsApi, "/v1/documents"), json{{"title", p.title}});
  if (!created) return vexa::fail(created.error().context("Failed to create document"));
  const auto id = text_member(*created, "documentId");
  // Without an id, neither the link nor the insertion can be built, so the call fails even though
  // Docs answered.
  if (!id) return vexa::fail("No documentId in response");
  auto link = web_link(client, *id);
  if (!link) return vexa::fail(link.error());

  // Absent or empty content skips the second request, and the note then describes the empty
  // document.
  const bool with_content = p.content && !p.content->empty();
  if (with_content) {
    json insert = json::object();
    // Index 1 is the start of a new document's body.
    insert["location"] = json{{"index", 1}};
    insert["text"] = *p.content;
    auto inserted = batch_update(client, *id, json::array({json{{"insertText", std::move(insert)}}}));
    if (!inserted) return vexa::fail(inserted.error().context("Failed to insert initial content"));
  }
  // The count is in UTF-8 characters, not in the UTF-16 units that Docs indexes by; an emoji
  // counts 1 here but takes 2 indices.
  const std::string note = with_content ? fmt::format("Initial content: {} characters inserted.",
                                                      vexa::utf8_char_count(*p.content))
                                        : "Document is empty (body starts at index 1, total length 2).";
  json result = json::object();
  result["document_id"] = *id;
  result["link"] = *link;
  result["message"] = fmt::format("Created Google Doc '{}' (ID: {}). {}", p.title, *id, note);
  result["summary"] = fmt::format("Created document '{}'\nID: {}\nLink: {}\n{}", p.title, *id, *link, note);
  result["title"] = p.title;
  return result;
}

vexa::Result<json> run_docs_search(const GoogleClient& client, tools::SearchDocsParams&& p) {
  // The search text goes through drive::query_literal before it joins the query, and the shared
  // filter then narrows the name match to untrashed Docs documents.
  const std::string query = "name contains " + drive::query_literal(p.query) + " and " + kDocumentFilter;
  auto files = list_files(client, query, p.max_results, kSearchFields);
  if (!files) return vexa::fail(files.error().context("Failed to search for documents"));
  json result = json::object();
  result["query"] = p.query;
  // results_count is the number of files on this one page, not a total across Drive.
  result["results_count"] = files->size();
  result["summary"] = listing(fmt::format("Search results for '{}' ({} documents):", p.query, files->size()), *files);
  // files is moved only after the summary has been built from it.
  result["files"] = std::move(*files);
  return result;
}

vexa::Result<json> run_docs_list_in_folder(const GoogleClient& client, tools::ListDocsInFolderParams&& p) {
  // The folder id is quoted by query_literal, as in the search, and is matched against each file's
  // parents.
  const std::string query = drive::query_literal(p.folder_id) + " in parents and " + kDocumentFilter;
  auto files = list_files(client, query, p.max_results, kFolderFields);
  if (!files) return vexa::fail(files.error().context("Failed to list documents in folder"));
  json result = json::object();
  result["folder_id"] = p.folder_id;
  result["results_count"] = files->size();
  result["summary"] = listing(fmt::format("Documents in folder '{}' ({} found):", p.folder_id, files->size()), *files);
  result["files"] = std::move(*files);
  return result;
}

}  // namespace suitebridge::docs
