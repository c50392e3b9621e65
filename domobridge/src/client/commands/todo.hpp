#pragma once
// Commands of Home Assistant's to-do lists.
#include <string_view>

#include "client/command.hpp"

namespace domobridge::ha::commands {

// The items of one to-do list entity.
inline Command todo_item_list(std::string_view entity_id) {
  return {"todo/item/list", nlohmann::ordered_json{{"entity_id", entity_id}}};
}

}  // namespace domobridge::ha::commands
