/*
 * Answers ha_get_entity_exposure by fetching Home Assistant's exposure map once over the WebSocket
 * pool. It then either lists the exposed entities with a count per assistant, or summarizes one or
 * more comma-separated entity ids. For an id missing from the map, a registry lookup decides
 * whether the entity was hidden on purpose, which changes only has_custom_settings. Each
 * assistant's verdict is is_truthy applied to that assistant's member of an entity's settings, in
 * kAssistants order. An unknown assistant name is rejected before any request is made.
 */
#include "tools/control/voice.hpp"

#include <algorithm>
#include <string>
#include <vector>

#include "client/commands/exposure.hpp"
#include "client/commands/registry.hpp"
#include "client/pool.hpp"
#include "error.hpp"
#include "tools/bodies.hpp"
#include "util/json_members.hpp"
#include "vexa/text.hpp"

namespace domobridge::tools::voice {

namespace {

using Json = nlohmann::ordered_json;

// Whether the entity's settings expose it to the assistant (settings that are no object expose nothing).
bool exposed_to(const Json& settings, std::string_view assistant) {
  // Example: settings {"conversation": true, "cloud.alexa": 0} expose the entity to conversation
  // only.
  return is_truthy(util::member(settings, assistant));
}

// The validation error for an assistant outside kAssistants. Its details repeat the rejected name
// and list the valid ones, and the hint joins them as "conversation, cloud.alexa,
// cloud.google_assistant".
Json invalid_assistant(const std::string& assistant) {
  Json valid = Json::array();
  std::string names;
  for (auto name : kAssistants) {
    valid.push_back(name);
    if (!names.empty()) names += ", ";
    names += name;
  }
  Json details = Json::object();
  details["assistant"] = assistant;
  details["valid_assistants"] = std::move(valid);
  return error_response(ToolErrorCode::VALIDATION_INVALID_PARAMETER, "Invalid assistant: " + assistant,
                        {"Valid assistants are: " + names, "Check the assistant parameter spelling"}, details);
}

// The pieces of a comma-separated text, trimmed; empty pieces are kept.
std::vector<std::string> comma_pieces(std::string_view text) {
  std::vector<std::string> pieces;
  // When no comma remains, `comma` is npos and substr takes the rest of the text, so the last
  // piece is pushed before the loop breaks. Example: "light.a, ,light.b" gives "light.a", "",
  // "light.b", and an empty text gives one empty piece.
  for (std::size_t start = 0;;) {
    const std::size_t comma = text.find(',', start);
    pieces.emplace_back(vexa::text::trim_white_space(text.substr(start, comma - start)));
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  return pieces;
}

// Home Assistant lists only the entities exposed to some assistant; one absent from its list may
// still have been hidden from every assistant on purpose. Its registry entry keeps that choice, so
// it is asked for. Home Assistant has no command that reads the settings it keeps for an entity
// outside the registry: such an entity, like a failed lookup, keeps the answer the list gives.
Json summarize_with_registry(WsPool& ws, const std::string& entity_id, const Json& map) {
  bool hidden_by_own_settings = false;
  // Only a non-empty id that is missing from the map costs a registry request. An empty piece and
  // a listed id both skip it.
  if (!entity_id.empty() && !util::member(map, entity_id)) {
    auto entry = ws.command(ha::commands::entity_registry_get(entity_id));
    // A failed lookup leaves false, so the entity reads as using default settings.
    hidden_by_own_settings = entry && has_own_exposure_settings(*entry);
  }
  return summarize_exposure(entity_id, map, hidden_by_own_settings);
}

// With an assistant, keeps and counts only the entities exposed to it. Without one, keeps the
// whole map and counts each assistant. total_entities_with_settings is the map's size either way.
Json list_exposure(const Json& map, const std::optional<std::string>& assistant) {
  Json entities = Json::object();
  Json summary = Json::object();
  Json filters = Json::object();
  if (assistant) {
    std::size_t kept = 0;
    for (const auto& [id, settings] : map.items()) {
      if (!exposed_to(settings, *assistant)) continue;
      entities[id] = settings;
      ++kept;
    }
    summary[*assistant] = kept;
    filters["assistant"] = *assistant;
  } else {
    entities = map;
    for (auto name : kAssistants) {
      // count_if over a JSON object visits its values, so `settings` is each entity's settings.
      // Example: {a: {conversation: true}, b: {cloud.alexa: 1}} counts conversation 1, cloud.alexa
      // 1, cloud.google_assistant 0.
      summary[std::string(name)] = std::size_t(
          std::count_if(map.begin(), map.end(), [&](const Json& settings) { return exposed_to(settings, name); }));
    }
  }
  // Read before `entities` is moved into the result.
  const std::size_t count = entities.size();
  Json out = Json::object();
  out["success"] = true;
  out["exposed_entities"] = std::move(entities);
  out["count"] = count;
  out["total_entities_with_settings"] = map.size();
  out["summary"] = std::move(summary);
  out["filters_applied"] = std::move(filters);
  return out;
}

}  // namespace

bool is_truthy(const Json* value) {
  if (!value) return false;
  switch (value->type()) {
    case Json::value_t::boolean:
      return value->get<bool>();
    case Json::value_t::number_integer:
      return value->get<std::int64_t>() != 0;
    case Json::value_t::number_unsigned:
      return value->get<std::uint64_t>() != 0;
    case Json::value_t::number_float:
      return value->get<double>() != 0.0;
    case Json::value_t::string:
      return !value->get_ref<const std::string&>().empty();
    case Json::value_t::array:
    case Json::value_t::object:
      return !value->empty();
    // Null and every other remaining type count as false.
    default:
      return false;
  }
}

// An entity present in the map is always customized, even with every assistant false. An absent
// one is customized only through hidden_by_own_settings, and its exposed_to flags all stay false.
Json summarize_exposure(std::string_view entity_id, const Json& exposure_map, bool hidden_by_own_settings) {
  const Json* settings = util::member(exposure_map, entity_id);
  const bool custom = settings != nullptr || hidden_by_own_settings;
  Json exposed = Json::object();
  bool anywhere = false;
  for (auto name : kAssistants) {
    const bool on = settings && exposed_to(*settings, name);
    exposed[std::string(name)] = on;
    anywhere = anywhere || on;
  }
  Json out = Json::object();
  out["success"] = true;
  out["entity_id"] = entity_id;
  out["exposed_to"] = std::move(exposed);
  out["is_exposed_anywhere"] = anywhere;
  out["has_custom_settings"] = custom;
  if (!custom) out["note"] = "If has_custom_settings is False, the entity uses default exposure settings";
  return out;
}

bool has_own_exposure_settings(const Json& registry_entry) {
  const Json* options = util::member(registry_entry, "options");
  if (!options) return false;
  // A should_expose member of any value, false included, is enough.
  return std::ranges::any_of(kAssistants, [&](std::string_view name) {
    const Json* settings = util::member(*options, name);
    return settings && util::member(*settings, "should_expose") != nullptr;
  });
}

}  // namespace domobridge::tools::voice

namespace domobridge::tools {

BodyResult run_ha_get_entity_exposure(const ToolHandles& h, params::GetEntityExposureParams&& p) {
  using voice::Json;
  // The name check needs no request, so a bad assistant costs nothing.
  if (p.assistant && std::ranges::find(voice::kAssistants, *p.assistant) == std::end(voice::kAssistants))
    return voice::invalid_assistant(*p.assistant);

  auto reply = h.ws.command(ha::commands::expose_entity_list());
  // A failing list command ends the call with its error.
  if (!reply) return std::unexpected(std::move(reply.error()));
  const Json* found = util::member(*reply, "exposed_entities");
  // A reply without an object under exposed_entities counts as an empty map.
  const Json map = found && found->is_object() ? *found : Json::object();

  if (!p.entity_id) return voice::list_exposure(map, p.assistant);
  const auto ids = voice::comma_pieces(*p.entity_id);
  // A single id answers its summary object unwrapped. Several ids answer an "entities" array in
  // the given order, with one registry request per unlisted id.
  if (ids.size() == 1) return voice::summarize_with_registry(h.ws, ids.front(), map);
  Json summaries = Json::array();
  for (const auto& id : ids) summaries.push_back(voice::summarize_with_registry(h.ws, id, map));
  Json out = Json::object();
  out["entities"] = std::move(summaries);
  return success_response(std::move(out));
}

}  // namespace domobridge::tools
