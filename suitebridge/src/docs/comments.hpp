#pragma once
// docs_manage_comment: create, reply to, resolve, reopen or delete a comment of a document, through
// Drive's comments of the same file (drive/comments.hpp).
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "google/client.hpp"
#include "vexa/error.hpp"

namespace suitebridge::docs {

// Runs `action` ("create" when absent; compared exactly). Every required parameter, and every id that
// goes into a path, is checked before anything is sent. Gives the result object of the action, or the
// error: the check's own text, or the action's "Failed to ..." text over Drive's error.
[[nodiscard]] vexa::Result<nlohmann::json> manage_comment(const google::GoogleClient& client,
                                                          std::string_view document_id,
                                                          const std::optional<std::string>& action,
                                                          const std::optional<std::string>& comment_id,
                                                          const std::optional<std::string>& content);

}  // namespace suitebridge::docs
