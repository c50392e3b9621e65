// Contacts tools whose bodies are not built yet: each answers "<tool> is not available yet".
// When a body is built, its line here goes and its function takes its place in a file of this folder
// (docs/tool-bodies.md).
#include <nlohmann/json.hpp>

#include "contacts/tools.hpp"

namespace suitebridge::contacts {

SUITEBRIDGE_NOT_AVAILABLE(contacts_search, SearchContactsParams)
SUITEBRIDGE_NOT_AVAILABLE(contacts_get, ContactResourceNameParams)
SUITEBRIDGE_NOT_AVAILABLE(contacts_list, ListContactsParams)
SUITEBRIDGE_NOT_AVAILABLE(contacts_manage, ManageContactParams)
SUITEBRIDGE_NOT_AVAILABLE(contacts_list_groups, ListContactGroupsParams)
SUITEBRIDGE_NOT_AVAILABLE(contacts_get_group, GetContactGroupParams)
SUITEBRIDGE_NOT_AVAILABLE(contacts_batch_manage, BatchManageContactsParams)
SUITEBRIDGE_NOT_AVAILABLE(contacts_manage_group, ManageContactGroupParams)

}  // namespace suitebridge::contacts
