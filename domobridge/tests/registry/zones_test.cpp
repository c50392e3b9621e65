// The zone tools against the fake's stored zones, and the coordinate checks.
#include <optional>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "registry_test_support.hpp"
#include "tools/config/zones.hpp"

namespace domobridge::testing {
namespace {

using ::testing::ElementsAre;

class Zones : public RegistryFixture {
 protected:
  HelperStore store{ha};

  // Zones Home Assistant shows without storing them, as it shows them: the home zone from the core
  // configuration and a zone from YAML (without icon), each with a state and no registry entry.
  void show_unstored_zones() {
    ha.set_state({{"entity_id", "zone.home"},
                  {"state", "0"},
                  {"attributes",
                   {{"latitude", 52.3731}, {"longitude", 4.8922}, {"radius", 100}, {"passive", false},
                    {"persons", Json::array()}, {"editable", true}, {"icon", "mdi:home"}, {"friendly_name", "Home"}}}});
    ha.set_state({{"entity_id", "zone.harbour"},
                  {"state", "1"},
                  {"attributes",
                   {{"latitude", 52.36}, {"longitude", 4.9}, {"radius", 250.0}, {"passive", true},
                    {"persons", {"person.ann"}}, {"editable", false}, {"friendly_name", "Harbour"}}}});
  }
  // The zone list and a registry lookup as sent(), the commands the zone tools read with.
  const std::string list = R"j({"type":"zone/list"})j";
  static std::string lookup(const std::string& entity_id) {
    return R"j({"type":"config/entity_registry/get","entity_id":")j" + entity_id + R"j("})j";
  }
  // The WebSocket commands sent, without their ids.
  std::vector<std::string> sent() const {
    std::vector<std::string> out;
    for (const auto& command : ha.ws_commands_without_ids()) out.push_back(command.dump());
    return out;
  }
};

// Each case: latitude, longitude, radius -> the refusal's message (empty: accepted).
TEST(ZoneCoordinates, Table) {
  struct Case {
    std::optional<double> latitude, longitude, radius;
    std::string message;
  };
  const std::vector<Case> cases = {
      {90, -180, std::nullopt, ""},
      {-90, 180, 0.5, ""},
      {std::nullopt, std::nullopt, std::nullopt, ""},
      {91, 0, 10, "Invalid parameter 'latitude': Invalid latitude: 91. Must be between -90 and 90."},
      {90.5, 0, 10, "Invalid parameter 'latitude': Invalid latitude: 90.5. Must be between -90 and 90."},
      {-90.000001, 0, 10, "Invalid parameter 'latitude': Invalid latitude: -90.000001. Must be between -90 and 90."},
      {0, -200, 10, "Invalid parameter 'longitude': Invalid longitude: -200. Must be between -180 and 180."},
      {std::nullopt, 181, 0, "Invalid parameter 'longitude': Invalid longitude: 181. Must be between -180 and 180."},
      {0, 0, 0, "Invalid parameter 'radius': Invalid radius: 0. Must be greater than 0."},
      {std::nullopt, std::nullopt, -5, "Invalid parameter 'radius': Invalid radius: -5. Must be greater than 0."},
      {1, 1, 1e-7, ""},
      {1e20, 0, 1, "Invalid parameter 'latitude': Invalid latitude: 100000000000000000000. Must be between -90 and 90."},
  };
  for (const Case& c : cases) {
    auto refused = tools::zones::validate_zone_coordinates(c.latitude, c.longitude, c.radius);
    SCOPED_TRACE(c.message);
    if (c.message.empty()) {
      EXPECT_FALSE(refused);
      continue;
    }
    ASSERT_TRUE(refused);
    EXPECT_EQ((*refused)["error"]["message"], c.message);
    EXPECT_EQ((*refused)["error"]["code"], "VALIDATION_INVALID_PARAMETER");
  }
}

TEST_F(Zones, CreatesWithDefaults) {
  EXPECT_EQ(result_text(call_tool("ha_set_zone", {{"name", "Office"}, {"latitude", 90}, {"longitude", "-180"}})), R"j({
  "success": true,
  "zone_data": {
    "id": "office",
    "name": "Office",
    "latitude": 90.0,
    "longitude": -180.0,
    "radius": 100.0,
    "passive": false
  },
  "zone_id": "office",
  "message": "Successfully created zone: Office"
})j");
  EXPECT_EQ(ha.ws_commands_raw().at(0),
            R"j({"id":1,"type":"zone/create","name":"Office","latitude":90.0,"longitude":-180.0,"radius":100.0,"passive":false})j");
  EXPECT_EQ(answer("ha_set_zone", {{"name", "Gym"}, {"latitude", 1.5}, {"longitude", 2}, {"radius", 25}, {"passive", "yes"},
                                   {"icon", ""}}),
            R"j({"success":true,"zone_data":{"id":"gym","name":"Gym","latitude":1.5,"longitude":2.0,"radius":25.0,)j"
            R"j("passive":true,"icon":""},"zone_id":"gym","message":"Successfully created zone: Gym"})j");
  // An answer without id reports null.
  ha.on_command("zone/create", FakeHa::WsReply::result({{"name", "X"}}));
  EXPECT_EQ(answer("ha_set_zone", {{"name", "X"}, {"latitude", 0}, {"longitude", 0}}),
            R"j({"success":true,"zone_data":{"name":"X"},"zone_id":null,"message":"Successfully created zone: X"})j");
}

TEST_F(Zones, RefusesBeforeSending) {
  const std::string missing =
      R"j({"success":false,"error":{"code":"VALIDATION_INVALID_PARAMETER","message":"Invalid parameter 'name/latitude/longitude': )j"
      R"j(name, latitude, and longitude are required when creating a zone.","suggestion":"Check the parameter value and type"},)j"
      R"j("parameter":"name/latitude/longitude"})j";
  EXPECT_EQ(answer("ha_set_zone", {{"name", "A"}, {"latitude", 1}}), missing);
  EXPECT_EQ(answer("ha_set_zone", {{"latitude", 1}, {"longitude", 1}}), missing);
  EXPECT_EQ(answer("ha_set_zone", {{"name", "A"}, {"latitude", 90.5}, {"longitude", 1}}),
            R"j({"success":false,"error":{"code":"VALIDATION_INVALID_PARAMETER","message":"Invalid parameter 'latitude': )j"
            R"j(Invalid latitude: 90.5. Must be between -90 and 90.","suggestion":"Check the parameter value and type"},"parameter":"latitude"})j");
  EXPECT_EQ(answer("ha_set_zone", {{"zone_id", "home"}}),
            R"j({"success":false,"error":{"code":"VALIDATION_INVALID_PARAMETER","message":"Invalid parameter 'fields': )j"
            R"j(No fields to update. Provide at least one field to change.","suggestion":"Check the parameter value and type"},"parameter":"fields"})j");
  EXPECT_THAT(answer("ha_set_zone", {{"zone_id", "home"}, {"radius", 0}}), ::testing::HasSubstr("Invalid radius: 0."));
  EXPECT_TRUE(ha.ws_commands_raw().empty());
}

