// ha_get_device, ha_update_device and ha_remove_device against the fake Home Assistant.
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/ha_fixture.hpp"
#include "tools/bodies.hpp"
#include "tools/search/registry.hpp"

namespace domobridge::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
namespace registry = tools::registry;
namespace params = tools::params;

// The device registry the fake returns. Cases the tests rely on: hue1 and zha1 differ only in the
// case of their area ("kitchen" and "Kitchen"), zw1's only config entry is a number rather than
// text, and the two mqtt devices carry "zigbee2mqtt" identifiers, with z2m_btn routed via
// z2m_bridge.
const Json kDevices = Json::parse(R"j([
  {"id":"hue1","name":"Hue lamp","name_by_user":null,"manufacturer":"PHILIPS","model":"LCT001","area_id":"kitchen",
   "via_device_id":null,"identifiers":[["hue","001788"]],"config_entries":["ce1"],"labels":["l1"]},
  {"id":"zha1","name":"Motion","manufacturer":"IKEA","model":"E1525","area_id":"Kitchen","via_device_id":"coord",
   "identifiers":[["zha","00:0d:6f"]],"config_entries":["ce2","ce3"]},
  {"id":"zw1","name":"Lock","manufacturer":"Yale","identifiers":[["zwave_js","4242-7"],["zwave_js","4242-7-297:1:2"]],
   "config_entries":[5]},
  {"id":"z2m_bridge","name":"Zigbee2MQTT Bridge","via_device_id":null,"identifiers":[["mqtt","zigbee2mqtt_bridge_0xabc"]]},
  {"id":"z2m_btn","name":"Button","via_device_id":"z2m_bridge","identifiers":[["mqtt","zigbee2mqtt_0x00158d0001"]]}
])j");

// The entity registry the fake returns. sensor.orphan has a null device_id, so looking it up by
// entity cannot reach a device. light.hue has an explicit null name next to an original_name.
const Json kEntities = Json::parse(R"j([
  {"entity_id":"light.hue","device_id":"hue1","name":null,"original_name":"Hue","platform":"hue"},
  {"entity_id":"binary_sensor.motion","device_id":"zha1","original_name":"Motion","platform":"zha"},
  {"entity_id":"sensor.orphan","device_id":null,"platform":"template"},
  {"entity_id":"lock.front","device_id":"zw1","name":"Front door","platform":"zwave_js"}
])j");

// Every test starts with both registry lists answered. A test may register a new reply for the
// same command later, as LookupFailures does to make a registry fail.
class DeviceTools : public HaFixture {
 protected:
  DeviceTools() {
    ha.on_command("config/device_registry/list", FakeHa::WsReply::result(kDevices));
    ha.on_command("config/entity_registry/list", FakeHa::WsReply::result(kEntities));
  }

  // Calls get_device directly on the fixture's socket. An error result records a test failure with
  // its message and returns a null Json, so the test's later expectations fail instead of
  // dereferencing an empty result.
  Json get(const params::GetDeviceParams& p) {
    auto out = registry::get_device(*ws, p);
    EXPECT_TRUE(out.has_value()) << (out ? "" : out.error().message);
    return out ? *out : Json();
  }

  // Collects each listed device's device_id in listing order, so ElementsAre checks both
  // membership and order.
  static std::vector<std::string> device_ids(const Json& devices) {
    std::vector<std::string> ids;
    for (const auto& d : devices) ids.push_back(d["device_id"].get<std::string>());
    return ids;
  }
};

