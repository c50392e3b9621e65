#pragma once
// HACS's commands: its state, its repository list, one repository's record, adding a custom
// repository and downloading one. Used by the HACS tools and by the companion install.
#include <optional>
#include <string>
#include <string_view>

#include "client/command.hpp"

namespace domobridge::ha::commands {

// Answered by any installed HACS; Home Assistant refuses it with `unknown_command` without HACS.
inline Command hacs_info() { return bare("hacs/info"); }

inline Command hacs_repositories_list() { return bare("hacs/repositories/list"); }

// `repository_id`: HACS's id of the repository, as text.
inline Command hacs_repository_info(std::string_view repository_id) {
  return {"hacs/repository/info", nlohmann::ordered_json{{"repository_id", repository_id}}};
}

// `repository`: owner/name (or the repository's address); `category`: HACS's own category word
// ("integration", "plugin", ...).
inline Command hacs_repositories_add(std::string_view repository, std::string_view category) {
  return {"hacs/repositories/add", nlohmann::ordered_json{{"repository", repository}, {"category", category}}};
}

// `repository_id`: HACS's id of the repository, as text. Without a version HACS installs its latest
// release, and the command carries no "version" member.
inline Command hacs_repository_download(std::string_view repository_id,
                                        const std::optional<std::string>& version = std::nullopt) {
  Command c{"hacs/repository/download", nlohmann::ordered_json{{"repository", repository_id}}};
  if (version) c.params["version"] = *version;
  return c;
}

}  // namespace domobridge::ha::commands
