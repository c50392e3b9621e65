// A Drive file's content as text (exported, downloaded, or advice for Office files), and the addresses
// from which the file or its exports can be fetched.
#include <nlohmann/json.hpp>

#include "drive/common.hpp"
#include "drive/tools.hpp"
#include "google/reply.hpp"
#include "vexa/log.hpp"
#include "vexa/utf8.hpp"

namespace suitebridge::drive {

namespace {

using nlohmann::json;
using google::Literal;

// The answer carries the content twice (in `content` and in `summary`) and must stay well under the
// 10 MiB that MCP clients accept, escaping included: a larger file is cut here, and the answer says so.
constexpr std::size_t kContentLimit = std::size_t{2} * 1024 * 1024;
// The most bytes one copy of the text may take in the answer once escaped, so that both copies stay
// within 8 MiB. Plain text within kContentLimit always fits; text of control characters (six bytes
// each as JSON, seven in the answer) is cut by this instead.
constexpr std::size_t kAnswerTextLimit = std::size_t{4} * 1024 * 1024;

// The type a Google-native file is exported as.
struct Export {
  std::string_view type;
  Literal export_type;
};
constexpr Export kExports[] = {
    {kDocumentType, "text/plain"},
    {kSpreadsheetType, "text/csv"},
    {kPresentationType, "text/plain"},
};

// Office files are not read: the assistant is told to import them first.
struct Office {
  std::string_view type;
  std::string_view extension;
};
constexpr Office kOffice[] = {{kWordType, ".docx"}, {kExcelType, ".xlsx"}, {kPowerPointType, ".pptx"}};

// The body of a download or export as the answer shows it.
struct Content {
  std::string text;
  std::size_t bytes = 0;  // of the body, or of its part that the text stands for when it was cut
  std::string size;       // "<n> bytes", or "more than <limit> bytes" for a cut body
};

// The bytes one byte of text takes in the answer. The result is written as JSON into the answer's one
// text item, and the answer holds that text as a JSON string again, so every escape is escaped once
// more: a quote or backslash takes 4 bytes, a short escape (\n) 3, another control character 7.
std::size_t answer_bytes(char c) {
  switch (c) {
    case '"':
    case '\\':
      return 4;
    case '\b':
    case '\f':
    case '\n':
    case '\r':
    case '\t':
      return 3;
    default:
      return static_cast<unsigned char>(c) < 0x20 ? 7 : 1;
  }
}

// The longest beginning of `text` that takes at most `budget` bytes in the answer, cut on a character
// boundary.
std::string_view answer_prefix(std::string_view text, std::size_t budget) {
  std::size_t used = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    used += answer_bytes(text[i]);
    if (used > budget) return vexa::utf8_prefix(text, i);
  }
  return text;
}

// The body as text when it is UTF-8 as a whole, else a placeholder naming its type and size. A body
// over the limit is cut at a character boundary first, so a cut never makes text look binary; text
// that would take more than kAnswerTextLimit bytes in the answer is cut further.
Content read_content(const GoogleClient::Bytes& body, std::string_view type) {
  // One byte past the limit is fetched to tell a body of exactly the limit from a longer one, and to
  // see whether the last character runs past the limit.
  const bool cut = body.cut || body.data.size() > kContentLimit;
  const std::string_view kept = cut ? vexa::utf8_prefix(body.data, kContentLimit) : std::string_view(body.data);
  Content out;
  out.bytes = kept.size();
  out.size = cut ? "more than " + std::to_string(kContentLimit) + " bytes" : std::to_string(kept.size()) + " bytes";
  if (!vexa::is_valid_utf8(kept)) {
    out.text = "[Binary or unsupported text encoding for mimeType '" + std::string(type) + "' - " + out.size + "]";
    return out;
  }
  const std::string_view shown = answer_prefix(kept, kAnswerTextLimit);
  out.bytes = shown.size();
  out.text = shown;
  if (shown.size() < kept.size()) {
    out.text += "\n\n[Cut: the file's text takes more than " + std::to_string(kAnswerTextLimit) +
                " bytes in the answer once escaped; only its first " + std::to_string(shown.size()) +
                " bytes are shown.]";
  } else if (cut) {
    out.text += "\n\n[Cut: the file has more than " + std::to_string(kContentLimit) + " bytes; only its first " +
                std::to_string(kept.size()) + " bytes are shown.]";
  }
  return out;
}

// The address from which the content of a file of `type` is fetched: an export for the Google-native
// types with an export rule, else the media download.
google::Url content_url(const GoogleClient& client, const std::string& id, std::string_view type) {
  for (const Export& e : kExports) {
    if (type == e.type) return file_url(client, id).path("/export").fixed_query("mimeType", e.export_type);
  }
  return file_url(client, id).fixed_query("alt", "media").fixed_query("supportsAllDrives", "true");
}

}  // namespace

