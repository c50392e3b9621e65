// ha_search_entities, ha_get_state and ha_get_overview against the fake Home Assistant.
#include <algorithm>
#include <tuple>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "client/commands/registry.hpp"
#include "client/pool.hpp"
#include "support/ha_fixture.hpp"
#include "tools/bodies.hpp"
#include "tools/search/overview.hpp"
#include "tools/search/search.hpp"
#include "util/state_list.hpp"

namespace domobridge::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::UnorderedElementsAre;
namespace search = tools::search;
namespace params = tools::params;

class SearchTools : public HaFixture {
 protected:
  SearchTools() {
    ha.set_state(state("light.kitchen", "Kitchen Light", "on", {{"icon", "mdi:lamp"}, {"brightness", 200}}));
    ha.set_state(state("sensor.kitchen_temp", nullptr, "21.5", {{"unit_of_measurement", "°C"}, {"device_class", "temperature"}}));
    ha.set_state(state("light.living", "Living Room Lamp", "off"));
    ha.set_state(state("lights.x", "X"));
    ha.set_state(state("Light.y", "Y"));
    ha.set_state(state("switch.fan", "Ceiling Fan"));
  }

  Json search(params::SearchEntitiesParams p) {
    auto out = search::search_entities(*rest, *ws, *config, p);
    EXPECT_TRUE(out.has_value()) << (out ? "" : out.error().message);
    return out ? *out : Json();
  }

  static params::SearchEntitiesParams query(std::string q) {
    params::SearchEntitiesParams p;
    p.query = std::move(q);
    return p;
  }

  static std::vector<std::string> result_ids(const Json& results) {
    std::vector<std::string> ids;
    for (const auto& r : results) ids.push_back(r["entity_id"].get<std::string>());
    return ids;
  }
};

TEST_F(SearchTools, ExactModeAnswerInFull) {
  EXPECT_EQ(text(search(query("kitchen"))),
            R"j({"data":{"query":"kitchen","results":[)j"
            R"j({"entity_id":"light.kitchen","friendly_name":"Kitchen Light","domain":"light","state":"on","score":80,)j"
            R"j("match_type":"exact_match","essential_attributes":{"icon":"mdi:lamp"}},)j"
            R"j({"entity_id":"sensor.kitchen_temp","friendly_name":"sensor.kitchen_temp","domain":"sensor","state":"21.5",)j"
            R"j("score":80,"match_type":"exact_match","essential_attributes":{"unit_of_measurement":"°C","device_class":"temperature"}}],)j"
            R"j("total_matches":2,"offset":0,"limit":10,"count":2,"has_more":false,"next_offset":null,)j"
            R"j("search_type":"exact_match","success":true},)j" +
                std::string(kParisMetadata) + "}");
}

TEST_F(SearchTools, ExactModeScoresPagesAndDoesNotTrim) {
  // An empty query matches everything; entities without a friendly name equal it and come first.
  Json data = search(query(""))["data"];
  EXPECT_THAT(result_ids(data["results"]),
              ElementsAre("sensor.kitchen_temp", "light.kitchen", "light.living", "lights.x", "Light.y", "switch.fan"));
  EXPECT_EQ(data["results"][0]["score"], 100);
  EXPECT_EQ(data["results"][1]["score"], 80);

  auto p = query("");
  p.limit = 0;
  p.offset = 2;
  data = search(p)["data"];
  EXPECT_EQ(text(data["results"]), "[]");
  EXPECT_EQ(data["limit"], 1);
  EXPECT_EQ(data["count"], 0);
  EXPECT_TRUE(data["has_more"].get<bool>());
  EXPECT_EQ(data["next_offset"], 3);

  EXPECT_EQ(search(query("light.kitchen "))["data"]["total_matches"], 0);
  EXPECT_EQ(search(query("KITCHEN LIGHT"))["data"]["results"][0]["score"], 100);

  p = query("kitchen");
  p.include_attributes = true;
  EXPECT_EQ(text(search(p)["data"]["results"][0]["attributes"]),
            R"j({"icon":"mdi:lamp","brightness":200,"friendly_name":"Kitchen Light"})j");
}

