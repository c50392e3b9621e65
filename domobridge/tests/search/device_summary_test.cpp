// Device summaries: display names, integration types and the radio identifiers of ZHA, Z-Wave JS and
// Zigbee2MQTT devices.
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "tools/search/registry.hpp"
#include "vexa/json_text.hpp"

namespace domobridge::tools::registry {
namespace {

// Each case dumps a summary and compares its text exactly, so key order and every null field
// count. The user's name wins over the device's own name. A zha identifier sets integration_type
// and ieee_address even when an mqtt one comes first. An mqtt identifier without "_0x" after
// "zigbee2mqtt" gives a zigbee2mqtt device with topic hints. Malformed identifiers (one element, a
// non-string domain, not an array) are skipped. A non-object entry gives device_id null and an
// empty name.
TEST(DeviceSummary, Shapes) {
  struct Case {
    const char* entry;
    const char* summary;
  };
  const std::vector<Case> cases = {
      {R"j({"id":"d1","name_by_user":"Desk","name":"Lamp 1","manufacturer":"Acme","model":"L1","sw_version":"1.0",)j"
       R"j("area_id":"office","via_device_id":null,"identifiers":[["hue","abc"],["hue","def"]]})j",
       R"j({"device_id":"d1","name":"Desk","manufacturer":"Acme","model":"L1","sw_version":"1.0","area_id":"office",)j"
       R"j("integration_type":"hue","integration_sources":["hue"],"via_device_id":null})j"},
      // An unset user name does not hide the device's own name.
      {R"j({"id":"d2","name_by_user":null,"name":"Plug","identifiers":[]})j",
       R"j({"device_id":"d2","name":"Plug","manufacturer":null,"model":null,"sw_version":null,"area_id":null,)j"
       R"j("integration_type":"unknown","integration_sources":[],"via_device_id":null})j"},
      // ZHA: the identifier's address wins over an "ieee" connection.
      {R"j({"id":"d3","name":"Bulb","identifiers":[["zha","00:11"]],"connections":[["ieee","ff:ff"]]})j",
       R"j({"device_id":"d3","name":"Bulb","manufacturer":null,"model":null,"sw_version":null,"area_id":null,)j"
       R"j("integration_type":"zha","integration_sources":["zha"],"via_device_id":null,"ieee_address":"00:11",)j"
       R"j("zha_trigger_hint":"Use ieee '00:11' for zha_event triggers"})j"},
      // Z-Wave JS: the node id is the field after the home id, also in the long identifier form.
      {R"j({"id":"d4","name":"Lock","identifiers":[["zwave_js","77-5"],["zwave_js","77-5-271:258:3"]]})j",
       R"j({"device_id":"d4","name":"Lock","manufacturer":null,"model":null,"sw_version":null,"area_id":null,)j"
       R"j("integration_type":"zwave_js","integration_sources":["zwave_js"],"via_device_id":null,"node_id":"5"})j"},
      // Zigbee2MQTT through MQTT, with the address after "_0x".
      {R"j({"id":"d5","name":"Button","identifiers":[["mqtt","zigbee2mqtt_0x00124b0022aabbcc"],["zha","x"]]})j",
       R"j({"device_id":"d5","name":"Button","manufacturer":null,"model":null,"sw_version":null,"area_id":null,)j"
       R"j("integration_type":"zha","integration_sources":["mqtt","zha"],"via_device_id":null,"ieee_address":"x",)j"
       R"j("zha_trigger_hint":"Use ieee 'x' for zha_event triggers"})j"},
      {R"j({"id":"d6","name":"Bridge","identifiers":[["mqtt","zigbee2mqtt_bridge"]],"connections":[["ieee"],["mac","aa"]]})j",
       R"j({"device_id":"d6","name":"Bridge","manufacturer":null,"model":null,"sw_version":null,"area_id":null,)j"
       R"j("integration_type":"zigbee2mqtt","integration_sources":["mqtt"],"via_device_id":null,)j"
       R"j("friendly_name":"Bridge","mqtt_topic_hint":"zigbee2mqtt/Bridge/..."})j"},
      {R"j({"id":"d7","identifiers":[["mqtt","plain"], ["one"], [5, "x"], "bad"]})j",
       R"j({"device_id":"d7","name":"","manufacturer":null,"model":null,"sw_version":null,"area_id":null,)j"
       R"j("integration_type":"mqtt","integration_sources":["mqtt"],"via_device_id":null})j"},
      {R"j("not an object")j",
       R"j({"device_id":null,"name":"","manufacturer":null,"model":null,"sw_version":null,"area_id":null,)j"
       R"j("integration_type":"unknown","integration_sources":[],"via_device_id":null})j"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(vexa::json::dump(device_summary(nlohmann::ordered_json::parse(c.entry))), c.summary) << c.entry;
  }
}

// The first summary whose via_device_id is absent or null and whose name holds "bridge" in any
// case wins. "a" has a via device, "b" has no "bridge", so "c" is chosen ahead of the later "d".
// An empty array gives nullptr.
TEST(DeviceSummary, BridgeIsTheFirstRootDeviceNamedBridge) {
  const auto summaries = nlohmann::ordered_json::parse(R"j([
      {"device_id":"a","name":"Bridge child","via_device_id":"x"},
      {"device_id":"b","name":"Lamp"},
      {"device_id":"c","name":"Zigbee2MQTT BRIDGE","via_device_id":null},
      {"device_id":"d","name":"bridge 2","via_device_id":null}])j");
  const auto* bridge = find_bridge_device(summaries);
  ASSERT_NE(bridge, nullptr);
  EXPECT_EQ((*bridge)["device_id"], "c");
  EXPECT_EQ(find_bridge_device(nlohmann::ordered_json::array()), nullptr);
}

}  // namespace
}  // namespace domobridge::tools::registry
