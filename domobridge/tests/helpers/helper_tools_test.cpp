// ha_config_list_helpers and ha_config_set_helper against the fake's stored helpers.
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "helper_test_support.hpp"

namespace domobridge::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// Adds no members to HelperFixture; it exists so the listing tests get their own suite name.
class ListHelpers : public HelperFixture {};

// With no helper_type argument the tool lists input_boolean helpers, and the stored item's id is
// the name in lower case, so "Porch" is listed as "porch".
TEST_F(ListHelpers, ListsOneTypeUnchanged) {
  store.add("input_boolean", {{"name", "Porch"}, {"initial", true}});
  // call_tool's result text is compared here in its indented form; the one-line form from answer
  // is used elsewhere.
  EXPECT_EQ(result_text(call_tool("ha_config_list_helpers")), R"j({
  "success": true,
  "helper_type": "input_boolean",
  "count": 1,
  "helpers": [
    {
      "id": "porch",
      "name": "Porch",
      "initial": true
    }
  ],
  "message": "Found 1 input_boolean helper(s)"
})j");
  // The command id starts at 1 and this is the only command, so a single input_boolean/list was
  // sent for the default type.
  EXPECT_THAT(ha.ws_commands_raw(), ElementsAre(R"j({"id":1,"type":"input_boolean/list"})j"));

  // An answer that is not a list counts 0 and is passed on as it is.
  ha.on_command("counter/list", FakeHa::WsReply::result({{"x", 1}}));
  // Overriding the fake's reply with an object shows the tool never reshapes the answer: {"x":1}
  // comes back under helpers while count falls to 0.
  EXPECT_EQ(answer("ha_config_list_helpers", {{"helper_type", "counter"}}),
            R"j({"success":true,"helper_type":"counter","count":0,"helpers":{"x":1},"message":"Found 0 counter helper(s)"})j");
}

// Two failure kinds are checked: a type the tool does not know gets a success:false object before
// anything is sent, while a list that Home Assistant refuses becomes a call error.
TEST_F(ListHelpers, UnknownTypeIsRefusedAndAFailedListFailsTheCall) {
  // The refusal lists all twelve supported types in a fixed order and adds a second suggestion
  // that points template sensors to another tool.
  EXPECT_EQ(answer("ha_config_list_helpers", {{"helper_type", "template"}}),
            R"j({"success":false,"error":{"code":"VALIDATION_INVALID_PARAMETER","message":"Invalid helper type 'template'. )j"
            R"j(Supported types: input_button, input_boolean, input_select, input_number, input_text, input_datetime, )j"
            R"j(counter, timer, schedule, zone, person, tag","suggestion":"Use one of the supported helper types listed above",)j"
            R"j("suggestions":["Use one of the supported helper types listed above",)j"
            R"j("For template sensors, use ha_set_config_entry_helper with helper_type='template'"]},"helper_type":"template"})j");
  // Types match exactly.
  EXPECT_THAT(answer("ha_config_list_helpers", {{"helper_type", "Counter"}}), HasSubstr("Invalid helper type 'Counter'"));
  // Neither refused call reached the websocket.
  EXPECT_TRUE(ha.ws_commands_raw().empty());

  // An error reply to timer/list makes the whole call fail.
  ha.on_command("timer/list", FakeHa::WsReply::error("unknown_error", "boom"));
  // The failure comes back as "error -32603" text, not as a success:false object; ws_failed builds
  // the expected wording from the command, code and message.
  EXPECT_EQ(result_text(call_tool("ha_config_list_helpers", {{"helper_type", "timer"}})),
            "error -32603: " + ws_failed("timer/list", "unknown_error", "boom"));
}

// Adds no members to HelperFixture; it groups the create tests under their own suite name.
class CreateHelper : public HelperFixture {};

