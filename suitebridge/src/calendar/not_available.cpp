// Calendar tools whose bodies are not built yet: each answers "<tool> is not available yet".
// When a body is built, its line here goes and its function takes its place in a file of this folder
// (docs/tool-bodies.md).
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
