// The label and category tools against the fake's registries.
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "registry_test_support.hpp"

namespace domobridge::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Uses the shared fixture as it is; labels live in its registries fake.
class Labels : public RegistryFixture {};

TEST_F(Labels, GetsAllOrOne) {
  // No label_id is given, so the fake derives it from the lower-cased name, giving critical.
  registries.add("label", {{"name", "Critical"}, {"color", "red"}});
  // An explicit id with a name that is not a text, kept as it is in the listing.
  registries.add("label", {{"label_id", "nameless"}, {"name", 5}});
  // Missing color, icon and description come out as null; count follows the list length.
  EXPECT_EQ(result_text(call_tool("ha_config_get_label")), R"j({
  "success": true,
  "labels": [
    {
      "label_id": "critical",
      "name": "Critical",
      "color": "red",
      "icon": null,
      "description": null
    },
    {
      "label_id": "nameless",
      "name": 5,
      "color": null,
      "icon": null,
      "description": null
    }
  ],
  "count": 2,
  "message": "Found 2 label(s)"
})j");
  // A lookup by id returns that label and names it in the message.
  EXPECT_EQ(answer("ha_config_get_label", {{"label_id", "critical"}}),
            R"j({"success":true,"label_id":"critical","label":{"label_id":"critical","name":"Critical","color":"red",)j"
            R"j("icon":null,"description":null},"message":"Found label: Critical"})j");
  // A name that is not a text: the message names the id.
  EXPECT_THAT(answer("ha_config_get_label", {{"label_id", "nameless"}}), HasSubstr(R"("message":"Found label: nameless")"));
  // The listing is a config/label_registry/list command, numbered 1.
  EXPECT_EQ(ha.ws_commands_raw().at(0), R"j({"id":1,"type":"config/label_registry/list"})j");
}

// A miss lists at most ten ids, in registry order: here l0 to l9 of twenty-five.
TEST_F(Labels, MissesListTheFirstTenIds) {
  for (int i = 0; i < 25; ++i) registries.add("label", {{"name", "L" + std::to_string(i)}});
  // Ids are lower-cased names, so L1 misses although l1 exists.
  EXPECT_EQ(answer("ha_config_get_label", {{"label_id", "L1"}}),
            R"j({"success":false,"error":{"code":"ENTITY_NOT_FOUND","message":"Label not found: L1",)j"
            R"j("suggestion":"Use ha_config_get_label() without label_id to see all labels"},"label_id":"L1",)j"
            R"j("available_label_ids":["l0","l1","l2","l3","l4","l5","l6","l7","l8","l9"]})j");

  // Duplicates: the first wins. A list that is not an array: count 0, no ids.
  ha.on_command("config/label_registry/list",
                FakeHa::WsReply::result(Json::array({{{"label_id", "a"}, {"name", "first"}}, {{"label_id", "a"}, {"name", "second"}}})));
  // Two labels have id a; the first in the list is the one returned.
  EXPECT_THAT(answer("ha_config_get_label", {{"label_id", "a"}}), HasSubstr("Found label: first"));
  // A reply that is not an array is passed through as labels, with count 0.
  ha.on_command("config/label_registry/list", FakeHa::WsReply::result("odd"));
  EXPECT_EQ(answer("ha_config_get_label"), R"j({"success":true,"labels":"odd","count":0,"message":"Found 0 label(s)"})j");
  // Such a reply also gives no ids to list on a miss.
  EXPECT_THAT(answer("ha_config_get_label", {{"label_id", "a"}}), HasSubstr(R"("available_label_ids":[])"));

  // A WebSocket error becomes a success:false object with SERVICE_CALL_FAILED, not a -32603 error.
  // label_id is null when none was given.
  ha.on_command("config/label_registry/list", FakeHa::WsReply::error("unknown_error", "boom"));
  EXPECT_EQ(answer("ha_config_get_label"),
            R"j({"success":false,"error":{"code":"SERVICE_CALL_FAILED","message":"Failed to get labels: )j" +
                ws_failed_json("config/label_registry/list", "unknown_error", "boom") +
                R"j(","suggestion":"Check Home Assistant connection","suggestions":["Check Home Assistant connection",)j"
                R"j("Verify WebSocket connection is active"]},"label_id":null})j");
}

