// Calendar tools whose bodies are not built yet: each answers "<tool> is not available yet". A body that gets
// built replaces its line here by a function of its own in this folder.
#include <nlohmann/json.hpp>

#include "calendar/tools.hpp"

namespace suitebridge::calendar {

SUITEBRIDGE_NOT_AVAILABLE(calendar_list, ListCalendarsParams)
SUITEBRIDGE_NOT_AVAILABLE(calendar_get_events, GetCalendarEventsParams)
SUITEBRIDGE_NOT_AVAILABLE(calendar_manage_event, ManageCalendarEventParams)
SUITEBRIDGE_NOT_AVAILABLE(calendar_create, CreateCalendarParams)
SUITEBRIDGE_NOT_AVAILABLE(calendar_query_freebusy, QueryFreeBusyParams)
SUITEBRIDGE_NOT_AVAILABLE(calendar_manage_ooo, ManageOutOfOfficeParams)
SUITEBRIDGE_NOT_AVAILABLE(calendar_manage_focus_time, ManageFocusTimeParams)

}  // namespace suitebridge::calendar
