#pragma once
// A generated Home Assistant installation for the search benchmarks: the state list as Home Assistant
// sends it (about 330 bytes per entity, so 10,000 entities make 3.3 MB), the service listing and the
// registries. Deterministic: the same count gives the same bytes.
#include <cstddef>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "vexa/json_text.hpp"

namespace domobridge::bench {

using nlohmann::ordered_json;

inline const std::vector<std::string>& generated_domains() {
  static const std::vector<std::string> domains = {"light", "switch", "sensor", "binary_sensor", "climate",
                                                   "cover", "media_player", "automation", "script", "input_boolean"};
  return domains;
}

inline const std::vector<std::string>& generated_rooms() {
  static const std::vector<std::string> rooms = {"kitchen", "living_room", "bedroom", "office", "garage", "garden",
                                                 "salon", "chambre", "bathroom", "hall", "attic", "cellar"};
  return rooms;
}

// The names of the entity numbered `i`: a domain, a room and a device word drawn from `rng` (in that
// order), the object id "<room>_<thing>_<i>" and the friendly name "<Room> <thing> <i>".
struct GeneratedEntity {
  std::string domain;
  std::string thing;
  std::string object_id;
  std::string name;
};

inline GeneratedEntity generate_entity(std::mt19937& rng, std::size_t i) {
  static const std::vector<std::string> things = {"ceiling", "lamp", "temperature", "humidity", "motion", "door",
                                                  "window", "heater", "fan", "speaker", "plug", "power", "energy"};
  const auto& domains = generated_domains();
  const auto& rooms = generated_rooms();
  GeneratedEntity e;
  e.domain = domains[rng() % domains.size()];
  const auto& room = rooms[rng() % rooms.size()];
  e.thing = things[rng() % things.size()];
  e.object_id = room + "_" + e.thing + "_" + std::to_string(i);
  e.name = room + " " + e.thing + " " + std::to_string(i);
  e.name[0] = static_cast<char>(e.name[0] - 'a' + 'A');
  return e;
}

// States that look like a real installation: a domain, a room, a device word and a number, a friendly
// name in mixed case, a state, a few attributes, the three time stamps and the context.
inline ordered_json generate_states(std::size_t count) {
  std::mt19937 rng(42);
  ordered_json states = ordered_json::array();
  for (std::size_t i = 0; i < count; ++i) {
    const auto [domain, thing, object_id, name] = generate_entity(rng, i);
    ordered_json attributes = {{"friendly_name", name}, {"icon", "mdi:" + thing}};
    if (domain == "sensor") {
      attributes["unit_of_measurement"] = "W";
      attributes["device_class"] = "power";
      attributes["state_class"] = "measurement";
    } else {
      attributes["supported_features"] = static_cast<int>(rng() % 64);
    }
    char stamp[40];
    std::snprintf(stamp, sizeof stamp, "2024-05-01T10:%02u:%02u.%06u+00:00", unsigned(rng() % 60), unsigned(rng() % 60),
                  unsigned(rng() % 1000000));
    char context_id[32];
    std::snprintf(context_id, sizeof context_id, "01HX%022u", unsigned(rng()));
    states.push_back({{"entity_id", domain + "." + object_id},
                      {"state", domain == "sensor" ? ordered_json(std::to_string(rng() % 3000)) : ordered_json((i % 2) ? "on" : "off")},
                      {"attributes", std::move(attributes)},
                      {"last_changed", stamp},
                      {"last_reported", stamp},
                      {"last_updated", stamp},
                      {"context", {{"id", context_id}, {"parent_id", nullptr}, {"user_id", nullptr}}}});
  }
  return states;
}

// The state list as the bytes of Home Assistant's answer.
inline std::string generate_states_text(std::size_t count) { return vexa::json::dump(generate_states(count)); }

// GET /api/services: every generated domain with a handful of services and their fields.
inline std::string generate_services_text() {
  ordered_json listing = ordered_json::array();
  for (const auto& domain : generated_domains()) {
    ordered_json services = ordered_json::object();
    for (const char* service : {"turn_on", "turn_off", "toggle", "reload", "set_value"}) {
      services[service] = {{"name", std::string(service)},
                           {"description", "Does " + std::string(service) + " for " + domain},
                           {"fields", {{"entity_id", {{"description", "The entities"}, {"example", domain + ".x"}}}}}};
    }
    listing.push_back({{"domain", domain}, {"services", std::move(services)}});
  }
  return vexa::json::dump(listing);
}

// The registries as the WebSocket client hands them over: one registry entry per entity (about 400
// bytes, as Home Assistant lists them), a device for every fourth entity, areas named after the rooms.
struct GeneratedRegistries {
  ordered_json entities = ordered_json::array();
  ordered_json devices = ordered_json::array();
  ordered_json areas = ordered_json::array();
};

inline GeneratedRegistries generate_registries(const ordered_json& states) {
  GeneratedRegistries r;
  for (const auto& room : generated_rooms()) r.areas.push_back({{"area_id", room}, {"name", room}});
  std::size_t i = 0;
  for (const auto& state : states) {
    const std::string& id = state["entity_id"].get_ref<const std::string&>();
    const std::string& room = generated_rooms()[i % generated_rooms().size()];
    ordered_json device = nullptr;
    if (i % 4 == 0) {
      device = "dev" + std::to_string(i);
      r.devices.push_back({{"id", device}, {"area_id", room}, {"name", "Device " + std::to_string(i)}});
    }
    // The members Home Assistant lists for every entry, so that the registry has its real size.
    char unique_id[40];
    std::snprintf(unique_id, sizeof unique_id, "%08zx%08zx%08zx%08zx", i, i * 7, i * 13, i * 31);
    r.entities.push_back({{"area_id", i % 4 != 0 && i % 3 ? ordered_json(room) : ordered_json(nullptr)},
                          {"categories", ordered_json::object()},
                          {"config_entry_id", "01J0CONFIGENTRY0000000000"},
                          {"device_id", device},
                          {"disabled_by", nullptr},
                          {"entity_category", nullptr},
                          {"entity_id", id},
                          {"has_entity_name", true},
                          {"hidden_by", nullptr},
                          {"icon", nullptr},
                          {"id", unique_id},
                          {"labels", ordered_json::array()},
                          {"name", nullptr},
                          {"options", {{"conversation", {{"should_expose", false}}}}},
                          {"original_name", nullptr},
                          {"platform", "generated"},
                          {"translation_key", nullptr},
                          {"unique_id", unique_id}});
    ++i;
  }
  return r;
}

}  // namespace domobridge::bench