TEST_F(Zones, UpdatesTheGivenFields) {
  store.add("zone", {{"name", "Office"}, {"latitude", 1.0}, {"longitude", 2.0}, {"radius", 50.0}});
  // Latitude only: only it is checked and sent.
  EXPECT_EQ(answer("ha_set_zone", {{"zone_id", "office"}, {"latitude", -45}}),
            R"j({"success":true,"zone_data":{"id":"office","name":"Office","latitude":-45.0,"longitude":2.0,"radius":50.0},)j"
            R"j("zone_id":"office","updated_fields":["latitude"],"message":"Successfully updated zone: Office"})j");
  // Every field, in the fixed order; the given name is the subject.
  EXPECT_EQ(answer("ha_set_zone", {{"passive", false}, {"icon", "mdi:x"}, {"radius", 5}, {"longitude", 3}, {"name", "Work"},
                                   {"zone_id", "office"}, {"latitude", 4}}),
            R"j({"success":true,"zone_data":{"id":"office","name":"Work","latitude":4.0,"longitude":3.0,"radius":5.0,)j"
            R"j("icon":"mdi:x","passive":false},"zone_id":"office","updated_fields":["name","latitude","longitude","radius",)j"
            R"j("icon","passive"],"message":"Successfully updated zone: Work"})j");
  EXPECT_THAT(ha.ws_commands_raw(),
              ElementsAre(R"j({"id":1,"type":"zone/update","zone_id":"office","latitude":-45.0})j",
                          R"j({"id":2,"type":"zone/update","zone_id":"office","name":"Work","latitude":4.0,"longitude":3.0,)j"
                          R"j("radius":5.0,"icon":"mdi:x","passive":false})j"));

  // An answer without id or name: the given id serves both; an empty id is an update.
  ha.on_command("zone/update", FakeHa::WsReply::result(Json::array()));
  EXPECT_EQ(answer("ha_set_zone", {{"zone_id", ""}, {"icon", "i"}}),
            R"j({"success":true,"zone_data":[],"zone_id":"","updated_fields":["icon"],"message":"Successfully updated zone: "})j");
  // An id of another kind is reported as it is.
  ha.on_command("zone/update", FakeHa::WsReply::result({{"id", 7}}));
  EXPECT_EQ(result_json(call_tool("ha_set_zone", {{"zone_id", "z"}, {"icon", "i"}}))["zone_id"], 7);
}

