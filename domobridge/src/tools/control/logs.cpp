/*
 * Serves ha_get_logs by branching on `source`. The logbook is read over REST and paged here. The
 * system log comes over the websocket, and only the first `limit` matches are kept. The error log
 * and an add-on's log are streamed as text through a LogTail, which keeps the last `limit`
 * matching lines. The search text is lower-cased once per call, and each line or member compared
 * with it is lower-cased into a reused buffer. Warnings about parameters that do not apply to the
 * chosen source are put into the finished answer last.
 */
#include "tools/control/logs.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <limits>
#include <utility>
#include <vector>

#include <unicode/bytestream.h>
#include <unicode/casemap.h>

#include "client/commands/health.hpp"
#include "client/pool.hpp"
#include "client/rest.hpp"
#include "error.hpp"
#include "tools/bodies.hpp"
#include "tools/supervisor/addons.hpp"
#include "util/addon_slug.hpp"
#include "util/fuzzy_search.hpp"
#include "util/helpers.hpp"
#include "util/json_members.hpp"
#include "util/text.hpp"
#include "util/time_text.hpp"
#include "vexa/text.hpp"
#include "vexa/utf8.hpp"

namespace domobridge::tools::logs {
namespace {

// Validation compares the upper-cased level with these, and the refusal message lists them in this
// order.
constexpr std::array<std::string_view, 4> kLevels = {"ERROR", "WARNING", "INFO", "DEBUG"};
// With `compact`, a logbook entry keeps only the members named here, in the entry's own member
// order.
constexpr std::array<std::string_view, 8> kCompactMembers = {"when",    "name",      "state",     "domain",
                                                             "source",  "message",   "entity_id", "context_id"};

// Clamps at the largest size_t instead of wrapping. For example, offset = max with limit 10 gives
// max, so has_more stays false and the hint's numbers do not roll over to small values.
std::size_t saturating_add(std::size_t a, std::size_t b) {
  return a > std::numeric_limits<std::size_t>::max() - b ? std::numeric_limits<std::size_t>::max() : a + b;
}

// Lower-cases `text` into `out` (full Unicode lower-casing, no locale rules, as util::to_lower),
// reusing its storage: log paths lower-case every line they search.
void lower_into(std::string& out, std::string_view text) {
  // If every byte is below 0x80, lowering A-Z byte by byte gives the same result as full Unicode
  // lower-casing, so ICU is called only for non-ASCII text.
  const bool ascii = std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  if (!ascii) {
    // Straight from UTF-8 to UTF-8: no round trip through UTF-16.
    out.clear();
    icu::StringByteSink<std::string> sink(&out, static_cast<std::int32_t>(text.size()));
    UErrorCode status = U_ZERO_ERROR;
    // The empty locale id selects the root rules, with no language-specific mappings. On an ICU
    // failure, `out` is rebuilt below by util::to_lower.
    icu::CaseMap::utf8ToLower("", 0, icu::StringPiece(text.data(), static_cast<std::int32_t>(text.size())), sink,
                              nullptr, status);
    if (U_SUCCESS(status)) return;
    out = util::to_lower(text);
    return;
  }
  out.assign(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
}

// Lowers `text` into the caller's buffer, so a loop over many members or lines allocates only when
// a text is longer than any before it.
bool text_contains(std::string_view text, std::string_view lowered_search, std::string& buffer) {
  lower_into(buffer, text);
  return buffer.find(lowered_search) != std::string::npos;
}

// Whether the character that ends at byte `pos` is Unicode white space.
bool white_space_before(std::string_view text, std::size_t pos) {
  // The caller must pass pos >= 1. The loop steps back over at most three UTF-8 continuation bytes
  // (10xxxxxx) to reach the lead byte. The character counts only if it decodes as valid and ends
  // exactly at `pos`. For a plain space, start is pos - 1 and the length is 1.
  std::size_t start = pos - 1;
  while (start > 0 && pos - start < 4 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
  const vexa::Utf8Char c = vexa::next_utf8_char(text, start);
  return start + c.length == pos && c.valid && vexa::text::is_white_space(c.value);
}

// A number of hours as its shortest decimal text, never in exponent form (1, 1.5, 0.01).
std::string decimal_text(double value) {
  // The fixed form of the largest double has about 309 integer digits, so 400 bytes is enough. If
  // to_chars still fails, std::to_string is used.
  char buffer[400];
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
  return ec == std::errc() ? std::string(buffer, end) : std::to_string(value);
}

// Lists only the filters that were given, so {} means none were applied.
Json filters_applied(const std::optional<std::string>& level, const std::optional<std::string>& search) {
  Json filters = Json::object();
  if (level) filters["level"] = *level;
  if (search) filters["search"] = *search;
  return filters;
}

// The level check of the system and error logs: the level upper-cased, or an error object.
std::optional<Json> check_level(const std::optional<std::string>& level) {
  // No level passes. The comparison uses the upper-cased text, so "warning" is accepted. A refusal
  // is the tool's error object, which callers return as their value and not as a vexa failure.
  if (!level) return std::nullopt;
  const std::string upper = util::to_upper(*level);
  if (std::find(kLevels.begin(), kLevels.end(), upper) != kLevels.end()) return std::nullopt;
  return error_response(ToolErrorCode::VALIDATION_INVALID_PARAMETER,
                        "Invalid level '" + *level + "'. Must be one of: " +
                            util::join(std::vector<std::string>(kLevels.begin(), kLevels.end()), ", "));
}

std::optional<std::string> lowered(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  return util::to_lower(*text);
}

// Folds only A-Z. The levels it compares are ASCII, and any other bytes must match exactly.
bool ascii_iequals(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; };
           return lower(x) == lower(y);
         });
}

// The logbook's start text: `hours` before the end (its RFC 3339 text, else now), counted in whole
// hours and then whole minutes. None when that start falls outside the years 0000 to 9999.
std::optional<std::string> logbook_start(std::string_view end, double hours, util::Instant now) {
  // NaN and infinite hours cannot give a start, so they are refused here. The caller then reports
  // the hours_back error.
  if (!std::isfinite(hours)) return std::nullopt;
  const double whole_hours = std::trunc(hours);
  // Far beyond any calendar year: refused before the arithmetic below could overflow.
  if (std::fabs(whole_hours) > 1e12) return std::nullopt;
  // Only whole minutes of the fractional hour count. For 1.5, 1 h and 30 min give 5400 s before
  // the end. For 0.01, trunc(0.6) = 0, so start equals end. For -1.5, the start is 1 h 30 min
  // after the end.
  const double minutes = std::trunc((hours - whole_hours) * 60);
  // An end_time that does not parse as RFC 3339 falls back to `now` as the base, but the end text
  // sent in the query stays as given.
  const util::Instant base = util::parse_rfc3339(end).value_or(now);
  const util::Instant start{base.seconds - static_cast<std::int64_t>(whole_hours) * 3600 -
                                static_cast<std::int64_t>(minutes) * 60,
                            base.nanos};
  const std::int64_t year = util::utc_year(start);
  if (year < 0 || year > 9999) return std::nullopt;
  return util::utc_text(start);
}

vexa::Result<Json> logbook(const RestClient& rest, const params::GetLogsParams& p, util::Instant now) {
  // Defaults: one hour back, ending at now in UTC text.
  const double hours = p.hours_back.value_or(1.0);
  const std::string end = p.end_time.value_or(util::utc_text(now));
  std::string start;
  // An explicit start_time is used as it stands, and hours_back is then only used in the "period"
  // text.
  if (p.start_time) {
    start = *p.start_time;
  } else if (auto computed = logbook_start(end, hours, now)) {
    start = std::move(*computed);
  } else {
    return invalid_parameter_error("hours_back", "the window would start outside the years 0000 to 9999");
  }
  // The start is one path segment, whatever it holds.
  auto path = rest_path("/api/logbook", {start});
  if (!path) return invalid_parameter_error("start_time", "must not be empty, \".\" or \"..\"");
  QueryPairs query;
  // The entity filter is optional, while end_time is always sent so the window has a fixed end.
  if (p.entity_id) query.emplace_back("entity", *p.entity_id);
  query.emplace_back("end_time", end);
  auto answer = rest.get(*path, query);
  if (!answer) return vexa::fail(answer.error());

  const std::optional<std::string> search = lowered(p.search);
  // The whole answer is filtered, and only the requested page is copied into the response.
  LogbookPage page = page_logbook(*answer, search, p.offset, p.limit, p.compact);
  const std::size_t returned = page.entries.size();

  Json data = Json::object();
  data["source"] = "logbook";
  data["entries"] = std::move(page.entries);
  // For example, hours 1.5 gives "1.5 hours back from <end>", since decimal_text never uses
  // exponent form.
  data["period"] = decimal_text(hours) + " hours back from " + end;
  data["start_time"] = start;
  data["end_time"] = end;
  data["entity_filter"] = p.entity_id ? Json(*p.entity_id) : Json(nullptr);
  data["total_entries"] = page.total;
  data["returned_entries"] = returned;
  data["limit"] = p.limit;
  data["offset"] = p.offset;
  data["has_more"] = page.has_more;
  if (p.search) data["filters_applied"] = filters_applied(std::nullopt, p.search);
  // For example, offset 20, limit 10, 10 returned and 45 in total give "Showing entries 21-30 of
  // 45. Next page: offset=30".
  if (page.has_more) {
    data["pagination_hint"] = "Showing entries " + std::to_string(saturating_add(p.offset, 1)) + "-" +
                              std::to_string(saturating_add(p.offset, returned)) + " of " + std::to_string(page.total) +
                              ". Next page: offset=" + std::to_string(saturating_add(p.offset, p.limit));
  }
  // Only the logbook answer is wrapped with the time-zone note.
  return success_response(util::add_timezone_metadata(rest, std::move(data)));
}

vexa::Result<Json> system_log(WsPool& ws, const params::GetLogsParams& p) {
  if (auto refused = check_level(p.level)) return std::move(*refused);
  auto answer = ws.command(ha::commands::system_log_list());
  if (!answer) return vexa::fail(answer.error());
  const Json& entries = util::as_list(*answer);

  // The level check is repeated only to get the upper form. Each entry's `level` must be a string
  // that matches it without regard to ASCII case.
  const std::optional<std::string> upper_level = p.level ? std::optional(util::to_upper(*p.level)) : std::nullopt;
  const std::optional<std::string> search = lowered(p.search);
  Json kept = Json::array();
  std::size_t total = 0;
  // `total` counts every entry that passes the filters, while `kept` holds the first `limit` of
  // them in the answer's order. The error log, by contrast, keeps the last lines.
  for (const Json& entry : entries) {
    if (upper_level) {
      const Json* level = util::member(entry, "level");
      if (!level || !level->is_string() || !ascii_iequals(level->get_ref<const std::string&>(), *upper_level)) continue;
    }
    if (search && !system_log_entry_matches_search(entry, *search)) continue;
    ++total;
    if (kept.size() < p.limit) kept.push_back(entry);
  }
  const std::size_t returned = kept.size();
  Json data = Json::object();
  data["source"] = "system";
  data["entries"] = std::move(kept);
  data["total_entries"] = total;
  data["returned_entries"] = returned;
  data["limit"] = p.limit;
  if (p.level || p.search) data["filters_applied"] = filters_applied(p.level, p.search);
  return success_response(std::move(data));
}

// Streams a text log through a LogTail.
vexa::Result<void> read_text_log(const RestClient& rest, std::string_view path, LogTail& tail) {
  // Each received piece goes straight into the tail, so the whole log is never held in memory.
  // finish() runs only after a successful read, to take a last line that has no line feed.
  auto read = rest.get_text_streamed(path, [&](std::string_view piece) { tail.feed(piece); });
  if (!read) return read;
  tail.finish();
  return {};
}

vexa::Result<Json> error_log(const RestClient& rest, const params::GetLogsParams& p) {
  if (auto refused = check_level(p.level)) return std::move(*refused);
  std::optional<std::string> level;
  // Validation accepted the upper-cased form, so lowering that form always yields one of "error",
  // "warning", "info" or "debug", whatever case the caller used.
  if (p.level) level = util::to_lower(util::to_upper(*p.level));
  LogTail tail(p.limit, level, lowered(p.search));
  if (auto read = read_text_log(rest, "/api/error_log", tail); !read) return vexa::fail(read.error());
  Json data = Json::object();
  data["source"] = "error_log";
  data["log"] = tail.joined();
  data["total_lines"] = tail.total_lines();
  data["returned_lines"] = tail.returned_lines();
  data["limit"] = p.limit;
  data["note"] = "Returned the most recent log lines matching filters";
  if (p.level || p.search) data["filters_applied"] = filters_applied(p.level, p.search);
  return success_response(std::move(data));
}

// Whether Home Assistant runs under a Supervisor: its `hassio` integration is loaded then, and only
// then, and it is what serves /api/hassio. Unknown (a failed read, no component list) counts as yes.
bool has_supervisor(const RestClient& rest) {
  // Any failure to find out, including a failed config read or a missing or non-list `components`,
  // answers yes.
  auto config = rest.get_config();
  if (!config) return true;
  const Json* components = util::member(*config, "components");
  if (!components || !components->is_array()) return true;
  return std::find(components->begin(), components->end(), Json("hassio")) != components->end();
}

// A failed read of an add-on's log. A 404 from an installation without a Supervisor says that
// /api/hassio is not there at all, and fails as every Supervisor tool does there; under a Supervisor
// it is the Supervisor's answer (an unknown add-on) and stays as it is.
vexa::Error addon_log_failure(const RestClient& rest, vexa::Error read) {
  // Only a 404 is checked against the Supervisor's presence. Every other error is passed on as it
  // is.
  if (util::is_not_found(read) && !has_supervisor(rest))
    return addons::supervisor_missing(read);
  return read;
}

vexa::Result<Json> addon_log(const RestClient& rest, const params::GetLogsParams& p) {
  // An absent or empty slug gets an error object with a suggestion. It is not a failure.
  if (!p.slug || p.slug->empty()) {
    return error_with_suggestion(
        ToolErrorCode::VALIDATION_MISSING_PARAMETER, "The 'slug' parameter is required for source='supervisor'",
        "Provide the add-on slug, e.g. slug='core_mosquitto'. Use ha_get_addon() to find available slugs.");
  }
  // The slug is checked before it goes into the path, so only letters, digits, '_' and '-' reach
  // /api/hassio.
  if (!util::is_valid_addon_slug(*p.slug)) return invalid_parameter_error("slug", "use only letters, digits, '_' and '-'");
  auto path = rest_path("/api/hassio/addons", {*p.slug});
  if (!path) return vexa::fail(path.error());
  // Add-on logs are filtered only by search. The level is not applied here, and get_logs adds no
  // warning for it.
  LogTail tail(p.limit, std::nullopt, lowered(p.search));
  if (auto read = read_text_log(rest, *path + "/logs", tail); !read)
    return vexa::fail(addon_log_failure(rest, std::move(read.error())));
  Json data = Json::object();
  data["source"] = "supervisor";
  data["slug"] = *p.slug;
  data["log"] = tail.joined();
  data["total_lines"] = tail.total_lines();
  data["returned_lines"] = tail.returned_lines();
  data["limit"] = p.limit;
  if (p.search) data["filters_applied"] = filters_applied(std::nullopt, p.search);
  return success_response(std::move(data));
}

// The warnings go last into `data` when the value has that object, else last into the value.
void add_warnings(Json& value, const std::vector<std::string>& warnings) {
  // This does nothing when there are no warnings or the value is not an object, such as an error
  // result that is not an object.
  if (warnings.empty() || !value.is_object()) return;
  Json* target = &value;
  if (auto it = value.find("data"); it != value.end() && it->is_object()) target = &*it;
  (*target)["warnings"] = warnings;
}

}  // namespace