// Covers the full create path: the create command, then one registry update for area and labels,
// then a separate one for the category, with a single state poll.
TEST_F(CreateHelper, CreatesWaitsAndAssignsAreaLabelsAndCategory) {
  // The config keys min_value and max_value reach the create command as minimum and maximum, and
  // restore false is kept rather than dropped.
  const Json arguments = {{"helper_type", "counter"},
                          {"name", "Cups"},
                          {"icon", "mdi:cup"},
                          {"config", {{"restore", false}, {"initial", 1}, {"min_value", 0}, {"max_value", 9}}},
                          {"area_id", "kitchen"},
                          {"labels", {"drinks"}},
                          {"category", "cat1"}};
  // helper_data is the fake's answer to the create, with the id "cups" taken from the name "Cups";
  // the entity id joins the type and that id.
  EXPECT_EQ(result_text(call_tool("ha_config_set_helper", arguments)), R"j({
  "success": true,
  "action": "create",
  "helper_type": "counter",
  "entity_id": "counter.cups",
  "helper_data": {
    "id": "cups",
    "name": "Cups",
    "icon": "mdi:cup",
    "initial": 1,
    "minimum": 0,
    "maximum": 9,
    "restore": false
  },
  "message": "Successfully created counter: Cups"
})j");
  // On create the icon goes into the create command itself, not into the registry. Area and labels
  // share one update (id 2), and the category goes alone under categories keyed by "helpers" (id
  // 3).
  EXPECT_THAT(ha.ws_commands_raw(),
              ElementsAre(R"j({"id":1,"type":"counter/create","name":"Cups","icon":"mdi:cup","initial":1,"minimum":0,"maximum":9,"restore":false})j",
                          R"j({"id":2,"type":"config/entity_registry/update","entity_id":"counter.cups","area_id":"kitchen","labels":["drinks"]})j",
                          R"j({"id":3,"type":"config/entity_registry/update","entity_id":"counter.cups","categories":{"helpers":"cat1"}})j"));
  // The entity shows up on the first poll here, so the wait makes exactly one GET.
  EXPECT_EQ(ha.requests("GET", "/api/states/counter.cups").size(), 1u);
  // Confirms the category update landed in the fake's registry entry, not just in the command log.
  EXPECT_EQ(text(store.registry_entry("counter.cups")["categories"]), R"j({"helpers":"cat1"})j");
}

// Shows how the entity id is taken from the create answer, and what is skipped when no id can be
// made.
TEST_F(CreateHelper, EntityIdFromTheAnswer) {
  // An answer with neither entity_id nor id: no wait, no registry changes.
  ha.on_command("input_button/create", FakeHa::WsReply::result({{"name", "Bell"}}));
  // Without an entity id the answer has entity_id null. area_id, labels and category are given but
  // not applied, and helper_data repeats the fake's answer.
  EXPECT_EQ(answer("ha_config_set_helper", {{"helper_type", "input_button"}, {"name", "Bell"}, {"area_id", "hall"},
                                            {"labels", Json::array()}, {"category", "c"}}),
            R"j({"success":true,"action":"create","helper_type":"input_button","entity_id":null,)j"
            R"j("helper_data":{"name":"Bell"},"message":"Successfully created input_button: Bell"})j");
  // Only the create was sent: with no entity id to address, every registry assignment is skipped.
  EXPECT_EQ(command_types(), std::vector<std::string>{"input_button/create"});
  // No HTTP request at all, so the state wait did not run.
  EXPECT_TRUE(ha.requests().empty());

  // An entity_id member wins over id.
  ha.on_command("timer/create", FakeHa::WsReply::result({{"id", "abc"}, {"entity_id", "timer.tea"}}));
  // The state is made present so the wait finds timer.tea at once.
  ha.set_state(state("timer.tea"));
  EXPECT_EQ(result_json(call_tool("ha_config_set_helper", {{"helper_type", "timer"}, {"name", "Tea"}}))["entity_id"], "timer.tea");
}