// The manufacturer filter matches a substring regardless of case ("phil" finds "PHILIPS"). The
// area filter must match exactly. total_devices counts all five registry devices, while
// total_count counts only the one left after filtering.
TEST_F(DeviceTools, ListingWithFiltersEchoed) {
  params::GetDeviceParams p;
  p.manufacturer = "phil";
  p.area_id = "kitchen";  // case-sensitive: the ZHA device's area is "Kitchen"
  EXPECT_EQ(text(get(p)),
            R"j({"success":true,"total_devices":5,"devices":[{"device_id":"hue1","name":"Hue lamp","manufacturer":"PHILIPS",)j"
            R"j("model":"LCT001","sw_version":null,"area_id":"kitchen","integration_type":"hue","integration_sources":["hue"],)j"
            R"j("via_device_id":null}],"detail_level":"summary","total_count":1,"offset":0,"limit":50,"count":1,)j"
            R"j("has_more":false,"next_offset":null,"area_filter":"kitchen","manufacturer_filter":"phil",)j"
            R"j("filters":["area_id=kitchen","manufacturer=phil"]})j");

  // Assigning {} resets every parameter between cases. "e15" matches zha1's model "E1525"
  // regardless of case, and a model-only filter leaves the "filters" key out of the answer.
  p = {};
  p.model = "e15";
  Json out = get(p);
  EXPECT_THAT(device_ids(out["devices"]), ElementsAre("zha1"));
  EXPECT_FALSE(out.contains("filters"));

  p = {};
  // The integration filter matches the identifier domain regardless of case ("ZHA" finds the "zha"
  // identifier) and is echoed as given. It adds a ZHA-specific usage_hint.
  p.integration = "ZHA";
  out = get(p);
  EXPECT_THAT(device_ids(out["devices"]), ElementsAre("zha1"));
  EXPECT_EQ(out["integration_filter"], "ZHA");
  EXPECT_EQ(text(out["filters"]), R"j(["integration=ZHA"])j");
  EXPECT_EQ(out["usage_hint"], "Use 'ieee_address' for zha_event triggers in automations");

  // "mqtt" selects both zigbee2mqtt devices, in registry order, and plain mqtt gets no usage_hint.
  p.integration = "mqtt";
  out = get(p);
  EXPECT_THAT(device_ids(out["devices"]), ElementsAre("z2m_bridge", "z2m_btn"));
  EXPECT_FALSE(out.contains("usage_hint"));
}

// With offset 1 and limit 2, the page holds the second and third registry devices. next_offset is
// 1 + 2 = 3. At "full" detail, each device gains its entities, and zha1's entity takes its name
// from original_name because it has no name key.
TEST_F(DeviceTools, ListingPagesAndAddsEntitiesAtFullDetail) {
  params::GetDeviceParams p;
  p.limit = 2;
  p.offset = 1;
  p.detail_level = "full";
  Json out = get(p);
  EXPECT_THAT(device_ids(out["devices"]), ElementsAre("zha1", "zw1"));
  EXPECT_EQ(text(out["devices"][0]["entities"]),
            R"j([{"entity_id":"binary_sensor.motion","name":"Motion","platform":"zha"}])j");
  EXPECT_EQ(out["next_offset"], 3);

  // The detail level is compared case-sensitively: "FULL" yields summary-shaped devices without
  // entities, yet it is echoed back unchanged.
  p.detail_level = "FULL";
  out = get(p);
  EXPECT_FALSE(out["devices"][0].contains("entities"));
  EXPECT_EQ(out["detail_level"], "FULL");

  // With limit 0 the page is empty, while the echoed limit reads 1.
  p.limit = 0;
  out = get(p);
  EXPECT_THAT(out["devices"], IsEmpty());
  EXPECT_EQ(out["limit"], 1);
}