namespace {

// Non-object entries never match. The members are tried in order, and the first string that
// contains the search text ends the check.
bool logbook_entry_matches(const Json& entry, std::string_view lowered_search, std::string& buffer) {
  if (!entry.is_object()) return false;
  for (const char* name : {"name", "message", "entity_id", "state"}) {
    const Json* v = util::member(entry, name);
    if (v && v->is_string() && text_contains(v->get_ref<const std::string&>(), lowered_search, buffer)) return true;
  }
  return false;
}

}  // namespace

// Each call creates its own buffer. page_logbook instead shares one buffer across all entries.
bool logbook_entry_matches_search(const Json& entry, std::string_view lowered_search) {
  std::string buffer;
  return logbook_entry_matches(entry, lowered_search, buffer);
}

bool system_log_entry_matches_search(const Json& entry, std::string_view lowered_search) {
  std::string buffer;
  // Home Assistant sends the message as a list of texts (one per occurrence); a single text is read too.
  const Json* message = util::member(entry, "message");
  // When `message` is a list, only its string items are searched. Otherwise the member is read as
  // text, and `name` is the last member tried.
  if (message && message->is_array()) {
    for (const Json& part : *message)
      if (part.is_string() && text_contains(part.get_ref<const std::string&>(), lowered_search, buffer)) return true;
  } else if (text_contains(util::text_member(entry, "message"), lowered_search, buffer)) {
    return true;
  }
  return text_contains(util::text_member(entry, "name"), lowered_search, buffer);
}

