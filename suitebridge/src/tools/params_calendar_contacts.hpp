#pragma once
// Parameter records of the Calendar and Contacts tools, in the order of their first use.
// Each list names: field, type word, presence, description (see tools/record.hpp).
#include "tools/record.hpp"

namespace suitebridge::tools {

// Calendar

#define LIST_CALENDARS_PARAMS(X)
// LIST_CALENDARS_PARAMS expands to nothing, so X is never called and no field entries reach this
// record; GetSearchEngineInfoParams works the same way. Defaults are written inside defaults_to:
// an absent calendar_id takes "primary", and max_results takes 10 for events and 20 for contacts
// and contact groups. In ManageContactGroupParams both members and remove_members default to empty
// lists through defaults_to({}). Descriptions use raw strings R"(...)", which keep inner quotes
// such as "primary" without escaping but end at the first )" sequence.
SUITEBRIDGE_RECORD(ListCalendarsParams, LIST_CALENDARS_PARAMS)

#define GET_CALENDAR_EVENTS_PARAMS(X) \
  X(calendar_id, String, defaults_to("primary"), R"(Calendar ID (default "primary"))") \
  X(time_min, OptString, optional, R"(Start time (RFC 3339, e.g. "2026-01-01T00:00:00Z"))") \
  X(time_max, OptString, optional, R"(End time (RFC 3339))") \
  X(max_results, U32, defaults_to(10), R"(Maximum results (default 10))") \
  X(query, OptString, optional, R"(Search query)")
SUITEBRIDGE_RECORD(GetCalendarEventsParams, GET_CALENDAR_EVENTS_PARAMS)

#define MANAGE_CALENDAR_EVENT_PARAMS(X) \
  X(action, String, required, R"(Action: "create", "update", "delete", "rsvp")") \
  X(calendar_id, String, defaults_to("primary"), R"(Calendar ID (default "primary"))") \
  X(event_id, OptString, optional, R"(Event ID (required for update/delete/rsvp))") \
  X(event, OptJson, optional, R"(Event data (for create/update))") \
  X(rsvp_status, OptString, optional, R"(RSVP status: "accepted", "declined", "tentative")")
SUITEBRIDGE_RECORD(ManageCalendarEventParams, MANAGE_CALENDAR_EVENT_PARAMS)

#define CREATE_CALENDAR_PARAMS(X) \
  X(summary, String, required, R"(Calendar name)") \
  X(description, OptString, optional, R"(Description)") \
  X(timezone, OptString, optional, R"(Timezone (e.g. "America/New_York"))")
SUITEBRIDGE_RECORD(CreateCalendarParams, CREATE_CALENDAR_PARAMS)

#define QUERY_FREE_BUSY_PARAMS(X) \
  X(time_min, String, required, R"(Start time (RFC 3339))") \
  X(time_max, String, required, R"(End time (RFC 3339))") \
  X(calendar_ids, StringList, required, R"(Calendar IDs to check)")
SUITEBRIDGE_RECORD(QueryFreeBusyParams, QUERY_FREE_BUSY_PARAMS)

#define MANAGE_OUT_OF_OFFICE_PARAMS(X) \
  X(action, String, required, R"(Action: "create", "delete", "list")") \
  X(calendar_id, String, defaults_to("primary"), R"(Calendar ID)") \
  X(event_id, OptString, optional, R"(Event ID (required for delete))") \
  X(start_time, OptString, optional, R"(Start time (RFC 3339))") \
  X(end_time, OptString, optional, R"(End time (RFC 3339))") \
  X(message, OptString, optional, R"(Message)")
SUITEBRIDGE_RECORD(ManageOutOfOfficeParams, MANAGE_OUT_OF_OFFICE_PARAMS)

#define MANAGE_FOCUS_TIME_PARAMS(X) \
  X(action, String, required, R"(Action: "create", "delete", "list")") \
  X(calendar_id, String, defaults_to("primary"), R"(Calendar ID)") \
  X(event_id, OptString, optional, R"(Event ID (required for delete))") \
  X(start_time, OptString, optional, R"(Start time (RFC 3339))") \
  X(end_time, OptString, optional, R"(End time (RFC 3339))")
SUITEBRIDGE_RECORD(ManageFocusTimeParams, MANAGE_FOCUS_TIME_PARAMS)

// Contacts

#define SEARCH_CONTACTS_PARAMS(X) \
  X(query, String, required, R"(Search query)") \
  X(max_results, U32, defaults_to(10), R"(Maximum results (default 10))")
SUITEBRIDGE_RECORD(SearchContactsParams, SEARCH_CONTACTS_PARAMS)

#define CONTACT_RESOURCE_NAME_PARAMS(X) \
  X(resource_name, String, required, R"(Contact resource name (e.g. "people/c123456"))")
SUITEBRIDGE_RECORD(ContactResourceNameParams, CONTACT_RESOURCE_NAME_PARAMS)

#define LIST_CONTACTS_PARAMS(X) \
  X(max_results, U32, defaults_to(20), R"(Maximum results (default 20))")
SUITEBRIDGE_RECORD(ListContactsParams, LIST_CONTACTS_PARAMS)

#define MANAGE_CONTACT_PARAMS(X) \
  X(action, String, required, R"(Action: "create", "update", "delete")") \
  X(resource_name, OptString, optional, R"(Resource name (for update/delete))") \
  X(contact, OptJson, optional, R"(Contact data)")
SUITEBRIDGE_RECORD(ManageContactParams, MANAGE_CONTACT_PARAMS)

#define LIST_CONTACT_GROUPS_PARAMS(X) \
  X(max_results, U32, defaults_to(20), R"(Maximum results (default 20))")
SUITEBRIDGE_RECORD(ListContactGroupsParams, LIST_CONTACT_GROUPS_PARAMS)

#define GET_CONTACT_GROUP_PARAMS(X) \
  X(resource_name, String, required, R"(Group resource name)")
SUITEBRIDGE_RECORD(GetContactGroupParams, GET_CONTACT_GROUP_PARAMS)

#define BATCH_MANAGE_CONTACTS_PARAMS(X) \
  X(action, String, required, R"(Action: "create", "update", "delete")") \
  X(contacts, JsonList, required, R"(List of contacts)")
SUITEBRIDGE_RECORD(BatchManageContactsParams, BATCH_MANAGE_CONTACTS_PARAMS)

#define MANAGE_CONTACT_GROUP_PARAMS(X) \
  X(action, String, required, R"(Action: "create", "update", "delete", "add_members", "remove_members", "modify_members")") \
  X(resource_name, OptString, optional, R"(Group resource name (for update/delete/members))") \
  X(name, OptString, optional, R"(Group name (for create/update))") \
  X(members, StringList, defaults_to({}), R"(Member resource names to add (for add_members/modify_members))") \
  X(remove_members, StringList, defaults_to({}), R"(Member resource names to remove (for remove_members/modify_members))")
SUITEBRIDGE_RECORD(ManageContactGroupParams, MANAGE_CONTACT_GROUP_PARAMS)

}  // namespace suitebridge::tools
