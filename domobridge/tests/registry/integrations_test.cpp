// ha_get_integration, ha_set_integration_enabled and ha_delete_config_entry against the fake's
// config entries and options flows.
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "registry_test_support.hpp"
#include "tools/config/integrations.hpp"

namespace domobridge::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// A complete entry. A listing summary drops options and version but keeps
// pref_disable_new_entities; a lookup by entry_id returns all of it.
const Json kHue = {{"entry_id", "e1"},
                   {"domain", "hue"},
                   {"title", "Living Room Lights"},
                   {"state", "loaded"},
                   {"source", "user"},
                   {"supports_options", true},
                   {"supports_unload", true},
                   {"disabled_by", nullptr},
                   {"options", {{"allow_groups", true}}},
                   {"pref_disable_new_entities", false},
                   {"version", 1}};
// supports_options is the text "yes", not a boolean, so the summary gives false and no options
// flow is started for it. The missing source becomes null, and pref_disable_polling is kept.
const Json kZwave = {{"entry_id", "e2"}, {"domain", "zwave_js"}, {"title", "Z-Wave"}, {"state", "setup_retry"},
                     {"supports_options", "yes"}, {"pref_disable_polling", true}};
// Domain in capitals, matched by the case-blind domain filter. Its numeric state is passed through
// in the summary but counted as unknown in state_summary.
const Json kGarden = {{"entry_id", "e3"}, {"domain", "Hue"}, {"title", "Garden"}, {"state", 7}};

// Adds the fake's config-entry and options-flow handling to the registry fixture.
class Integrations : public RegistryFixture {
 protected:
  // Built on ha; set_entries, script_options and set_require_restart steer what it answers.
  ConfigFlows flows{ha};
};

// With no arguments every entry is listed, with limit 50 and offset 0. The fourth entry is a plain
// string: it still counts toward total and comes out as a summary of nulls and falses.
// state_summary counts state texts; 7 and the string entry have none, giving unknown 2.
TEST_F(Integrations, ListsSummariesWithStateCounts) {
  flows.set_entries(Json::array({kHue, kZwave, kGarden, "odd"}));
  EXPECT_EQ(result_text(call_tool("ha_get_integration")), R"j({
  "success": true,
  "total": 4,
  "offset": 0,
  "limit": 50,
  "returned": 4,
  "has_more": false,
  "entries": [
    {
      "entry_id": "e1",
      "domain": "hue",
      "title": "Living Room Lights",
      "state": "loaded",
      "source": "user",
      "supports_options": true,
      "supports_unload": true,
      "disabled_by": null,
      "pref_disable_new_entities": false
    },
    {
      "entry_id": "e2",
      "domain": "zwave_js",
      "title": "Z-Wave",
      "state": "setup_retry",
      "source": null,
      "supports_options": false,
      "supports_unload": false,
      "disabled_by": null,
      "pref_disable_polling": true
    },
    {
      "entry_id": "e3",
      "domain": "Hue",
      "title": "Garden",
      "state": 7,
      "source": null,
      "supports_options": false,
      "supports_unload": false,
      "disabled_by": null
    },
    {
      "entry_id": null,
      "domain": null,
      "title": null,
      "state": null,
      "source": null,
      "supports_options": false,
      "supports_unload": false,
      "disabled_by": null
    }
  ],
  "state_summary": {
    "loaded": 1,
    "setup_retry": 1,
    "unknown": 2
  },
  "query": null
})j");
  // Listing takes a single GET of the entry list and no per-entry requests.
  EXPECT_THAT(ha.requests(), ::testing::SizeIs(1));
  EXPECT_EQ(ha.requests().at(0).target, "/api/config/config_entries/entry");
}

// domain HUE matches hue and Hue. The filter is echoed lower-cased, but the blank query, which
// filters nothing, is echoed as given. A domain filter adds options to each summary, {} for an
// entry without them. state_summary counts only the two filtered entries, before paging.
TEST_F(Integrations, DomainFilterIgnoresLetterCaseAndAddsOptions) {
  flows.set_entries(Json::array({kHue, kZwave, kGarden, "odd"}));
  EXPECT_EQ(answer("ha_get_integration", {{"domain", "HUE"}, {"query", "  "}}),
            R"j({"success":true,"total":2,"offset":0,"limit":50,"returned":2,"has_more":false,"entries":[)j"
            R"j({"entry_id":"e1","domain":"hue","title":"Living Room Lights","state":"loaded","source":"user",)j"
            R"j("supports_options":true,"supports_unload":true,"disabled_by":null,"options":{"allow_groups":true},)j"
            R"j("pref_disable_new_entities":false},)j"
            R"j({"entry_id":"e3","domain":"Hue","title":"Garden","state":7,"source":null,"supports_options":false,)j"
            R"j("supports_unload":false,"disabled_by":null,"options":{}}],)j"
            R"j("state_summary":{"loaded":1,"unknown":1},"query":"  ","domain_filter":"hue"})j");
  // include_options alone adds options to every summary.
  EXPECT_EQ(result_json(call_tool("ha_get_integration", {{"include_options", true}}))["entries"][1]["options"], Json::object());
}