// For a tag, the entity id cannot be built from the tag id, so after the create the tool reads the
// registry to find the entity named after "Realha Tag".
TEST_F(CreateHelper, ATagsEntityIsReadFromTheRegistry) {
  // Home Assistant names a tag's entity after the tag's name, not its id.
  EXPECT_EQ(answer("ha_config_set_helper", {{"helper_type", "tag"}, {"name", "Realha Tag"},
                                            {"config", {{"tag_id", "realha-tag-1"}}}, {"area_id", "hall"}}),
            R"j({"success":true,"action":"create","helper_type":"tag","entity_id":"tag.realha_tag",)j"
            R"j("helper_data":{"id":"realha-tag-1","name":"Realha Tag"},"message":"Successfully created tag: Realha Tag"})j");
  // The registry list comes between the create and the area update, so the update already
  // addresses the entity found there.
  EXPECT_EQ(command_types(), (std::vector<std::string>{"tag/create", "config/entity_registry/list",
                                                       "config/entity_registry/update"}));
  // The area lands on the name-based entity tag.realha_tag, not on one built from "realha-tag-1".
  EXPECT_EQ(store.registry_entry("tag.realha_tag")["area_id"], "hall");
  // The wait also polls the entity found in the registry.
  EXPECT_EQ(ha.requests("GET", "/api/states/tag.realha_tag").size(), 1u);

  // A registry that cannot be read leaves the entity id made from the tag id.
  ha.clear_records();
  ha.on_command("config/entity_registry/list", FakeHa::WsReply::error("unknown_error", "down"));
  // With the registry list failing, tag id "k1" falls back to the entity id "tag.k1". wait false
  // keeps the call from polling that guess.
  EXPECT_EQ(result_json(call_tool("ha_config_set_helper", {{"helper_type", "tag"}, {"name", "Key"},
                                                           {"config", {{"tag_id", "k1"}}}, {"wait", false}}))["entity_id"],
            "tag.k1");
}

// Covers a create whose entity never appears: the call still succeeds, now with a warning.
TEST_F(CreateHelper, AnEntityThatNeverShowsUpGivesAWarningAfterTenSeconds) {
  // Stops the fake from adding a state for new helpers, so every poll misses.
  store.set_states_follow(false);
  EXPECT_EQ(answer("ha_config_set_helper", {{"helper_type", "input_boolean"}, {"name", "Porch"}, {"labels", {"l"}}}),
            R"j({"success":true,"action":"create","helper_type":"input_boolean","entity_id":"input_boolean.porch",)j"
            R"j("helper_data":{"id":"porch","name":"Porch"},"message":"Successfully created input_boolean: Porch",)j"
            R"j("warning":"Helper created but input_boolean.porch not yet queryable. It may take a moment to become available."})j");
  // The exact elapsed time on the test clock is pinned, so any change to the poll interval or the
  // timeout shows up here.
  EXPECT_EQ(clock->elapsed(), std::chrono::milliseconds(10200));
  // The registry assignment follows the wait all the same.
  EXPECT_EQ(command_types().back(), "config/entity_registry/update");

  // wait false: no polling.
  ha.clear_records();
  // The string "no" is read as false: no state request is made.
  answer("ha_config_set_helper", {{"helper_type", "input_boolean"}, {"name", "Gate"}, {"wait", "no"}});
  EXPECT_TRUE(ha.requests().empty());
}

// Once the helper is stored, nothing after it turns the answer into a failure that invites a repeat.
TEST_F(CreateHelper, ProblemsAfterTheCreateAreWarnings) {
  // A 401 on the state poll turns into a warning that tells the user to check the access token.
  ha.on("GET", "/api/states/input_boolean.porch", FakeHa::HttpReply::text("401: Unauthorized", 401));
  // Every registry update fails, so both the area update and the category update produce their own
  // warnings.
  ha.on_command("config/entity_registry/update", FakeHa::WsReply::error("not_found", "Entity not found"));
  const Json out = result_json(call_tool("ha_config_set_helper", {{"helper_type", "input_boolean"},
                                                                  {"name", "Porch"},
                                                                  {"area_id", "porch"},
                                                                  {"category", "c"}}));
  // success stays true even with three failures after the create.
  EXPECT_EQ(out["success"], true);
  EXPECT_EQ(out["warning"], "Helper created but input_boolean.porch could not be checked: "
                            "Authentication failed (401) — check your access token");
  // Only labels or area would share this update; here only area_id was given, so the warning names
  // area_id alone.
  EXPECT_EQ(out["registry_warning"],
            "Helper created but area_id could not be assigned: " + ws_failed("config/entity_registry/update", "not_found", "Entity not found"));
  EXPECT_EQ(out["category_warning"],
            "Helper created but failed to set category: " + ws_failed("config/entity_registry/update", "not_found", "Entity not found"));
  // The helper stays stored exactly once, which is why none of these problems turns into a
  // failure.
  EXPECT_EQ(store.items("input_boolean").size(), 1u);
}