// For example, with level "error", a lowered line "<time> error (main) ..." matches: a space comes
// before "error" and a space after it. "terror:" does not match, since 't' is not white space.
// "errors" does not match either. A level at the very end of the line never matches, because
// closes() needs a byte after it.
bool line_matches_level(std::string_view line, std::string_view level) {
  auto closes = [&](std::size_t after) {
    return after < line.size() && (line[after] == ' ' || line[after] == ':' || line[after] == ']');
  };
  if (line.starts_with(level) && closes(level.size())) return true;
  // The search starts at 1 because position 0 was handled above, and white_space_before needs at
  // least one byte before `pos`.
  for (std::size_t pos = line.find(level, 1); pos != std::string_view::npos; pos = line.find(level, pos + 1)) {
    if (closes(pos + level.size()) && white_space_before(line, pos)) return true;
  }
  return false;
}

LogTail::LogTail(std::size_t limit, std::optional<std::string> level, std::optional<std::string> search)
    : limit_(limit), level_(std::move(level)), search_(std::move(search)) {}

// `partial_` holds any text after the last line feed, across pieces. For pieces "ab" and "c\nd",
// the first leaves "ab", the second takes "abc" and leaves "d", and finish() then takes "d".
void LogTail::feed(std::string_view piece) {
  while (!piece.empty()) {
    const std::size_t feed = piece.find('\n');
    if (feed == std::string_view::npos) {
      partial_.append(piece);
      return;
    }
    std::string_view line = piece.substr(0, feed);
    if (!partial_.empty()) {
      partial_.append(line);
      line = partial_;
    }
    // The carriage return is stripped after joining, so a "\r" at the end of one piece followed by
    // "\n" at the start of the next is still dropped.
    if (line.ends_with('\r')) line.remove_suffix(1);
    take_line(line);
    // Clearing must come after take_line, because `line` may view partial_'s storage. take_line
    // copies what it keeps.
    partial_.clear();
    piece.remove_prefix(feed + 1);
  }
}

