#pragma once
// Entity registry tools: ha_get_entity, ha_set_entity (one entity, or labels, categories and voice
// exposure of several at once) and ha_remove_entity.
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "tools/params.hpp"
#include "vexa/error.hpp"

namespace domobridge {
class WsPool;
}

namespace domobridge::tools::entities {

using Json = nlohmann::ordered_json;

// How many registry requests one call keeps in flight at most.
inline constexpr std::size_t kMaxConcurrentEntityRequests = 10;

// Voice assistants an entity can be exposed to, in the order messages list them.
inline constexpr const char* kVoiceAssistants[] = {"conversation", "cloud.alexa", "cloud.google_assistant"};

// What to change on one entity.
struct EntityUpdateRequest {
  std::string entity_id;
  std::optional<std::string> area_id;
  std::optional<std::string> name;
  std::optional<std::string> icon;
  std::optional<std::vector<std::string>> aliases;
  std::optional<std::vector<std::string>> labels;
  std::string label_operation = "set";
  std::optional<Json> categories;
  std::optional<std::string> new_entity_id;
  std::optional<std::string> new_device_name;
  std::optional<bool> enabled;
  std::optional<bool> hidden;
  // Assistant id -> expose; absent when the call asks for no exposure change.
  std::optional<std::vector<std::pair<std::string, bool>>> exposure;
};

vexa::Result<Json> get_entity(WsPool& ws, const params::GetEntityParams& params);

vexa::Result<Json> set_entity(WsPool& ws, const params::SetEntityParams& params);

// Applies one request and answers its success or error object; an error only when the current
// labels cannot be read for "add" or "remove".
vexa::Result<Json> update_single_entity(WsPool& ws, const EntityUpdateRequest& request);

Json remove_entity(WsPool& ws, const params::RemoveEntityParams& params);

}  // namespace domobridge::tools::entities
