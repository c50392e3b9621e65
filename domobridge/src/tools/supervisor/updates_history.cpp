// The Core release history of ha_get_updates: for every monthly Core release an upgrade passes over,
// its notes and its backward-incompatible changes, from GitHub and from Home Assistant's release blog.
#include <algorithm>

#include "config.hpp"
#include "tools/supervisor/updates.hpp"
#include "util/concurrency.hpp"
#include "vexa/http.hpp"
#include "vexa/json_text.hpp"
#include "vexa/text.hpp"
#include "vexa/utf8.hpp"

namespace domobridge::tools::updates {

namespace {

// The id attribute that marks the backward-incompatible heading of a release blog page.
// blog_breaking_changes starts from the first place this exact text appears, so a page that writes
// the attribute any other way gives no entries.
constexpr std::string_view kSectionAnchor = R"(id="backward-incompatible-changes")";
// body_breaking_changes matches this ignoring case, so "(Breaking-Change)" counts too. The marker
// is cut out of the line wherever it stands in it.
constexpr std::string_view kChangeMarker = "(breaking-change)";

// Lowers only 'A' to 'Z' and passes every other byte, UTF-8 included, through unchanged.
// find_ignoring_case therefore compares non-ASCII bytes exactly.
char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// The first occurrence of `needle` (lower-case ASCII) in `text` at or after `from`, ignoring ASCII
// letter case.
std::size_t find_ignoring_case(std::string_view text, std::string_view needle, std::size_t from = 0) {
  if (needle.size() > text.size()) return std::string_view::npos;
  for (std::size_t i = from; i + needle.size() <= text.size(); ++i) {
    std::size_t k = 0;
    while (k < needle.size() && ascii_lower(text[i + k]) == needle[k]) ++k;
    if (k == needle.size()) return i;
  }
  return std::string_view::npos;
}

std::string trimmed(std::string_view text) { return std::string(vexa::text::trim_white_space(text)); }

// Returns the lower-cased element name of the text between '<' and '>'. Leading slashes are
// skipped, so "/P" and "p class=x" both give "p", and a closing tag acts like its opening tag in
// html_to_plain_text.
std::string tag_name(std::string_view tag) {
  std::size_t i = 0;
  while (i < tag.size() && tag[i] == '/') ++i;
  std::string name;
  for (; i < tag.size(); ++i) {
    const char c = tag[i];
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v' || c == '/' || c == '>') break;
    name += ascii_lower(c);
  }
  return name;
}

// Runs of spaces and tabs become one space; runs of line feeds keep at most two.
std::string collapse_white_space(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const char c = text[i];
    if (c == ' ' || c == '\t') {
      out += ' ';
      while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    } else if (c == '\n') {
      // Example: five line feeds in a row become two, so at most one blank line is left between
      // paragraphs.
      std::size_t run = 0;
      while (i < text.size() && text[i] == '\n') ++i, ++run;
      out.append(std::min<std::size_t>(run, 2), '\n');
    } else {
      out += c;
      ++i;
    }
  }
  return out;
}

Json change_entry(std::string integration, std::string description) {
  Json entry = Json::object();
  entry["integration"] = std::move(integration);
  entry["description"] = std::move(description);
  return entry;
}

// The integration a change line names: the text before " docs" (or " documentation") of its first
// bracket group that holds either, else "unknown".
std::string integration_of(std::string_view description) {
  // Scans the bracket groups from left to right. Example: "Drop YAML ([@me] - [#1]) ([MQTT docs])"
  // skips "@me" and "#1", then finds " docs" in "MQTT docs" and returns "MQTT".
  std::size_t from = 0;
  while (true) {
    const std::size_t open = description.find('[', from);
    if (open == std::string_view::npos) return "unknown";
    const std::size_t close = description.find(']', open + 1);
    if (close == std::string_view::npos) return "unknown";
    const std::string_view group = description.substr(open + 1, close - open - 1);
    std::size_t cut = find_ignoring_case(group, " docs");
    if (cut == std::string_view::npos) cut = find_ignoring_case(group, " documentation");
    if (cut != std::string_view::npos) return std::string(group.substr(0, cut));
    from = close + 1;
  }
}

// A blog address a release body may name: the whole body, one address under the website's /blog/
// made of visible ASCII characters, so that nothing else is fetched and the host cannot change.
bool is_blog_address(std::string_view body, const OutsideServices& outside) {
  // fetch_core_version_notes trims the body before this check, so outer white space does not stop
  // a match, while any space inside it does.
  const std::string prefix = outside.ha_website + "/blog/";
  if (!body.starts_with(prefix)) return false;
  return std::all_of(body.begin(), body.end(), [](char c) { return c > 0x20 && c < 0x7F; });
}

Json blog_result(std::string_view page, const std::string& address, bool page_cut) {
  Json entries = blog_breaking_changes(page);
  std::string_view article = page;
  // The release notes are the text from the first "<article" tag's '>' to the next "</article>";
  // without both, the whole page is used. The breaking changes above are still read from the whole
  // page.
  if (const std::size_t open = page.find("<article"); open != std::string_view::npos) {
    const std::size_t gt = page.find('>', open);
    const std::size_t end = gt == std::string_view::npos ? gt : page.find("</article>", gt);
    if (end != std::string_view::npos) article = page.substr(gt + 1, end - gt - 1);
  }
  const std::size_t count = entries.size();
  Json out = Json::object();
  out["entries"] = std::move(entries);
  out["count"] = count;
  out["source_url"] = address;
  out["release_notes"] = html_to_plain_text(article);
  // Set only when get_outside cut the page; collect_core_release_notes turns it into "truncated"
  // beside the notes.
  if (page_cut) out["release_notes_truncated"] = true;
  return out;
}

std::string core_release_url(const OutsideServices& outside, const std::string& version) {
  // Gives an empty address when the version cannot be encoded as a path segment, and
  // fetch_core_version_notes treats that as no result.
  auto segment = vexa::http::encode_path_segment(version);
  return segment ? outside.github_api + "/repos/home-assistant/core/releases/tags/" + *segment : std::string();
}

}  // namespace