TEST_F(SearchTools, DomainListingForABlankQuery) {
  auto p = query("  ");
  p.domain_filter = "light";
  p.include_attributes = true;  // no effect on a listing
  EXPECT_EQ(text(search(p)),
            R"j({"success":true,"query":"","domain_filter":"light","results":[)j"
            R"j({"entity_id":"light.kitchen","friendly_name":"Kitchen Light","domain":"light","state":"on","score":100,"match_type":"domain_listing"},)j"
            R"j({"entity_id":"light.living","friendly_name":"Living Room Lamp","domain":"light","state":"off","score":100,"match_type":"domain_listing"}],)j"
            R"j("search_type":"domain_listing","note":"Listing all light entities (empty query with domain_filter)",)j"
            R"j("total_matches":2,"offset":0,"limit":10,"count":2,"has_more":false,"next_offset":null})j");
}

TEST_F(SearchTools, DomainFilterNarrowsASearchAndGroups) {
  auto p = query("l");
  p.domain_filter = "light";
  p.group_by_domain = true;
  const Json data = search(p)["data"];
  EXPECT_THAT(result_ids(data["results"]), ElementsAre("light.kitchen", "light.living"));
  EXPECT_EQ(data["domain_filter"], "light");
  EXPECT_EQ(text(data["by_domain"]["light"]), text(data["results"]));
  // domain_filter and by_domain follow success.
  std::vector<std::string> keys;
  for (const auto& [k, v] : data.items()) keys.push_back(k);
  EXPECT_THAT(keys, ElementsAre("query", "results", "total_matches", "offset", "limit", "count", "has_more",
                                "next_offset", "search_type", "success", "domain_filter", "by_domain"));
}

TEST_F(SearchTools, FuzzyModeRanksAndSuggestsOnlyForWeakPages) {
  auto p = query("kitchen light");
  p.exact_match = false;
  Json data = search(p)["data"];
  std::vector<std::string> keys;
  for (const auto& [k, v] : data.items()) keys.push_back(k);
  EXPECT_THAT(keys, ElementsAre("success", "query", "results", "search_type", "total_matches", "offset", "limit",
                                "count", "has_more", "next_offset"));
  EXPECT_EQ(data["results"][0]["entity_id"], "light.kitchen");
  EXPECT_EQ(data["results"][0]["match_type"], "exact_name");

  p.query = "zzzz";
  data = search(p)["data"];
  EXPECT_EQ(text(data["results"]), "[]");
  EXPECT_EQ(text(data["suggestions"]), R"j(["light","switch","sensor","climate","salon"])j");

  p.query = "kitchen light";
  p.offset = 100;  // an empty page asks for suggestions although hits exist
  EXPECT_TRUE(search(p)["data"].contains("suggestions"));
}

TEST_F(SearchTools, FailedOrMalformedStates) {
  ha.on("GET", "/api/states", FakeHa::HttpReply::json({{"message", "boom"}}, 500));
  auto outcome = HaFixture::call(tools::run_ha_search_entities, query("x"));
  ASSERT_FALSE(outcome.has_value());
  EXPECT_EQ(outcome.error().code, -32603);
  EXPECT_THAT(outcome.error().message, HasSubstr("HTTP 500 from GET /api/states"));

  // A reply that is not a list reads as an installation without entities.
  ha.on("GET", "/api/states", FakeHa::HttpReply::json(Json::object()));
  EXPECT_EQ(search(query(""))["data"]["total_matches"], 0);
}