// Paging over 60 entries: (limit, offset) -> returned, has_more and the first entry's id.
TEST_F(Integrations, PagingTable) {
  // Sixty entries, e0 to e59, all loaded, so total and the summary are known in advance.
  Json entries = Json::array();
  for (int i = 0; i < 60; ++i) entries.push_back({{"entry_id", "e" + std::to_string(i)}, {"domain", "d"}, {"state", "loaded"}});
  flows.set_entries(entries);
  // One row: the arguments, then the expected returned count, has_more, and the first entry id or
  // null when the page is empty.
  struct Case {
    Json arguments;
    std::uint64_t returned;
    bool has_more;
    const char* first;
  };
  // Used as a limit so that offset plus limit would wrap past 2^64 without saturation.
  const std::uint64_t max = std::numeric_limits<std::uint64_t>::max();
  // has_more is true exactly when offset + limit is below 60: 55 + 3 = 58 gives true, 0 + 0 gives
  // true with nothing returned, 1000 + 50 gives false. With limit max and offset 1 the sum
  // saturates instead of wrapping to 0, so 59 entries come back. The texts "5" and "58" are read
  // as numbers, leaving e58 and e59.
  const std::vector<Case> cases = {
      {Json::object(), 50, true, "e0"},
      {{{"offset", 50}}, 10, false, "e50"},
      {{{"offset", 55}, {"limit", 3}}, 3, true, "e55"},
      {{{"offset", 60}}, 0, false, nullptr},
      {{{"offset", 1000}}, 0, false, nullptr},
      {{{"limit", 0}}, 0, true, nullptr},
      {{{"limit", 0}, {"offset", 60}}, 0, false, nullptr},
      {{{"limit", max}, {"offset", 1}}, 59, false, "e1"},  // offset + limit saturates
      {{{"limit", "5"}, {"offset", "58"}}, 2, false, "e58"},
  };
  for (const Case& c : cases) {
    // Prints the failing row's arguments.
    SCOPED_TRACE(text(c.arguments));
    const Json out = result_json(call_tool("ha_get_integration", c.arguments));
    // total is the count before paging, so it stays 60 in every row.
    EXPECT_EQ(out["total"], 60);
    EXPECT_EQ(out["returned"], c.returned);
    EXPECT_EQ(out["entries"].size(), c.returned);
    EXPECT_EQ(out["has_more"], c.has_more);
    // Rows with an empty page carry no first id.
    if (c.first) {
      EXPECT_EQ(out["entries"][0]["entry_id"], c.first);
    }
    EXPECT_EQ(out["state_summary"], Json({{"loaded", 60}}));  // counted over all, not the page
  }
}