vexa::Result<json> run_drive_get_file_content(const GoogleClient& client, tools::GetDriveFileContentParams&& p) {
  VLOG_DEBUG(kLogTarget, "drive::get_file_content file_id={}", p.file_id);
  auto id = resolve_shortcut(client, p.file_id, kHopLimit);
  if (!id) return vexa::fail(id.error());
  auto file = client.get_with_params(file_url(client, *id),
                                     {{"fields", "id,name,mimeType,webViewLink"}, {"supportsAllDrives", "true"}});
  if (!file) return vexa::fail(file.error());
  const std::string name = google::text_member(*file, "name").value_or("Unknown File");
  const std::string type = google::text_member(*file, "mimeType").value_or("");

  json result;
  result["file_id"] = *id;
  result["mimeType"] = type;
  result["name"] = name;
  result["webViewLink"] = google::text_member(*file, "webViewLink").value_or("#");
  for (const Office& office : kOffice) {
    if (type != office.type) continue;
    const std::string advice = "This is an Office document (" + std::string(office.extension) +
                               "). Export it to Google Docs format first using drive_import_to_doc, then read the content.";
    result["content"] = advice;
    result["size_bytes"] = 0;
    result["summary"] = "=== " + name + " (" + type + ", Office document) ===\n\n" + advice;
    return result;
  }

  auto body = client.get_bytes_cut(content_url(client, *id, type), kContentLimit + 1);
  if (!body) return vexa::fail(body.error());
  Content content = read_content(*body, type);
  result["size_bytes"] = content.bytes;
  result["summary"] = "=== " + name + " (" + type + ", " + content.size + ") ===\n\n" + content.text;
  result["content"] = std::move(content.text);
  return result;
}

vexa::Result<json> run_drive_get_download_url(const GoogleClient& client, tools::DriveFileIdParams&& p) {
  VLOG_DEBUG(kLogTarget, "drive::get_download_url file_id={}", p.file_id);
  auto id = resolve_shortcut(client, p.file_id, kHopLimit);
  if (!id) return vexa::fail(id.error());
  auto file = client.get_with_params(
      file_url(client, *id),
      {{"fields", "id,name,mimeType,webViewLink,webContentLink,size"}, {"supportsAllDrives", "true"}});
  if (!file) return vexa::fail(file.error());
  const std::string type = google::text_member(*file, "mimeType").value_or("");

  // Absolute addresses of the resolved file; none is fetched here.
  const auto export_url = [&](Literal export_type) {
    return file_url(client, *id).path("/export").fixed_query("mimeType", export_type).text();
  };
  json export_links = nullptr;
  json download_url = nullptr;
  if (type == kDocumentType) {
    export_links = {{"docx", export_url(kWordType)}, {"pdf", export_url("application/pdf")}, {"text", export_url("text/plain")}};
  } else if (type == kSpreadsheetType) {
    export_links = {{"csv", export_url("text/csv")}, {"pdf", export_url("application/pdf")}, {"xlsx", export_url(kExcelType)}};
  } else if (type == kPresentationType) {
    export_links = {{"pdf", export_url("application/pdf")}, {"pptx", export_url(kPowerPointType)}};
  } else {
    download_url = file_url(client, *id).fixed_query("alt", "media").text();
  }

  const std::string name = google::text_member(*file, "name").value_or("Unknown");
  const std::string view = google::text_member(*file, "webViewLink").value_or("");
  json result;
  result["downloadUrl"] = std::move(download_url);
  result["exportLinks"] = std::move(export_links);
  result["file_id"] = *id;
  result["mimeType"] = type;
  result["name"] = google::copied_member(*file, "name");
  result["size"] = google::copied_member(*file, "size");
  result["webContentLink"] = google::copied_member(*file, "webContentLink");
  result["webViewLink"] = google::copied_member(*file, "webViewLink");
  result["note"] =
      "These URLs require authentication (OAuth2 Bearer token). They cannot be used without the user being signed in.";
  result["summary"] = "Download info for \"" + name + "\" (" + type + ")\nView: " + view +
                      "\nNote: Download/export URLs require OAuth2 authentication.";
  return result;
}

}  // namespace suitebridge::drive
