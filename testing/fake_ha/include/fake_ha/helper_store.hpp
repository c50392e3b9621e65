#pragma once
// HelperStore: Home Assistant's stored helpers on a FakeHa, kept the way Home Assistant keeps them.
//
// Installs on the fake:
//   <type>/list|create|update|delete  for input_boolean, input_button, input_number, input_select,
//                                     input_text, input_datetime, counter, timer, schedule, zone
//   person/list|create|update|delete  person/list answers {"storage": [...], "config": [...]}
//   tag/list|create|update|delete     addressed by tag_id
//   config/entity_registry/list|get|update  the registry entries of the stored helpers (with unique_id)
//
// As in Home Assistant: a create takes the declared keys of its type (name and the type's settings;
// min and max for input_number, options for input_select, latitude and longitude for zone) and
// stores them with an `id` made from the name; `<type>/update` of input_*, counter, timer and
// schedule needs the full settings (name, min/max, options) and REPLACES the stored item with what
// was sent (settings not sent are gone), while zone, person and tag updates merge what was sent into
// the stored item. Undeclared keys and missing required keys are refused with `invalid_format`,
// unknown ids with `not_found` ("Unable to find <type>_id <id>"), unknown registry entries with
// `not_found` ("Entity not found"). A create registers the entity `<type>.<id>` (unique_id = id) and
// sets its state; a delete removes both. A tag's entity is named after the tag's name (its id when it
// has none): tag "Front Door" with id abc-1 is tag.front_door, its state holding `tag_id` abc-1.
//
//   FakeHa ha;
//   HelperStore store(ha);
//   store.add("counter", {{"name", "Cups"}, {"minimum", 0}, {"maximum", 9}});  // counter.cups
//   ... the tool call ...
//   EXPECT_EQ(store.item("counter", "cups")["maximum"], 9);
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "fake_ha/fake_ha.hpp"

namespace vexa::testing {

class HelperStore {
 public:
  using Json = nlohmann::ordered_json;

  // Installs the commands on `ha`, which must outlive every call the fake answers.
  explicit HelperStore(FakeHa& ha);

  // Stores an item as a create would (its `id` when given, else one made from its name), registers
  // its entity (`entity_id` when given, as for a renamed entity, else as a create names it) and sets
  // its state. Gives the entity id.
  std::string add(std::string_view type, Json item, std::string entity_id = {});
  // A person from YAML: listed under "config" by person/list, never stored or registered.
  void add_yaml_person(Json person);

  // The stored item with this id, or null; every stored item of the type, in order.
  Json item(std::string_view type, std::string_view id) const;
  Json items(std::string_view type) const;

  // The registry entry of an entity, or null; replace or add one (a test's odd entry); remove one.
  Json registry_entry(std::string_view entity_id) const;
  void set_registry_entry(Json entry);
  void remove_registry_entry(std::string_view entity_id);

  // When false, creates set no state and deletes leave the state in place (an entity that never
  // shows up, or stays visible). True by default.
  void set_states_follow(bool follow);

 private:
  struct State;
  std::shared_ptr<State> state_;
};

}  // namespace vexa::testing