TEST_F(Zones, RefusedCreateOrUpdateFailsTheCall) {
  EXPECT_EQ(answer("ha_set_zone", {{"zone_id", "nowhere"}, {"name", "N"}}),
            "error -32603: " + ws_failed("zone/update", "not_found", "Unable to find zone_id nowhere"));
  ha.on_command("zone/create", FakeHa::WsReply::error("invalid_format", "bad"));
  EXPECT_EQ(answer("ha_set_zone", {{"name", "N"}, {"latitude", 1}, {"longitude", 1}}),
            "error -32603: " + ws_failed("zone/create", "invalid_format", "bad"));
}

TEST_F(Zones, GetsAllOrOneZone) {
  for (int i = 0; i < 15; ++i) store.add("zone", {{"name", "Z" + std::to_string(i)}, {"latitude", 1.0}, {"longitude", 2.0}});
  const Json all = result_json(call_tool("ha_get_zone"));
  EXPECT_EQ(all["count"], 15);
  EXPECT_EQ(all["message"], "Found 15 zone(s)");
  EXPECT_EQ(text(all).substr(0, 34), R"j({"success":true,"count":15,"zones")j");

  EXPECT_EQ(answer("ha_get_zone", {{"zone_id", "z3"}}),
            R"j({"success":true,"zone_id":"z3","zone":{"id":"z3","name":"Z3","latitude":1.0,"longitude":2.0}})j");
  // Ids compare exactly; a miss lists the first 10 ids.
  EXPECT_EQ(answer("ha_get_zone", {{"zone_id", "Z3"}}),
            R"j({"success":false,"error":{"code":"ENTITY_NOT_FOUND","message":"Zone not found: Z3",)j"
            R"j("suggestion":"Use ha_get_zone() without zone_id to see all available zones"},"zone_id":"Z3",)j"
            R"j("available_zone_ids":["z0","z1","z2","z3","z4","z5","z6","z7","z8","z9"]})j");
  // Entries without a text id are skipped; an answer that is not a list holds no zones.
  ha.on_command("zone/list", FakeHa::WsReply::result(Json::array({"odd", {{"id", 1}}, {{"id", "home"}}})));
  EXPECT_THAT(answer("ha_get_zone", {{"zone_id", "x"}}), ::testing::HasSubstr(R"("available_zone_ids":["home"])"));
  ha.on_command("zone/list", FakeHa::WsReply::result({{"id", "home"}}));
  EXPECT_EQ(answer("ha_get_zone"), R"j({"success":true,"count":0,"zones":{"id":"home"},"message":"Found 0 zone(s)"})j");
  EXPECT_THAT(answer("ha_get_zone", {{"zone_id", "home"}}), ::testing::HasSubstr(R"("available_zone_ids":[])"));

  ha.on_command("zone/list", FakeHa::WsReply::error("unknown_error", "boom"));
  EXPECT_EQ(answer("ha_get_zone"), "error -32603: " + ws_failed("zone/list", "unknown_error", "boom"));
}

