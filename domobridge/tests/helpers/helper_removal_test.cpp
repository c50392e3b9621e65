// ha_config_remove_helper against the fake's stored helpers and entity registry.
#include <algorithm>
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
using std::chrono::milliseconds;

class RemoveHelper : public HelperFixture {
 protected:
  // Registry lookups answered in turn by these replies (the last one repeats).
  void registry_answers(std::vector<FakeHa::WsReply> replies) {
    // The fake calls a copy of the handler: the count lives outside it.
    auto n = std::make_shared<std::size_t>(0);
    ha.on_command("config/entity_registry/get", [replies, n](const FakeHa::WsCommand&) {
      return replies[std::min((*n)++, replies.size() - 1)];
    });
  }
  static FakeHa::WsReply not_found() { return FakeHa::WsReply::error("not_found", "Entity not found"); }
};

TEST_F(RemoveHelper, DeletesByTheStorageIdAndWaitsForTheEntityToGo) {
  store.add("counter", {{"id", "c0ffee"}, {"name", "Kitchen"}}, "counter.kitchen");
  EXPECT_EQ(result_text(call_tool("ha_config_remove_helper", {{"entity_id", "counter.kitchen"}})), R"j({
  "success": true,
  "action": "delete",
  "helper_type": "counter",
  "entity_id": "counter.kitchen",
  "unique_id": "c0ffee",
  "method": "standard",
  "result": null,
  "message": "Successfully deleted counter: counter.kitchen"
})j");
  EXPECT_THAT(ha.ws_commands_raw(),
              ElementsAre(R"j({"id":1,"type":"config/entity_registry/get","entity_id":"counter.kitchen"})j",
                          R"j({"id":2,"type":"counter/delete","counter_id":"c0ffee"})j"));
  EXPECT_TRUE(store.items("counter").empty());
  EXPECT_TRUE(clock->sleeps().empty());

  // helper_id names the entity too; a bare id takes the type given.
  store.add("timer", {{"name", "Tea"}});
  EXPECT_EQ(answer("ha_config_remove_helper", {{"helper_id", "tea"}, {"helper_type", "timer"}, {"wait", false}}),
            R"j({"success":true,"action":"delete","helper_type":"timer","entity_id":"timer.tea","unique_id":"tea",)j"
            R"j("method":"standard","result":null,"message":"Successfully deleted timer: timer.tea"})j");
}

TEST_F(RemoveHelper, AfterThreeNotFoundLookupsTheObjectIdIsTried) {
  store.add("counter", {{"name", "Kitchen"}});
  store.remove_registry_entry("counter.kitchen");
  EXPECT_EQ(answer("ha_config_remove_helper", {{"entity_id", "counter.kitchen"}}),
            R"j({"success":true,"action":"delete","helper_type":"counter","entity_id":"counter.kitchen",)j"
            R"j("method":"fallback_direct_id","result":null,"message":"Successfully deleted counter: counter.kitchen using direct ID"})j");
  EXPECT_THAT(clock->sleeps(), ElementsAre(milliseconds(500), milliseconds(1000)));
  EXPECT_EQ(ha.ws_commands_raw().back(), R"j({"id":4,"type":"counter/delete","counter_id":"kitchen"})j");
  EXPECT_TRUE(store.items("counter").empty());

  // The object id stops at the next dot.
  ha.clear_records();
  answer("ha_config_remove_helper", {{"entity_id", "input_number.a.b"}, {"wait", false}});
  EXPECT_EQ(Json::parse(ha.ws_commands_raw().at(3))["input_number_id"], "a");
}