// Checks three local refusals, which send nothing, and then a create that Home Assistant itself
// rejects.
TEST_F(CreateHelper, RefusalsSendNothingAndAFailedCreateFailsTheCall) {
  // min 10 above max 5 is refused locally; the echoed min and max come back as 10.0 and 5.0, so
  // they were read as floating-point numbers.
  EXPECT_EQ(answer("ha_config_set_helper", {{"helper_type", "input_number"}, {"name", "N"}, {"config", {{"min", 10}, {"max", 5}}}}),
            R"j({"success":false,"error":{"code":"VALIDATION_INVALID_PARAMETER",)j"
            R"j("message":"Minimum value (10) cannot be greater than maximum value (5)","suggestion":"Swap the min and max values"},)j"
            R"j("min":10.0,"max":5.0})j");
  // An input_select without options is refused before anything is sent.
  EXPECT_THAT(answer("ha_config_set_helper", {{"helper_type", "input_select"}, {"name", "S"}}),
              HasSubstr("input_select requires options field"));
  EXPECT_THAT(answer("ha_config_set_helper", {{"helper_type", "template"}, {"name", "T"}}), HasSubstr("Invalid helper type"));
  // None of the three refusals reached the websocket.
  EXPECT_TRUE(ha.ws_commands_raw().empty());

  // Home Assistant's refusal (here: a setting it does not know).
  EXPECT_EQ(result_text(call_tool("ha_config_set_helper",
                                  {{"helper_type", "input_button"}, {"name", "B"}, {"config", {{"colour", "red"}}}})),
            "error -32603: " + ws_failed("input_button/create", "invalid_format", "extra keys not allowed @ data['colour']"));
}

// Adds no members to HelperFixture; it groups the update tests under their own suite name.
class UpdateHelper : public HelperFixture {};

// An update first asks the registry for the entity's unique_id, then lists the stored items to
// read the current settings, then sends the merged settings under the type-specific id key.
TEST_F(UpdateHelper, AddressesTheStoredItemByItsUniqueId) {
  store.add("input_boolean", {{"name", "Porch"}, {"initial", true}, {"icon", "mdi:door"}});
  // The bare "porch" is expanded to input_boolean.porch using helper_type.
  EXPECT_EQ(answer("ha_config_set_helper",
                   {{"helper_type", "input_boolean"}, {"name", "Front porch"}, {"entity_id", "porch"}, {"wait", false}}),
            R"j({"success":true,"action":"update","helper_type":"input_boolean","entity_id":"input_boolean.porch",)j"
            R"j("updated_data":{"id":"porch","name":"Front porch","initial":true,"icon":"mdi:door"},)j"
            R"j("message":"Successfully updated input_boolean: input_boolean.porch"})j");
  // The update carries the new name plus initial and icon copied from the stored item. The item is
  // addressed by input_boolean_id, and its own id member is not sent.
  EXPECT_THAT(ha.ws_commands_raw(),
              ElementsAre(R"j({"id":1,"type":"config/entity_registry/get","entity_id":"input_boolean.porch"})j",
                          R"j({"id":2,"type":"input_boolean/list"})j",
                          R"j({"id":3,"type":"input_boolean/update","name":"Front porch","initial":true,"icon":"mdi:door","input_boolean_id":"porch"})j"));
  // wait false: no state poll follows the update.
  EXPECT_TRUE(ha.requests().empty());
}