// The state list that the search, overview and deep-search tools read comes from the same single
// request and fails the same way as the JSON answer, also for answers that its fast reader leaves to
// the general parser.
TEST_F(SearchTools, StateListAnswersAsTheJsonAnswerDoes) {
  const std::vector<std::pair<std::string, int>> answers = {
      {R"([{"entity_id":"light.a","attributes":{"friendly_name":"A"}}])", 200},
      {"\xEF\xBB\xBF[{\"entity_id\":\"light.bom\"}]", 200},
      {R"([{"entity_id":"sensor.big","state":18446744073709551616}])", 200},
      {R"({"message":"not a list"})", 200},
      {R"([{"entity_id":"light.a"},])", 200},
      {"[" + std::string(127, '[') + "1" + std::string(127, ']') + "]", 200},
      {"[" + std::string(128, '[') + "1" + std::string(128, ']') + "]", 200},
      {"", 200},
      {R"({"message":"boom"})", 500},
      {"{}", 401},
  };
  for (const auto& [body, status] : answers) {
    SCOPED_TRACE(body);
    ha.on("GET", "/api/states", FakeHa::HttpReply::text(body, status, "application/json"));
    const auto before = ha.requests("GET", "/api/states").size();
    auto list = rest->get_state_list();
    EXPECT_EQ(ha.requests("GET", "/api/states").size(), before + 1);
    auto tree = rest->get_states();
    ASSERT_EQ(list.has_value(), tree.has_value());
    if (!tree) {
      EXPECT_EQ(list.error().message, tree.error().message);
      EXPECT_EQ(list.error().kind, tree.error().kind);
      continue;
    }
    const util::StateList expected = util::StateList::view_of(*tree);
    ASSERT_EQ(list->size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
      EXPECT_EQ((*list)[i].entity_id, expected[i].entity_id);
      EXPECT_EQ(text(util::state_json((*list)[i])), text(util::state_json(expected[i])));
    }
  }
}

// The registry lists that the area search and the overview read from the text of the answer give
// what the JSON command gives, and fail where it fails, however the answer is written.
TEST_F(SearchTools, RegistryTextAnswersAsTheJsonCommandDoes) {
  const std::string list = R"([{"entity_id":"light.caf\u00e9","area_id":null,"device_id":"d1"},{"entity_id":7},3])";
  const std::vector<std::string> answers = {
      R"({"id":{id},"type":"result","success":true,"result":{list}})",
      " {\n \"id\" : {id} , \"type\" : \"result\" , \"success\" : true , \"result\" : {list} } ",
      R"({"type":"result","id":{id},"success":true,"result":{list}})",
      R"({"id":{id},"type":"result","success":true,"result":{list},"extra":{"a":[1]}})",
      R"({"id":{id},"type":"result","success":true,"result":[{"entity_id":"s.big","n":18446744073709551616}]})",
      R"({"id":{id},"type":"result","success":true,"result":{"not":"a list"}})",
      R"({"id":{id},"type":"result","success":true})",
      R"({"id":{id},"type":"result","success":true,"result":{list},"success":false})",
      R"({"id":{id},"type":"result","success":true,"result":{list},})",
      R"({"id":{id},"type":"result","success":false,"error":{"code":"unauthorized","message":"no"}})",
      "\xEF\xBB\xBF" R"({"id":{id},"type":"result","success":true,"result":{list}})",
  };
  for (std::size_t n = 0; n < answers.size(); ++n) {
    const std::string& answer = answers[n];
    SCOPED_TRACE(answer);
    ha.on_command("config/entity_registry/list", [answer, list](const FakeHa::WsCommand& c) {
      std::string text = answer;
      for (auto at = text.find("{id}"); at != std::string::npos; at = text.find("{id}"))
        text.replace(at, 4, std::to_string(c.id));
      if (auto at = text.find("{list}"); at != std::string::npos) text.replace(at, 6, list);
      return FakeHa::WsReply::raw(text);
    });
    auto as_text = ws->command_for_text(ha::commands::entity_registry_list());
    auto as_json = ws->command(ha::commands::entity_registry_list());
    const auto read = search::registry_or_empty<util::EntityEntry>(as_text);
    const auto expected = util::EntityRegistry::of_tree(as_json ? *as_json : Json::array());
    if (n == 0) {
      EXPECT_EQ(read.size(), 3u);
    }
    ASSERT_EQ(read.size(), expected.size());
    for (std::size_t i = 0; i < read.size(); ++i) {
      const util::EntityEntry &a = read.entries()[i], &b = expected.entries()[i];
      EXPECT_EQ(std::tie(a.entity_id.text, a.entity_id.is_text, a.area_id.text, a.area_id.is_text, a.device_id.text,
                         a.device_id.is_text),
                std::tie(b.entity_id.text, b.entity_id.is_text, b.area_id.text, b.area_id.is_text, b.device_id.text,
                         b.device_id.is_text));
    }
    // A message the answer's first bytes do not settle is judged as the JSON command judges it.
    if (!as_json && !as_text) {
      EXPECT_EQ(as_text.error().message, as_json.error().message);
      EXPECT_EQ(as_text.error().remote_code, as_json.error().remote_code);
    }
  }
}