// The query: exact substring matches score 100; fuzzy ones need a partial_ratio of 70; best first,
// ties in listing order.
TEST_F(Integrations, QueryTable) {
  // Six entries in which the query meets titles, domains, a misspelling and letter case in turn.
  flows.set_entries(Json::array({
      {{"entry_id", "a"}, {"domain", "hue"}, {"title", "Philips Hue Bridge"}},
      {{"entry_id", "b"}, {"domain", "met"}, {"title", "Home weather"}},
      {{"entry_id", "c"}, {"domain", "lifx"}, {"title", "Living Room Lights"}},
      {{"entry_id", "d"}, {"domain", "light_switch"}, {"title", "Lamp"}},
      {{"entry_id", "e"}, {"domain", "tuya"}, {"title", "Ligth strip"}},
      {{"entry_id", "f"}, {"domain", "zha"}, {"title", "ZIGBEE"}},
  }));
  // A row: the arguments and the expected entry ids in result order.
  struct Case {
    Json arguments;
    std::vector<std::string> ids;
  };
  // "light" hits c by its title and d by its domain. e's "ligth" contains no such substring and
  // needs exact_match false to pass on its fuzzy score. exact_match given as the text "no" counts
  // as false, letting "wether" match "Home weather". c precedes d because ties keep listing order.
  const std::vector<Case> cases = {
      {{{"query", "light"}}, {"c", "d"}},                         // title and domain substrings
      {{{"query", "LIGHT"}}, {"c", "d"}},                         // the query is lower-cased
      {{{"query", "zigbee"}}, {"f"}},                             // so are titles
      {{{"query", "light"}, {"exact_match", false}}, {"c", "d", "e"}},  // "ligth" resembles it
      {{{"query", "wether"}}, {}},
      {{{"query", "wether"}, {"exact_match", "no"}}, {"b"}},
      {{{"query", "qqqq"}, {"exact_match", false}}, {}},
      {{{"query", " "}}, {"a", "b", "c", "d", "e", "f"}},          // blank: no filter
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(text(c.arguments));
    const Json out = result_json(call_tool("ha_get_integration", c.arguments));
    std::vector<std::string> ids;
    // Each result is one entry summary; only its id is compared.
    for (const Json& e : out["entries"]) ids.push_back(e["entry_id"]);
    EXPECT_EQ(ids, c.ids);
    // The query is echoed as given, capitals and blanks included.
    EXPECT_EQ(out["query"], c.arguments["query"]);
  }
}

// Calls the filter directly with summaries, a query and the exact flag. false here lets the fuzzy
// match in, as exact_match false does for the tool.
TEST(FilterConfigEntries, OrdersByScoreKeepingTiesInListOrder) {
  using tools::integrations::filter_config_entries;
  // Domain x matches none of the queries, so only the title decides.
  auto summary = [](const char* id, const char* title) { return Json{{"entry_id", id}, {"domain", "x"}, {"title", title}}; };
  // "ligth" scores below the exact matches; the two exact matches keep their order.
  const std::vector<Json> kept =
      filter_config_entries({summary("1", "ligth"), summary("2", "light bar"), summary("3", "LIGHT")}, "Light", false);
  std::vector<std::string> ids;
  for (const Json& s : kept) ids.push_back(s["entry_id"]);
  // "light bar" and "LIGHT" both contain the lower-cased query and keep their input order; "ligth"
  // follows on its lower fuzzy score.
  EXPECT_THAT(ids, ElementsAre("2", "3", "1"));
  // An empty query is contained in every text.
  EXPECT_EQ(filter_config_entries({summary("1", "a"), Json("odd")}, "", true).size(), 2u);
}

// A lookup by entry_id returns the whole stored entry, options and version included. With
// include_schema it also starts an options flow to read its data_schema.
TEST_F(Integrations, OneEntryWithItsOptionsSchema) {
  // kZwave comes first, so e1 is found by its id, not by its place in the list.
  flows.set_entries(Json::array({kZwave, kHue}));
  // Scripts e1's options flow to reply with a form whose data_schema becomes options_schema.
  flows.script_options("e1", {{{"type", "form"}, {"step_id", "init"}, {"data_schema", Json::array({{{"name", "allow_groups"}}})}}});
  // domain and query play no part with an entry id.
  EXPECT_EQ(result_text(call_tool("ha_get_integration", {{"entry_id", "e1"}, {"include_schema", true}, {"domain", "x"}, {"query", "y"}})),
            R"j({
  "success": true,
  "entry_id": "e1",
  "entry": {
    "entry_id": "e1",
    "domain": "hue",
    "title": "Living Room Lights",
    "state": "loaded",
    "source": "user",
    "supports_options": true,
    "supports_unload": true,
    "disabled_by": null,
    "options": {
      "allow_groups": true
    },
    "pref_disable_new_entities": false,
    "version": 1
  },
  "options_schema": [
    {
      "name": "allow_groups"
    }
  ]
})j");
  // The flow is started with the entry id as handler.
  EXPECT_EQ(ha.requests("POST", "/api/config/config_entries/options/flow").at(0).body, R"j({"handler":"e1"})j");
  // The flow, started only to read the schema, is then aborted under the id the fake gave it.
  EXPECT_EQ(ha.requests("DELETE", "/api/config/config_entries/options/flow/flow-1").size(), 1u);
  // No flow is left open.
  EXPECT_TRUE(flows.open_flows().empty());
}