// A zone's entity id finds the stored zone through its registry entry, whose unique_id is the
// storage id; an entity that is neither stored nor shown is not found.
TEST_F(Zones, FindsAStoredZoneByItsEntityId) {
  store.add("zone", {{"name", "Office"}, {"latitude", 1.0}, {"longitude", 2.0}});
  store.add("zone", {{"name", "Garden"}, {"latitude", 3.0}, {"longitude", 4.0}}, "zone.backyard");
  store.set_registry_entry({{"entity_id", "zone.park"}, {"platform", "zone"}, {"unique_id", "park"}});
  const auto found = [](const std::string& entity_id, const std::string& zone) {
    return R"j({"success":true,"zone_id":")j" + entity_id + R"j(","zone":)j" + zone + "}";
  };
  const std::string office = R"j({"id":"office","name":"Office","latitude":1.0,"longitude":2.0})j";
  const std::string garden = R"j({"id":"garden","name":"Garden","latitude":3.0,"longitude":4.0})j";
  const auto not_found = [](const std::string& id) {
    return R"j({"success":false,"error":{"code":"ENTITY_NOT_FOUND","message":"Zone not found: )j" + id +
           R"j(","suggestion":"Use ha_get_zone() without zone_id to see all available zones"},"zone_id":")j" + id +
           R"j(","available_zone_ids":["office","garden"]})j";
  };
  struct Case {
    std::string zone_id, answer;
    std::vector<std::string> commands;
  };
  const std::vector<Case> cases = {
      {"office", found("office", office), {list}},
      {"zone.office", found("zone.office", office), {list, lookup("zone.office")}},
      {"zone.backyard", found("zone.backyard", garden), {list, lookup("zone.backyard")}},
      {"zone.garden", not_found("zone.garden"), {list, lookup("zone.garden")}},
      {"zone.home", not_found("zone.home"), {list, lookup("zone.home")}},
      {"zone.park", not_found("zone.park"), {list, lookup("zone.park")}},
      {"Office", not_found("Office"), {list}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.zone_id);
    ha.clear_records();
    EXPECT_EQ(answer("ha_get_zone", {{"zone_id", c.zone_id}}), c.answer);
    EXPECT_EQ(sent(), c.commands);
  }

  // A failed lookup keeps the not-found answer.
  ha.on_command("config/entity_registry/get", FakeHa::WsReply::error("unknown_error", "boom"));
  EXPECT_EQ(answer("ha_get_zone", {{"zone_id", "zone.office"}}), not_found("zone.office"));
}

