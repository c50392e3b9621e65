// Service listing: filters, paging, display names and field type texts.
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "tools/search/services.hpp"
#include "vexa/json_text.hpp"

namespace domobridge::tools::services {
namespace {

using Json = nlohmann::ordered_json;
using ::testing::ElementsAre;

// Tests turn a fixed raw service listing into paged answers with list_services_data, and check the
// display names and field type texts that answer uses. The listing mixes well-formed domains with
// a domain that has no services, a numeric domain and a bare string, so the filter rules show:
// only three services (switch.toggle, light.turn_on, light.turn_off) are counted, while "empty"
// still appears among the domains. Domains come back sorted, but services keep listing order.
const Json kListing = Json::parse(R"j([
  {"domain": "switch", "services": {"toggle": {"description": "Toggle it"}}},
  {"domain": "light", "services": {
    "turn_on": {"description": "Turn a light on", "target": {"entity": {"domain": "light"}},
                "fields": {"brightness": {"description": "Level", "required": false,
                                          "selector": {"number": {"min": 0, "max": 255}}, "example": 120},
                           "flash_mode": {"selector": {"select": {"options": ["short", {"label": "Long", "value": "long"}]}},
                                          "default": null},
                           "raw": {}}},
    "turn_off": {"description": "Turn a light off"}}},
  {"domain": "empty"},
  {"domain": 5, "services": {"x": {}}},
  "not an object"
])j");

// Offset 0 and limit 2 of a total of 3 leave light.turn_off unreturned, so has_more is true; the
// summary keeps target but omits fields.
TEST(ListServices, SummaryAnswerInFull) {
  params::ListServicesParams p;
  p.limit = 2;
  EXPECT_EQ(vexa::json::dump(list_services_data(kListing, p)),
            R"j({"domains":["empty","light","switch"],)j"
            R"j("services":{"switch.toggle":{"name":"Toggle","description":"Toggle it","domain":"switch","service":"toggle"},)j"
            R"j("light.turn_on":{"name":"Turn On","description":"Turn a light on","domain":"light","service":"turn_on",)j"
            R"j("target":{"entity":{"domain":"light"}}}},)j"
            R"j("total":3,"offset":0,"limit":2,"returned":2,"has_more":true,"detail_level":"summary",)j"
            R"j("filters_applied":{"domain":null,"query":null}})j");
}

TEST(ListServices, FullDetailDescribesFields) {
  params::ListServicesParams p;
  // Full detail adds a fields object: the name is the key with underscores as spaces, description
  // defaults to empty, required to false, and select options shown by label where given.
  p.detail_level = "full";
  p.domain = "light";
  p.limit = 1;
  const Json data = list_services_data(kListing, p);
  EXPECT_EQ(vexa::json::dump(data["services"]["light.turn_on"]["fields"]),
            R"x({"brightness":{"name":"brightness","description":"Level","required":false,"type":"number (0-255)",)x"
            R"j("selector":{"number":{"min":0,"max":255}},"example":120},)j"
            R"x("flash_mode":{"name":"flash mode","description":"","required":false,"type":"select (short, Long)",)x"
            R"j("selector":{"select":{"options":["short",{"label":"Long","value":"long"}]}},"default":null},)j"
            R"j("raw":{"name":"raw","description":"","required":false,"type":"any"}})j");
  // "Full" is not "full": summary objects, the level echoed as given.
  p.detail_level = "Full";
  const Json summary = list_services_data(kListing, p);
  EXPECT_FALSE(summary["services"]["light.turn_on"].contains("fields"));
  EXPECT_EQ(summary["detail_level"], "Full");
}

TEST(ListServices, FiltersAndPaging) {
  params::ListServicesParams p;
  p.query = "TURN ON";  // matches the display name, both sides lower-cased
  Json data = list_services_data(kListing, p);
  EXPECT_EQ(data["total"], 1);
  EXPECT_TRUE(data["services"].contains("light.turn_on"));
  EXPECT_EQ(vexa::json::dump(data["filters_applied"]), R"j({"domain":null,"query":"TURN ON"})j");
  // Domains whose services all fail the query are still listed.
  EXPECT_THAT(data["domains"], ElementsAre("empty", "light", "switch"));

  // The domain filter is case-sensitive and, unlike the query, also narrows the domain list:
  // "Light" leaves both domains and services empty.
  p = {};
  p.domain = "Light";
  data = list_services_data(kListing, p);
  EXPECT_TRUE(data["domains"].empty());
  EXPECT_EQ(data["total"], 0);

  // An offset past the total returns nothing and reports no more.
  p = {};
  p.offset = 100;
  data = list_services_data(kListing, p);
  EXPECT_TRUE(data["services"].empty());
  EXPECT_EQ(data["returned"], 0);
  EXPECT_FALSE(data["has_more"].get<bool>());

  // Limit 0 returns nothing, yet has_more stays true because all three services remain beyond it.
  p = {};
  p.limit = 0;
  data = list_services_data(kListing, p);
  EXPECT_TRUE(data["services"].empty());
  EXPECT_TRUE(data["has_more"].get<bool>());
  EXPECT_EQ(data["limit"], 0);
}

// Words split on underscores and spaces, empty pieces dropped, and each first letter upper-cased
// with Unicode rules, so ß becomes SS.
TEST(ListServices, DisplayNames) {
  EXPECT_EQ(service_display_name("turn_on"), "Turn On");
  EXPECT_EQ(service_display_name("set_hvac_mode"), "Set Hvac Mode");
  EXPECT_EQ(service_display_name("__odd__name_ x"), "Odd Name X");
  EXPECT_EQ(service_display_name("éteindre_ßx"), "Éteindre SSx");
  EXPECT_EQ(service_display_name(""), "");
}

TEST(ListServices, FieldTypeTexts) {
  struct Case {
    const char* selector;
    const char* type;
  };
  // A number shows a range only when both bounds exist; select lists options only when few and all
  // readable, so six options or label-less objects give a bare "select"; entity names its domain
  // only when it is one string.
  const std::vector<Case> cases = {
      {R"j({"number": {"min": 0}})j", "number"},
      {R"j({"number": {"min": 0.5, "max": 10}})j", "number (0.5-10)"},
      {R"j({"select": {"options": ["auto", "heat", "cool"]}})j", "select (auto, heat, cool)"},
      {R"j({"select": {"options": ["a", "b", "c", "d", "e", "f"]}})j", "select"},
      {R"j({"select": {"options": [{"value": 1}, {"value": 2}]}})j", "select"},
      {R"j({"entity": {"domain": "light"}})j", "entity (light)"},
      {R"j({"entity": {"domain": ["light", "switch"]}})j", "entity"},
      {R"j({"color_temp_kelvin": {}, "boolean": {}})j", "boolean"},  // table order decides, not member order
      {R"j({"duration": {}})j", "duration"},
      {R"j({"unknown_kind": {}})j", "any"},
      {R"j("text")j", "any"},
  };
  for (const auto& c : cases) {
    const Json selector = Json::parse(c.selector);
    EXPECT_EQ(field_type_summary(&selector), c.type) << c.selector;
  }
  // No selector at all is typed as any.
  EXPECT_EQ(field_type_summary(nullptr), "any");
}

}  // namespace
}  // namespace domobridge::tools::services