TEST_F(RemoveHelper, AFailedDirectDeleteAsksTheRegistryOnceMore) {
  // Not there at all: already deleted, and no wait.
  EXPECT_EQ(answer("ha_config_remove_helper", {{"entity_id", "input_boolean.gone"}}),
            R"j({"success":true,"action":"delete","helper_type":"input_boolean","entity_id":"input_boolean.gone",)j"
            R"j("method":"already_deleted","message":"Helper input_boolean.gone was already deleted or never properly registered"})j");
  EXPECT_EQ(command_types(), (std::vector<std::string>{"config/entity_registry/get", "config/entity_registry/get",
                                                       "config/entity_registry/get", "input_boolean/delete",
                                                       "config/entity_registry/get"}));
  EXPECT_TRUE(ha.requests().empty());

  // Registered by the time of the check.
  ha.clear_records();
  registry_answers({not_found(), not_found(), not_found(), FakeHa::WsReply::result({{"entity_id", "counter.late"}})});
  EXPECT_EQ(answer("ha_config_remove_helper", {{"entity_id", "counter.late"}}),
            R"j({"success":false,"error":{"code":"ENTITY_NOT_FOUND","message":"Helper not found in entity registry after 3 attempts",)j"
            R"j("suggestion":"Helper may not be properly registered or was already deleted. Use ha_search_entities() to verify."},)j"
            R"j("entity_id":"counter.late"})j");

  // A check that fails for another reason proves nothing: the delete's failure is reported.
  ha.clear_records();
  registry_answers({not_found(), not_found(), not_found(), FakeHa::WsReply::error("unknown_error", "busy")});
  EXPECT_EQ(answer("ha_config_remove_helper", {{"entity_id", "counter.busy"}}),
            R"j({"success":false,"error":{"code":"SERVICE_CALL_FAILED","message":"Failed to delete helper: )j" +
                ws_failed_json("counter/delete", "not_found", "Unable to find counter_id busy") +
                R"j(","suggestion":"Make sure the helper exists and is not being used by automations or scripts"},)j"
                R"j("entity_id":"counter.busy"})j");
}

// Only lookups that all say "not found" lead to the object id: a lookup lost on the way must not
// delete another helper whose storage id happens to be that object id.
TEST_F(RemoveHelper, LookupsThatFailOtherwiseDeleteNothing) {
  // The helper stored as "kitchen" is now the entity counter.pantry.
  store.add("counter", {{"name", "Kitchen"}}, "counter.pantry");

  registry_answers({FakeHa::WsReply::drop(), not_found(), not_found()});
  const Json out = result_json(call_tool("ha_config_remove_helper", {{"entity_id", "counter.kitchen"}}));
  EXPECT_EQ(out["error"]["code"], "SERVICE_CALL_FAILED");
  EXPECT_THAT(out["error"]["message"].get<std::string>(),
              ::testing::StartsWith("Failed to look up helper in entity registry: "));
  EXPECT_EQ(out["error"]["suggestion"], "Nothing was deleted. Check the connection to Home Assistant and try again");
  EXPECT_EQ(store.items("counter").size(), 1u);

  registry_answers({FakeHa::WsReply::error("unknown_error", "down")});
  EXPECT_EQ(answer("ha_config_remove_helper", {{"entity_id", "counter.kitchen"}}),
            R"j({"success":false,"error":{"code":"SERVICE_CALL_FAILED","message":"Failed to look up helper in entity registry: )j" +
                ws_failed_json("config/entity_registry/get", "unknown_error", "down") +
                R"j(","suggestion":"Nothing was deleted. Check the connection to Home Assistant and try again"},)j"
                R"j("entity_id":"counter.kitchen"})j");
  EXPECT_THAT(command_types(), ::testing::Not(::testing::Contains("counter/delete")));
  EXPECT_EQ(store.items("counter").size(), 1u);
}

const std::string kYamlSuggestions =
    R"j("suggestion":"Remove it from configuration.yaml (or the package that defines it), then reload input_boolean )j"
    R"j(helpers or restart Home Assistant","suggestions":["Remove it from configuration.yaml (or the package that )j"
    R"j(defines it), then reload input_boolean helpers or restart Home Assistant","Only helpers created in the UI or )j"
    R"j(through the API can be deleted with this tool"]})j";

TEST_F(RemoveHelper, ARegisteredEntityWithoutAStorageIdIsNotAStoredHelper) {
  for (const Json& unique_id : {Json(nullptr), Json(""), Json(7)}) {
    ha.clear_records();
    store.set_registry_entry({{"entity_id", "input_boolean.yaml"}, {"unique_id", unique_id}});
    EXPECT_EQ(answer("ha_config_remove_helper", {{"entity_id", "input_boolean.yaml"}}),
              R"j({"success":false,"error":{"code":"RESOURCE_LOCKED","message":"Helper input_boolean.yaml is defined )j"
              R"j(in YAML and cannot be removed through the API",)j" +
                  kYamlSuggestions + R"j(,"entity_id":"input_boolean.yaml"})j");
    EXPECT_EQ(command_types(), std::vector<std::string>(3, "config/entity_registry/get")) << text(unique_id);
  }
}

