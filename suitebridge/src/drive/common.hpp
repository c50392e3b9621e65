#pragma once
// What the Drive tool bodies share: their log target, Drive's MIME types and field lists, the address
// of an item, the quoting of texts in Drive queries, the resolution of shortcuts and folders, the
// labels of listings and the test for Drive query syntax. The Docs tools use the types, `file_url` and
// `query_literal` as well; the Apps Script tools the script type, `file_url` and `query_literal`.
#include <cstdint>
#include <string>
#include <string_view>

#include "google/client.hpp"
#include "vexa/error.hpp"

namespace suitebridge::drive {

// Every Drive body logs one DEBUG event here naming its operation and arguments.
inline constexpr const char* kLogTarget = "suitebridge::drive";

// Google-native types (compared byte for byte). Character arrays, so that they also serve as fixed
// pieces of addresses (`google::Literal`).
inline constexpr char kFolderType[] = "application/vnd.google-apps.folder";
inline constexpr char kDocumentType[] = "application/vnd.google-apps.document";
inline constexpr char kSpreadsheetType[] = "application/vnd.google-apps.spreadsheet";
inline constexpr char kPresentationType[] = "application/vnd.google-apps.presentation";
inline constexpr char kFormType[] = "application/vnd.google-apps.form";
inline constexpr char kDrawingType[] = "application/vnd.google-apps.drawing";
inline constexpr char kShortcutType[] = "application/vnd.google-apps.shortcut";
inline constexpr char kScriptType[] = "application/vnd.google-apps.script";
// What every Google-native type begins with.
inline constexpr char kNativeTypePrefix[] = "application/vnd.google-apps.";

// Office types.
inline constexpr char kWordType[] =
    "application/vnd.openxmlformats-officedocument.wordprocessingml.document";
inline constexpr char kExcelType[] = "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet";
inline constexpr char kPowerPointType[] =
    "application/vnd.openxmlformats-officedocument.presentationml.presentation";

// The members asked for of a file in listings, creations and updates.
inline constexpr char kFileFields[] = "id,name,mimeType,size,modifiedTime,webViewLink,webContentLink,parents,shared";

// The hop limit that every shortcut resolution uses.
inline constexpr std::uint32_t kHopLimit = 5;

// The metadata address of one item: /drive/v3/files/{id} on the Drive API host, the id one segment.
[[nodiscard]] google::Url file_url(const google::GoogleClient& client, std::string_view id);

// `text` as a literal of Drive's query language: in single quotes, each backslash written "\\" and
// each single quote "\'" (the backslash first, so that an escape cannot be undone by the text), so
// `fullText contains ` + query_literal(query) searches for the text whatever it holds.
[[nodiscard]] std::string query_literal(std::string_view text);

// Follows Drive shortcuts from `id` to the first item that is not one, with at most `hop_limit`
// metadata requests; the id given back is always one that was requested (the start or a target),
// never the `id` member of a reply. Fails with the request's error, "Shortcut '<id>' is missing
// shortcutDetails.targetId", or "Shortcut resolution exceeded <limit> hops starting from '<start>'".
[[nodiscard]] vexa::Result<std::string> resolve_shortcut(const google::GoogleClient& client, std::string_view id,
                                                         std::uint32_t hop_limit);

// Resolves `id` with `resolve_shortcut` and insists that the item reached is a folder: its resolved id,
// or "Resolved ID '<resolved>' (from '<id>') is not a folder; mimeType=<its type>".
[[nodiscard]] vexa::Result<std::string> resolve_folder(const google::GoogleClient& client, std::string_view id);

// The bracketed label of a MIME type in listings: "[Folder]", "[Doc]", ... "[Image]", "[Text]", and
// "[File]" for anything else.
[[nodiscard]] std::string_view mime_label(std::string_view mime_type);

// Whether a search text is already written in Drive's query language (a comparison, "contains",
// "in parents", a known field name ...) rather than plain words.
[[nodiscard]] bool looks_like_query(std::string_view text);

}  // namespace suitebridge::drive
