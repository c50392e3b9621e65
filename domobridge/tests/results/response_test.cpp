/*
 * Checks the two shapers that turn Home Assistant records into tool output: entity_summary for a
 * state and entity_registry_summary for a registry entry. Both are compared as compact dumps, so
 * the fixed member order is part of what is tested.
 */
#include "tools/response.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "vexa/json_text.hpp"

namespace domobridge::tools {
namespace {

using json = nlohmann::ordered_json;

TEST(EntitySummary, ShapesAState) {
  struct Case {
    const char* name;
    const char* state;
    bool include_attributes;
    std::string expected;
  };
  // friendly_name falls back to entity_id, unless it is present as null. domain is the text before
  // the first dot, or the whole id when there is no dot. A missing state becomes unknown, while a
  // numeric state is kept. score and match_type are passed through. Essential attributes come out
  // as unit, icon, area_id whatever their input order, and other attributes are dropped.
  // Attributes that are not an object give an empty set.
  std::vector<Case> cases = {
      {"essential attributes in fixed order",
       R"({"entity_id":"sensor.t","state":"21.5","attributes":{"area_id":"k","icon":"mdi:x","friendly_name":"T","unit_of_measurement":"°C","other":1}})",
       false,
       R"({"entity_id":"sensor.t","friendly_name":"T","domain":"sensor","state":"21.5","score":90,"match_type":"exact","essential_attributes":{"unit_of_measurement":"°C","icon":"mdi:x","area_id":"k"}})"},
      {"all attributes", R"({"entity_id":"sensor.t","state":"1","attributes":{"b":1,"a":2}})", true,
       R"({"entity_id":"sensor.t","friendly_name":"sensor.t","domain":"sensor","state":"1","score":90,"match_type":"exact","attributes":{"b":1,"a":2}})"},
      {"no attributes", R"({"entity_id":"light.x","state":"on"})", false,
       R"({"entity_id":"light.x","friendly_name":"light.x","domain":"light","state":"on","score":90,"match_type":"exact","essential_attributes":{}})"},
      {"no attributes, all asked", R"({"entity_id":"light.x","state":"on"})", true,
       R"({"entity_id":"light.x","friendly_name":"light.x","domain":"light","state":"on","score":90,"match_type":"exact","attributes":{}})"},
      {"null friendly name is copied", R"({"entity_id":"sun.sun","state":"above_horizon","attributes":{"friendly_name":null}})",
       false,
       R"({"entity_id":"sun.sun","friendly_name":null,"domain":"sun","state":"above_horizon","score":90,"match_type":"exact","essential_attributes":{}})"},
      {"id without a dot, numeric state", R"({"entity_id":"nodot","state":3})", false,
       R"({"entity_id":"nodot","friendly_name":"nodot","domain":"nodot","state":3,"score":90,"match_type":"exact","essential_attributes":{}})"},
      {"no id, no state", R"({"attributes":"odd"})", false,
       R"({"entity_id":"","friendly_name":"","domain":"","state":"unknown","score":90,"match_type":"exact","essential_attributes":{}})"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(vexa::json::dump(entity_summary(json::parse(c.state), 90, "exact", c.include_attributes)), c.expected)
        << c.name;
}

TEST(EntityRegistrySummary, CopiesOrDefaultsEachMember) {
  // Every listed member appears in a fixed order. Missing ones become null, except aliases and
  // labels, which become [], and categories, which becomes {}.
  EXPECT_EQ(vexa::json::dump(entity_registry_summary(json::object())),
            R"({"entity_id":null,"name":null,"original_name":null,"icon":null,"area_id":null,"disabled_by":null,"hidden_by":null,"aliases":[],"labels":[],"categories":{}})");
  // Present members are copied as they are, even a null aliases or a numeric name. Unknown members
  // such as extra are dropped.
  EXPECT_EQ(vexa::json::dump(entity_registry_summary(json::parse(
                R"({"labels":["l"],"aliases":null,"entity_id":"light.a","extra":1,"categories":{"automation":"c"},"name":5})"))),
            R"({"entity_id":"light.a","name":5,"original_name":null,"icon":null,"area_id":null,"disabled_by":null,"hidden_by":null,"aliases":null,"labels":["l"],"categories":{"automation":"c"}})");
  // An entry that is not an object is treated like an empty one.
  EXPECT_EQ(vexa::json::dump(entity_registry_summary(json::array())),
            vexa::json::dump(entity_registry_summary(json::object())));
}

}  // namespace
}  // namespace domobridge::tools
