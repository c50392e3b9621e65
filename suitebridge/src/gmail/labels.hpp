#pragma once
// The label actions of gmail_manage_labels.
#include <nlohmann/json_fwd.hpp>

#include "google/client.hpp"
#include "tools/params_gmail_chat.hpp"
#include "vexa/error.hpp"

namespace suitebridge::gmail {

// list, get, create, update or delete (in any letter case) one label: the reply with a summary, or a
// new object for delete. The action and its required field are checked before any request.
[[nodiscard]] vexa::Result<nlohmann::json> manage_labels(const google::GoogleClient& client,
                                                         const tools::GmailLabelsParams& p);

}  // namespace suitebridge::gmail
