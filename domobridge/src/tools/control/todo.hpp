#pragma once
// The to-do tools: ha_get_todo lists the to-do lists or the items of one, ha_set_todo_item adds or
// changes an item, ha_remove_todo_item deletes one.
#include <nlohmann/json.hpp>

#include "tools/params.hpp"
#include "vexa/error.hpp"

namespace domobridge {
class RestClient;
class WsPool;
}

namespace domobridge::tools::todo {

// ha_set_todo_item: adds an item when `item` is absent, else changes that item. Checks come first,
// and nothing is sent when one refuses the call. A refused change of an item the list does not hold
// is answered RESOURCE_NOT_FOUND (the list is read through `ws` only then).
vexa::Result<nlohmann::ordered_json> set_todo_item(WsPool& ws, const RestClient& rest,
                                                   const params::SetTodoItemParams& params);

}  // namespace domobridge::tools::todo