// Home Assistant replaces the stored item with what an update sends; a name change keeps the rest.
TEST_F(UpdateHelper, ChangingOnlyTheNameKeepsEveryOtherSetting) {
  // Pairs a helper type with the item stored before the rename.
  struct Case {
    const char* type;
    Json item;
  };
  // The three items have different shapes: counter limits, schedule day lists with a nested data
  // object, and input_number's mode and unit. Each one must come through a rename unchanged.
  const std::vector<Case> cases = {
      {"counter", {{"name", "Cups"}, {"icon", "mdi:cup"}, {"initial", 2}, {"minimum", 1}, {"maximum", 9}, {"step", 2},
                   {"restore", false}}},
      {"schedule", Json::parse(R"j({"name":"Heating","monday":[{"from":"07:00:00","to":"08:00:00"}],)j"
                               R"j("saturday":[{"from":"09:00:00","to":"10:00:00","data":{"t":20}}]})j")},
      {"input_number", {{"name", "Level"}, {"min", 5}, {"max", 50}, {"step", 5}, {"mode", "box"}, {"unit_of_measurement", "%"}}},
  };
  for (const auto& c : cases) {
    // store.add returns the entity id, such as "counter.cups"; the text after the first dot,
    // "cups", is the stored item's id.
    const std::string entity_id = store.add(c.type, c.item);
    const std::string id = entity_id.substr(entity_id.find('.') + 1);
    // The expected item is the stored one, including its id, with only the name replaced.
    Json expected = store.item(c.type, id);
    expected["name"] = "Renamed";
    const Json out = result_json(call_tool("ha_config_set_helper", {{"helper_type", c.type}, {"name", "Renamed"}, {"entity_id", entity_id}}));
    EXPECT_EQ(out["success"], true) << c.type << " " << text(out);
    // Serialized texts are compared, so a dropped, added or changed member in the stored item
    // fails the case.
    EXPECT_EQ(text(store.item(c.type, id)), text(expected)) << c.type;
  }
  // What the fake guards against: an update that sends only the name wipes the rest.
  ASSERT_TRUE(ws->command("counter/update", {{"counter_id", "cups"}, {"name", "Bare"}}).has_value());
  // Only the id and the new name are left, so the tool must always send the full merged settings.
  EXPECT_EQ(text(store.item("counter", "cups")), R"j({"id":"cups","name":"Bare"})j");
}

TEST_F(UpdateHelper, CallSettingsReplaceTheStoredOnesAndHomeAssistantChecksTheResult) {
  // The stored item has min 5, max 50 and step 5; these are what the call's config is merged onto.
  store.add("input_number", {{"name", "Level"}, {"min", 5}, {"max", 50}, {"step", 5}});
  // config max 80 replaces the stored 50 and adds mode; min and step are carried over.
  answer("ha_config_set_helper", {{"helper_type", "input_number"}, {"name", "Level"}, {"entity_id", "input_number.level"},
                                  {"config", {{"max", 80}, {"mode", "slider"}}}});
  // Member order follows the stored item, with the new mode added at the end.
  EXPECT_EQ(text(store.item("input_number", "level")), R"j({"id":"level","name":"Level","min":5,"max":80,"step":5,"mode":"slider"})j");
  // A minimum above the stored maximum is Home Assistant's to refuse.
  EXPECT_EQ(result_text(call_tool("ha_config_set_helper", {{"helper_type", "input_number"}, {"name", "Level"},
                                                          {"entity_id", "level"}, {"config", {{"min", 90}}}})),
            "error -32603: " + ws_failed("input_number/update", "invalid_format", "Maximum is not greater than minimum"));

  // A zone keeps its name unless config names one; the settings sent are merged.
  store.add("zone", {{"name", "Home"}, {"latitude", 1.5}, {"longitude", 2.5}, {"radius", 100}});
  // The zone keeps its stored name "Home" because config names none; the given name "Ignored" is
  // not sent.
  answer("ha_config_set_helper", {{"helper_type", "zone"}, {"name", "Ignored"}, {"entity_id", "zone.home"},
                                  {"config", {{"radius", 50}}}});
  // Only radius changes, from 100 to 50.
  EXPECT_EQ(text(store.item("zone", "home")), R"j({"id":"home","name":"Home","latitude":1.5,"longitude":2.5,"radius":50})j");
}

