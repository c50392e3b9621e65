#pragma once
// Home Assistant as the utility tools of domobridge meet it, installed on a FakeHa: HACS for the
// companion install, the companion component's file services, to-do lists, voice-assistant
// exposure and calendars. Each fixture keeps its state behind a shared pointer, so the handlers it
// installs stay valid whatever is destroyed first.
//
//   FakeHa ha;
//   FakeHacs hacs(ha, "owner/repo");            // the repository's id shows up on the 3rd list
//   FakeCompanion companion(ha);                 // domobridge_tools among the services
//   companion.answer("read_file", {{"content", "x"}});
//   FakeCalendar calendar(ha);
//   calendar.set_events("calendar.home", events);
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "fake_ha/fake_ha.hpp"

namespace vexa::testing {

// HACS: "hacs/info", "hacs/repositories/list", "hacs/repositories/add", "hacs/repository/download".
// A repository added with "hacs/repositories/add" is listed at once, not installed, and without an
// id until the `id_on_list_call`-th list call after the add, as HACS fills its data in. A download
// marks the entry with that id installed.
class FakeHacs {
 public:
  using Json = nlohmann::ordered_json;

  FakeHacs(FakeHa& ha, std::string repository);

  // The answer of "hacs/info" (default {}): {"disabled_reason": "..."} turns HACS off.
  void set_info(Json info);
  // The entries listed before anything is added (default none).
  void set_entries(Json entries);
  // After an add, the id appears on this list call (1 is the first list after the add) and stays.
  void set_id_on_list_call(int call, Json id);

  // The ids downloaded, in order.
  std::vector<std::string> downloads() const;

 private:
  struct State;
  std::shared_ptr<State> state_;
};

// The companion component: its domain listed by GET /api/services (after `other_services`), and its
// file services, which answer only a call with "?return_response=true" (any other is refused with
// 400, as Home Assistant refuses a service that returns a response), with
// {"changed_states": [], "service_response": <value>}.
class FakeCompanion {
 public:
  using Json = nlohmann::ordered_json;

  explicit FakeCompanion(FakeHa& ha, Json other_services = Json::array());

  // What `service` (list_files, read_file, write_file, delete_file) answers under service_response.
  // Default: {"success": true}.
  void answer(const std::string& service, Json service_response);

 private:
  struct State;
  std::shared_ptr<State> state_;
};

// To-do lists: "todo/item/list" answers {"items": [...]} for a known list, and the error
// "not_found" for any other entity.
class FakeTodoLists {
 public:
  using Json = nlohmann::ordered_json;

  explicit FakeTodoLists(FakeHa& ha);
  // The reply of "todo/item/list" for this entity (normally {"items": [...]}).
  void set_reply(const std::string& entity_id, Json reply);

 private:
  struct State;
  std::shared_ptr<State> state_;
};

// "homeassistant/expose_entity/list" answering {"exposed_entities": <map>}.
void serve_exposure(FakeHa& ha, nlohmann::ordered_json exposed_entities);

// Calendars: GET /api/calendars/<entity id> answers the events of a known calendar that overlap the
// query's window (`start` and `end`; events without readable bounds are always listed) and a bare
// 400 for others, as Home Assistant does. "calendar/event/update" needs `summary`, `dtstart` and `dtend` of one kind (a date or a
// date-time) in its `event` (invalid_format otherwise, as Home Assistant refuses it) and sets them on
// the event with that uid as the REST list shows them ({"dateTime": ...} or {"date": ...}), with
// `description` and `location` when given. The occurrences of a series are listed as separate events
// of one uid with `rrule` or `recurrence_id`: an update renames each and, as Home Assistant moves
// the series to the start it is sent, drops those that start before it. An unknown uid is refused
// with "failed" as Home Assistant does. "calendar/event/delete" removes the event; it answers "failed"
// for an unknown uid. Both answer "not_found" for an unknown calendar, and the result null.
class FakeCalendar {
 public:
  using Json = nlohmann::ordered_json;

  explicit FakeCalendar(FakeHa& ha);
  void set_events(const std::string& entity_id, Json events);
  Json events(const std::string& entity_id) const;

 private:
  struct State;
  std::shared_ptr<State> state_;
};

}  // namespace vexa::testing
