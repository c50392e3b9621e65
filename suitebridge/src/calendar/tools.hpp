#pragma once
// The Calendar tool bodies, one function per tool, in the order of the catalogue. Each runs in the frame
// of tools/frame.hpp; the bodies not built yet are in not_available*.cpp of this folder.
#include "tools/frame.hpp"
#include "tools/params_calendar_contacts.hpp"

namespace suitebridge::calendar {

using google::GoogleClient;

vexa::Result<nlohmann::json> run_calendar_list(const GoogleClient&, tools::ListCalendarsParams&&);
vexa::Result<nlohmann::json> run_calendar_get_events(const GoogleClient&, tools::GetCalendarEventsParams&&);
vexa::Result<nlohmann::json> run_calendar_manage_event(const GoogleClient&, tools::ManageCalendarEventParams&&);
vexa::Result<nlohmann::json> run_calendar_create(const GoogleClient&, tools::CreateCalendarParams&&);
vexa::Result<nlohmann::json> run_calendar_query_freebusy(const GoogleClient&, tools::QueryFreeBusyParams&&);
vexa::Result<nlohmann::json> run_calendar_manage_ooo(const GoogleClient&, tools::ManageOutOfOfficeParams&&);
vexa::Result<nlohmann::json> run_calendar_manage_focus_time(const GoogleClient&, tools::ManageFocusTimeParams&&);

}  // namespace suitebridge::calendar