// Checks each point where an update stops before sending anything, and what it reports.
TEST_F(UpdateHelper, WithoutAStoredItemNothingIsSent) {
  // Registry entry without a unique_id.
  store.set_registry_entry({{"entity_id", "counter.x"}, {"unique_id", ""}});
  // A unique_id that is an empty string is reported as missing, with CONFIG_NOT_FOUND, and the
  // entity id expanded from "x".
  EXPECT_EQ(answer("ha_config_set_helper", {{"helper_type", "counter"}, {"name", "X"}, {"entity_id", "x"}}),
            R"j({"success":false,"error":{"code":"CONFIG_NOT_FOUND","message":"No unique_id found in entity registry for counter.x",)j"
            R"j("suggestion":"Verify the entity exists using ha_search_entities()"},"helper_type":"counter","entity_id":"counter.x"})j");
  // Only the registry lookup was sent.
  EXPECT_EQ(command_types(), std::vector<std::string>{"config/entity_registry/get"});

  // Registered, but missing from the stored list: the helper is defined in YAML, and nothing is sent.
  ha.clear_records();
  // The registry knows input_select.x, but the fake's stored list does not.
  store.set_registry_entry({{"entity_id", "input_select.x"}, {"unique_id", "x"}});
  const Json locked = result_json(call_tool("ha_config_set_helper", {{"helper_type", "input_select"}, {"name", "X"}, {"entity_id", "x"}}));
  // A registered helper missing from the stored list is reported as RESOURCE_LOCKED, with both its
  // entity id and its unique_id.
  EXPECT_EQ(locked["error"]["code"], "RESOURCE_LOCKED");
  EXPECT_EQ(locked["error"]["message"], "Helper input_select.x is defined in YAML and cannot be changed through the API");
  EXPECT_EQ(locked["entity_id"], "input_select.x");
  EXPECT_EQ(locked["unique_id"], "x");
  // No update was attempted for the YAML-defined helper.
  EXPECT_THAT(command_types(), ::testing::Not(::testing::Contains("input_select/update")));
  // When the stored list cannot be read, the error says nothing was changed, and no update
  // follows.
  ha.on_command("input_select/list", FakeHa::WsReply::error("unknown_error", "down"));
  EXPECT_EQ(result_json(call_tool("ha_config_set_helper", {{"helper_type", "input_select"}, {"name", "X"}, {"entity_id", "x"}}))
                ["error"]["message"],
            "Could not read the stored settings of input_select.x: " + ws_failed("input_select/list", "unknown_error", "down") +
                "; nothing was changed");
  EXPECT_THAT(command_types(), ::testing::Not(::testing::Contains("input_select/update")));

  // A failed registry lookup fails the call.
  ha.on_command("config/entity_registry/get", FakeHa::WsReply::error("not_found", "Entity not found"));
  // A failed registry lookup is a call error (-32603), not a success:false object.
  EXPECT_EQ(result_text(call_tool("ha_config_set_helper", {{"helper_type", "timer"}, {"name", "T"}, {"entity_id", "t"}})),
            "error -32603: " + ws_failed("config/entity_registry/get", "not_found", "Entity not found"));
}

