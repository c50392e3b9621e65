// ha_get_entity_exposure against the fake Home Assistant.
#include <string>
#include <utility>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "fake_ha/utility.hpp"
#include "support/ha_fixture.hpp"
#include "tools/control/voice.hpp"

namespace domobridge::testing {
namespace {

namespace voice = tools::voice;

// This note is appended only when has_custom_settings is false, as the expectations below show.
constexpr const char* kNoSettingsNote =
    R"("note":"If has_custom_settings is False, the entity uses default exposure settings")";

// Every test starts from an exposure list with mixed value types: numbers, strings, arrays,
// objects, and a bare true where a settings object would be.
class Exposure : public HaFixture {
 protected:
  Exposure() {
    // This map is what the expose_entity/list command returns. ListModes shows it passed through
    // unchanged.
    vexa::testing::serve_exposure(ha, Json::parse(R"({
      "light.kitchen":{"conversation":true,"cloud.alexa":false},
      "switch.fan":{"conversation":1,"cloud.alexa":"yes","cloud.google_assistant":[]},
      "sensor.odd":true,
      "cover.door":{"cloud.alexa":{"x":1},"cloud.google_assistant":0.5}
    })"));
  }
  // Returns the compact JSON text of the tool's result, so key order and every member are compared
  // exactly.
  std::string answer(Json arguments) {
    return text(result_json(call_tool("ha_get_entity_exposure", std::move(arguments))));
  }
};

// is_truthy treats null, false, zero, the empty string, the empty array and the empty object as
// false. Anything else is true, including the string "no" and an object whose only member is null.
TEST(ExposureTruth, ValuesThatCountAsExposed) {
  const std::pair<Json, bool> cases[] = {
      {nullptr, false}, {true, true},          {false, false},         {0, false},
      {-1, true},       {0u, false},           {2u, true},             {0.0, false},
      {0.1, true},      {"", false},           {"no", true},           {Json::array(), false},
      {Json::array({0}), true}, {Json::object(), false}, {Json{{"a", nullptr}}, true},
  };
  for (const auto& [value, truth] : cases) EXPECT_EQ(voice::is_truthy(&value), truth) << value.dump();
  // A null pointer, standing for a missing value, counts as false.
  EXPECT_FALSE(voice::is_truthy(nullptr));
}

TEST_F(Exposure, OneEntity) {
  // Whitespace around the id is trimmed. Assistants missing from a listed entity's settings are
  // reported false, and an entity present in the list has custom settings.
  EXPECT_EQ(answer({{"entity_id", " light.kitchen "}}),
            R"({"success":true,"entity_id":"light.kitchen","exposed_to":{"conversation":true,"cloud.alexa":false,)"
            R"("cloud.google_assistant":false},"is_exposed_anywhere":true,"has_custom_settings":true})");
  // An entity absent from the list reports false everywhere, has no custom settings and gets the
  // note. The assistant argument does not narrow a single-entity answer.
  EXPECT_EQ(answer({{"entity_id", "light.unknown"}, {"assistant", "cloud.alexa"}}),
            R"({"success":true,"entity_id":"light.unknown","exposed_to":{"conversation":false,"cloud.alexa":false,)"
            R"("cloud.google_assistant":false},"is_exposed_anywhere":false,"has_custom_settings":false,)" +
                std::string(kNoSettingsNote) + "}");
  // Settings that are no object count as custom settings exposed to nothing.
  EXPECT_EQ(answer({{"entity_id", "sensor.odd"}}),
            R"({"success":true,"entity_id":"sensor.odd","exposed_to":{"conversation":false,"cloud.alexa":false,)"
            R"("cloud.google_assistant":false},"is_exposed_anywhere":false,"has_custom_settings":true})");
  // Only the list command is sent, with id 1.
  EXPECT_EQ(ha.ws_commands_raw().at(0), R"({"id":1,"type":"homeassistant/expose_entity/list"})");
}

// Home Assistant lists only entities exposed to some assistant; an entity hidden from every
// assistant keeps that choice in its registry entry (`options.<assistant>.should_expose`).
class ExposureWithRegistry : public Exposure {
 protected:
  // The registry fake answers config/entity_registry/get from this map by entity_id, and answers
  // ids it lacks with a not_found error.
  ExposureWithRegistry() {
    const Json entries = Json::parse(R"({
      "switch.hidden":{"conversation":{"should_expose":false},"cloud.alexa":{"should_expose":false},
                       "cloud.google_assistant":{"should_expose":false,"disable_2fa":true}},
      "switch.alexa_off":{"cloud.alexa":{"should_expose":false}},
      "switch.default":{},
      "switch.other_options":{"cloud.google_assistant":{"disable_2fa":true},"sensor":{"should_expose":true}}
    })");
    ha.on_command("config/entity_registry/get", [entries](const FakeHa::WsCommand& c) {
      const std::string id = c.message.value("entity_id", "");
      if (!entries.contains(id)) return FakeHa::WsReply::error("not_found", "Entity not found");
      // The map entry is served as the entry's options, where should_expose is kept per assistant.
      return FakeHa::WsReply::result({{"entity_id", id}, {"platform", "demo"}, {"unique_id", id + "_uid"},
                                      {"options", entries[id]}});
    });
  }
  // The commands sent since the records were last cleared, without their ids.
  std::vector<std::string> commands_sent() const {
    std::vector<std::string> out;
    // ws_commands_without_ids drops the message ids, so expectations do not depend on command
    // numbering.
    for (const auto& command : ha.ws_commands_without_ids()) out.push_back(command.dump());
    return out;
  }
  // Builds the answer for an entity exposed to nothing. With custom true the object ends there;
  // with false the note is added.
  std::string summary(const std::string& id, bool custom) {
    return R"({"success":true,"entity_id":")" + id + R"(","exposed_to":{"conversation":false,"cloud.alexa":false,)"
           R"("cloud.google_assistant":false},"is_exposed_anywhere":false,"has_custom_settings":)" +
           (custom ? std::string("true}") : "false," + std::string(kNoSettingsNote) + "}");
  }
};

TEST_F(ExposureWithRegistry, AbsentEntityAnswersFromItsRegistryEntry) {
  const std::pair<std::string, bool> cases[] = {
      {"switch.hidden", true},          // hidden from every assistant on purpose
      {"switch.alexa_off", true},       // a setting for one assistant is a setting of its own
      {"switch.default", false},        // registered without settings: the defaults apply
      {"switch.other_options", false},  // options of other kinds are no exposure settings
      {"light.unknown", false},         // not in the registry: kept as the list shows it
  };
  for (const auto& [id, custom] : cases) {
    // Records are cleared per case, so commands_sent shows only this case's commands: the list,
    // then one registry lookup for the absent id.
    ha.clear_records();
    EXPECT_EQ(answer({{"entity_id", id}}), summary(id, custom));
    EXPECT_THAT(commands_sent(), ::testing::ElementsAre(R"({"type":"homeassistant/expose_entity/list"})",
                                                        R"({"type":"config/entity_registry/get","entity_id":")" + id +
                                                            R"("})"));
  }
}

