// The area and floor tools against the fake's registries.
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "registry_test_support.hpp"

namespace domobridge::testing {
namespace {

using ::testing::ElementsAre;

// Adds no members to RegistryFixture; it groups the area and floor tests under one suite name.
class Areas : public RegistryFixture {};

// An area's id is its name in lower case, and a listed area carries every member, with unset ones
// as [] or null.
TEST_F(Areas, ListsAreasAndFloors) {
  registries.add("area", {{"name", "Kitchen"}, {"floor_id", "ground"}});
  EXPECT_EQ(result_text(call_tool("ha_config_list_areas")), R"j({
  "success": true,
  "areas": [
    {
      "area_id": "kitchen",
      "name": "Kitchen",
      "aliases": [],
      "floor_id": "ground",
      "icon": null,
      "labels": [],
      "picture": null
    }
  ],
  "count": 1,
  "message": "Found 1 area(s)"
})j");
  // With no floors stored, the list is empty and the count is 0.
  EXPECT_EQ(answer("ha_config_list_floors"), R"j({"success":true,"floors":[],"count":0,"message":"Found 0 floor(s)"})j");
  // One list command for each tool, numbered 1 and 2 in the order of the calls.
  EXPECT_THAT(ha.ws_commands_raw(), ElementsAre(R"j({"id":1,"type":"config/area_registry/list"})j",
                                                R"j({"id":2,"type":"config/floor_registry/list"})j"));

  // An answer that is not a list counts 0 and is passed on as it is.
  ha.on_command("config/area_registry/list", FakeHa::WsReply::result({{"x", 1}}));
  // The object answer is passed on under areas, and count falls to 0.
  EXPECT_EQ(answer("ha_config_list_areas"), R"j({"success":true,"areas":{"x":1},"count":0,"message":"Found 0 area(s)"})j");
}

// Unlike a failed helper list, a failed area or floor list is a success:false object, not a call
// error.
TEST_F(Areas, FailedListsAreErrorObjects) {
  ha.on_command("config/area_registry/list", FakeHa::WsReply::error("unknown_error", "boom"));
  ha.on_command("config/floor_registry/list", FakeHa::WsReply::error("unknown_error", "boom"));
  // Builds the tool name, the plural and the registry command for each kind: "area" gives
  // ha_config_list_areas and config/area_registry/list.
  for (const char* which : {"area", "floor"}) {
    const std::string plural = std::string(which) + "s";
    // ws_failed_json supplies the failure text as it appears inside a JSON string.
    EXPECT_EQ(answer("ha_config_list_" + plural),
              R"j({"success":false,"error":{"code":"SERVICE_CALL_FAILED","message":"Failed to list )j" + plural + ": " +
                  ws_failed_json("config/" + std::string(which) + "_registry/list", "unknown_error", "boom") +
                  R"j(","suggestion":"Check Home Assistant connection","suggestions":["Check Home Assistant connection",)j"
                  R"j("Verify WebSocket connection is active"]},"operation":"list_)j" + plural + R"j("})j");
  }
}

// Creates an area with every member given; the id "living_room" comes from "Living Room".
TEST_F(Areas, CreatesAnAreaWithEveryMember) {
  EXPECT_EQ(answer("ha_config_set_area", {{"name", "Living Room"}, {"aliases", {"lounge"}}, {"labels", {"cosy"}},
                                          {"floor_id", ""}, {"icon", "mdi:sofa"}, {"picture", ""}}),
            R"j({"success":true,"area":{"area_id":"living_room","name":"Living Room","aliases":["lounge"],)j"
            R"j("floor_id":null,"icon":"mdi:sofa","labels":["cosy"],"picture":null},"area_id":"living_room",)j"
            R"j("created":true,"message":"Successfully created area: Living Room"})j");
  // Empty floor_id and picture are sent as null.
  EXPECT_EQ(ha.ws_commands_raw().at(0),
            R"j({"id":1,"type":"config/area_registry/create","name":"Living Room","aliases":["lounge"],"labels":["cosy"],)j"
            R"j("floor_id":null,"icon":"mdi:sofa","picture":null})j");
}