// The "zigbee2mqtt" integration filter selects the mqtt devices with zigbee2mqtt identifiers. The
// bridge is found in the whole filtered list, not the page, because offset 1 with limit 1 shows
// only the button.
TEST_F(DeviceTools, Zigbee2MqttBridgeFromTheWholeFilteredList) {
  params::GetDeviceParams p;
  p.integration.emplace("zigbee2mqtt");
  p.limit = 1;
  p.offset = 1;  // the bridge is not on this page
  const Json out = get(p);
  EXPECT_THAT(device_ids(out["devices"]), ElementsAre("z2m_btn"));
  // The topic hint is built from the device name. ieee_address is the identifier text after its
  // zigbee2mqtt prefix: "zigbee2mqtt_0x00158d0001" gives "0x00158d0001", and the bridge's
  // "zigbee2mqtt_bridge_0xabc" gives "0xabc".
  EXPECT_EQ(out["devices"][0]["mqtt_topic_hint"], "zigbee2mqtt/Button/...");
  EXPECT_EQ(out["devices"][0]["ieee_address"], "0x00158d0001");
  EXPECT_EQ(text(out["bridge"]), R"j({"device_id":"z2m_bridge","name":"Zigbee2MQTT Bridge","ieee_address":"0xabc"})j");
  EXPECT_EQ(out["usage_hint"], "Use 'friendly_name' for MQTT topics: zigbee2mqtt/{friendly_name}/action");
}

// Two ZHA devices are answered. Only the one whose ieee equals zha1's identifier ("00:0d:6f") is
// used, and only its lqi and rssi are copied into radio_metrics; "extra" is dropped.
TEST_F(DeviceTools, OneDeviceWithEntitiesAndRadioMetrics) {
  ha.on_command("zha/devices", FakeHa::WsReply::result(Json::parse(
                                   R"j([{"ieee":"ff"},{"ieee":"00:0d:6f","lqi":200,"rssi":-60,"extra":1}])j")));
  params::GetDeviceParams p;
  p.entity_id = "binary_sensor.motion";
  // Looking up one device by entity returns its entities twice, inside the device and at top
  // level, along with entity_count, the query kind and the queried entity.
  EXPECT_EQ(text(get(p)),
            R"j({"success":true,"device":{"device_id":"zha1","name":"Motion","manufacturer":"IKEA","model":"E1525",)j"
            R"j("sw_version":null,"area_id":"Kitchen","integration_type":"zha","integration_sources":["zha"],)j"
            R"j("via_device_id":"coord","ieee_address":"00:0d:6f","zha_trigger_hint":"Use ieee '00:0d:6f' for zha_event triggers",)j"
            R"j("entities":[{"entity_id":"binary_sensor.motion","name":"Motion","platform":"zha"}],"name_by_user":null,)j"
            R"j("default_name":"Motion","hw_version":null,"serial_number":null,"disabled_by":null,"labels":[],)j"
            R"j("config_entries":["ce2","ce3"],"connections":[],"identifiers":[["zha","00:0d:6f"]],)j"
            R"j("radio_metrics":{"lqi":200,"rssi":-60}},)j"
            R"j("entities":[{"entity_id":"binary_sensor.motion","name":"Motion","platform":"zha"}],"entity_count":1,)j"
            R"j("queried_by":"entity_id","queried_entity_id":"binary_sensor.motion"})j");

  // Both given: the device comes from device_id, the query is still reported as by entity.
  p.device_id = "hue1";
  // device_id decides the device, while queried_by still reports the entity lookup.
  const Json both = get(p);
  EXPECT_EQ(both["device"]["device_id"], "hue1");
  EXPECT_EQ(both["device"]["name"], "Hue lamp");
  // A name that is present but null stays null; the fallback to original_name shown above applies
  // only when the name key is missing.
  EXPECT_EQ(text(both["entities"]), R"j([{"entity_id":"light.hue","name":null,"platform":"hue"}])j");
  EXPECT_EQ(both["queried_by"], "entity_id");
}