vexa::Result<vexa::http::Response> get_outside(const vexa::http::Client& client, const std::string& url,
                                               bool github_api, std::size_t body_limit,
                                               const util::CancelFlag& cancelled) {
  vexa::http::Request request;
  request.url = url;
  request.headers.emplace_back("User-Agent", std::string(kUserAgent));
  if (github_api) request.headers.emplace_back("Accept", "application/vnd.github+json");
  // Three bytes more than kept, so that a cut never ends inside a character of the kept text.
  request.body_limit = body_limit + 3;
  request.cut_body_at_limit = true;
  request.cancelled = cancelled;
  auto response = client.send(request);
  if (!response) return response;
  // Only a body longer than body_limit is shortened, on a character boundary, and marked as cut.
  // This holds whether or not the client had already cut it at the larger limit.
  if (response->body.size() > body_limit) {
    response->body.resize(vexa::utf8_prefix(response->body, body_limit).size());
    response->body_cut = true;
  }
  return response;
}

std::optional<std::vector<std::uint32_t>> parse_version(std::string_view text) {
  if (text.empty()) return std::nullopt;
  std::vector<std::uint32_t> numbers;
  std::size_t start = 0;
  while (true) {
    const std::size_t dot = text.find('.', start);
    std::string_view piece = text.substr(start, dot == std::string_view::npos ? dot : dot - start);
    // A leading '+' of each piece is dropped, so "2024.+11" parses as {2024, 11}. A piece that is
    // then empty, as in "1..2" or "2024.", rejects the whole text.
    if (piece.starts_with('+')) piece.remove_prefix(1);
    if (piece.empty()) return std::nullopt;
    std::uint64_t value = 0;
    for (char c : piece) {
      if (c < '0' || c > '9') return std::nullopt;
      value = value * 10 + static_cast<std::uint64_t>(c - '0');
      // The check runs after every digit, so the 64-bit value never passes 0xFFFFFFFF times ten
      // plus nine and cannot overflow before a too-large piece is rejected.
      if (value > 0xFFFFFFFFu) return std::nullopt;
    }
    numbers.push_back(static_cast<std::uint32_t>(value));
    if (dot == std::string_view::npos) return numbers;
    start = dot + 1;
  }
}