// A label_id in the arguments makes the call an update. The result's label_data is taken from the
// reply.
TEST_F(Labels, CreatesUpdatesAndRemoves) {
  // Only the name is given, so the create command carries only the name.
  EXPECT_EQ(answer("ha_config_set_label", {{"name", "Night"}}),
            R"j({"success":true,"label_id":"night","label_data":{"label_id":"night","name":"Night","color":null,"icon":null,)j"
            R"j("description":null},"message":"Successfully created label: Night"})j");
  // Empty color and description are sent as "" rather than dropped.
  EXPECT_EQ(answer("ha_config_set_label", {{"name", "Late"}, {"label_id", "night"}, {"color", ""}, {"icon", "mdi:moon"}, {"description", ""}}),
            R"j({"success":true,"label_id":"night","label_data":{"label_id":"night","name":"Late","color":"","icon":"mdi:moon",)j"
            R"j("description":""},"message":"Successfully updated label: Late"})j");
  EXPECT_EQ(answer("ha_config_remove_label", {{"label_id", "night"}}),
            R"j({"success":true,"label_id":"night","message":"Successfully deleted label: night"})j");
  // Update puts name before label_id, then the optional fields in the order color, icon,
  // description.
  EXPECT_THAT(ha.ws_commands_raw(),
              ElementsAre(R"j({"id":1,"type":"config/label_registry/create","name":"Night"})j",
                          R"j({"id":2,"type":"config/label_registry/update","name":"Late","label_id":"night","color":"","icon":"mdi:moon","description":""})j",
                          R"j({"id":3,"type":"config/label_registry/delete","label_id":"night"})j"));
  // The delete emptied the fake's registry.
  EXPECT_TRUE(registries.entries("label").empty());

  // The answer's label_id, never the given one.
  ha.on_command("config/label_registry/update", FakeHa::WsReply::result(Json::array()));
  // The reply is an array with no label_id, so the result shows null there although x was given;
  // label_data is the reply itself.
  EXPECT_EQ(answer("ha_config_set_label", {{"name", "X"}, {"label_id", "x"}}),
            R"j({"success":true,"label_id":null,"label_data":[],"message":"Successfully updated label: X"})j");
}

// Failures are success:false objects whose suggestions depend on the operation, with the given
// arguments echoed.
TEST_F(Labels, FailuresAreErrorObjects) {
  // The registry lacks id x, so the fake refuses the update and the suggestions add the one for
  // updates.
  EXPECT_EQ(answer("ha_config_set_label", {{"name", "X"}, {"label_id", "x"}}),
            R"j({"success":false,"error":{"code":"SERVICE_CALL_FAILED","message":"Failed to update label: )j" +
                ws_failed_json("config/label_registry/update", "not_found", "Label ID doesn't exist") +
                R"j(","suggestion":"Check Home Assistant connection","suggestions":["Check Home Assistant connection",)j"
                R"j("Verify the label name is valid","For updates, verify the label_id exists using ha_config_get_label()"]},)j"
                R"j("name":"X","label_id":"x"})j");
  // A label named X now exists, so creating X again is refused.
  registries.add("label", {{"name", "X"}});
  EXPECT_THAT(answer("ha_config_set_label", {{"name", "X"}}),
              HasSubstr(R"("message":"Failed to create label: WS command 'config/label_registry/create' failed)"));
  // label_id is echoed as null when none was given.
  EXPECT_THAT(answer("ha_config_set_label", {{"name", "X"}}), HasSubstr(R"("name":"X","label_id":null})"));
  // Deleting an unknown id gives the delete-specific suggestions.
  EXPECT_EQ(answer("ha_config_remove_label", {{"label_id", "y"}}),
            R"j({"success":false,"error":{"code":"SERVICE_CALL_FAILED","message":"Failed to delete label: )j" +
                ws_failed_json("config/label_registry/delete", "not_found", "Label ID doesn't exist") +
                R"j(","suggestion":"Check Home Assistant connection","suggestions":["Check Home Assistant connection",)j"
                R"j("Verify the label_id exists using ha_config_get_label()"]},"label_id":"y"})j");
}

