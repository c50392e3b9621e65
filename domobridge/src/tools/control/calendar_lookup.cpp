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

// The zone part of a date-time as the event list writes it ("+01:00", "Z"; empty for a local time).
std::string_view offset_of(std::string_view date_time) {
  std::size_t at = std::min<std::size_t>(19, date_time.size());
  while (at < date_time.size() && (date_time[at] == '.' || (date_time[at] >= '0' && date_time[at] <= '9'))) ++at;
  return date_time.substr(at);
}

bool all_digits(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The start a recurrence id names, written as an event's bound: "20310106" is the date 2031-01-06;
// "20310106T090000" is 09:00 local time, written with `offset` (the occurrence's own); a final "Z"
// makes it UTC. None for any other text.
std::optional<EventBound> recurrence_bound(std::string_view id, std::string_view offset) {
  const bool utc = id.size() == 16 && id.back() == 'Z';
  if (utc) id.remove_suffix(1);
  if (id.size() == 8 && !utc && all_digits(id))
    return EventBound{std::string(id.substr(0, 4)) + "-" + std::string(id.substr(4, 2)) + "-" +
                          std::string(id.substr(6, 2)),
                      true};
  if (id.size() != 15 || id[8] != 'T' || !all_digits(id.substr(0, 8)) || !all_digits(id.substr(9))) return std::nullopt;
  std::string text = std::string(id.substr(0, 4)) + "-" + std::string(id.substr(4, 2)) + "-" +
                     std::string(id.substr(6, 2)) + "T" + std::string(id.substr(9, 2)) + ":" +
                     std::string(id.substr(11, 2)) + ":" + std::string(id.substr(13, 2));
  text += utc ? std::string_view("+00:00") : offset;
  return EventBound{std::move(text), false};
}

// A bound as an instant: a date at its midnight UTC, a date-time without a zone as if it were UTC
// (the bounds compared or shifted are all of one kind and zone).
std::optional<Instant> bound_instant(const EventBound& bound) {
  if (bound.all_day) return util::parse_rfc3339(bound.text + "T00:00:00+00:00");
  const std::string_view offset = offset_of(bound.text);
  if (!offset.empty()) return util::parse_rfc3339(bound.text);
  return util::parse_rfc3339(bound.text + "+00:00");
}

// An occurrence starts where its series put it (its start is its recurrence id): it was not edited on
// its own.
bool is_unedited(const Json& occurrence) {
  const auto start = event_bound(occurrence, "start");
  if (!start) return false;
  const auto put = recurrence_bound(util::text_member(occurrence, "recurrence_id"), offset_of(start->text));
  if (!put || put->all_day != start->all_day) return false;
  const auto put_at = bound_instant(*put);
  return put_at && put_at == bound_instant(*start);
}

// The earliest occurrence of the uid not edited on its own that the lookup's reads held.
struct UneditedSeen {
  std::optional<Json> occurrence;
  std::optional<Instant> start;

  void note(const Json& events, std::string_view uid) {
    for (const Json& event : util::as_list(events)) {
      if (util::text_member(event, "uid") != uid || !is_unedited(event)) continue;
      const auto at = start_instant(event);
      if (occurrence && (!at || (start && *start <= *at))) continue;
      occurrence = event;
      start = at;
    }
  }
};

// `bound` moved on by the time from `from` to `to`, written in its own form and zone.
std::optional<EventBound> shifted(const EventBound& bound, Instant from, Instant to) {
  // Its date and time as they are written, read as if they were UTC.
  const std::string_view zone = offset_of(bound.text);
  const std::string_view written = std::string_view(bound.text).substr(0, bound.text.size() - zone.size());
  const auto at = util::parse_rfc3339(std::string(written) + (bound.all_day ? "T00:00:00+00:00" : "+00:00"));
  if (!at) return std::nullopt;
  std::int64_t nanos = static_cast<std::int64_t>(at->nanos) + to.nanos - from.nanos;
  std::int64_t seconds = at->seconds + (to.seconds - from.seconds) + nanos / 1'000'000'000;
  nanos %= 1'000'000'000;
  if (nanos < 0) {
    nanos += 1'000'000'000;
    --seconds;
  }
  std::string text = util::utc_text(Instant{seconds, static_cast<std::uint32_t>(nanos)});
  if (bound.all_day) return EventBound{text.substr(0, 10), true};
  text.erase(text.size() - 6);  // "+00:00"
  text += zone;
  return EventBound{std::move(text), false};
}

// The event with the start and end it carries itself.
StoredEvent with_own_bounds(Json event) {
  StoredEvent stored{std::move(event), std::nullopt, std::nullopt};
  stored.start = event_bound(stored.event, "start");
  stored.end = event_bound(stored.event, "end");
  return stored;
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
                                             Window window, Instant known, UneditedSeen& unedited) {
  auto events = read_window(rest, path, window);
  if (!events) return vexa::fail(std::move(events.error()));
  unedited.note(*events, uid);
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
                                    Json known, std::int64_t read_from, UneditedSeen& unedited) {
  auto first = start_instant(known);
  if (!first) return known;
  std::int64_t bound = std::min(read_from, first->seconds);
  const std::int64_t width = probe_seconds(util::text_member(known, "rrule"));
  std::int64_t lo = kFarPast;
  for (int probes = 0; probes < kMaxProbes && bound - lo > width; ++probes) {
    const std::int64_t mid = lo + (bound - lo) / 2;
    const Window probe{at(mid), at(std::min(mid + width, bound))};
    auto found = earlier_in(rest, path, uid, probe, *first, unedited);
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
    auto found = earlier_in(rest, path, uid, window, *first, unedited);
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

std::optional<std::pair<EventBound, EventBound>> series_bounds(const Json& first, const Json* unedited) {
  const auto first_start = event_bound(first, "start");
  if (!first_start) return std::nullopt;
  auto start = recurrence_bound(util::text_member(first, "recurrence_id"), offset_of(first_start->text));
  if (!start || start->all_day != first_start->all_day) return std::nullopt;
  const Json& measured = unedited ? *unedited : first;
  const auto measured_start = event_bound(measured, "start");
  const auto measured_end = event_bound(measured, "end");
  if (!measured_start || !measured_end || measured_start->all_day != start->all_day ||
      measured_end->all_day != start->all_day)
    return std::nullopt;
  const auto from = bound_instant(*measured_start);
  const auto to = bound_instant(*measured_end);
  if (!from || !to) return std::nullopt;
  auto end = shifted(*start, *from, *to);
  if (!end) return std::nullopt;
  return std::pair{std::move(*start), std::move(*end)};
}

vexa::Result<std::optional<StoredEvent>> find_stored_event(const RestClient& rest, const std::string& entity_id,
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
    if (!is_recurring(*found)) return with_own_bounds(std::move(*found));
    UneditedSeen unedited;
    unedited.note(*events, uid);
    auto first = first_occurrence(rest, *path, uid, std::move(*found), read_from, unedited);
    if (!first) return vexa::fail(std::move(first.error()));
    StoredEvent stored = with_own_bounds(std::move(*first));
    // A recurrence id that cannot be read leaves the first occurrence's own bounds.
    if (auto own = series_bounds(stored.event, unedited.occurrence ? &*unedited.occurrence : nullptr)) {
      stored.start = std::move(own->first);
      stored.end = std::move(own->second);
    }
    return stored;
  }
  return std::optional<StoredEvent>();
}

}  // namespace domobridge::tools::calendar