// The node status request must name the device being fetched.
TEST_F(DeviceTools, ZWaveNodeStatusAndFailedRadioRequests) {
  ha.on_command("zwave_js/node_status", [](const FakeHa::WsCommand& c) {
    EXPECT_EQ(c.message["device_id"], "zw1");
    return FakeHa::WsReply::result({{"node_id", 7}, {"status", "alive"}, {"is_secure", true}});
  });
  params::GetDeviceParams p;
  p.device_id = "zw1";
  Json out = get(p);
  // node_id is copied onto the device as text ("7"). node_status keeps a fixed set of fields, and
  // any field missing from the reply is filled with null.
  EXPECT_EQ(out["device"]["node_id"], "7");
  EXPECT_EQ(text(out["device"]["node_status"]),
            R"j({"node_id":7,"status":"alive","is_routing":null,"is_secure":true,"highest_security_class":null,)j"
            R"j("zwave_plus_version":null,"is_controller_node":null})j");
  EXPECT_EQ(out["queried_by"], "device_id");
  // A device_id lookup reports queried_entity_id as an explicit null.
  EXPECT_EQ(out["queried_entity_id"], nullptr);

  // A failed Z-Wave status request only drops node_status. The device and its one entity
  // (lock.front) are still returned.
  ha.on_command("zwave_js/node_status", FakeHa::WsReply::error("not_loaded", "Z-Wave not loaded"));
  out = get(p);
  EXPECT_FALSE(out["device"].contains("node_status"));
  EXPECT_EQ(out["entity_count"], 1);
}

// An entity with a null device_id gets the same ENTITY_NOT_FOUND answer as an unknown entity, and
// the entity_id is echoed.
TEST_F(DeviceTools, LookupFailures) {
  params::GetDeviceParams p;
  p.entity_id = "sensor.orphan";
  EXPECT_EQ(text(get(p)),
            R"j({"success":false,"error":{"code":"ENTITY_NOT_FOUND","message":"Entity 'sensor.orphan' not found or has no )j"
            R"j(associated device","suggestion":"Use ha_search_entities() to find valid entity IDs"},"entity_id":"sensor.orphan"})j");
  // An unknown device_id is also reported under the ENTITY_NOT_FOUND code, with device_id echoed.
  p = {};
  p.device_id = "nope";
  EXPECT_EQ(text(get(p)),
            R"j({"success":false,"error":{"code":"ENTITY_NOT_FOUND","message":"Device not found: nope",)j"
            R"j("suggestion":"Use ha_get_device() to find valid device IDs"},"device_id":"nope"})j");

  // Without the entity registry, devices carry no entities.
  ha.on_command("config/entity_registry/list", FakeHa::WsReply::error("boom", "down"));
  // A failed entity registry list does not fail the call; the device is returned with entity_count
  // 0.
  p.device_id = "hue1";
  EXPECT_EQ(get(p)["entity_count"], 0);

  // Without the device registry nothing can be answered.
  ha.on_command("config/device_registry/list", FakeHa::WsReply::error("boom", "down"));
  // Run through the tool wrapper, the failure becomes a JSON-RPC internal error (-32603) naming
  // the failed WS command, not a success:false body.
  auto outcome = HaFixture::call(tools::run_ha_get_device, params::GetDeviceParams{});
  ASSERT_FALSE(outcome.has_value());
  EXPECT_EQ(outcome.error().code, -32603);
  EXPECT_THAT(outcome.error().message, HasSubstr("WS command 'config/device_registry/list' failed"));
}

// ---- ha_update_device ----