// Home Assistant registers a helper of the YAML configuration with its YAML key as unique id, and
// its storage collection, which alone the delete reaches, does not hold it.
TEST_F(RemoveHelper, AHelperFromYamlIsNotInTheStorageCollection) {
  store.add("input_boolean", {{"name", "Stored"}});
  store.set_registry_entry({{"entity_id", "input_boolean.yaml_lamp"}, {"unique_id", "yaml_lamp"}});
  EXPECT_EQ(answer("ha_config_remove_helper", {{"entity_id", "input_boolean.yaml_lamp"}}),
            R"j({"success":false,"error":{"code":"RESOURCE_LOCKED","message":"Helper input_boolean.yaml_lamp is )j"
            R"j(defined in YAML and cannot be removed through the API",)j" +
                kYamlSuggestions + R"j(,"entity_id":"input_boolean.yaml_lamp","unique_id":"yaml_lamp"})j");
  EXPECT_EQ(command_types(), (std::vector<std::string>{"config/entity_registry/get", "input_boolean/delete",
                                                       "input_boolean/list"}));
  EXPECT_EQ(store.items("input_boolean").size(), 1u);

  // A stored item that the delete did not find, or a list that cannot be read, proves nothing:
  // the delete's own failure is answered.
  ha.on_command("input_boolean/delete", FakeHa::WsReply::error("not_found", "Unable to find input_boolean_id stored"));
  EXPECT_THAT(answer("ha_config_remove_helper", {{"entity_id", "input_boolean.stored"}}),
              ::testing::HasSubstr(R"j("message":"Failed to delete helper: )j"));
  ha.on_command("input_boolean/list", FakeHa::WsReply::error("unknown_error", "down"));
  EXPECT_THAT(answer("ha_config_remove_helper", {{"entity_id", "input_boolean.yaml_lamp"}}),
              ::testing::HasSubstr(R"j("message":"Failed to delete helper: )j"));
}

TEST_F(RemoveHelper, Tags) {
  // Tag entities are named after the tag's name: the tag id comes from the registry entry, else from
  // the state's tag_id; a bare tag id is sent as it is.
  EXPECT_EQ(store.add("tag", {{"tag_id", "abc"}, {"name", "Card"}}), "tag.card");
  EXPECT_EQ(store.add("tag", {{"tag_id", "def"}, {"name", "Key"}}), "tag.key");
  EXPECT_EQ(store.add("tag", {{"tag_id", "ghi"}, {"name", "Fob"}}), "tag.fob");
  store.remove_registry_entry("tag.key");
  EXPECT_EQ(answer("ha_config_remove_helper", {{"entity_id", "tag.card"}, {"helper_type", "tag"}}),
            R"j({"success":true,"action":"delete","helper_type":"tag","entity_id":"tag.card","method":"tag_direct",)j"
            R"j("message":"Successfully deleted tag: tag.card"})j");
  answer("ha_config_remove_helper", {{"entity_id", "tag.key"}});
  answer("ha_config_remove_helper", {{"entity_id", "ghi"}, {"helper_type", "tag"}});
  EXPECT_THAT(ha.ws_commands_raw(), ElementsAre(R"j({"id":1,"type":"config/entity_registry/get","entity_id":"tag.card"})j",
                                                R"j({"id":2,"type":"tag/delete","tag_id":"abc"})j",
                                                R"j({"id":3,"type":"config/entity_registry/get","entity_id":"tag.key"})j",
                                                R"j({"id":4,"type":"tag/delete","tag_id":"def"})j",
                                                R"j({"id":5,"type":"config/entity_registry/list"})j",
                                                R"j({"id":6,"type":"tag/delete","tag_id":"ghi"})j"));
  EXPECT_EQ(text(store.items("tag")), "[]");

  // A tag entity that neither the registry nor the states know: the text after "tag." is the tag id.
  ha.clear_records();
  EXPECT_EQ(answer("ha_config_remove_helper", {{"entity_id", "tag.abc"}}),
            R"j({"success":false,"error":{"code":"SERVICE_CALL_FAILED","message":"Failed to delete tag: )j" +
                ws_failed_json("tag/delete", "not_found", "Unable to find tag_id abc") +
                R"j(","suggestion":"Verify the tag exists using ha_config_list_helpers('tag')"},"entity_id":"tag.abc"})j");
}