// A zone entity with a state but no stored zone (neither under its id nor under its registry
// entry's unique_id) is answered from its state.
TEST_F(Zones, AnswersAZoneOutsideStorageFromItsState) {
  show_unstored_zones();
  store.add("zone", {{"name", "Office"}, {"latitude", 1.0}, {"longitude", 2.0}});
  const std::string note = R"j("source":"core_config_or_yaml","note":"Zone )j";
  const std::string cannot = R"j( is defined in the core configuration or YAML and cannot be changed through the zone API"})j";
  EXPECT_EQ(answer("ha_get_zone", {{"zone_id", "zone.home"}}),
            R"j({"success":true,"zone_id":"zone.home","zone":{"name":"Home","latitude":52.3731,"longitude":4.8922,)j"
            R"j("radius":100,"passive":false,"icon":"mdi:home"},)j" + note + "zone.home" + cannot);
  EXPECT_EQ(answer("ha_get_zone", {{"zone_id", "zone.harbour"}}),
            R"j({"success":true,"zone_id":"zone.harbour","zone":{"name":"Harbour","latitude":52.36,"longitude":4.9,)j"
            R"j("radius":250.0,"passive":true},)j" + note + "zone.harbour" + cannot);
  EXPECT_EQ(ha.requests("GET", "/api/states/zone.home").size(), 1u);

  // Stored zones keep their stored answer, also when the state is asked for by entity id.
  EXPECT_EQ(answer("ha_get_zone", {{"zone_id", "zone.office"}}),
            R"j({"success":true,"zone_id":"zone.office","zone":{"id":"office","name":"Office","latitude":1.0,"longitude":2.0}})j");
  // A registry entry whose unique_id is not stored does not make the zone stored; one whose
  // unique_id is stored does, whatever the entity is called.
  store.set_registry_entry({{"entity_id", "zone.harbour"}, {"platform", "zone"}, {"unique_id", "gone"}});
  EXPECT_EQ(result_json(call_tool("ha_get_zone", {{"zone_id", "zone.harbour"}}))["source"], "core_config_or_yaml");
  store.set_registry_entry({{"entity_id", "zone.harbour"}, {"platform", "zone"}, {"unique_id", "office"}});
  EXPECT_EQ(result_json(call_tool("ha_get_zone", {{"zone_id", "zone.harbour"}}))["zone"]["id"], "office");

  // Not a zone entity, no state, or a lookup that fails: not found, as before.
  const auto not_found = [&](const std::string& id) {
    const Json out = result_json(call_tool("ha_get_zone", {{"zone_id", id}}));
    return out["success"] == false && out["error"]["code"] == "ENTITY_NOT_FOUND" &&
           out["available_zone_ids"] == Json::array({"office"});
  };
  EXPECT_TRUE(not_found("home"));
  EXPECT_TRUE(not_found("zone.nowhere"));
  ha.on_command("config/entity_registry/get", FakeHa::WsReply::error("unknown_error", "boom"));
  ha.clear_records();
  EXPECT_TRUE(not_found("zone.home"));
  EXPECT_TRUE(ha.requests("GET", "/api/states/zone.home").empty());
  ha.on_command("config/entity_registry/get", FakeHa::WsReply::error("not_found", "Entity not found"));
  ha.on("GET", "/api/states/zone.home", FakeHa::HttpReply::text("boom", 500));
  EXPECT_TRUE(not_found("zone.home"));
}

// The zone list holds the stored zones; the zones Home Assistant shows without storing them are
// listed apart, from their states, with a note. A zone whose registry entry names a stored zone is
// stored whatever its entity is called; one whose registry cannot be read is left out.
TEST_F(Zones, TheListNamesTheZonesOutsideStorageApart) {
  const Json empty = result_json(call_tool("ha_get_zone"));
  EXPECT_FALSE(empty.contains("zones_outside_storage"));
  EXPECT_FALSE(empty.contains("note"));

  show_unstored_zones();
  store.add("zone", {{"name", "Office"}, {"latitude", 1.0}, {"longitude", 2.0}}, "zone.work");
  ha.set_state({{"entity_id", "zone.work"}, {"state", "0"}, {"attributes", {{"friendly_name", "Office"}}}});
  const Json all = result_json(call_tool("ha_get_zone"));
  EXPECT_EQ(all["count"], 1);
  EXPECT_EQ(all["zones"][0]["id"], "office");
  EXPECT_EQ(all["message"], "Found 1 zone(s)");
  EXPECT_EQ(all["note"],
            "2 zone(s) defined in the core configuration or YAML are listed under zones_outside_storage: they are "
            "read from their state and cannot be changed or removed through the zone API");
  EXPECT_EQ(text(all["zones_outside_storage"]),
            R"j([{"entity_id":"zone.home","name":"Home","latitude":52.3731,"longitude":4.8922,"radius":100,)j"
            R"j("passive":false,"icon":"mdi:home"},{"entity_id":"zone.harbour","name":"Harbour","latitude":52.36,)j"
            R"j("longitude":4.9,"radius":250.0,"passive":true}])j");

  ha.on_command("config/entity_registry/get", FakeHa::WsReply::error("unknown_error", "boom"));
  EXPECT_FALSE(result_json(call_tool("ha_get_zone")).contains("zones_outside_storage"));
  ha.on("GET", "/api/states", FakeHa::HttpReply::text("boom", 500));
  EXPECT_EQ(result_json(call_tool("ha_get_zone"))["count"], 1);
}

// Changing or removing a zone outside storage is answered as locked: a zone entity id once the data
// shows the zone is not stored, before anything is sent; a bare id once Home Assistant answers
// not_found. Every other failure stays as it was.
const std::string kWhereToChange =
    "Change the home zone in Home Assistant's general settings (core configuration); change another zone in "
    "configuration.yaml (or the package that defines it), then reload zones";