TEST_F(ExposureWithRegistry, ListedEntitiesAndEmptyIdsNeedNoLookup) {
  // Only switch.hidden is both absent from the list and non-empty, so it alone is looked up.
  // light.kitchen is answered from the list, and the empty piece after the trailing comma gets the
  // default answer with no lookup.
  EXPECT_EQ(answer({{"entity_id", "switch.hidden, light.kitchen,"}}),
            R"({"success":true,"entities":[)" + summary("switch.hidden", true) +
                R"(,{"success":true,"entity_id":"light.kitchen","exposed_to":{"conversation":true,"cloud.alexa":false,)"
                R"("cloud.google_assistant":false},"is_exposed_anywhere":true,"has_custom_settings":true},)" +
                summary("", false) + "]}");
  EXPECT_THAT(commands_sent(),
              ::testing::ElementsAre(R"({"type":"homeassistant/expose_entity/list"})",
                                     R"({"type":"config/entity_registry/get","entity_id":"switch.hidden"})"));
  // List mode looks nothing up.
  ha.clear_records();
  // With no entity_id the tool answers with the whole list and sends only the list command.
  answer(Json::object());
  EXPECT_THAT(commands_sent(), ::testing::ElementsAre(R"({"type":"homeassistant/expose_entity/list"})"));
}

TEST_F(ExposureWithRegistry, FailedLookupKeepsTheListsAnswer) {
  // A registry error and a dropped connection both fall back to the list's answer with no custom
  // settings, rather than failing the whole tool.
  for (auto reply : {FakeHa::WsReply::error("unknown_error", "boom"), FakeHa::WsReply::drop()}) {
    ha.on_command("config/entity_registry/get", std::move(reply));
    EXPECT_EQ(answer({{"entity_id", "switch.hidden"}}), summary("switch.hidden", false));
  }
}

