#include "tools/control/todo.hpp"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "client/commands/todo.hpp"
#include "client/pool.hpp"
#include "client/rest.hpp"
#include "error.hpp"
#include "tools/bodies.hpp"
#include "tools/control/entity_ids.hpp"
#include "util/helpers.hpp"
#include "util/json_members.hpp"
#include "util/text.hpp"

namespace domobridge::tools::todo {

namespace {

using Json = nlohmann::ordered_json;

Json invalid_entity(const std::string& entity_id, const char* suggestion) {
  return error_with_suggestion(ToolErrorCode::VALIDATION_INVALID_PARAMETER,
                               "Invalid entity_id: " + entity_id + ". Must start with 'todo.'", suggestion);
}

// Suggestion shared by set_todo_item and ha_remove_todo_item.
constexpr const char* kFindListsHint = "Use ha_get_todo() to find valid todo list entity IDs";

// An absent optional becomes JSON null, so the answers always carry each key, whether it was given
// or not.
Json text_or_null(const std::optional<std::string>& value) { return value ? Json(*value) : Json(nullptr); }

// The one due member sent: the date-time when given, else the date.
void add_due(Json& data, const params::SetTodoItemParams& p) {
  // With both due_date and due_datetime given, only due_datetime is sent and due_date is dropped;
  // with neither, no due member is added at all.
  if (p.due_datetime) {
    data["due_datetime"] = *p.due_datetime;
  } else if (p.due_date) {
    data["due_date"] = *p.due_date;
  }
}

// ENTITY_NOT_FOUND body with the entity id in its details, used when the websocket answers
// not_found or a service call reached no entity.
Json list_not_found(const std::string& entity_id) {
  return error_response(ToolErrorCode::ENTITY_NOT_FOUND, "Todo list '" + entity_id + "' not found", {kFindListsHint},
                        Json{{"entity_id", entity_id}});
}

// RESOURCE_NOT_FOUND body naming both the list and the item text exactly as the caller gave it,
// with a suggestion to list that list's items.
Json item_not_found(const std::string& entity_id, const std::string& item) {
  Json details = Json::object();
  details["entity_id"] = entity_id;
  details["item"] = item;
  return error_response(ToolErrorCode::RESOURCE_NOT_FOUND, "Todo item not found in " + entity_id + ": " + item,
                        {"Use ha_get_todo(entity_id='" + entity_id + "') to see the items of the list"}, details);
}

// Whether the list holds an item whose uid or summary is exactly `item`, as Home Assistant looks
// the item of update_item and remove_item up. None when the list cannot be read.
std::optional<bool> list_holds(WsPool& ws, const std::string& entity_id, const std::string& item) {
  auto reply = ws.command(ha::commands::todo_item_list(entity_id));
  if (!reply) return std::nullopt;
  const Json* items = util::member(*reply, "items");
  if (!items || !items->is_array()) return std::nullopt;
  // Only string members count: a uid held as a number never matches.
  auto equals = [&](const Json& entry, const char* name) {
    const Json* value = util::member(entry, name);
    return value && value->is_string() && value->get_ref<const std::string&>() == item;
  };
  // Either key may match: item "milk" is held when any entry has uid "milk" or summary "milk";
  // case and spaces must match exactly.
  return std::any_of(items->begin(), items->end(),
                     [&](const Json& entry) { return equals(entry, "uid") || equals(entry, "summary"); });
}

// Whether Home Assistant itself refused a service call, so that the call changed nothing: the
// statuses its REST API answers a failing service with (500 for the service's own errors, 400 for
// data it refuses). No answer, or a gateway's status, leaves open whether the call was carried out.
bool service_refused(const vexa::Error& failure) {
  // Only HTTP-kind errors with status 400 or 500 count; a 502 from a proxy, or a failure of
  // another kind, gives false.
  return failure.kind == vexa::ErrorKind::Http && (failure.http_status == 400 || failure.http_status == 500);
}

// A failed update_item or remove_item. Home Assistant's REST API answers an item the list does not
// hold with a bare status 500, which tells the caller nothing; when Home Assistant refused the call
// and the list indeed holds no such item, that is said instead. Any other failure, or one whose item
// is there, is passed on unchanged.
vexa::Result<Json> item_write_failure(WsPool& ws, const std::string& entity_id, const std::string& item,
                                      vexa::Error failure) {
  // list_holds is compared with false, so nullopt (an unreadable list) keeps the original failure.
  // Only a list read successfully without the item turns the failure into item_not_found, which is
  // returned as a body, not as an error. The list is read only after a refused call, never after a
  // successful one.
  if (service_refused(failure) && list_holds(ws, entity_id, item) == false) return item_not_found(entity_id, item);
  return std::unexpected(std::move(failure));
}

Json list_entry(const Json& state, const std::string& entity_id) {
  const Json* found = util::member(state, "attributes");
  // attributes is a copy, falling back to an empty object when it is missing or not an object, so
  // the lookups below work on any state.
  const Json attributes = found && found->is_object() ? *found : Json::object();
  const Json* name = util::member(attributes, "friendly_name");
  Json entry = Json::object();
  entry["entity_id"] = entity_id;
  // A missing or non-string friendly_name falls back to the entity id itself.
  entry["friendly_name"] = name && name->is_string() ? *name : Json(entity_id);
  entry["state"] = util::copy_member(state, "state");
  entry["icon"] = util::copy_member(attributes, "icon");
  entry["supported_features"] = util::copy_member(attributes, "supported_features");
  return entry;
}

vexa::Result<Json> list_todo_lists(const RestClient& rest) {
  auto states = rest.get_states();
  // A failing states request is returned as the error; no partial list is given.
  if (!states) return std::unexpected(std::move(states.error()));
  Json lists = Json::array();
  for (const auto& state : util::as_list(*states)) {
    const Json* id = util::member(state, "entity_id");
    if (!id || !id->is_string() || !has_domain_prefix(id->get_ref<const std::string&>(), "todo")) continue;
    lists.push_back(list_entry(state, id->get<std::string>()));
  }
  const std::size_t count = lists.size();
  Json out = Json::object();
  out["count"] = count;
  out["todo_lists"] = std::move(lists);
  out["message"] = "Found " + std::to_string(count) + " todo list(s)";
  return success_response(std::move(out));
}

vexa::Result<Json> list_items(WsPool& ws, const std::string& entity_id, const std::optional<std::string>& status) {
  // The domain is checked before any command is sent.
  if (!has_domain_prefix(entity_id, "todo"))
    return invalid_entity(entity_id, "Use ha_get_todo() without entity_id to find valid todo list entity IDs");
  auto reply = ws.command(ha::commands::todo_item_list(entity_id));
  // Only the remote code not_found becomes the list-not-found body; every other failure is
  // returned as the error.
  if (!reply && reply.error().remote_code == "not_found") return list_not_found(entity_id);
  if (!reply) return std::unexpected(std::move(reply.error()));
  // Items whose status is a text equal to the filter, byte for byte; all of them without a filter.
  auto kept = [&](const Json& item) {
    if (!status) return true;
    const Json* value = util::member(item, "status");
    return value && value->is_string() && value->get_ref<const std::string&>() == *status;
  };
  const Json* listed = util::member(*reply, "items");
  Json items = Json::array();
  // An answer without an items array yields an empty list and count 0, not an error.
  if (listed && listed->is_array())
    for (const auto& item : *listed)
      if (kept(item)) items.push_back(item);
  const std::size_t count = items.size();
  Json out = Json::object();
  out["entity_id"] = entity_id;
  // status_filter is null when no filter was given.
  out["status_filter"] = text_or_null(status);
  out["count"] = count;
  out["items"] = std::move(items);
  out["message"] = "Found " + std::to_string(count) + " item(s) in " + entity_id;
  return success_response(std::move(out));
}

vexa::Result<Json> update_item(WsPool& ws, const RestClient& rest, const params::SetTodoItemParams& p) {
  // Reached only with p.item set, which set_todo_item checks before *p.item is read below. At
  // least one of the five update fields must be present, else nothing is sent.
  if (!p.rename && !p.status && !p.description && !p.due_date && !p.due_datetime) {
    return error_with_suggestion(
        ToolErrorCode::VALIDATION_MISSING_PARAMETER,
        "At least one update field must be provided (rename, status, description, due, or due_datetime)",
        "Specify what to update, e.g., status='completed' to mark item done");
  }
  Json data = Json::object();
  data["entity_id"] = p.entity_id;
  // item names the existing entry by uid or summary; rename carries its new text.
  data["item"] = *p.item;
  if (p.rename) data["rename"] = *p.rename;
  if (p.status) data["status"] = *p.status;
  if (p.description) data["description"] = *p.description;
  add_due(data, p);
  auto result = rest.call_service("todo", "update_item", data);
  // A failing call is checked against the list before it is returned; see item_write_failure.
  if (!result) return item_write_failure(ws, p.entity_id, *p.item, std::move(result.error()));
  // A call that succeeded but that util::service_found_no_entity judges to have reached no entity
  // is answered as an unknown list.
  if (util::service_found_no_entity(rest, p.entity_id, *result)) return list_not_found(p.entity_id);

  // Change phrases in a fixed order: rename "eggs" with status "completed" gives "renamed to
  // 'eggs', status set to 'completed'". The list is never empty here, since the check above
  // requires one of the fields that add a phrase.
  std::vector<std::string> changes;
  if (p.rename) changes.push_back("renamed to '" + *p.rename + "'");
  if (p.status) changes.push_back("status set to '" + *p.status + "'");
  if (p.description) changes.emplace_back("description updated");
  if (p.due_date || p.due_datetime) changes.emplace_back("due date updated");

  // All five fields are reported, null where not given; due_date is reported even when only
  // due_datetime was sent.
  Json updates = Json::object();
  updates["rename"] = text_or_null(p.rename);
  updates["status"] = text_or_null(p.status);
  updates["description"] = text_or_null(p.description);
  updates["due_date"] = text_or_null(p.due_date);
  updates["due_datetime"] = text_or_null(p.due_datetime);
  Json out = Json::object();
  out["entity_id"] = p.entity_id;
  out["item"] = *p.item;
  out["updates"] = std::move(updates);
  // The service's own answer is passed on under result.
  out["result"] = std::move(*result);
  out["message"] =
      "Successfully updated '" + *p.item + "' in " + p.entity_id + ": " + util::join(changes, ", ");
  return success_response(std::move(out));
}

vexa::Result<Json> add_item(const RestClient& rest, const params::SetTodoItemParams& p) {
  // Without item the call adds, so rename and status, which only apply to an existing item, are
  // refused before anything is sent.
  if (p.rename || p.status) {
    return error_with_suggestion(
        ToolErrorCode::VALIDATION_INVALID_PARAMETER,
        "rename and status are only valid when updating an existing item (provide 'item' parameter)",
        "To create a new item, provide only 'summary' (and optionally 'due', 'description')");
  }
  // An absent or empty summary is refused; a summary made only of spaces passes.
  if (!p.summary || p.summary->empty()) {
    return error_with_suggestion(ToolErrorCode::VALIDATION_MISSING_PARAMETER,
                                 "summary is required when creating a new item (no item parameter provided)",
                                 "Provide a summary for the new todo item");
  }
  Json data = Json::object();
  data["entity_id"] = p.entity_id;
  // The new item's text goes in the service's item member.
  data["item"] = *p.summary;
  if (p.description) data["description"] = *p.description;
  add_due(data, p);
  auto result = rest.call_service("todo", "add_item", data);
  // Unlike update and remove, a failing add is returned as it is, with no list read.
  if (!result) return std::unexpected(std::move(result.error()));
  if (util::service_found_no_entity(rest, p.entity_id, *result)) return list_not_found(p.entity_id);

  Json out = Json::object();
  out["entity_id"] = p.entity_id;
  out["item"] = *p.summary;
  out["description"] = text_or_null(p.description);
  out["due_date"] = text_or_null(p.due_date);
  out["due_datetime"] = text_or_null(p.due_datetime);
  out["result"] = std::move(*result);
  out["message"] = "Successfully added '" + *p.summary + "' to " + p.entity_id;
  return success_response(std::move(out));
}

}  // namespace

vexa::Result<Json> set_todo_item(WsPool& ws, const RestClient& rest, const params::SetTodoItemParams& p) {
  // The domain is checked for both paths; whether item is present then chooses update or add.
  if (!has_domain_prefix(p.entity_id, "todo")) return invalid_entity(p.entity_id, kFindListsHint);
  return p.item ? update_item(ws, rest, p) : add_item(rest, p);
}

}  // namespace domobridge::tools::todo