TEST_F(Zones, SetAndRemoveAnswerAZoneOutsideStorageLocked) {
  show_unstored_zones();
  store.add("zone", {{"name", "Office"}, {"latitude", 1.0}, {"longitude", 2.0}});
  const auto locked = [](const std::string& given, const std::string& entity_id, const std::string& verb) {
    return R"j({"success":false,"error":{"code":"RESOURCE_LOCKED","message":"Zone )j" + entity_id +
           R"j( is defined in the core configuration or YAML and cannot be )j" + verb +
           R"j( through the zone API","suggestion":")j" + kWhereToChange + R"j(","suggestions":[")j" + kWhereToChange +
           R"j(","Only zones created in the UI or through the API can be )j" +
           verb + R"j( with this tool"]},"zone_id":")j" + given + R"j(","entity_id":")j" + entity_id + R"j("})j";
  };
  struct Case {
    std::string given, entity_id;
    std::vector<std::string> commands;
  };
  const std::vector<Case> cases = {
      {"zone.home", "zone.home", {list, lookup("zone.home"), list, lookup("zone.home")}},
      {"zone.harbour", "zone.harbour", {list, lookup("zone.harbour"), list, lookup("zone.harbour")}},
      {"home",
       "zone.home",
       {R"j({"type":"zone/update","zone_id":"home","radius":5.0})j", list, lookup("zone.home"),
        R"j({"type":"zone/delete","zone_id":"home"})j", list, lookup("zone.home")}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.given);
    ha.clear_records();
    EXPECT_EQ(answer("ha_set_zone", {{"zone_id", c.given}, {"radius", 5}}), locked(c.given, c.entity_id, "changed"));
    EXPECT_EQ(answer("ha_remove_zone", {{"zone_id", c.given}}), locked(c.given, c.entity_id, "removed"));
    EXPECT_EQ(sent(), c.commands);
  }
  EXPECT_EQ(store.items("zone").size(), 1u);

  // Without a state, or not decidable: the command's own failure.
  EXPECT_EQ(result_json(call_tool("ha_remove_zone", {{"zone_id", "nowhere"}}))["error"]["code"], "SERVICE_CALL_FAILED");
  ha.on_command("config/entity_registry/get", FakeHa::WsReply::error("unknown_error", "boom"));
  EXPECT_EQ(result_json(call_tool("ha_remove_zone", {{"zone_id", "zone.home"}}))["error"]["code"], "SERVICE_CALL_FAILED");
  ha.on_command("config/entity_registry/get", FakeHa::WsReply::error("not_found", "Entity not found"));
  ha.on_command("zone/list", FakeHa::WsReply::error("unknown_error", "boom"));
  EXPECT_EQ(result_json(call_tool("ha_remove_zone", {{"zone_id", "zone.home"}}))["error"]["code"], "SERVICE_CALL_FAILED");
  // A refusal other than not_found is not looked into.
  ha.clear_records();
  ha.on_command("zone/update", FakeHa::WsReply::error("invalid_format", "bad"));
  EXPECT_EQ(answer("ha_set_zone", {{"zone_id", "home"}, {"radius", 5}}),
            "error -32603: " + ws_failed("zone/update", "invalid_format", "bad"));
  EXPECT_THAT(sent(), ElementsAre(R"j({"type":"zone/update","zone_id":"home","radius":5.0})j"));
}