class AreaSearch : public SearchTools {
 protected:
  AreaSearch() {
    ha.on_command("config/area_registry/list",
                  FakeHa::WsReply::result(Json::parse(R"j([{"area_id":"living_room","name":"Living Room"},
                                                          {"area_id":"kitchen","name":"Cuisine"},{"area_id":"hall"}])j")));
    ha.on_command("config/entity_registry/list",
                  FakeHa::WsReply::result(Json::parse(R"j([{"entity_id":"light.living","area_id":null,"device_id":"dev1"},
                                                          {"entity_id":"light.kitchen","area_id":"kitchen"},
                                                          {"entity_id":"sensor.kitchen_temp","area_id":""},
                                                          {"entity_id":"switch.fan","area_id":"living_room"}])j")));
    ha.on_command("config/device_registry/list", FakeHa::WsReply::result(Json::parse(R"j([{"id":"dev1","area_id":"living_room"}])j")));
  }

  static params::SearchEntitiesParams in_area(std::string area, std::string q = "") {
    auto p = query(std::move(q));
    p.area_filter = std::move(area);
    return p;
  }
};

TEST_F(AreaSearch, ListingThroughOwnAndDeviceAreas) {
  const Json out = search(in_area("living"));
  EXPECT_EQ(text(out),
            R"j({"success":true,"area_filter":"living","area_names":["Living Room"],"total_matches":2,"results":[)j"
            R"j({"entity_id":"light.living","friendly_name":"Living Room Lamp","domain":"light","state":"off","score":100,)j"
            R"j("match_type":"area_listing","essential_attributes":{}},)j"
            R"j({"entity_id":"switch.fan","friendly_name":"Ceiling Fan","domain":"switch","state":"on","score":100,)j"
            R"j("match_type":"area_listing","essential_attributes":{}}],)j"
            R"j("by_domain":{"light":[{"entity_id":"light.living","friendly_name":"Living Room Lamp","domain":"light",)j"
            R"j("state":"off","score":100,"match_type":"area_listing","essential_attributes":{}}],)j"
            R"j("switch":[{"entity_id":"switch.fan","friendly_name":"Ceiling Fan","domain":"switch","state":"on",)j"
            R"j("score":100,"match_type":"area_listing","essential_attributes":{}}]},)j"
            R"j("search_type":"area_only","offset":0,"limit":10,"count":2,"has_more":false,"next_offset":null})j");
  EXPECT_THAT(command_types(), UnorderedElementsAre("config/area_registry/list", "config/entity_registry/list",
                                                    "config/device_registry/list"));
}

TEST_F(AreaSearch, MatchesAreaIdsAndSearchesWithBm25) {
  // "Kitchen" equals the area id "kitchen"; an entry with an empty area is not placed.
  EXPECT_THAT(result_ids(search(in_area("Kitchen"))["results"]), ElementsAre("light.kitchen"));

  auto p = in_area("living room", "lamp");
  p.exact_match = true;  // area searches rank with BM25 whatever exact_match says
  const Json out = search(p);
  EXPECT_EQ(out["search_type"], "area_filtered_query");
  EXPECT_THAT(result_ids(out["results"]), ElementsAre("light.living"));
  EXPECT_EQ(out["results"][0]["match_type"], "area_filtered");
  EXPECT_FALSE(out.contains("suggestions"));
  EXPECT_FALSE(out.contains("metadata"));
}

TEST_F(AreaSearch, NoMatchingAreaListsTheKnownOnes) {
  EXPECT_EQ(text(search(in_area("garage"))),
            R"j({"success":true,"area_filter":"garage","total_matches":0,"results":[],"search_type":"area_only",)j"
            R"j("message":"No area matching 'garage' found","available_areas":["Living Room","Cuisine"]})j");
  EXPECT_TRUE(ha.requests("GET", "/api/states").empty());
}

TEST_F(AreaSearch, UnreadableRegistriesCountAsEmpty) {
  ha.on_command("config/device_registry/list", FakeHa::WsReply::error("unknown_error", "down"));
  EXPECT_THAT(result_ids(search(in_area("living"))["results"]), ElementsAre("switch.fan"));
  ha.on_command("config/area_registry/list", [](const FakeHa::WsCommand& c) {
    return FakeHa::WsReply::raw(R"({"id":)" + std::to_string(c.id) + R"(,"type":"result","success":true,"result":[{"area_id":"kitchen"},]})");
  });
  EXPECT_EQ(text(search(in_area("kitchen"))),
            R"j({"success":true,"area_filter":"kitchen","total_matches":0,"results":[],"search_type":"area_only",)j"
            R"j("message":"No area matching 'kitchen' found","available_areas":[]})j");
}

TEST_F(SearchTools, CatalogueRoutesTheCallToTheBody) {
  const tools::ToolCatalog catalog = tools::build_tool_catalog();
  const tools::ToolEntry* entry = catalog.find("ha_search_entities");
  ASSERT_NE(entry, nullptr);
  tools::ToolCallContext ctx;
  ctx.server = &server();
  ctx.name = "ha_search_entities";
  ctx.arguments = std::make_shared<const Json>(Json{{"query", "fan"}, {"limit", "1"}});
  auto outcome = (*entry->route)(ctx);
  ASSERT_TRUE(outcome.has_value()) << outcome.error().message;
  const Json result = Json::parse(*outcome);
  EXPECT_FALSE(result["isError"].get<bool>());
  const Json answer = Json::parse(result["content"][0]["text"].get<std::string>());
  EXPECT_EQ(answer["data"]["results"][0]["entity_id"], "switch.fan");
  EXPECT_EQ(answer["data"]["limit"], 1);
}

// ---- ha_get_state ----

class GetState : public SearchTools {
 protected:
  Json get(Json entity_id) {
    params::GetStateParams p;
    p.entity_id = std::move(entity_id);
    auto out = search::get_state(*rest, p);
    EXPECT_TRUE(out.has_value()) << (out ? "" : out.error().message);
    return out ? *out : Json();
  }
};

TEST_F(GetState, OneEntityIsTheStateObjectWithSuccess) {
  const std::string expected =
      R"j({"data":{"entity_id":"light.living","state":"off","attributes":{"friendly_name":"Living Room Lamp"},)j"
      R"j("success":true},)j" + std::string(kParisMetadata) + "}";
  EXPECT_EQ(text(get("light.living")), expected);
  // Repeats are fetched once and still give the single shape.
  ha.clear_records();
  EXPECT_EQ(text(get(" light.living , light.living,")), expected);
  EXPECT_EQ(text(get(Json::array({"light.living", "light.living", 5, nullptr}))), expected);
  EXPECT_EQ(ha.requests("GET", "/api/states/light.living").size(), 2u);
}

TEST_F(GetState, RefusesEmptyAndOversizedRequests) {
  const std::string empty =
      R"j({"success":false,"error":{"code":"VALIDATION_INVALID_PARAMETER","message":"entity_id must be a non-empty string )j"
      R"j(or list of entity ID strings","suggestion":"Provide one or more entity IDs separated by commas or as a JSON array"}})j";
  for (const Json& value : {Json(""), Json(" , ,"), Json::array(), Json::array({1, 2}), Json(5), Json::object(), Json(nullptr)}) {
    EXPECT_EQ(text(get(value)), empty) << value;
  }
  Json many = Json::array();
  for (int i = 0; i < 101; ++i) many.push_back("light.kitchen");
  EXPECT_EQ(text(get(many)),
            R"j({"success":false,"error":{"code":"VALIDATION_INVALID_PARAMETER","message":"Too many entity IDs: 101 exceeds )j"
            R"j(maximum of 100","suggestion":"Batch into smaller groups of 100 or fewer entity IDs"}})j");
  EXPECT_TRUE(ha.requests().empty());
}

