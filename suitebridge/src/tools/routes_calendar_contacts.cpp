// Route adapters of the Calendar and Contacts tools.
#include "tools/bodies.hpp"
#include "tools/route_start.hpp"
#include "tools/routes.hpp"

namespace suitebridge::tools {

// Binds ListCalendarsParams; an RpcError from binding becomes this call's Outcome through
// start_tool, and run_calendar_list is then not called.
vexa::mcp::Outcome route_calendar_list(SuitebridgeServer& server, const nlohmann::json* arguments) {
  return start_tool(bind_arguments<ListCalendarsParams>(arguments), server, &run_calendar_list);
}

vexa::mcp::Outcome route_calendar_get_events(SuitebridgeServer& server, const nlohmann::json* arguments) {
  return start_tool(bind_arguments<GetCalendarEventsParams>(arguments), server, &run_calendar_get_events);
}

vexa::mcp::Outcome route_calendar_manage_event(SuitebridgeServer& server, const nlohmann::json* arguments) {
  // One record, ManageCalendarEventParams, covers this route; the route does no dispatch of its
  // own, so whatever the arguments ask for reaches run_calendar_manage_event through the same
  // binding.
  return start_tool(bind_arguments<ManageCalendarEventParams>(arguments), server, &run_calendar_manage_event);
}

vexa::mcp::Outcome route_calendar_create(SuitebridgeServer& server, const nlohmann::json* arguments) {
  return start_tool(bind_arguments<CreateCalendarParams>(arguments), server, &run_calendar_create);
}

vexa::mcp::Outcome route_calendar_query_freebusy(SuitebridgeServer& server, const nlohmann::json* arguments) {
  // QueryFreeBusyParams is moved into run_calendar_query_freebusy; the route keeps no copy of it.
  return start_tool(bind_arguments<QueryFreeBusyParams>(arguments), server, &run_calendar_query_freebusy);
}

vexa::mcp::Outcome route_calendar_manage_ooo(SuitebridgeServer& server, const nlohmann::json* arguments) {
  return start_tool(bind_arguments<ManageOutOfOfficeParams>(arguments), server, &run_calendar_manage_ooo);
}

vexa::mcp::Outcome route_calendar_manage_focus_time(SuitebridgeServer& server, const nlohmann::json* arguments) {
  return start_tool(bind_arguments<ManageFocusTimeParams>(arguments), server, &run_calendar_manage_focus_time);
}

// The Contacts routes follow the Calendar pattern with one record each; none of them uses a shared
// extract_ reader.
vexa::mcp::Outcome route_contacts_search(SuitebridgeServer& server, const nlohmann::json* arguments) {
  return start_tool(bind_arguments<SearchContactsParams>(arguments), server, &run_contacts_search);
}

vexa::mcp::Outcome route_contacts_get(SuitebridgeServer& server, const nlohmann::json* arguments) {
  // Binds ContactResourceNameParams with bind_arguments directly, unlike the Apps Script routes
  // that share a reader for their ID record.
  return start_tool(bind_arguments<ContactResourceNameParams>(arguments), server, &run_contacts_get);
}

vexa::mcp::Outcome route_contacts_list(SuitebridgeServer& server, const nlohmann::json* arguments) {
  return start_tool(bind_arguments<ListContactsParams>(arguments), server, &run_contacts_list);
}

vexa::mcp::Outcome route_contacts_manage(SuitebridgeServer& server, const nlohmann::json* arguments) {
  return start_tool(bind_arguments<ManageContactParams>(arguments), server, &run_contacts_manage);
}

vexa::mcp::Outcome route_contacts_list_groups(SuitebridgeServer& server, const nlohmann::json* arguments) {
  return start_tool(bind_arguments<ListContactGroupsParams>(arguments), server, &run_contacts_list_groups);
}

vexa::mcp::Outcome route_contacts_get_group(SuitebridgeServer& server, const nlohmann::json* arguments) {
  return start_tool(bind_arguments<GetContactGroupParams>(arguments), server, &run_contacts_get_group);
}

vexa::mcp::Outcome route_contacts_batch_manage(SuitebridgeServer& server, const nlohmann::json* arguments) {
  // BatchManageContactsParams is bound in one step: if binding fails, run_contacts_batch_manage is
  // never called, so no part of the batch is attempted.
  return start_tool(bind_arguments<BatchManageContactsParams>(arguments), server, &run_contacts_batch_manage);
}

vexa::mcp::Outcome route_contacts_manage_group(SuitebridgeServer& server, const nlohmann::json* arguments) {
  // Binds ManageContactGroupParams, a record separate from the GetContactGroupParams that
  // route_contacts_get_group binds.
  return start_tool(bind_arguments<ManageContactGroupParams>(arguments), server, &run_contacts_manage_group);
}

}  // namespace suitebridge::tools