void LogTail::finish() {
  if (partial_.empty()) return;
  take_line(partial_);
  partial_.clear();
}

void LogTail::take_line(std::string_view line) {
  // Filters run on the lowered copy in `lowered_`, but the original line is what is kept. Without
  // filters, no lowering is done.
  if (level_ || search_) {
    lower_into(lowered_, line);
    if (level_ && !line_matches_level(lowered_, *level_)) return;
    if (search_ && lowered_.find(*search_) == std::string::npos) return;
  }
  // Every matching line counts toward the total, even when limit is 0 and nothing is kept.
  ++total_;
  if (limit_ == 0) return;
  // The deque acts as a ring of the last `limit` lines. With limit 2 and lines a, b, c, it ends as
  // b, c with a total of 3.
  if (kept_.size() == limit_) kept_.pop_front();
  kept_.emplace_back(line);
}

std::string LogTail::joined() const {
  std::string out;
  for (std::size_t i = 0; i < kept_.size(); ++i) {
    if (i) out += '\n';
    out += kept_[i];
  }
  return out;
}

LogbookPage page_logbook(const Json& entries, const std::optional<std::string>& lowered_search, std::size_t offset,
                         std::size_t limit, bool compact) {
  LogbookPage page;
  page.entries = Json::array();
  std::string buffer;
  for (const Json& entry : util::as_list(entries)) {
    if (lowered_search && !logbook_entry_matches(entry, *lowered_search, buffer)) continue;
    // Positions count only entries that pass the search. Writing `position - offset >= limit`
    // avoids overflow in offset + limit. With offset 5 and limit 3, positions 5, 6 and 7 are
    // copied.
    const std::size_t position = page.total++;
    if (position < offset || position - offset >= limit) continue;
    // Entries that are not objects are copied whole, even with compact.
    if (compact && entry.is_object()) {
      Json reduced = Json::object();
      for (const auto& [key, value] : entry.items())
        if (std::find(kCompactMembers.begin(), kCompactMembers.end(), key) != kCompactMembers.end()) reduced[key] = value;
      page.entries.push_back(std::move(reduced));
    } else {
      page.entries.push_back(entry);
    }
  }
  // More remains when matches exist past the page's end. The saturating sum keeps a huge offset
  // from wrapping.
  page.has_more = saturating_add(offset, limit) < page.total;
  return page;
}