TEST_F(Areas, UpdatesSendOnlyWhatIsGiven) {
  registries.add("area", {{"name", "Kitchen"}, {"icon", "mdi:pot"}});
  // Only the id: one member, and the answer's name is the message's subject.
  EXPECT_EQ(answer("ha_config_set_area", {{"area_id", "kitchen"}}),
            R"j({"success":true,"area":{"area_id":"kitchen","name":"Kitchen","aliases":[],"floor_id":null,"icon":"mdi:pot",)j"
            R"j("labels":[],"picture":null},"area_id":"kitchen","created":false,"message":"Successfully updated area: Kitchen"})j");
  // An empty icon becomes null, but an empty name is sent as "" and leaves the message with an
  // empty subject.
  EXPECT_EQ(answer("ha_config_set_area", {{"area_id", "kitchen"}, {"icon", ""}, {"name", ""}}),
            R"j({"success":true,"area":{"area_id":"kitchen","name":"","aliases":[],"floor_id":null,"icon":null,)j"
            R"j("labels":[],"picture":null},"area_id":"kitchen","created":false,"message":"Successfully updated area: "})j");
  // The first update sends only area_id, because no other member was given.
  EXPECT_THAT(ha.ws_commands_raw(),
              ElementsAre(R"j({"id":1,"type":"config/area_registry/update","area_id":"kitchen"})j",
                          R"j({"id":2,"type":"config/area_registry/update","area_id":"kitchen","name":"","icon":null})j"));
}

// Checks which id and subject the answer uses when Home Assistant's reply lacks them.
TEST_F(Areas, IdAndSubjectFromOddAnswers) {
  // A create answered with a non-object: id "unknown", subject the given name.
  ha.on_command("config/area_registry/create", FakeHa::WsReply::result(nullptr));
  // A null create answer gives area_id "unknown" and falls back to the given name for the message.
  EXPECT_EQ(answer("ha_config_set_area", {{"name", "Den"}}),
            R"j({"success":true,"area":null,"area_id":"unknown","created":true,"message":"Successfully created area: Den"})j");
  // An update answered without name or id: the given id serves both; an empty id is still an update.
  ha.on_command("config/area_registry/update", FakeHa::WsReply::result({{"area_id", 5}}));
  EXPECT_EQ(answer("ha_config_set_area", {{"area_id", ""}}),
            R"j({"success":true,"area":{"area_id":5},"area_id":"","created":false,"message":"Successfully updated area: "})j");
  // Id 2, because the create above was command 1.
  EXPECT_EQ(ha.ws_commands_raw().back(), R"j({"id":2,"type":"config/area_registry/update","area_id":""})j");
}

// Checks local refusals, which send nothing, then Home Assistant's own rejections, each with its
// operation-specific suggestions.
TEST_F(Areas, RefusalsAndFailures) {
  // With no area_id a name is needed to create; the icon alone is not enough.
  EXPECT_EQ(answer("ha_config_set_area", {{"icon", "mdi:x"}}),
            R"j({"success":false,"error":{"code":"VALIDATION_MISSING_PARAMETER","message":"name is required when creating a new area",)j"
            R"j("suggestion":"Provide a name for the new area"},"operation":"create_area"})j");
  EXPECT_EQ(answer("ha_config_set_floor", Json::object()),
            R"j({"success":false,"error":{"code":"VALIDATION_MISSING_PARAMETER","message":"name is required when creating a new floor",)j"
            R"j("suggestion":"Provide a name for the new floor"},"operation":"create_floor"})j");
  // Neither refusal reached the websocket.
  EXPECT_TRUE(ha.ws_commands_raw().empty());

  // A stored "Kitchen" makes the second create of that name clash.
  registries.add("area", {{"name", "Kitchen"}});
  // Create failures add hints for both create and update, plus a floor hint that the floor errors
  // lack.
  EXPECT_EQ(answer("ha_config_set_area", {{"name", "Kitchen"}}),
            R"j({"success":false,"error":{"code":"SERVICE_CALL_FAILED","message":"Failed to create area: )j" +
                ws_failed_json("config/area_registry/create", "invalid_info", "The name Kitchen (kitchen) is already in use") +
                R"j(","suggestion":"Check Home Assistant connection","suggestions":["Check Home Assistant connection",)j"
                R"j("For create: Verify the name is unique","For update: Verify the area_id exists using ha_config_list_areas()",)j"
                R"j("If assigning to a floor, verify floor_id exists"]},"operation":"create","name":"Kitchen"})j");
  // An unknown floor_id fails as an update, and the answer echoes that floor_id.
  EXPECT_EQ(answer("ha_config_set_floor", {{"floor_id", "attic"}}),
            R"j({"success":false,"error":{"code":"SERVICE_CALL_FAILED","message":"Failed to update floor: )j" +
                ws_failed_json("config/floor_registry/update", "not_found", "Floor ID doesn't exist") +
                R"j(","suggestion":"Check Home Assistant connection","suggestions":["Check Home Assistant connection",)j"
                R"j("For create: Verify the name is unique","For update: Verify the floor_id exists using ha_config_list_floors()"]},)j"
                R"j("operation":"update","floor_id":"attic"})j");
}