std::vector<std::string> versions_to_check(std::string_view installed, std::string_view latest) {
  const auto last = parse_version(latest);
  if (!last || last->size() < 2) return {};
  const auto first = parse_version(installed);
  // Without a readable installed version, only the latest release's month is listed: latest
  // "2025.2.1" gives {"2025.2.0"}.
  if (!first || first->size() < 2)
    return {std::to_string((*last)[0]) + "." + std::to_string((*last)[1]) + ".0"};
  std::uint64_t year = (*first)[0];
  // The list starts in the month after the installed one. Example: installed "2024.11.3" and
  // latest "2025.2.1" give "2024.12.0", "2025.1.0", "2025.2.0". An installed version in the same
  // month as latest, or later, gives none.
  std::uint64_t month = std::uint64_t((*first)[1]) + 1;
  if (month > 12) month = 1, ++year;
  std::vector<std::string> versions;
  const std::uint64_t last_year = (*last)[0];
  const std::uint64_t last_month = (*last)[1];
  // Stops at the latest month or after kMaxHistoryVersions entries, whichever comes first. A
  // two-year gap therefore lists only the first twelve months after the installed version.
  while ((year < last_year || (year == last_year && month <= last_month)) && versions.size() < kMaxHistoryVersions) {
    versions.push_back(std::to_string(year) + "." + std::to_string(month) + ".0");
    if (++month > 12) month = 1, ++year;
  }
  return versions;
}

std::string html_to_plain_text(std::string_view html) {
  // A '<' opens a tag only when some '>' follows it.
  const std::size_t last_gt = html.rfind('>');
  std::string out;
  out.reserve(html.size());
  for (std::size_t i = 0; i < html.size();) {
    if (html[i] == '<' && last_gt != std::string_view::npos && i < last_gt) {
      // This find always succeeds, since i lies before last_gt. Example: "<p>Hi<br>there</p>"
      // gives "\nHi\nthere\n", which becomes "Hi\nthere" after collapsing and trimming.
      const std::size_t end = html.find('>', i);
      const std::string name = tag_name(html.substr(i + 1, end - i - 1));
      if (name == "p" || name == "br") out += '\n';
      if (name == "li") out += "\n- ";
      i = end + 1;
    } else {
      out += html[i++];
    }
  }
  return trimmed(collapse_white_space(out));
}

Json blog_breaking_changes(std::string_view page) {
  Json entries = Json::array();
  const std::size_t anchor = page.find(kSectionAnchor);
  if (anchor == std::string_view::npos) return entries;
  const std::size_t heading_end = page.find("</h2>", anchor);
  if (heading_end == std::string_view::npos) return entries;
  // Skips the five characters of "</h2>".
  const std::size_t start = heading_end + 5;
  std::size_t end = page.size();
  // The section ends at the first of these stops after its heading, or at the page end. A stop
  // that is absent gives npos, which std::min passes over.
  for (std::string_view stop : {"<h2 ", "<h2>", "</article>", "</main>"}) end = std::min(end, page.find(stop, start));
  const std::string_view section = page.substr(start, end - start);

  std::size_t h3 = section.find("<h3");
  while (h3 != std::string_view::npos) {
    const std::size_t close = section.find("</h3>", h3);
    if (close == std::string_view::npos) break;
    const std::size_t gt = section.find('>', h3);
    // The scan ends at an h3 whose own '>' lies after its "</h3>", just as it does at an h3 left
    // unclosed.
    if (gt > close) break;
    const std::size_t next = section.find("<h3", close + 5);
    const std::string_view heading = section.substr(gt + 1, close - gt - 1);
    // Each change's description runs from its heading's "</h3>" to the next "<h3", or to the
    // section end for the last heading.
    const std::string_view content =
        section.substr(close + 5, (next == std::string_view::npos ? section.size() : next) - close - 5);
    std::string integration = html_to_plain_text(heading);
    // A heading with no text once tags are dropped gives no entry, and its content is skipped with
    // it.
    if (!integration.empty()) entries.push_back(change_entry(std::move(integration), html_to_plain_text(content)));
    h3 = next;
  }
  return entries;
}

