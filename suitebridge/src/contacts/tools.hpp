#pragma once
// The Contacts tool bodies, one function per tool, in the order of the catalogue. Each runs in the frame
// of tools/frame.hpp; the bodies not built yet are in not_available*.cpp of this folder.
#include "tools/frame.hpp"
#include "tools/params_calendar_contacts.hpp"

namespace suitebridge::contacts {

using google::GoogleClient;

vexa::Result<nlohmann::json> run_contacts_search(const GoogleClient&, tools::SearchContactsParams&&);
vexa::Result<nlohmann::json> run_contacts_get(const GoogleClient&, tools::ContactResourceNameParams&&);
vexa::Result<nlohmann::json> run_contacts_list(const GoogleClient&, tools::ListContactsParams&&);
vexa::Result<nlohmann::json> run_contacts_manage(const GoogleClient&, tools::ManageContactParams&&);
vexa::Result<nlohmann::json> run_contacts_list_groups(const GoogleClient&, tools::ListContactGroupsParams&&);
vexa::Result<nlohmann::json> run_contacts_get_group(const GoogleClient&, tools::GetContactGroupParams&&);
vexa::Result<nlohmann::json> run_contacts_batch_manage(const GoogleClient&, tools::BatchManageContactsParams&&);
vexa::Result<nlohmann::json> run_contacts_manage_group(const GoogleClient&, tools::ManageContactGroupParams&&);

}  // namespace suitebridge::contacts