namespace domobridge::tools {

BodyResult run_ha_get_todo(const ToolHandles& h, params::GetTodoParams&& p) {
  // Without entity_id the lists themselves are listed, and status is ignored.
  if (!p.entity_id) return todo::list_todo_lists(h.rest);
  return todo::list_items(h.ws, *p.entity_id, p.status);
}

BodyResult run_ha_set_todo_item(const ToolHandles& h, params::SetTodoItemParams&& p) {
  return todo::set_todo_item(h.ws, h.rest, p);
}

BodyResult run_ha_remove_todo_item(const ToolHandles& h, params::RemoveTodoItemParams&& p) {
  // Same domain check as set_todo_item; then remove_item is sent with the item text as given.
  if (!has_domain_prefix(p.entity_id, "todo")) return todo::invalid_entity(p.entity_id, todo::kFindListsHint);
  nlohmann::ordered_json data = nlohmann::ordered_json::object();
  data["entity_id"] = p.entity_id;
  data["item"] = p.item;
  auto result = h.rest.call_service("todo", "remove_item", data);
  // A refused removal of an item the list does not hold becomes item_not_found, as in update_item.
  if (!result) return todo::item_write_failure(h.ws, p.entity_id, p.item, std::move(result.error()));
  if (util::service_found_no_entity(h.rest, p.entity_id, *result)) return todo::list_not_found(p.entity_id);
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  out["entity_id"] = p.entity_id;
  out["item"] = p.item;
  out["result"] = std::move(*result);
  out["message"] = "Successfully removed '" + p.item + "' from " + p.entity_id;
  return success_response(std::move(out));
}

}  // namespace domobridge::tools
