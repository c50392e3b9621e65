#pragma once
// Home Assistant's area, floor, label and category registries and its group services, installed on
// a FakeHa. (Zones are stored helpers: see helper_store.hpp.)
//
// FakeRegistries installs "config/<r>_registry/list|create|update|delete" for r in area, floor,
// label and category. As in Home Assistant: a create needs `name` (categories also `scope`), takes
// the registry's declared keys and stores an entry whose id is made from the name ("Living Room" ->
// "living_room", then "living_room_2"); a name already used is refused with `invalid_info`
// ("The name <name> (<id>) is already in use"); an update merges what was sent into the entry; an
// unknown id answers `not_found`; undeclared keys and missing required keys are refused with
// `invalid_format`. Categories live per scope, and every category command needs `scope`.
//
// Entries are listed with their members in this order:
//   area      area_id, name, aliases, floor_id, icon, labels, picture
//   floor     floor_id, name, aliases, icon, level
//   label     label_id, name, color, icon, description
//   category  category_id, name, icon
//
// FakeGroups answers POST /api/services/group/set and /group/remove as Home Assistant's group
// integration does: "set" creates or changes the state group.<object_id> (attributes entity_id,
// friendly_name, icon, all, order; `entities` replaces the members, `add_entities` and
// `remove_entities` change them; groups set otherwise, by `FakeHa::set_state`, are not known to it)
// and "remove" deletes it; both answer [] and refuse a call without
// a text `object_id` with 400.
//
//   FakeHa ha;
//   FakeRegistries registries(ha);
//   registries.add("area", {{"name", "Kitchen"}});                 // area_id "kitchen"
//   registries.add("category", {{"scope", "automation"}, {"name", "Lights"}});
//   ... the tool call ...
//   EXPECT_EQ(registries.entries("area").size(), 1u);
#include <memory>
#include <string_view>

#include <nlohmann/json.hpp>

#include "fake_ha/fake_ha.hpp"

namespace vexa::testing {

class FakeRegistries {
 public:
  using Json = nlohmann::ordered_json;

  explicit FakeRegistries(FakeHa& ha);

  // Stores an entry as a create would (the id member when given, else one made from the name) and
  // gives it. `registry` is "area", "floor", "label" or "category" (whose fields carry `scope`).
  Json add(std::string_view registry, Json fields);
  // The entries of a registry (of one scope for categories), in order of creation.
  Json entries(std::string_view registry, std::string_view scope = {}) const;

 private:
  struct State;
  std::shared_ptr<State> state_;
};

class FakeGroups {
 public:
  explicit FakeGroups(FakeHa& ha);

 private:
  struct State;
  std::shared_ptr<State> state_;
};

}  // namespace vexa::testing