// Categories are scoped, so each call names a scope.
class Categories : public RegistryFixture {};

TEST_F(Categories, GetsAllOfAScopeOrOne) {
  // Two categories in different scopes; ids come from the lower-cased names.
  registries.add("category", {{"scope", "automation"}, {"name", "Lights"}, {"icon", "mdi:lamp"}});
  registries.add("category", {{"scope", "script"}, {"name", "Other"}});
  // Listing by scope returns only that scope's category.
  EXPECT_EQ(answer("ha_config_get_category", {{"scope", "automation"}}),
            R"j({"success":true,"categories":[{"category_id":"lights","name":"Lights","icon":"mdi:lamp"}],)j"
            R"j("scope":"automation","count":1,"message":"Found 1 category(ies) for scope 'automation'"})j");
  // The lookup lists the scope and picks the id from that list, as the second command below shows.
  EXPECT_EQ(answer("ha_config_get_category", {{"scope", "automation"}, {"category_id", "lights"}}),
            R"j({"success":true,"category_id":"lights","category":{"category_id":"lights","name":"Lights","icon":"mdi:lamp"},)j"
            R"j("scope":"automation","message":"Found category: Lights"})j");
  // The scope is sent as given, an unknown one included.
  EXPECT_EQ(answer("ha_config_get_category", {{"scope", ""}}),
            R"j({"success":true,"categories":[],"scope":"","count":0,"message":"Found 0 category(ies) for scope ''"})j");
  // Each of the three calls, the lookup included, sent one list command with its scope.
  EXPECT_THAT(ha.ws_commands_raw(), ElementsAre(R"j({"id":1,"type":"config/category_registry/list","scope":"automation"})j",
                                                R"j({"id":2,"type":"config/category_registry/list","scope":"automation"})j",
                                                R"j({"id":3,"type":"config/category_registry/list","scope":""})j"));
}

// Twelve categories, c0 to c11, in scope script.
TEST_F(Categories, MissesAndFailures) {
  for (int i = 0; i < 12; ++i) registries.add("category", {{"scope", "script"}, {"name", "C" + std::to_string(i)}});
  // A miss lists the first ten ids and names the scope in the suggestion.
  EXPECT_EQ(answer("ha_config_get_category", {{"scope", "script"}, {"category_id", "nope"}}),
            R"j({"success":false,"error":{"code":"ENTITY_NOT_FOUND","message":"Category not found: nope",)j"
            R"j("suggestion":"Use ha_config_get_category('script') without category_id to see all categories"},)j"
            R"j("category_id":"nope","scope":"script","available_category_ids":["c0","c1","c2","c3","c4","c5","c6","c7","c8","c9"]})j");
  // A category with only an id; the message falls back to the id.
  ha.on_command("config/category_registry/list", FakeHa::WsReply::result(Json::array({{{"category_id", "x"}}})));
  EXPECT_THAT(answer("ha_config_get_category", {{"scope", "s"}, {"category_id", "x"}}), HasSubstr(R"("message":"Found category: x")"));
  // A null reply is passed through as categories, with count 0.
  ha.on_command("config/category_registry/list", FakeHa::WsReply::result(nullptr));
  EXPECT_EQ(answer("ha_config_get_category", {{"scope", "s"}}),
            R"j({"success":true,"categories":null,"scope":"s","count":0,"message":"Found 0 category(ies) for scope 's'"})j");
  ha.on_command("config/category_registry/list", FakeHa::WsReply::error("invalid_format", "bad scope"));
  // A WebSocket error is an object with an extra suggestion about the scope; scope and category_id
  // are echoed.
  EXPECT_EQ(answer("ha_config_get_category", {{"scope", "weird"}, {"category_id", "x"}}),
            R"j({"success":false,"error":{"code":"SERVICE_CALL_FAILED","message":"Failed to get categories: )j" +
                ws_failed_json("config/category_registry/list", "invalid_format", "bad scope") +
                R"j(","suggestion":"Check Home Assistant connection","suggestions":["Check Home Assistant connection",)j"
                R"j("Verify WebSocket connection is active","Ensure scope is valid (e.g., 'automation', 'script', 'scene', 'helpers')"]},)j"
                R"j("scope":"weird","category_id":"x"})j");
}