TEST_F(GetState, BatchKeepsRequestOrderAndReportsEachFailure) {
  const Json out = get(Json::array({"switch.fan", "light.nope", "light.kitchen"}))["data"];
  EXPECT_TRUE(out["success"].get<bool>());
  std::vector<std::string> keys;
  for (const auto& [k, v] : out["states"].items()) keys.push_back(k);
  EXPECT_THAT(keys, ElementsAre("switch.fan", "light.kitchen"));
  EXPECT_EQ(out["count"], 2);
  EXPECT_EQ(out["error_count"], 1);
  const Json& error = out["errors"][0];
  EXPECT_EQ(error["entity_id"], "light.nope");
  EXPECT_EQ(error["error"]["code"], "ENTITY_NOT_FOUND");
  EXPECT_THAT(error["error"]["message"].get<std::string>(), HasSubstr("HTTP 404"));
  EXPECT_EQ(text(error["error"]["suggestions"]),
            R"j(["Verify the entity_id is correct","Use ha_search_entities() to find valid entity IDs"])j");
  EXPECT_EQ(text(out["suggestions"]), R"j(["Use ha_search_entities() to find correct entity IDs"])j");
  EXPECT_TRUE(out["partial"].get<bool>());

  const Json none = get("light.a,light.b")["data"];
  EXPECT_FALSE(none["success"].get<bool>());
  EXPECT_EQ(text(none["states"]), "{}");
  EXPECT_EQ(none["count"], 0);
  EXPECT_EQ(none["error_count"], 2);
  EXPECT_FALSE(none.contains("partial"));
}

