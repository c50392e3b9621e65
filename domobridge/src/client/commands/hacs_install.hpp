#pragma once
// The HACS commands that install the companion component: HACS's state, its repository list, adding
// a custom repository and downloading one.
#include <string_view>

#include "client/command.hpp"

namespace domobridge::ha::commands {

inline Command hacs_info() { return bare("hacs/info"); }

inline Command hacs_repositories_list() { return bare("hacs/repositories/list"); }

// `repository`: owner/name; `category`: "integration" for a custom component.
inline Command hacs_repositories_add(std::string_view repository, std::string_view category) {
  return {"hacs/repositories/add", nlohmann::ordered_json{{"repository", repository}, {"category", category}}};
}

// `repository_id`: HACS's id of the repository, as text.
inline Command hacs_repository_download(std::string_view repository_id) {
  return {"hacs/repository/download", nlohmann::ordered_json{{"repository", repository_id}}};
}

}  // namespace domobridge::ha::commands