// ha_set_zone and ha_remove_zone take a stored zone's entity id as ha_get_zone does: the zone
// commands are sent with the storage id its registry entry's unique_id holds. An entity id that names
// no zone is sent as given, and Home Assistant's refusal is the answer, as for an unknown storage id.
TEST_F(Zones, SetAndRemoveFindAStoredZoneByItsEntityId) {
  store.add("zone", {{"name", "Office"}, {"latitude", 1.0}, {"longitude", 2.0}});
  store.add("zone", {{"name", "Garden"}, {"latitude", 3.0}, {"longitude", 4.0}}, "zone.backyard");
  struct Case {
    std::string zone_id;  // as given
    std::string stored;   // the storage id sent
    std::vector<std::string> lookups;
  };
  const std::vector<Case> cases = {
      {"zone.office", "office", {list, lookup("zone.office")}},
      {"zone.backyard", "garden", {list, lookup("zone.backyard")}},
      {"garden", "garden", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.zone_id);
    ha.clear_records();
    const std::string out = answer("ha_set_zone", {{"zone_id", c.zone_id}, {"radius", 7}});
    const Json updated = Json::parse(out, nullptr, false);
    ASSERT_TRUE(updated.is_object()) << out;
    EXPECT_EQ(updated["success"], true) << out;
    EXPECT_EQ(updated["zone_id"], c.stored);
    EXPECT_EQ(updated["zone_data"], store.item("zone", c.stored));
    EXPECT_EQ(store.item("zone", c.stored)["radius"], 7.0);
    std::vector<std::string> commands = c.lookups;
    commands.push_back(R"j({"type":"zone/update","zone_id":")j" + c.stored + R"j(","radius":7.0})j");
    EXPECT_EQ(sent(), commands);
  }

  for (const Case& c : {cases[0], cases[1]}) {
    SCOPED_TRACE(c.zone_id);
    ha.clear_records();
    EXPECT_EQ(answer("ha_remove_zone", {{"zone_id", c.zone_id}}),
              R"j({"success":true,"zone_id":")j" + c.zone_id + R"j(","message":"Successfully removed zone: )j" +
                  c.zone_id + R"j("})j");
    EXPECT_TRUE(store.item("zone", c.stored).is_null());
    std::vector<std::string> commands = c.lookups;
    commands.push_back(R"j({"type":"zone/delete","zone_id":")j" + c.stored + R"j("})j");
    EXPECT_EQ(sent(), commands);
  }

  // Neither a stored zone nor a shown one: the command's own refusal.
  ha.clear_records();
  EXPECT_EQ(answer("ha_set_zone", {{"zone_id", "zone.nowhere"}, {"radius", 5}}),
            "error -32603: " + ws_failed("zone/update", "not_found", "Unable to find zone_id zone.nowhere"));
  EXPECT_EQ(answer("ha_remove_zone", {{"zone_id", "zone.nowhere"}}),
            R"j({"success":false,"error":{"code":"SERVICE_CALL_FAILED","message":"Failed to remove zone: )j" +
                ws_failed_json("zone/delete", "not_found", "Unable to find zone_id zone.nowhere") +
                R"j(","suggestion":"Check Home Assistant connection","suggestions":["Check Home Assistant connection",)j"
                R"j("Verify zone_id exists using ha_get_zone()","Ensure zone is not the 'home' zone (YAML-defined)"]},)j"
                R"j("zone_id":"zone.nowhere"})j");
  EXPECT_EQ(sent(), (std::vector<std::string>{list, lookup("zone.nowhere"),
                                              R"j({"type":"zone/update","zone_id":"zone.nowhere","radius":5.0})j", list,
                                              lookup("zone.nowhere"), R"j({"type":"zone/delete","zone_id":"zone.nowhere"})j"}));
}

TEST_F(Zones, RemovesAndReportsAFailedRemoveAsAResult) {
  store.add("zone", {{"name", "Office"}, {"latitude", 1.0}, {"longitude", 2.0}});
  EXPECT_EQ(answer("ha_remove_zone", {{"zone_id", "office"}}),
            R"j({"success":true,"zone_id":"office","message":"Successfully removed zone: office"})j");
  EXPECT_EQ(ha.ws_commands_raw().at(0), R"j({"id":1,"type":"zone/delete","zone_id":"office"})j");
  EXPECT_EQ(answer("ha_remove_zone", {{"zone_id", "office"}}),
            R"j({"success":false,"error":{"code":"SERVICE_CALL_FAILED","message":"Failed to remove zone: )j" +
                ws_failed_json("zone/delete", "not_found", "Unable to find zone_id office") +
                R"j(","suggestion":"Check Home Assistant connection","suggestions":["Check Home Assistant connection",)j"
                R"j("Verify zone_id exists using ha_get_zone()","Ensure zone is not the 'home' zone (YAML-defined)"]},"zone_id":"office"})j");
}

}  // namespace
}  // namespace domobridge::testing
