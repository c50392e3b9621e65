#pragma once
// ha_get_logs: the logbook (REST, paged here), the system log ("system_log/list"), the error log and
// one add-on's log (text over REST, read as a stream of which only the matching tail is kept).
#include <cstddef>
#include <deque>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "tools/params.hpp"
#include "util/clock.hpp"
#include "vexa/error.hpp"

namespace domobridge {
class RestClient;
class WsPool;
}  // namespace domobridge

namespace domobridge::tools::logs {

using Json = nlohmann::ordered_json;

// The search predicates take the search text already lower-cased (Unicode) and lower-case what they
// compare with it.

// One of the entry's `name`, `message`, `entity_id`, `state` (strings only) contains the search text.
bool logbook_entry_matches_search(const Json& entry, std::string_view lowered_search);

// The entry's `message` (a text, or a list whose texts are searched one by one) contains the search
// text, or else its `name` does.
bool system_log_entry_matches_search(const Json& entry, std::string_view lowered_search);

// Whether a log line carries the level (both lower-cased): at the start followed by " ", ":" or "]",
// or later with white space before it and " ", ":" or "]" after it.
bool line_matches_level(std::string_view lowered_line, std::string_view lowered_level);

// The most recent lines of a text log that pass the filters, fed piece by piece as the text arrives:
// lines end at line feeds (one carriage return before a line feed is dropped; a last line without a
// line feed counts), and only the last `limit` matching lines are kept, with the count of them all.
class LogTail {
 public:
  // `level` and `search` lower-cased, when the filters apply.
  LogTail(std::size_t limit, std::optional<std::string> level, std::optional<std::string> search);

  void feed(std::string_view piece);
  // Ends the text: a last line without a line feed is taken.
  void finish();

  std::size_t total_lines() const { return total_; }
  std::size_t returned_lines() const { return kept_.size(); }
  // The kept lines joined with line feeds.
  std::string joined() const;

 private:
  void take_line(std::string_view line);

  std::size_t limit_;
  std::optional<std::string> level_;
  std::optional<std::string> search_;
  std::string partial_;
  std::string lowered_;
  std::deque<std::string> kept_;
  std::size_t total_ = 0;
};

// A page of logbook entries (`entries` when it is a list, else none): the entries that pass the search
// (lower-cased), from `offset` on, at most `limit` of them, each reduced to its essential members when
// `compact`; only the page is copied.
struct LogbookPage {
  Json entries;
  std::size_t total = 0;
  bool has_more = false;
};
LogbookPage page_logbook(const Json& entries, const std::optional<std::string>& lowered_search, std::size_t offset,
                         std::size_t limit, bool compact);

// The body of ha_get_logs.
vexa::Result<Json> get_logs(WsPool& ws, const RestClient& rest, const params::GetLogsParams& p,
                            const util::Clock& clock);

}  // namespace domobridge::tools::logs