vexa::Result<Json> get_logs(WsPool& ws, const RestClient& rest, const params::GetLogsParams& p,
                            const util::Clock& clock) {
  std::vector<std::string> warnings;
  // Warnings are gathered before dispatch, but they are added only if the chosen body succeeds.
  if (p.source != "logbook") {
    std::vector<std::string> logbook_only;
    if (p.entity_id) logbook_only.emplace_back("entity_id");
    if (p.end_time) logbook_only.emplace_back("end_time");
    if (!logbook_only.empty()) {
      warnings.push_back("Parameters " + util::join(logbook_only, ", ") + " only apply to source='logbook'; ignored for source='" +
                         p.source + "'");
    }
  } else if (p.level) {
    warnings.emplace_back("Parameter 'level' only applies to source='system' or 'error_log'; ignored for source='logbook'");
  }

  vexa::Result<Json> value;
  if (p.source == "logbook") {
    value = logbook(rest, p, util::instant_of(clock.wall_now()));
  } else if (p.source == "system") {
    value = system_log(ws, p);
  } else if (p.source == "error_log") {
    value = error_log(rest, p);
  } else if (p.source == "supervisor") {
    value = addon_log(rest, p);
  } else {
    // An unknown source returns at once as an error object, with no warnings attached.
    return error_response(ToolErrorCode::VALIDATION_INVALID_PARAMETER,
                          "Unknown log source: '" + p.source + "'. Use logbook, system, error_log, or supervisor.");
  }
  if (value) add_warnings(*value, warnings);
  return value;
}

}  // namespace domobridge::tools::logs

namespace domobridge::tools {

// Unpacks the tool handles for get_logs, which reads the wall clock only for the logbook.
BodyResult run_ha_get_logs(const ToolHandles& h, params::GetLogsParams&& p) {
  return logs::get_logs(h.ws, h.rest, p, h.clock);
}

}  // namespace domobridge::tools
