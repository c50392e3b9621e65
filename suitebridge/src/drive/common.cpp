/*
 * Implements the shared Drive helpers: item addresses, quoting for the query language, shortcut
 * and folder resolution, listing labels, and a test for Drive query syntax. Resolution is a loop
 * of metadata GETs, one item at a time. resolve_folder runs resolve_shortcut first and then
 * fetches the reached item again for its type. The query test compiles a fixed set of PCRE2
 * patterns once, shares them, and gives true at the first pattern found anywhere in the text.
 */
#include "drive/common.hpp"

// PCRE2 needs the code unit width set before its header is included; 8 selects the byte-wide
// functions used below.
#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <array>
#include <memory>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "google/reply.hpp"

namespace suitebridge::drive {

namespace {

constexpr const char* kShortcutFields = "id,mimeType,shortcutDetails(targetId,targetMimeType)";
constexpr const char* kFolderFields = "id,mimeType";

// The signs of Drive's query language in a search text. Each pattern is searched for anywhere in the
// text; one match is enough.
constexpr std::array<const char*, 12> kQuerySyntaxPatterns = {
    R"((?i)\b\w+\s*(=|!=|>|<)\s*['"].*?['"])",
    R"((?i)\b\w+\s*(=|!=|>|<)\s*\d+)",
    R"((?i)\bcontains\b)",
    R"((?i)\bin\s+parents\b)",
    R"((?i)\btrashed\s*=\s*(true|false)\b)",
    R"((?i)\bstarred\s*=\s*(true|false)\b)",
    R"((?i)['"][^'"]+['"]\s+in\s+parents)",
    R"((?i)\bfullText\s+contains\b)",
    R"((?i)\bname\s*(=|contains)\b)",
    R"((?i)\bmimeType\s*(=|!=)\b)",
    R"((?i)\bsharedWithMe\b)",
    R"((?i)\bmodifiedTime\b)",
};

struct CodeFree {
  void operator()(pcre2_code* code) const { pcre2_code_free(code); }
};
struct MatchDataFree {
  void operator()(pcre2_match_data* data) const { pcre2_match_data_free(data); }
};
using Pattern = std::unique_ptr<pcre2_code, CodeFree>;

// The patterns compiled with Unicode meanings of \w, \s, \d and \b. Built once, on first use, under the
// one-time initialisation of a function-local static; compiled patterns are only read afterwards, and
// PCRE2 allows one compiled pattern to be matched from many threads at once.
const std::array<Pattern, kQuerySyntaxPatterns.size()>& query_syntax_patterns() {
  static const auto patterns = [] {
    std::array<Pattern, kQuerySyntaxPatterns.size()> compiled;
    for (std::size_t i = 0; i < compiled.size(); ++i) {
      int error = 0;
      PCRE2_SIZE offset = 0;
      // A pattern that fails to compile is stored as null and then never matches.
      // PCRE2_MATCH_INVALID_UTF lets a subject with invalid UTF-8 be searched instead of failing.
      compiled[i].reset(pcre2_compile(reinterpret_cast<PCRE2_SPTR>(kQuerySyntaxPatterns[i]), PCRE2_ZERO_TERMINATED,
                                      PCRE2_UTF | PCRE2_UCP | PCRE2_MATCH_INVALID_UTF, &error, &offset, nullptr));
    }
    return compiled;
  }();
  return patterns;
}

bool matches(const pcre2_code* pattern, std::string_view text) {
  if (pattern == nullptr) return false;  // the fixed patterns always compile
  // Match data is per call: it is what a match writes, so threads cannot share it.
  std::unique_ptr<pcre2_match_data, MatchDataFree> data(pcre2_match_data_create_from_pattern(pattern, nullptr));
  if (!data) return false;
  // An empty string_view may carry a null pointer, so a literal empty string is passed instead;
  // the length still bounds the match.
  const char* subject = text.empty() ? "" : text.data();
  const int rc = pcre2_match(pattern, reinterpret_cast<PCRE2_SPTR>(subject), text.size(), 0, 0, data.get(), nullptr);
  // Negative codes mean no match or an error, and both count as no match; zero is still a match.
  return rc >= 0;
}

}  // namespace

google::Url file_url(const google::GoogleClient& client, std::string_view id) {
  return client.url(google::Host::DriveApi, "/drive/v3/files").segment(id);
}

std::string query_literal(std::string_view text) {
  std::string out = "'";
  for (char c : text) {
    // For example, it's gives 'it\'s', and a\b gives 'a\\b'.
    if (c == '\\' || c == '\'') out += '\\';
    out += c;
  }
  return out + "'";
}

vexa::Result<std::string> resolve_shortcut(const google::GoogleClient& client, std::string_view id,
                                           std::uint32_t hop_limit) {
  std::string current(id);
  for (std::uint32_t hops = 0;; ++hops) {
    // The check runs before each request, so at most hop_limit GETs are sent. With 5, four
    // shortcuts followed by a file succeed and a fifth shortcut fails; a limit of 0 fails before
    // any request.
    if (hops >= hop_limit) {
      return vexa::fail(fmt::format("Shortcut resolution exceeded {} hops starting from '{}'", hop_limit, id));
    }
    auto item = client.get_with_params(file_url(client, current),
                                       {{"fields", kShortcutFields}, {"supportsAllDrives", "true"}});
    if (!item) return vexa::fail(item.error());
    // An item with no mimeType also counts as not a shortcut, and the id that was requested is
    // returned.
    if (google::text_member(*item, "mimeType") != kShortcutType) return current;
    auto target = google::text_member(google::copied_member(*item, "shortcutDetails"), "targetId");
    if (!target) return vexa::fail(fmt::format("Shortcut '{}' is missing shortcutDetails.targetId", current));
    current = std::move(*target);
  }
}

vexa::Result<std::string> resolve_folder(const google::GoogleClient& client, std::string_view id) {
  auto resolved = resolve_shortcut(client, id, kHopLimit);
  if (!resolved) return vexa::fail(resolved.error());
  // A second GET of the reached item, asking only for its id and type.
  auto item = client.get_with_params(file_url(client, *resolved), {{"fields", kFolderFields}, {"supportsAllDrives", "true"}});
  if (!item) return vexa::fail(item.error());
  const auto type = google::text_member(*item, "mimeType");
  if (type == kFolderType) return std::move(*resolved);
  // A missing mimeType prints as nothing after "mimeType=".
  return vexa::fail(
      fmt::format("Resolved ID '{}' (from '{}') is not a folder; mimeType={}", *resolved, id, type.value_or("")));
}

std::string_view mime_label(std::string_view mime_type) {
  struct Label {
    std::string_view type;
    std::string_view label;
  };
  static constexpr Label kExact[] = {
      {kFolderType, "[Folder]"},       {kDocumentType, "[Doc]"},   {kSpreadsheetType, "[Sheet]"},
      {kPresentationType, "[Slides]"}, {kFormType, "[Form]"},      {"application/pdf", "[PDF]"},
      {kDrawingType, "[Drawing]"},     {kShortcutType, "[Shortcut]"}, {kWordType, "[DOCX]"},
      {kExcelType, "[XLSX]"},          {kPowerPointType, "[PPTX]"},
  };
  static constexpr Label kPrefix[] = {
      {"image/", "[Image]"}, {"video/", "[Video]"}, {"audio/", "[Audio]"}, {"text/", "[Text]"}};
  // Exact types are tried before prefixes. "image/png" has no exact label and gets "[Image]",
  // while an empty or unknown type falls through to "[File]".
  for (const Label& l : kExact) {
    if (mime_type == l.type) return l.label;
  }
  for (const Label& l : kPrefix) {
    if (mime_type.starts_with(l.type)) return l.label;
  }
  return "[File]";
}

bool looks_like_query(std::string_view text) {
  // Stops at the first pattern that matches. "name = 'budget'" is caught by the first pattern and
  // "size > 10" by the second, while plain words such as "q4 budget" match none.
  for (const Pattern& pattern : query_syntax_patterns()) {
    if (matches(pattern.get(), text)) return true;
  }
  return false;
}

}  // namespace suitebridge::drive