// Covers tags, which are addressed by tag id, and persons, whose stored settings are merged into
// the update.
TEST_F(UpdateHelper, TagsAndPersons) {
  // A tag is updated by its tag id: a tag entity's id is read from its registry entry; no area,
  // category or wait follows.
  EXPECT_EQ(store.add("tag", {{"tag_id", "abc-1"}, {"name", "Card"}}), "tag.card");
  // For a tag the icon, area_id and category are dropped: neither the tag update nor a registry
  // update carries them.
  EXPECT_EQ(answer("ha_config_set_helper", {{"helper_type", "tag"}, {"name", "Key"}, {"entity_id", "tag.card"},
                                            {"icon", "mdi:key"}, {"config", {{"description", "d"}}}, {"area_id", "a"},
                                            {"category", "c"}}),
            R"j({"success":true,"action":"update","helper_type":"tag","entity_id":"tag.card",)j"
            R"j("updated_data":{"id":"abc-1","name":"Key","description":"d"},"message":"Successfully updated tag: tag.card"})j");
  // The tag id "abc-1" is taken from the registry entry of tag.card and sent as tag_id.
  EXPECT_THAT(ha.ws_commands_raw(),
              ElementsAre(R"j({"id":1,"type":"config/entity_registry/get","entity_id":"tag.card"})j",
                          R"j({"id":2,"type":"tag/update","tag_id":"abc-1","name":"Key","description":"d"})j"));
  // No state poll follows a tag update.
  EXPECT_TRUE(ha.requests().empty());

  // Without a registry entry, the state's tag_id names the tag; a bare tag id is sent as it is, its
  // entity read from the registry.
  ha.clear_records();
  // Without its registry entry, tag.card's tag id has to come from its state.
  store.remove_registry_entry("tag.card");
  // The registry lookup finds nothing, so one GET of the state provides the tag_id before
  // tag/update.
  answer("ha_config_set_helper", {{"helper_type", "tag"}, {"name", "Key 2"}, {"entity_id", "tag.card"}});
  // A bare tag id skips the registry lookup and is sent as it is; a registry list afterwards finds
  // its entity for the answer.
  answer("ha_config_set_helper", {{"helper_type", "tag"}, {"name", "Key 3"}, {"entity_id", "abc-1"}});
  EXPECT_THAT(command_types(),
              ElementsAre("config/entity_registry/get", "tag/update", "config/entity_registry/list", "tag/update"));
  // Only the first of the two calls read the state.
  EXPECT_EQ(ha.requests("GET", "/api/states/tag.card").size(), 1u);
  // The second call was the last to rename abc-1.
  EXPECT_EQ(store.item("tag", "abc-1")["name"], "Key 3");

  // A person keeps the stored settings the call does not give.
  ha.clear_records();
  // The stored person has a user_id, device_trackers and an old picture that the call does not
  // repeat.
  store.add("person", {{"name", "Ann"}, {"user_id", "u1"}, {"device_trackers", {"device_tracker.phone"}}, {"picture", "/old.png"}});
  // A YAML-defined person is present as well, and the update below still draws only on ann's
  // stored settings.
  store.add_yaml_person({{"id", "yaml"}, {"name", "Yaml"}});
  // The given icon does not appear in updated_data. config's picture replaces the stored one, and
  // user_id and device_trackers are carried over.
  EXPECT_EQ(answer("ha_config_set_helper", {{"helper_type", "person"}, {"name", "Anna"}, {"entity_id", "person.ann"},
                                            {"icon", "mdi:x"}, {"config", {{"picture", "/new.png"}}}}),
            R"j({"success":true,"action":"update","helper_type":"person","entity_id":"person.ann",)j"
            R"j("updated_data":{"id":"ann","name":"Anna","user_id":"u1","device_trackers":["device_tracker.phone"],"picture":"/new.png"},)j"
            R"j("message":"Successfully updated person: person.ann"})j");
  // Command ids keep counting across clear_records: ids 1-2 came from the first tag call and 3-6
  // from the next two, so this call's lookup, list and update are 7, 8 and 9.
  EXPECT_EQ(ha.ws_commands_raw().back(),
            R"j({"id":9,"type":"person/update","person_id":"ann","name":"Anna","user_id":"u1","device_trackers":["device_tracker.phone"],"picture":"/new.png"})j");

  // A person missing from the list still gets the call's settings.
  store.set_registry_entry({{"entity_id", "person.bob"}, {"unique_id", "bob"}});
  // bob is registered but missing from the stored list, yet unlike input_select he is still
  // updated, and only with the call's settings.
  call_tool("ha_config_set_helper", {{"helper_type", "person"}, {"name", "Bob"}, {"entity_id", "bob"},
                                     {"config", {{"device_trackers", Json::array()}, {"user_id", "u2"}}}});
  // An empty device_trackers is sent as [] rather than left out. This call's lookup, list and
  // update take ids 10-12.
  EXPECT_EQ(ha.ws_commands_raw().back(),
            R"j({"id":12,"type":"person/update","person_id":"bob","name":"Bob","user_id":"u2","device_trackers":[]})j");
}

// Home Assistant names a tag's entity after the tag's name: a tag named by its tag id (or by a
// "tag." id that no entity has) is answered with the entity the registry holds for the tag.
TEST_F(UpdateHelper, ATagNamedByItsTagIdAnswersItsRegisteredEntity) {
  // Each tag's entity is named after the tag's name: "Card" becomes tag.card.
  EXPECT_EQ(store.add("tag", {{"tag_id", "abc-1"}, {"name", "Card"}}), "tag.card");
  EXPECT_EQ(store.add("tag", {{"tag_id", "k2"}, {"name", "Fob"}}), "tag.fob");
  // Removing tag.fob's registry entry leaves tag k2 with no registered entity.
  store.remove_registry_entry("tag.fob");
  struct Case {
    std::string given, entity_id;
  };
  // "abc-1" and "tag.abc-1" both lead to tag.card through the registry. "k2" has no entry, so its
  // answer falls back to "tag.k2".
  const std::vector<Case> cases = {{"abc-1", "tag.card"}, {"tag.abc-1", "tag.card"}, {"k2", "tag.k2"}};
  for (const Case& c : cases) {
    // Labels a failure with the input that caused it.
    SCOPED_TRACE(c.given);
    const Json out = result_json(call_tool("ha_config_set_helper", {{"helper_type", "tag"}, {"name", "Renamed " + c.given},
                                                                    {"entity_id", c.given}}));
    EXPECT_EQ(out["entity_id"], c.entity_id);
    EXPECT_EQ(out["message"], "Successfully updated tag: " + c.entity_id);
  }
  // "tag.abc-1" was the last input to touch abc-1, so the "tag." prefix was stripped to find the
  // tag.
  EXPECT_EQ(store.item("tag", "abc-1")["name"], "Renamed tag.abc-1");
  // The tag is still renamed even though its entity id was only a fallback.
  EXPECT_EQ(store.item("tag", "k2")["name"], "Renamed k2");

  // A registry that cannot be read leaves the entity id made from the tag id; the tag is updated.
  ha.on_command("config/entity_registry/list", FakeHa::WsReply::error("unknown_error", "down"));
  // With the registry list failing, the answer uses "tag.abc-1", made from the tag id.
  EXPECT_EQ(result_json(call_tool("ha_config_set_helper", {{"helper_type", "tag"}, {"name", "Key"}, {"entity_id", "abc-1"}}))
                ["entity_id"],
            "tag.abc-1");
  // The update itself is still applied.
  EXPECT_EQ(store.item("tag", "abc-1")["name"], "Key");
}