// Cases where options_schema is left out or null.
TEST_F(Integrations, OptionsSchemaEdgeCases) {
  flows.set_entries(Json::array({kHue, kZwave}));
  // Without include_schema, and for an entry whose supports_options is not the boolean true, no flow.
  EXPECT_EQ(result_json(call_tool("ha_get_integration", {{"entry_id", "e1"}})).contains("options_schema"), false);
  EXPECT_EQ(result_json(call_tool("ha_get_integration", {{"entry_id", "e2"}, {"include_schema", true}})).contains("options_schema"), false);
  // Neither call started a flow.
  EXPECT_TRUE(ha.requests("POST", "/api/config/config_entries/options/flow").empty());

  // A flow that cannot be started leaves the schema out (the fake knows no flow for e1 yet).
  EXPECT_EQ(answer("ha_get_integration", {{"entry_id", "e1"}, {"include_schema", true}}).find("options_schema"), std::string::npos);

  // A reply without data_schema gives null; without flow_id nothing is aborted.
  flows.script_options("e1", {{{"type", "menu"}, {"flow_id", nullptr}}});
  // Clears the requests so the count below covers this call alone.
  ha.clear_records();
  // A menu reply with no data_schema yields options_schema null, not a missing key.
  EXPECT_EQ(result_json(call_tool("ha_get_integration", {{"entry_id", "e1"}, {"include_schema", true}}))["options_schema"], nullptr);
  // flow_id is null, so there is nothing to abort.
  EXPECT_TRUE(ha.requests("DELETE", "/api/config/config_entries/options/flow/flow-1").empty());
  // Only the entry listing and the flow start were sent.
  EXPECT_EQ(ha.requests().size(), 2u);
}

// Entry ids are compared as given, so E1 does not find e1. A missing entry is a success:false
// object, while a failed listing is a -32603 error.
TEST_F(Integrations, MissingEntryAndFailedListing) {
  flows.set_entries(Json::array({kHue}));
  EXPECT_EQ(answer("ha_get_integration", {{"entry_id", "E1"}}),
            R"j({"success":false,"error":{"code":"RESOURCE_NOT_FOUND","message":"Config entry not found: E1",)j"
            R"j("suggestion":"Use ha_get_integration() without entry_id to see all config entries"},"entry_id":"E1"})j");

  ha.on("GET", "/api/config/config_entries/entry", FakeHa::HttpReply::text("boom", 500));
  // The HTTP status, method, path and body end up in the error text.
  EXPECT_EQ(answer("ha_get_integration"), "error -32603: HTTP 500 from GET /api/config/config_entries/entry: boom");
}

// Enabling and disabling both use the WebSocket config_entries/disable command, with disabled_by
// "user" or null.
TEST_F(Integrations, EnablesAndDisables) {
  flows.set_entries(Json::array({kHue}));
  // enabled as the text "no" is read as false. With no restart required, the note says the
  // integration was unloaded.
  EXPECT_EQ(answer("ha_set_integration_enabled", {{"entry_id", "e1"}, {"enabled", "no"}}),
            R"j({"success":true,"message":"Integration disabled successfully","entry_id":"e1","enabled":false,)j"
            R"j("require_restart":false,"note":"Integration has been unloaded."})j");
  // The fake's entry now carries disabled_by user.
  EXPECT_EQ(flows.entries()[0]["disabled_by"], "user");
  // Makes the fake answer with require_restart true.
  flows.set_require_restart(true);
  EXPECT_EQ(answer("ha_set_integration_enabled", {{"entry_id", "e1"}, {"enabled", true}}),
            R"j({"success":true,"message":"Integration enabled successfully","entry_id":"e1","enabled":true,)j"
            R"j("require_restart":true,"note":"Home Assistant restart required for changes to take effect."})j");
  // Command ids count up from 1 across calls. Enabling sends disabled_by null rather than leaving
  // the field out.
  EXPECT_THAT(ha.ws_commands_raw(),
              ElementsAre(R"j({"id":1,"type":"config_entries/disable","entry_id":"e1","disabled_by":"user"})j",
                          R"j({"id":2,"type":"config_entries/disable","entry_id":"e1","disabled_by":null})j"));

  // Only the boolean true is a restart; a refusal fails the call.
  ha.on_command("config_entries/disable", FakeHa::WsReply::result({{"require_restart", 1}}));
  // require_restart 1 is not the boolean true, so there is no restart and the note says loaded.
  EXPECT_THAT(answer("ha_set_integration_enabled", {{"entry_id", "e1"}, {"enabled", true}}),
              HasSubstr(R"("require_restart":false,"note":"Integration has been loaded.")"));
  ha.on_command("config_entries/disable", FakeHa::WsReply::error("not_found", "Config entry not found"));
  // A WebSocket error ends the call with -32603 and the command's failure text.
  EXPECT_EQ(answer("ha_set_integration_enabled", {{"entry_id", "x"}, {"enabled", true}}),
            "error -32603: " + ws_failed("config_entries/disable", "not_found", "Config entry not found"));
}