// Creates, updates and deletes one floor, and checks the commands and the registry left behind.
TEST_F(Areas, FloorsCreateUpdateAndRemove) {
  // Level -1 is sent as an integer, and the empty icon becomes null.
  EXPECT_EQ(answer("ha_config_set_floor", {{"name", "Basement"}, {"level", -1}, {"aliases", {"cellar"}}, {"icon", ""}}),
            R"j({"success":true,"floor":{"floor_id":"basement","name":"Basement","aliases":["cellar"],"icon":null,"level":-1},)j"
            R"j("floor_id":"basement","created":true,"message":"Successfully created floor: Basement"})j");
  // The string "2" is sent as the integer 2, and only level is sent with the id.
  EXPECT_EQ(answer("ha_config_set_floor", {{"floor_id", "basement"}, {"level", "2"}}),
            R"j({"success":true,"floor":{"floor_id":"basement","name":"Basement","aliases":["cellar"],"icon":null,"level":2},)j"
            R"j("floor_id":"basement","created":false,"message":"Successfully updated floor: Basement"})j");
  EXPECT_EQ(answer("ha_config_remove_floor", {{"floor_id", "basement"}}),
            R"j({"success":true,"floor_id":"basement","message":"Successfully deleted floor: basement"})j");
  EXPECT_THAT(ha.ws_commands_raw(),
              ElementsAre(R"j({"id":1,"type":"config/floor_registry/create","name":"Basement","level":-1,"aliases":["cellar"],"icon":null})j",
                          R"j({"id":2,"type":"config/floor_registry/update","floor_id":"basement","level":2})j",
                          R"j({"id":3,"type":"config/floor_registry/delete","floor_id":"basement"})j"));
  // The delete empties the fake's floor registry.
  EXPECT_TRUE(registries.entries("floor").empty());
  // A level out of the signed 32-bit range never reaches the tool.
  EXPECT_THAT(answer("ha_config_set_floor", {{"name", "Sky"}, {"level", 4294967296}}), ::testing::StartsWith("error -32602"));
}

// Checks that an area delete reports only the id, and that failed deletes are success:false
// objects.
TEST_F(Areas, RemovesAreasAndReportsFailures) {
  registries.add("area", {{"name", "Kitchen"}});
  EXPECT_EQ(answer("ha_config_remove_area", {{"area_id", "kitchen"}}),
            R"j({"success":true,"area_id":"kitchen","message":"Successfully deleted area: kitchen"})j");
  EXPECT_EQ(ha.ws_commands_raw().at(0), R"j({"id":1,"type":"config/area_registry/delete","area_id":"kitchen"})j");
  // The area is already gone, so the second delete gets not_found.
  EXPECT_EQ(answer("ha_config_remove_area", {{"area_id", "kitchen"}}),
            R"j({"success":false,"error":{"code":"SERVICE_CALL_FAILED","message":"Failed to delete area: )j" +
                ws_failed_json("config/area_registry/delete", "not_found", "Area ID doesn't exist") +
                R"j(","suggestion":"Check Home Assistant connection","suggestions":["Check Home Assistant connection",)j"
                R"j("Verify the area_id exists using ha_config_list_areas()"]},"area_id":"kitchen"})j");
  // Deleting an unknown floor fails the same way, with a floor-specific hint.
  EXPECT_EQ(answer("ha_config_remove_floor", {{"floor_id", "f"}}),
            R"j({"success":false,"error":{"code":"SERVICE_CALL_FAILED","message":"Failed to delete floor: )j" +
                ws_failed_json("config/floor_registry/delete", "not_found", "Floor ID doesn't exist") +
                R"j(","suggestion":"Check Home Assistant connection","suggestions":["Check Home Assistant connection",)j"
                R"j("Verify the floor_id exists using ha_config_list_floors()"]},"floor_id":"f"})j");
  // Whatever the delete answers, success is the id and the message.
  ha.on_command("config/area_registry/delete", FakeHa::WsReply::result({{"odd", true}}));
  // The odd answer is ignored: a successful delete always reports the given id.
  EXPECT_EQ(answer("ha_config_remove_area", {{"area_id", "x"}}),
            R"j({"success":true,"area_id":"x","message":"Successfully deleted area: x"})j");
}

}  // namespace
}  // namespace domobridge::testing