TEST_F(GetState, NotFoundIsDecidedByStatusNotByText) {
  EXPECT_EQ(text(get("light.nope")),
            R"j({"success":false,"error":{"code":"ENTITY_NOT_FOUND","message":"Entity 'light.nope' not found",)j"
            R"j("suggestion":"Use ha_search_entities to find the correct entity ID"}})j");
  // A server error whose text mentions 404 is not a missing entity.
  ha.on("GET", "/api/states/sensor.err404", FakeHa::HttpReply::text("upstream 404 not found", 500));
  params::GetStateParams p;
  p.entity_id = "sensor.err404";
  auto single = search::get_state(*rest, p);
  ASSERT_FALSE(single.has_value());
  EXPECT_THAT(single.error().message, HasSubstr("HTTP 500"));
  EXPECT_EQ(get(Json::array({"sensor.err404", "light.kitchen"}))["data"]["errors"][0]["error"]["code"], "INTERNAL_ERROR");
}

TEST_F(GetState, RefusedTokenFailsOneAndMarksABatch) {
  rest = make_rest("wrong-token");
  auto outcome = HaFixture::call(tools::run_ha_get_state, params::GetStateParams{"light.kitchen"});
  ASSERT_FALSE(outcome.has_value());
  EXPECT_EQ(outcome.error().code, -32603);
  EXPECT_EQ(outcome.error().message, "Authentication failed (401) — check your access token");
  const Json batch = get("light.kitchen,switch.fan")["data"];
  EXPECT_EQ(batch["errors"][0]["error"]["code"], "AUTH_INVALID_TOKEN");
  EXPECT_EQ(batch["errors"][1]["error"]["code"], "AUTH_INVALID_TOKEN");
}

TEST_F(GetState, IdsAreOnePathSegment) {
  get("../config");
  const auto requests = ha.requests();
  ASSERT_FALSE(requests.empty());
  EXPECT_EQ(requests.front().path, "/api/states/..%2Fconfig");
}

// ---- ha_get_overview ----