TEST_F(DeviceTools, UpdateSendsOnlyWhatWasGiven) {
  // The fake's answer to the update. Its name stays "Hue lamp" while name_by_user is "X".
  ha.on_command("config/device_registry/update", FakeHa::WsReply::result(Json::parse(
                                                     R"j({"id":"hue1","name":"Hue lamp","name_by_user":"X","area_id":"kitchen","labels":["a"]})j")));
  params::UpdateDeviceParams p;
  p.device_id = "hue1";
  p.name = "X";
  p.area_id = "kitchen";
  p.labels = std::vector<std::string>{"a"};
  auto out = registry::update_device(*ws, p);
  ASSERT_TRUE(out.has_value());
  // The name parameter is reported as name, and device_entry shows name_by_user as the name when
  // one is set. disabled_by, which is absent from the reply, is filled with null.
  EXPECT_EQ(text(*out),
            R"j({"success":true,"device_id":"hue1","updates":["name='X'","area_id='kitchen'","labels=[\"a\"]"],)j"
            R"j("device_entry":{"name":"X","name_by_user":"X","area_id":"kitchen","disabled_by":null,"labels":["a"]},)j"
            R"j("message":"Device updated: name='X', area_id='kitchen', labels=[\"a\"]",)j"
            R"j("note":"Remember: Device rename does NOT cascade to entities. Use ha_set_entity(new_entity_id=...) to rename entities."})j");
  // id 1 shows the update is the first command sent, with no registry lookup before it. name is
  // sent as name_by_user, and fields left unset are not sent.
  EXPECT_EQ(ha.ws_commands_raw().back(),
            R"j({"id":1,"type":"config/device_registry/update","device_id":"hue1","name_by_user":"X","area_id":"kitchen","labels":["a"]})j");

  // Clearing: empty texts become null; an empty label list is a change too.
  ha.on_command("config/device_registry/update", FakeHa::WsReply::result(Json::parse(
                                                     R"j({"name":"Hue lamp","name_by_user":null})j")));
  // Empty text means "clear": name becomes a null name_by_user ("name cleared"), and an empty
  // disabled_by becomes null, reported as "enabled".
  p = {};
  p.device_id = "hue1";
  p.name = "";
  p.disabled_by = "";
  p.labels = std::vector<std::string>{};
  out = registry::update_device(*ws, p);
  EXPECT_EQ(text((*out)["updates"]), R"j(["name cleared","enabled","labels=[]"])j");
  // A cleared user name shows the device's own name.
  EXPECT_EQ(text((*out)["device_entry"]),
            R"j({"name":"Hue lamp","name_by_user":null,"area_id":null,"disabled_by":null,"labels":[]})j");
  // The sent command ends with the cleared fields and the empty label list.
  EXPECT_THAT(ha.ws_commands_raw().back(), HasSubstr(R"j("name_by_user":null,"disabled_by":null,"labels":[]})j"));
}

// With no field to change, a validation answer comes back and no command reaches the fake.
TEST_F(DeviceTools, UpdateRefusalsAndFailures) {
  params::UpdateDeviceParams p;
  p.device_id = "hue1";
  auto out = registry::update_device(*ws, p);
  EXPECT_EQ(text(*out),
            R"j({"success":false,"error":{"code":"VALIDATION_INVALID_PARAMETER","message":"No updates specified",)j"
            R"j("suggestion":"Provide at least one of: name, area_id, disabled_by, or labels"},"device_id":"hue1"})j");
  EXPECT_THAT(ha.ws_commands_raw(), IsEmpty());

  // A WS error from the update itself fails the tool call with -32603.
  p.disabled_by = "user";
  ha.on_command("config/device_registry/update", FakeHa::WsReply::error("not_found", "Device not found"));
  auto outcome = HaFixture::call(tools::run_ha_update_device, std::move(p));
  ASSERT_FALSE(outcome.has_value());
  EXPECT_EQ(outcome.error().code, -32603);
}

// ---- ha_remove_device ----

