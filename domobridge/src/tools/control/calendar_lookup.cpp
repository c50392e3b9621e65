#include "tools/control/calendar_lookup.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <string_view>

#include "client/rest.hpp"
#include "util/json_members.hpp"

namespace domobridge::tools::calendar {

namespace {

using Json = nlohmann::ordered_json;
using util::Instant;

constexpr std::int64_t kDay = 24 * 3600;
// The bounds of every read: Home Assistant needs a window, and nothing is looked for outside these.
constexpr std::int64_t kFarPast = 0;             // 1970-01-01T00:00:00Z
constexpr std::int64_t kFarFuture = 4102444800;  // 2100-01-01T00:00:00Z
// How far the rings around now reach, in days; each ring after these is 10 years wider.
constexpr std::array<std::int64_t, 5> kReachDays{14, 61, 183, 730, 1826};
constexpr std::int64_t kFarStepDays = 3652;
// Probes that trace a series back; the reads after them settle the answer whatever they found.
constexpr int kMaxProbes = 48;

Instant at(std::int64_t seconds) { return Instant{seconds, 0}; }

// When an occurrence starts: a date-time as written, a date at its midnight UTC (the occurrences of
// one series are all of one kind, so they are ordered alike).
std::optional<Instant> start_instant(const Json& event) {
  const auto start = event_bound(event, "start");
  if (!start) return std::nullopt;
  return util::parse_rfc3339(start->all_day ? start->text + "T00:00:00+00:00" : start->text);
}

// The occurrence of `uid` in a read that starts first; one whose start cannot be read is taken only
// when no other can. None when the read does not hold the uid.
std::optional<Json> earliest_of(const Json& events, std::string_view uid) {
  const Json* best = nullptr;
  std::optional<Instant> best_start;
  for (const Json& event : util::as_list(events)) {
    if (util::text_member(event, "uid") != uid) continue;
    const auto start = start_instant(event);
    if (!best || (start && (!best_start || *start < *best_start))) {
      best = &event;
      best_start = start;
    }
  }
  return best ? std::optional<Json>(*best) : std::nullopt;
}

// An occurrence of a recurring event carries its series' rule or the id of the occurrence it is.
bool is_recurring(const Json& event) {
  return !util::text_member(event, "rrule").empty() || !util::text_member(event, "recurrence_id").empty();
}

vexa::Result<Json> read_window(const RestClient& rest, const std::string& path, Window w) {
  return rest.get(path, {{"start", util::utc_text(w.from)}, {"end", util::utc_text(w.until)}});
}

// How far ring `ring` around a point reaches, the one before it reaching `previous`.
std::int64_t ring_reach(std::size_t ring, std::int64_t previous) {
  return ring < kReachDays.size() ? kReachDays[ring] * kDay : previous + kFarStepDays * kDay;
}

// Windows that cover the time from 1970 up to `bound`, read backwards from it and widening as the
// rings around now do, so that no one read holds decades of occurrences.
std::vector<Window> windows_before(std::int64_t bound) {
  std::vector<Window> out;
  std::int64_t reach = 0;
  for (std::size_t ring = 0; bound - reach > kFarPast; ++ring) {
    const std::int64_t next = ring_reach(ring, reach);
    out.push_back(Window{at(std::max(bound - next, kFarPast)), at(bound - reach)});
    reach = next;
  }
  return out;
}

// The occurrence of `uid` in the window that starts before `known`, if there is one.
vexa::Result<std::optional<Json>> earlier_in(const RestClient& rest, const std::string& path, std::string_view uid,
                                             Window window, Instant known) {
  auto events = read_window(rest, path, window);
  if (!events) return vexa::fail(std::move(events.error()));
  auto found = earliest_of(*events, uid);
  const auto found_start = found ? start_instant(*found) : std::nullopt;
  if (found_start && *found_start < known) return found;
  return std::optional<Json>();
}

// The series' first occurrence. `known` is its earliest occurrence from `read_from` on, the time
// from which on every window has been read. Reads far before now hold few occurrences, so a binary
// search over the time before that with probes one period wide comes close to the first occurrence
// cheaply; reading all the time before the earliest occurrence found then makes the answer exact,
// also where removed occurrences left a gap that a probe fell into.
vexa::Result<Json> first_occurrence(const RestClient& rest, const std::string& path, std::string_view uid,
                                    Json known, std::int64_t read_from) {
  auto first = start_instant(known);
  if (!first) return known;
  std::int64_t bound = std::min(read_from, first->seconds);
  const std::int64_t width = probe_seconds(util::text_member(known, "rrule"));
  std::int64_t lo = kFarPast;
  for (int probes = 0; probes < kMaxProbes && bound - lo > width; ++probes) {
    const std::int64_t mid = lo + (bound - lo) / 2;
    const Window probe{at(mid), at(std::min(mid + width, bound))};
    auto found = earlier_in(rest, path, uid, probe, *first);
    if (!found) return vexa::fail(std::move(found.error()));
    if (!*found) {
      lo = probe.until.seconds;
      continue;
    }
    known = std::move(**found);
    first = start_instant(known);
    bound = std::min(bound, first->seconds);
  }
  for (const Window& window : windows_before(bound)) {
    auto found = earlier_in(rest, path, uid, window, *first);
    if (!found) return vexa::fail(std::move(found.error()));
    if (!*found) continue;
    known = std::move(**found);
    first = start_instant(known);
  }
  return known;
}

}  // namespace

std::optional<EventBound> event_bound(const Json& event, const char* key) {
  const Json* when = util::member(event, key);
  if (!when) return std::nullopt;
  if (when->is_string()) {
    const std::string text = when->get<std::string>();
    return EventBound{text, text.find_first_of("T ") == std::string::npos};
  }
  if (const std::string_view text = util::text_member(*when, "dateTime"); !text.empty())
    return EventBound{std::string(text), false};
  if (const std::string_view text = util::text_member(*when, "date"); !text.empty())
    return EventBound{std::string(text), true};
  return std::nullopt;
}

std::vector<Window> lookup_windows(Instant now) {
  const std::int64_t t = now.seconds;
  std::vector<Window> out;
  auto add = [&out](std::int64_t from, std::int64_t until) {
    from = std::clamp(from, kFarPast, kFarFuture);
    until = std::clamp(until, kFarPast, kFarFuture);
    if (from < until) out.push_back(Window{at(from), at(until)});
  };
  std::int64_t reach = ring_reach(0, 0);
  add(t - reach, t + reach);
  for (std::size_t ring = 1; t - reach > kFarPast || t + reach < kFarFuture; ++ring) {
    const std::int64_t next = ring_reach(ring, reach);
    add(t - next, t - reach);
    add(t + reach, t + next);
    reach = next;
  }
  return out;
}

std::int64_t probe_seconds(std::string_view rrule) {
  std::int64_t period_days = 1;
  std::int64_t interval = 1;
  while (!rrule.empty()) {
    const std::size_t end = std::min(rrule.find(';'), rrule.size());
    const std::string_view part = rrule.substr(0, end);
    rrule.remove_prefix(std::min(end + 1, rrule.size()));
    if (part == "FREQ=WEEKLY") period_days = 7;
    if (part == "FREQ=MONTHLY") period_days = 31;
    if (part == "FREQ=YEARLY") period_days = 366;
    if (part.starts_with("INTERVAL=")) {
      std::int64_t n = 0;
      const std::string_view digits = part.substr(9);
      auto [p, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), n);
      if (ec == std::errc() && p == digits.data() + digits.size() && n > 0) interval = std::min<std::int64_t>(n, 100);
    }
  }
  return std::max<std::int64_t>(14, period_days * interval + 1) * kDay;
}

vexa::Result<std::optional<Json>> find_stored_event(const RestClient& rest, const std::string& entity_id,
                                                    const std::string& uid, Instant now) {
  auto path = rest_path("/api/calendars", {entity_id});
  if (!path) return vexa::fail(std::move(path.error()));
  // The windows read so far cover the time from here on without a gap: each ring's past side is
  // read before its future side.
  std::int64_t read_from = kFarFuture;
  for (const Window& window : lookup_windows(now)) {
    auto events = read_window(rest, *path, window);
    if (!events) return vexa::fail(std::move(events.error()));
    read_from = std::min(read_from, window.from.seconds);
    auto found = earliest_of(*events, uid);
    if (!found) continue;
    if (!is_recurring(*found)) return found;
    auto first = first_occurrence(rest, *path, uid, std::move(*found), read_from);
    if (!first) return vexa::fail(std::move(first.error()));
    return std::optional<Json>(std::move(*first));
  }
  return std::optional<Json>();
}

}  // namespace domobridge::tools::calendar