// Deletion needs confirm to read as true; otherwise the call is refused before any request.
TEST_F(Integrations, DeletesOnlyWhenConfirmed) {
  flows.set_entries(Json::array({kHue, kZwave}));
  // The suggestion and the warning carry the same text.
  const std::string not_confirmed =
      R"j({"success":false,"error":{"code":"VALIDATION_INVALID_PARAMETER","message":"Deletion not confirmed. Set confirm=true to proceed.",)j"
      R"j("suggestion":"This will permanently delete the config entry. This cannot be undone."},"entry_id":"e1",)j"
      R"j("warning":"This will permanently delete the config entry. This cannot be undone."})j";
  EXPECT_EQ(answer("ha_delete_config_entry", {{"entry_id", "e1"}}), not_confirmed);
  // The text "off" reads as false.
  EXPECT_EQ(answer("ha_delete_config_entry", {{"entry_id", "e1"}, {"confirm", "off"}}), not_confirmed);
  // Neither refusal sent a request.
  EXPECT_TRUE(ha.requests().empty());

  // The text "yes" reads as true; the DELETE went through and the fake dropped e1.
  EXPECT_EQ(answer("ha_delete_config_entry", {{"entry_id", "e1"}, {"confirm", "yes"}}),
            R"j({"success":true,"message":"Config entry deleted successfully","entry_id":"e1","deleted":true,)j"
            R"j("require_restart":false,"note":"The integration has been permanently removed."})j");
  // Only kZwave remains.
  EXPECT_EQ(flows.entries().size(), 1u);
  flows.set_require_restart(true);
  // With require_restart true, the note asks for a restart.
  EXPECT_THAT(answer("ha_delete_config_entry", {{"entry_id", "e2"}, {"confirm", true}}),
              HasSubstr(R"("require_restart":true,"note":"Home Assistant restart required to complete removal.")"));

  // Only the boolean true counts.
  ha.on("DELETE", "/api/config/config_entries/entry/e9", FakeHa::HttpReply::json({{"require_restart", "yes"}}));
  // The text "yes" in require_restart is not the boolean true.
  EXPECT_THAT(answer("ha_delete_config_entry", {{"entry_id", "e9"}, {"confirm", true}}), HasSubstr(R"("require_restart":false)"));
  // A refused delete fails the call.
  EXPECT_EQ(answer("ha_delete_config_entry", {{"entry_id", "gone"}, {"confirm", true}}),
            R"(error -32603: HTTP 404 from DELETE /api/config/config_entries/entry/gone: {"message":"Invalid entry specified"})");
}

// The entry id is one path segment: it cannot reach another resource.
TEST_F(Integrations, EntryIdCannotChangeTheDeletedPath) {
  // Gives the path a real target, so the 404 below shows the path did not reach it.
  ha.set_state(state("light.x"));
  flows.set_entries(Json::array({kHue}));
  // Slashes in the id are percent-encoded, so the whole id stays one segment and matches no entry.
  EXPECT_THAT(answer("ha_delete_config_entry", {{"entry_id", "../../states/light.x"}, {"confirm", true}}),
              HasSubstr("error -32603: HTTP 404"));
  ASSERT_EQ(ha.requests().size(), 1u);
  // Each slash became %2F, while the dots stay as they are.
  EXPECT_EQ(ha.requests().at(0).target, "/api/config/config_entries/entry/..%2F..%2Fstates%2Flight.x");
  // kHue is still there; nothing else was deleted.
  EXPECT_EQ(flows.entries().size(), 1u);

  ha.clear_records();
  // A segment of just ".." is refused before any request, since the encoding above leaves dots
  // unchanged.
  EXPECT_EQ(answer("ha_delete_config_entry", {{"entry_id", ".."}, {"confirm", true}}),
            R"(error -32603: invalid URL path segment "..")");
  EXPECT_TRUE(ha.requests().empty());
}

}  // namespace
}  // namespace domobridge::testing