// Home Assistant removes a tag's registry entry with the tag: the entity a tag named by its tag id
// answers is read from the registry before the delete.
TEST_F(RemoveHelper, ATagNamedByItsTagIdAnswersItsRegisteredEntity) {
  EXPECT_EQ(store.add("tag", {{"tag_id", "abc"}, {"name", "Card"}}), "tag.card");
  EXPECT_EQ(store.add("tag", {{"tag_id", "def"}, {"name", "Key"}}), "tag.key");
  EXPECT_EQ(store.add("tag", {{"tag_id", "ghi"}, {"name", "Fob"}}), "tag.fob");
  store.remove_registry_entry("tag.fob");
  EXPECT_EQ(answer("ha_config_remove_helper", {{"entity_id", "abc"}, {"helper_type", "tag"}}),
            R"j({"success":true,"action":"delete","helper_type":"tag","entity_id":"tag.card","method":"tag_direct",)j"
            R"j("message":"Successfully deleted tag: tag.card"})j");
  EXPECT_EQ(result_json(call_tool("ha_config_remove_helper", {{"entity_id", "tag.def"}}))["entity_id"], "tag.key");
  // No entity in the registry: the entity id made from the tag id.
  EXPECT_EQ(result_json(call_tool("ha_config_remove_helper", {{"entity_id", "ghi"}, {"helper_type", "tag"}}))["entity_id"],
            "tag.ghi");
  EXPECT_EQ(text(store.items("tag")), "[]");

  // A failed delete names the registered entity too.
  EXPECT_EQ(store.add("tag", {{"tag_id", "jkl"}, {"name", "Pass"}}), "tag.pass");
  ha.on_command("tag/delete", FakeHa::WsReply::error("unknown_error", "down"));
  EXPECT_EQ(result_json(call_tool("ha_config_remove_helper", {{"entity_id", "jkl"}, {"helper_type", "tag"}}))["entity_id"],
            "tag.pass");
}

TEST_F(RemoveHelper, TypeAndDeleteFailures) {
  EXPECT_THAT(answer("ha_config_remove_helper", {{"entity_id", "kitchen"}}),
              ::testing::HasSubstr("Invalid helper type 'kitchen'"));
  EXPECT_TRUE(ha.ws_commands_raw().empty());

  store.add("counter", {{"name", "Kitchen"}});
  ha.on_command("counter/delete", FakeHa::WsReply::error("home_assistant_error", "in use"));
  EXPECT_EQ(answer("ha_config_remove_helper", {{"entity_id", "counter.kitchen"}}),
            R"j({"success":false,"error":{"code":"SERVICE_CALL_FAILED","message":"Failed to delete helper: )j" +
                ws_failed_json("counter/delete", "home_assistant_error", "in use") +
                R"j(","suggestion":"Make sure the helper exists and is not being used by automations or scripts"},)j"
                R"j("entity_id":"counter.kitchen","unique_id":"kitchen"})j");
}

TEST_F(RemoveHelper, TheWaitNeverTurnsADeletionIntoAFailure) {
  store.set_states_follow(false);  // the entity stays visible
  store.add("counter", {{"name", "Kitchen"}});
  store.add("counter", {{"name", "Hall"}});
  EXPECT_EQ(result_json(call_tool("ha_config_remove_helper", {{"entity_id", "counter.kitchen"}}))["warning"],
            "Deletion confirmed by API but counter.kitchen may still appear briefly.");
  EXPECT_EQ(clock->elapsed(), milliseconds(10200));

  ha.on("GET", "/api/states/counter.hall", FakeHa::HttpReply::text("401: Unauthorized", 401));
  const Json out = result_json(call_tool("ha_config_remove_helper", {{"entity_id", "counter.hall"}}));
  EXPECT_EQ(out["success"], true);
  EXPECT_EQ(out["warning"], "Deletion confirmed by API but counter.hall could not be checked: "
                            "Authentication failed (401) — check your access token");
  EXPECT_TRUE(store.items("counter").empty());
}

}  // namespace
}  // namespace domobridge::testing