// Checks how registry assignments are grouped on update, what a partial failure reports, and how
// the wait ends.
TEST_F(UpdateHelper, RegistryAssignmentsAndTheWait) {
  store.add("counter", {{"name", "Cups"}, {"icon", "mdi:cup"}});
  // Without a state the wait runs until it gives up.
  ha.remove_state("counter.cups");  // the entity does not show up
  // The counter is shared so that every copy of the handler sees the same count.
  auto calls = std::make_shared<int>(0);
  // The first registry update fails and every later one succeeds.
  ha.on_command("config/entity_registry/update", [calls](const FakeHa::WsCommand&) {
    return (*calls)++ == 0 ? FakeHa::WsReply::error("home_assistant_error", "Area unknown") : FakeHa::WsReply::result(nullptr);
  });
  // On update the icon goes to the registry with area_id and labels in one command, so one failure
  // names all three. The category update succeeds, so there is no category_warning.
  EXPECT_EQ(answer("ha_config_set_helper", {{"helper_type", "counter"}, {"name", "Cups"}, {"entity_id", "counter.cups"},
                                            {"icon", "mdi:mug"}, {"area_id", "nowhere"}, {"labels", {"a", "b"}},
                                            {"category", "c"}}),
            R"j({"success":true,"action":"update","helper_type":"counter","entity_id":"counter.cups",)j"
            R"j("updated_data":{"id":"cups","name":"Cups","icon":"mdi:mug"},"message":"Successfully updated counter: counter.cups",)j"
            R"j("registry_warning":"Helper updated but icon, area_id and labels could not be assigned: )j" +
                ws_failed_json("config/entity_registry/update", "home_assistant_error", "Area unknown") +
                R"j(","warning":"Update applied but counter.cups not yet queryable."})j");
  // Copied once so that several indexes can be read from it.
  const auto raw = ha.ws_commands_raw();
  // The fourth command, after the lookup, the list and counter/update, is the combined icon, area
  // and labels update.
  EXPECT_EQ(raw.at(3), R"j({"id":4,"type":"config/entity_registry/update","entity_id":"counter.cups","icon":"mdi:mug","area_id":"nowhere","labels":["a","b"]})j");
  // The category is sent in its own command even after the first one failed.
  EXPECT_EQ(raw.at(4), R"j({"id":5,"type":"config/entity_registry/update","entity_id":"counter.cups","categories":{"helpers":"c"}})j");
  // The same total as on create: the wait after an update uses the same timeout.
  EXPECT_EQ(clock->elapsed(), std::chrono::milliseconds(10200));

  // A wait that fails after the update is a warning too.
  ha.on("GET", "/api/states/counter.cups", FakeHa::HttpReply::text("no", 403));
  // A 403 gives a plain HTTP message, while a 401 gets the access-token hint.
  EXPECT_EQ(result_json(call_tool("ha_config_set_helper", {{"helper_type", "counter"}, {"name", "Cups"}, {"entity_id", "cups"}}))["warning"],
            "Update applied but counter.cups could not be checked: HTTP 403 from GET /api/states/counter.cups: no");
}

}  // namespace
}  // namespace domobridge::testing