TEST_F(SearchTools, OverviewSendsEightRequestsAndAbsorbsOtherFailures) {
  ha.on_command("repairs/list_issues", FakeHa::WsReply::error("unknown_error", "nope"));
  auto out = search::get_overview(*rest, *ws, *config, params::GetOverviewParams{});
  ASSERT_TRUE(out.has_value());
  EXPECT_EQ((*out)["system_summary"]["total_entities"], 6);
  EXPECT_EQ((*out)["system_info"]["base_url"], ha.url());
  EXPECT_EQ((*out)["repair_count"], 0);
  EXPECT_EQ(ha.requests("GET", "/api/states").size(), 1u);
  EXPECT_EQ(ha.requests("GET", "/api/config").size(), 1u);
  EXPECT_EQ(ha.requests("GET", "/api/services").size(), 1u);
  EXPECT_THAT(command_types(),
              UnorderedElementsAre("config/entity_registry/list", "config/device_registry/list", "config/area_registry/list",
                                   "persistent_notification/get", "repairs/list_issues"));
}

// The three registries fetched as text place the entities as the same lists held as JSON do.
TEST_F(SearchTools, OverviewPlacesEntitiesByTheRegistriesItFetches) {
  const Json areas = Json::parse(R"j([{"area_id":"kitchen","name":"Cuisine"},{"area_id":"hall"},{"name":"No id"},5])j");
  const Json devices = Json::parse(R"j([{"id":"d1","area_id":"hall"},{"id":"d2","area_id":""},{"id":3,"area_id":"kitchen"}])j");
  const Json entities = Json::parse(R"j([{"entity_id":"light.kitchen","area_id":"kitchen"},
      {"entity_id":"light.living","area_id":null,"device_id":"d1"},{"entity_id":"switch.fan","device_id":"d2"},
      {"entity_id":"sensor.x","area_id":"garage"},{"entity_id":"light.kitchen","area_id":"hall"}])j");
  ha.on_command("config/area_registry/list", FakeHa::WsReply::result(areas));
  ha.on_command("config/device_registry/list", FakeHa::WsReply::result(devices));
  ha.on_command("config/entity_registry/list", FakeHa::WsReply::result(entities));
  params::GetOverviewParams p;
  p.detail_level = "standard";
  auto out = search::get_overview(*rest, *ws, *config, p);
  ASSERT_TRUE(out.has_value());
  search::OverviewSources sources;
  sources.area_registry = areas;
  sources.device_registry = devices;
  sources.entity_registry = entities;
  const Json expected = search::build_overview(sources, p, "u");
  EXPECT_EQ(text((*out)["area_analysis"]),
            R"j({"hall":{"name":"hall","count":2,"domains":{"light":2}},"garage":{"name":"garage","count":1,"domains":{"sensor":1}},)j"
            R"j("kitchen":{"name":"Cuisine","count":0,"domains":{}}})j");
  EXPECT_EQ(text((*out)["area_analysis"]), text(expected["area_analysis"]));
  EXPECT_EQ((*out)["system_summary"]["total_areas"], 4);
}

TEST_F(SearchTools, OverviewShowsTheAddressWithoutItsUserInfo) {
  config->ha_url = "http://user:password@127.0.0.1:" + std::to_string(ha.port());
  const std::string text = result_text(call_tool("ha_get_overview"));
  const Json out = Json::parse(text);
  EXPECT_EQ(out["system_info"]["base_url"], "http://***@127.0.0.1:" + std::to_string(ha.port()));
  EXPECT_EQ(text.find("password"), std::string::npos);
}

TEST_F(SearchTools, OverviewReportsUnreachableStatesInsteadOfAnEmptyHome) {
  ha.on("GET", "/api/states", FakeHa::HttpReply::dropping());
  auto outcome = HaFixture::call(tools::run_ha_get_overview, params::GetOverviewParams{});
  ASSERT_FALSE(outcome.has_value());
  EXPECT_EQ(outcome.error().code, -32603);
  EXPECT_THAT(outcome.error().message, HasSubstr("entity states are unavailable"));
}

}  // namespace
}  // namespace domobridge::testing