TEST_F(DeviceTools, RemoveFromEveryConfigEntry) {
  // Records every config entry a removal was sent for, in order. Only ce3 is refused.
  std::vector<std::string> removed;
  ha.on_command("config/device_registry/remove_config_entry", [&](const FakeHa::WsCommand& c) {
    removed.push_back(c.message["config_entry_id"]);
    return c.message["config_entry_id"] == "ce3" ? FakeHa::WsReply::error("failed", "busy") : FakeHa::WsReply::result(nullptr);
  });
  params::RemoveDeviceParams p;
  // hue1 has one config entry, ce1. Its removal succeeds, so the answer carries the device name
  // and a count of 1.
  p.device_id = "hue1";
  auto out = registry::remove_device(*ws, p);
  EXPECT_EQ(text(*out),
            R"j({"success":true,"device_id":"hue1","device_name":"Hue lamp","config_entries_removed":1,)j"
            R"j("message":"Successfully removed device from 1 config entry/entries"})j");

  // zha1's entries are tried in order. ce2 succeeds and ce3 fails, so the answer is marked partial
  // and lists a result per entry: error is null on success and contains the WS message on failure.
  p.device_id = "zha1";
  out = registry::remove_device(*ws, p);
  EXPECT_EQ((*out)["partial"], true);
  EXPECT_EQ((*out)["removal_results"][0].dump(), R"j({"config_entry_id":"ce2","success":true,"error":null})j");
  EXPECT_EQ((*out)["removal_results"][1]["config_entry_id"], "ce3");
  EXPECT_THAT((*out)["removal_results"][1]["error"].get<std::string>(), HasSubstr("busy"));
  EXPECT_EQ((*out)["message"], "Device partially removed - some config entries could not be removed");
  // All three removal requests are recorded, ce1 from the first call and ce2 and ce3 from the
  // second.
  EXPECT_THAT(removed, ElementsAre("ce1", "ce2", "ce3"));
}

TEST_F(DeviceTools, RemoveRefusals) {
  // When every removal fails, the answer is SERVICE_CALL_FAILED and still lists one result per
  // attempted entry.
  ha.on_command("config/device_registry/remove_config_entry", FakeHa::WsReply::error("failed", "busy"));
  params::RemoveDeviceParams p;
  p.device_id = "zha1";
  auto out = registry::remove_device(*ws, p);
  EXPECT_EQ((*out)["error"]["code"], "SERVICE_CALL_FAILED");
  EXPECT_EQ((*out)["error"]["message"], "Failed to remove device from any config entries");
  EXPECT_EQ((*out)["removal_results"].size(), 2u);

  // zw1's only config entry is a number, so it is skipped and the device counts as having no
  // config entries.
  p.device_id = "zw1";  // config entries hold no text
  out = registry::remove_device(*ws, p);
  EXPECT_EQ(text(*out),
            R"j({"success":false,"error":{"code":"SERVICE_CALL_FAILED","message":"Device has no config entries - cannot be )j"
            R"j(removed via this method","suggestion":"This device may be managed by an integration directly. Try disabling )j"
            R"j(it instead."},"device_id":"zw1","device_name":"Lock"})j");

  // An unknown device is reported as ENTITY_NOT_FOUND.
  p.device_id = "ghost";
  out = registry::remove_device(*ws, p);
  EXPECT_EQ((*out)["error"]["code"], "ENTITY_NOT_FOUND");
  EXPECT_EQ((*out)["error"]["message"], "Device not found: ghost");

  // A named config entry is detached without looking the device up; its failure fails the call.
  ha.clear_records();
  // With a named config entry, the device is not looked up, and the refused removal fails the tool
  // call instead of returning success:false.
  p.config_entry_id = "ce9";
  auto outcome = HaFixture::call(tools::run_ha_remove_device, std::move(p));
  ASSERT_FALSE(outcome.has_value());
  EXPECT_THAT(outcome.error().message, HasSubstr("busy"));
  ha.on_command("config/device_registry/remove_config_entry", FakeHa::WsReply::result(nullptr));
  params::RemoveDeviceParams named;
  named.device_id = "ghost";
  // Even an empty config_entry_id counts as named. The success answer then lacks device_name and
  // uses the singular "entry".
  named.config_entry_id = "";
  EXPECT_EQ(text(*registry::remove_device(*ws, named)),
            R"j({"success":true,"device_id":"ghost","config_entries_removed":1,"message":"Successfully removed device from 1 config entry"})j");
  // Both named removals went straight to the remove command, with no device registry list between
  // them.
  EXPECT_THAT(command_types(), ElementsAre("config/device_registry/remove_config_entry",
                                           "config/device_registry/remove_config_entry"));
}

}  // namespace
}  // namespace domobridge::testing