TEST_F(Exposure, SeveralEntitiesKeepEmptyPieces) {
  // The trailing comma yields a third, empty id, which is kept as its own entry.
  const Json out = result_json(call_tool("ha_get_entity_exposure", {{"entity_id", "switch.fan, cover.door,"}}));
  ASSERT_EQ(out["entities"].size(), 3u);
  // switch.fan shows the truth rule applied: 1 and "yes" count as exposed, while the empty array
  // does not. cover.door counts an object and 0.5 as exposed.
  EXPECT_EQ(text(out),
            R"({"success":true,"entities":[)"
            R"({"success":true,"entity_id":"switch.fan","exposed_to":{"conversation":true,"cloud.alexa":true,)"
            R"("cloud.google_assistant":false},"is_exposed_anywhere":true,"has_custom_settings":true},)"
            R"({"success":true,"entity_id":"cover.door","exposed_to":{"conversation":false,"cloud.alexa":true,)"
            R"("cloud.google_assistant":true},"is_exposed_anywhere":true,"has_custom_settings":true},)"
            R"({"success":true,"entity_id":"","exposed_to":{"conversation":false,"cloud.alexa":false,)"
            R"("cloud.google_assistant":false},"is_exposed_anywhere":false,"has_custom_settings":false,)" +
                std::string(kNoSettingsNote) + "}]}");
}

TEST_F(Exposure, ListModes) {
  // List mode returns the raw map unchanged. summary counts truthy values per assistant:
  // conversation 2, cloud.alexa 2, cloud.google_assistant 1. sensor.odd, which is not an object,
  // adds to none of them.
  EXPECT_EQ(answer(Json::object()),
            R"({"success":true,"exposed_entities":{"light.kitchen":{"conversation":true,"cloud.alexa":false},)"
            R"("switch.fan":{"conversation":1,"cloud.alexa":"yes","cloud.google_assistant":[]},"sensor.odd":true,)"
            R"("cover.door":{"cloud.alexa":{"x":1},"cloud.google_assistant":0.5}},"count":4,)"
            R"("total_entities_with_settings":4,"summary":{"conversation":2,"cloud.alexa":2,"cloud.google_assistant":1},)"
            R"("filters_applied":{}})");
  // With an assistant filter, only entities that are truthy for that assistant are kept.
  // total_entities_with_settings stays 4, and summary holds only that assistant.
  EXPECT_EQ(answer({{"assistant", "cloud.alexa"}}),
            R"({"success":true,"exposed_entities":{"switch.fan":{"conversation":1,"cloud.alexa":"yes",)"
            R"("cloud.google_assistant":[]},"cover.door":{"cloud.alexa":{"x":1},"cloud.google_assistant":0.5}},)"
            R"("count":2,"total_entities_with_settings":4,"summary":{"cloud.alexa":2},)"
            R"("filters_applied":{"assistant":"cloud.alexa"}})");

  // No settings at all, or a reply without the map.
  for (const Json& reply : {Json{{"exposed_entities", Json::object()}}, Json::object(), Json{{"exposed_entities", 3}}}) {
    // An empty map, a reply without exposed_entities and a map that is not an object all count as
    // no settings, with zero for every assistant.
    ha.on_command("homeassistant/expose_entity/list", FakeHa::WsReply::result(reply));
    EXPECT_EQ(answer(Json::object()),
              R"({"success":true,"exposed_entities":{},"count":0,"total_entities_with_settings":0,)"
              R"("summary":{"conversation":0,"cloud.alexa":0,"cloud.google_assistant":0},"filters_applied":{}})");
  }
}

TEST_F(Exposure, InvalidAssistantSendsNothing) {
  // Assistant names are matched exactly, so a difference in case is refused with the valid names
  // listed.
  EXPECT_EQ(answer({{"assistant", "Cloud.Alexa"}, {"entity_id", "light.kitchen"}}),
            R"({"success":false,"error":{"code":"VALIDATION_INVALID_PARAMETER","message":"Invalid assistant: Cloud.Alexa",)"
            R"("suggestion":"Valid assistants are: conversation, cloud.alexa, cloud.google_assistant",)"
            R"("suggestions":["Valid assistants are: conversation, cloud.alexa, cloud.google_assistant",)"
            R"("Check the assistant parameter spelling"]},"assistant":"Cloud.Alexa",)"
            R"("valid_assistants":["conversation","cloud.alexa","cloud.google_assistant"]})");
  // The refusal happens before any command is sent.
  EXPECT_TRUE(ha.ws_commands_raw().empty());
}

// A failed WebSocket command is not an error result but an RPC error, code -32603, whose message
// starts with the command type.
TEST_F(Exposure, FailingCommandIsAnRpcError) {
  ha.on_command("homeassistant/expose_entity/list", FakeHa::WsReply::error("unauthorized", "Unauthorized"));
  auto outcome = call_tool("ha_get_entity_exposure", Json::object());
  ASSERT_FALSE(outcome);
  EXPECT_EQ(outcome.error().code, -32603);
  EXPECT_THAT(outcome.error().message, ::testing::StartsWith("WS command 'homeassistant/expose_entity/list' failed: "));
}

}  // namespace
}  // namespace domobridge::testing