// As with labels, a category_id makes the call an update.
TEST_F(Categories, CreatesUpdatesAndRemoves) {
  EXPECT_EQ(answer("ha_config_set_category", {{"scope", "automation"}, {"name", "Heating"}}),
            R"j({"success":true,"category_id":"heating","category_data":{"category_id":"heating","name":"Heating","icon":null},)j"
            R"j("scope":"automation","message":"Successfully created category: Heating"})j");
  EXPECT_EQ(answer("ha_config_set_category", {{"scope", "automation"}, {"name", "Warmth"}, {"category_id", "heating"}, {"icon", "mdi:fire"}}),
            R"j({"success":true,"category_id":"heating","category_data":{"category_id":"heating","name":"Warmth","icon":"mdi:fire"},)j"
            R"j("scope":"automation","message":"Successfully updated category: Warmth"})j");
  EXPECT_EQ(answer("ha_config_remove_category", {{"scope", "automation"}, {"category_id", "heating"}}),
            R"j({"success":true,"category_id":"heating","scope":"automation","message":"Successfully deleted category: heating"})j");
  // create sends name then scope; update adds category_id and icon after those; delete sends scope
  // and category_id.
  EXPECT_THAT(ha.ws_commands_raw(),
              ElementsAre(R"j({"id":1,"type":"config/category_registry/create","name":"Heating","scope":"automation"})j",
                          R"j({"id":2,"type":"config/category_registry/update","name":"Warmth","scope":"automation","category_id":"heating","icon":"mdi:fire"})j",
                          R"j({"id":3,"type":"config/category_registry/delete","scope":"automation","category_id":"heating"})j"));

  // The reply is not an object, so category_id is null and category_data is the reply as it came.
  ha.on_command("config/category_registry/create", FakeHa::WsReply::result("odd"));
  EXPECT_EQ(answer("ha_config_set_category", {{"scope", "s"}, {"name", "N"}}),
            R"j({"success":true,"category_id":null,"category_data":"odd","scope":"s","message":"Successfully created category: N"})j");
}

// Update and delete of an unknown id fail with operation-specific suggestions.
TEST_F(Categories, FailuresAreErrorObjects) {
  EXPECT_EQ(answer("ha_config_set_category", {{"scope", "script"}, {"name", "N"}, {"category_id", "c"}}),
            R"j({"success":false,"error":{"code":"SERVICE_CALL_FAILED","message":"Failed to update category: )j" +
                ws_failed_json("config/category_registry/update", "not_found", "Category ID doesn't exist") +
                R"j(","suggestion":"Check Home Assistant connection","suggestions":["Check Home Assistant connection",)j"
                R"j("Verify the category name is valid","For updates, verify the category_id exists using ha_config_get_category()"]},)j"
                R"j("name":"N","scope":"script","category_id":"c"})j");
  // The delete failure echoes category_id before scope.
  EXPECT_EQ(answer("ha_config_remove_category", {{"scope", "script"}, {"category_id", "c"}}),
            R"j({"success":false,"error":{"code":"SERVICE_CALL_FAILED","message":"Failed to delete category: )j" +
                ws_failed_json("config/category_registry/delete", "not_found", "Category ID doesn't exist") +
                R"j(","suggestion":"Check Home Assistant connection","suggestions":["Check Home Assistant connection",)j"
                R"j("Verify the category_id exists using ha_config_get_category()"]},"category_id":"c","scope":"script"})j");
}

}  // namespace
}  // namespace domobridge::testing