Json body_breaking_changes(std::string_view body) {
  Json entries = Json::array();
  std::size_t start = 0;
  while (start <= body.size()) {
    const std::size_t feed = body.find('\n', start);
    std::string_view line = body.substr(start, feed == std::string_view::npos ? feed : feed - start);
    // A trailing '\r' is dropped only on lines followed by a line feed, so CRLF bodies split into
    // clean lines.
    if (feed != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
    if (const std::size_t marker = find_ignoring_case(line, kChangeMarker); marker != std::string_view::npos) {
      std::string text = std::string(line.substr(0, marker)) + std::string(line.substr(marker + kChangeMarker.size()));
      // Example: "- Remove YAML ([mqtt docs]) (breaking-change)" loses the marker and the leading
      // '-'. It is then trimmed to "Remove YAML ([mqtt docs])", whose integration is "mqtt".
      text.erase(0, text.find_first_not_of("-*") == std::string::npos ? text.size() : text.find_first_not_of("-*"));
      std::string description = trimmed(text);
      if (!description.empty()) {
        std::string integration = integration_of(description);
        entries.push_back(change_entry(std::move(integration), std::move(description)));
      }
    }
    if (feed == std::string_view::npos) break;
    start = feed + 1;
  }
  return entries;
}

std::optional<Json> fetch_core_version_notes(const vexa::http::Client& client, const OutsideServices& outside,
                                             const std::string& version, const util::CancelFlag& cancelled) {
  const std::string url = core_release_url(outside, version);
  if (url.empty()) return std::nullopt;
  auto release = get_outside(client, url, true, outside.release_notes_body_limit, cancelled);
  // A cut body is refused, since it is incomplete JSON. A failed request or any status but 200
  // also gives no result.
  if (!release || release->status != 200 || release->body_cut) return std::nullopt;
  auto parsed = vexa::json::parse_ordered(release->body);
  if (!parsed) return std::nullopt;
  const Json* body_member = parsed->is_object() && parsed->contains("body") ? &(*parsed)["body"] : nullptr;
  // A missing or non-string "body" is read as empty text, which yields neither a blog address nor
  // any entries.
  const std::string body = trimmed(body_member && body_member->is_string() ? body_member->get_ref<const std::string&>()
                                                                           : std::string_view());

  if (is_blog_address(body, outside)) {
    auto page = get_outside(client, body, false, outside.release_notes_body_limit, cancelled);
    // If the blog page cannot be fetched or answers other than 200, the body's own change lines
    // are used instead. A page that is read gives the blog result even when it lists no changes.
    if (page && page->status == 200) return blog_result(vexa::utf8_lossy(page->body), body, page->body_cut);
  }

  Json entries = body_breaking_changes(body);
  if (entries.empty()) return std::nullopt;
  const std::size_t count = entries.size();
  Json out = Json::object();
  out["entries"] = std::move(entries);
  out["count"] = count;
  auto tag = vexa::http::encode_path_segment(version);
  // The web address uses the encoded tag, or the version as it stands when encoding fails.
  out["source_url"] = outside.github_web + "/home-assistant/core/releases/tag/" + (tag ? *tag : version);
  return out;
}

Json collect_core_release_notes(const OutsideServices& outside, std::string_view installed, std::string_view latest,
                                const util::CancelFlag& cancelled) {
  // Every key is present even when nothing is found, so callers never meet an absent member.
  Json history = Json::object();
  history["entries"] = Json::array();
  history["count"] = 0;
  history["versions_checked"] = Json::array();
  history["release_notes"] = Json::array();
  const std::vector<std::string> versions = versions_to_check(installed, latest);
  if (versions.empty()) return history;

  vexa::http::ClientOptions options;
  // Each request is bounded by the release-history limit instead of the client's default.
  options.default_timeout = outside.release_history_request_limit;
  const vexa::http::Client client(options);
  // Every release at once; the outcomes come back in version order, whichever finishes first.
  const auto outcomes = util::run_concurrently(versions.size(), kMaxHistoryVersions, [&](std::size_t i) {
    return fetch_core_version_notes(client, outside, versions[i], cancelled);
  });

  Json& entries = history["entries"];
  for (std::size_t i = 0; i < versions.size(); ++i) {
    // A version without a result is left out of versions_checked as well as out of the entries.
    if (!outcomes[i]) continue;
    const Json& result = *outcomes[i];
    history["versions_checked"].push_back(versions[i]);
    const Json* source = result.contains("source_url") ? &result["source_url"] : nullptr;
    const std::string source_url = source && source->is_string() ? source->get<std::string>() : "";
    if (result.contains("entries") && result["entries"].is_array()) {
      for (Json entry : result["entries"]) {
        // Each entry is a copy stamped with its version, so the flat list keeps the release each
        // change came from.
        if (entry.is_object()) entry["version"] = versions[i];
        entries.push_back(std::move(entry));
      }
    }
    if (result.contains("release_notes") && result["release_notes"].is_string() &&
        !result["release_notes"].get_ref<const std::string&>().empty()) {
      Json notes = Json{{"version", versions[i]}, {"content", result["release_notes"]}, {"source_url", source_url}};
      // A page longer than the body limit was read only that far: say so beside the cut text.
      if (result.contains("release_notes_truncated")) notes["truncated"] = true;
      history["release_notes"].push_back(std::move(notes));
    }
  }
  // The count is the total over all versions, set once every entry has been gathered.
  history["count"] = entries.size();
  return history;
}

}  // namespace domobridge::tools::updates
