#pragma once
// The domain check of the to-do and calendar tools.
#include <string_view>

namespace domobridge::tools {

// Whether the entity id begins with the domain followed by "." (case-sensitive; nothing is needed
// after the dot, so "todo." passes).
inline bool has_domain_prefix(std::string_view entity_id, std::string_view domain) {
  return entity_id.size() > domain.size() && entity_id.starts_with(domain) && entity_id[domain.size()] == '.';
}

}  // namespace domobridge::tools
